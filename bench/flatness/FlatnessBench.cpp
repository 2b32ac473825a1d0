// The evaluation of flatness jobs against the least the job needs: one
// least-squares plane fit through the same stations. A 101 x 101 grid
// (about 20,000 readings: the sparse solve, cell misclosures, the suspect
// search and both planes), a Union Jack of 8 x 200 readings (Moody's tie,
// the adjustment of all eight lines and both planes, twice: once as Moody's
// heights, once as the adjusted ones), and the grid's growth from 21 x 21.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>

#include "BenchSupport.h"
#include "Flatness.h"
#include "FlatnessTestData.h"

namespace {

using namespace lvm5::flat;

double Bumps(double x, double y) {
    return 0.002 * x - 0.001 * y + 3 * std::sin(x / 700) * std::cos(y / 500) +
           0.5 * std::sin(x / 90);
}

// A plate measured with reading noise of 0.1 arc-seconds.
Job Noisy(Job job) {
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 0.1);
    for (Line& l : job.lines)
        for (double& r : l.readings)
            r += noise(rng);
    return job;
}

const Job& GridJob(int n) {
    static std::map<int, Job> jobs;
    auto it = jobs.find(n);
    if (it == jobs.end())
        it = jobs.emplace(n, Noisy(test::GridOn(Bumps, n, n, 2000.0 / (n - 1), 2000.0 / (n - 1))))
                 .first;
    return it->second;
}

// 8 lines of 200 readings on a 2000 x 1200 mm rectangle.
const Job& UnionJack() {
    static const Job job = Noisy(test::UnionJackOn(Bumps, 2000, 1200, 200, 200, 200));
    return job;
}

std::vector<Point3> Stations(const Job& job) {
    return Evaluate(job).stations;
}

void Fit(benchmark::State& state, const std::vector<Point3>& points) {
    for (auto _ : state) {
        const PlaneFit f = LeastSquaresPlane(points);
        benchmark::DoNotOptimize(f.flatness);
    }
}

void Run(benchmark::State& state, const Job& job) {
    for (auto _ : state) {
        const Result r = Evaluate(job);
        if (!r.Ok())
            state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.minimumZone.flatness);
    }
}

void Grid101_Baseline(benchmark::State& state) {
    Fit(state, Stations(GridJob(101)));
}
void Grid101(benchmark::State& state) {
    Run(state, GridJob(101));
}
void UnionJack200_Baseline(benchmark::State& state) {
    Fit(state, Stations(UnionJack()));
}
void UnionJack200(benchmark::State& state) {
    Run(state, UnionJack());
}
void GridGrowth(benchmark::State& state) {
    Run(state, GridJob(static_cast<int>(state.range(0))));
}

BENCHMARK(Grid101_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Grid101)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UnionJack200_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UnionJack200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GridGrowth)
    ->Arg(21)
    ->Arg(41)
    ->Arg(61)
    ->Arg(81)
    ->Arg(101)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    lvm5::bench::RatioReporter reporter;
    if (!lvm5::bench::RunBenchmarks(&argc, argv, reporter))
        return 1;
    lvm5::bench::RatioStyle style;
    style.labelWidth = 14;
    style.timeDecimals = 3;
    lvm5::bench::PrintRatioTable(
        reporter, "ratio to one least-squares plane fit through the same stations (aim: 20x)",
        {{"grid 101x101", "Grid101/real_time", "Grid101_Baseline/real_time"},
         {"union jack 8x200", "UnionJack200/real_time", "UnionJack200_Baseline/real_time"}},
        style);
    // Growth against n log n, n the nodes, from 21 x 21.
    const auto t21 = reporter.Time("GridGrowth/21/real_time");
    if (t21) {
        std::printf("\ngrid growth from 21 x 21 (time ratio vs n log n ratio):\n");
        const double n21 = 21.0 * 21;
        for (int n : {41, 61, 81, 101}) {
            const auto t = reporter.Time("GridGrowth/" + std::to_string(n) + "/real_time");
            if (!t)
                continue;
            const double nodes = double(n) * n;
            std::printf("  %3d x %-3d  %6.2fx  vs  %6.2fx\n", n, n, *t / *t21,
                        nodes * std::log(nodes) / (n21 * std::log(n21)));
        }
    }
    return 0;
}
