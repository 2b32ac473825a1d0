// One press of "データ取得" in the measurement dialog against lv5sim: two
// queries around the fixed 300 ms pause, storing and showing the point. The
// baseline in the same run is the pause alone, so the ratio is what a press
// costs beyond the wait the protocol needs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Conditions.h"
#include "Lv5Sim.h"
#include "MeasureDlg.h"

namespace {

void Press(benchmark::State& state) {
    lvm5::test::Lv5Sim sim;
    if (!sim.Start()) {
        state.SkipWithError("lv5sim did not start");
        return;
    }
    ::setenv("LVM5_COM1", sim.SlavePath().c_str(), 1);
    g_nDivisionCount = 9999;
    std::vector<float> arrays[5];
    for (auto& a : arrays)
        a.assign(10009, 0.0f);
    CMeasureDlg dlg;
    dlg.m_pHorz = arrays[0].data();
    dlg.m_pVert = arrays[1].data();
    dlg.m_pYaw = arrays[2].data();
    dlg.m_pPitch = arrays[3].data();
    dlg.m_pTimes = arrays[4].data();
    dlg.m_nPointIndex = 0;
    CDialog::SetTestHook([&](CDialog& running) {
        for (auto _ : state) {
            const int before = dlg.m_nPointIndex;
            running.PressButton(IDOK);
            if (dlg.m_nPointIndex != before + 1) {
                state.SkipWithError("a press stored no point");
                break;
            }
        }
        running.PressButton(IDCANCEL);
    });
    dlg.DoModal();
    CDialog::SetTestHook(nullptr);
}

void Press_Baseline(benchmark::State& state) {
    for (auto _ : state)
        QThread::msleep(CMeasureDlg::kQueryPauseMs);
}

BENCHMARK(Press)->UseRealTime()->MinTime(3.0);
BENCHMARK(Press_Baseline)->UseRealTime()->MinTime(3.0);

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto run = reporter.times.find("Press/min_time:3.000/real_time");
    const auto base = reporter.times.find("Press_Baseline/min_time:3.000/real_time");
    if (run != reporter.times.end() && base != reporter.times.end() && base->second > 0)
        std::printf("\nratio to baseline: one press %.3fx (%.2f ms vs %.2f ms)\n",
                    run->second / base->second, run->second / 1e6, base->second / 1e6);
    return 0;
}
