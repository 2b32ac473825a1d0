// The whole straightness evaluation of 1,000,000 points (four channels, three
// reference lines each) against the least the job needs: one plain pass over
// each channel's readings, summing its floats into a double.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "BenchSupport.h"
#include "Evaluation.h"

namespace {

constexpr std::size_t kPoints = 1000000;

// A guideway's readings: a gentle bow with noise (um), angles of a few
// seconds.
struct Measurement {
    Measurement() : channels(4, std::vector<float>(kPoints)) {
        std::mt19937 rng(11);
        std::normal_distribution<float> noise(0.0f, 0.5f);
        for (std::size_t i = 0; i < kPoints; ++i) {
            // t runs from 0 to just under 1. The bow of channel 0 is thus 0 at the start and peaks
            // at point 500,000, where 20 * 0.5 * 0.5 = 5, ten times the noise's deviation.
            const float t = static_cast<float>(i) / kPoints;
            channels[0][i] = 20.0f * t * (1 - t) + noise(rng);
            channels[1][i] = -8.0f * t + noise(rng);
            channels[2][i] = 3.0f * (t - 0.5f) + noise(rng);
            channels[3][i] = 1.5f + noise(rng);
        }
    }
    std::vector<std::vector<float>> channels;
};

// Built on the first call and kept until exit. Both benchmarks call this before their timed loop,
// so generating the points is not measured and both work on the same readings.
const Measurement& Data() {
    static const Measurement m;
    return m;
}

void Evaluate_Baseline(benchmark::State& state) {
    const Measurement& m = Data();
    for (auto _ : state) {
        for (const std::vector<float>& ch : m.channels) {
            double sum = 0;
            const float* p = ch.data();
#pragma GCC unroll 1
            for (std::size_t i = 0; i < kPoints; ++i)
                sum += p[i];
            // Without a use of the sum the compiler could drop the whole pass.
            benchmark::DoNotOptimize(sum);
        }
    }
}

void Evaluate(benchmark::State& state) {
    const Measurement& m = Data();
    // These pointers stay valid because the static measurement is const and its vectors never
    // reallocate.
    const float* const channels[] = {m.channels[0].data(), m.channels[1].data(),
                                     m.channels[2].data(), m.channels[3].data()};
    for (auto _ : state) {
        const lvm5::eval::Evaluation ev =
            lvm5::eval::Evaluate(channels, static_cast<std::int64_t>(kPoints), 0.1);
        if (!ev.channels[3].Evaluable())
            state.SkipWithError(ev.channels[3].error.c_str());
        benchmark::DoNotOptimize(ev.channels[0].result.methods[2].error);
    }
}

// Both sides are timed by wall clock, so their ratio compares like with like.
BENCHMARK(Evaluate_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Evaluate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    lvm5::bench::RatioReporter reporter;
    if (!lvm5::bench::RunBenchmarks(&argc, argv, reporter))
        return 1;
    lvm5::bench::PrintRatioTable(reporter,
                                 "ratio to baseline (1,000,000 points, 4 channels x 3 methods)",
                                 {lvm5::bench::RealTimePair("Evaluate")});
    return 0;
}
