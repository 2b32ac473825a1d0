// One press of "データ取得" in the measurement dialog against lv5sim: two
// queries around the fixed 300 ms pause, storing and showing the point. The
// baseline in the same run is the pause alone, so the ratio is what a press
// costs beyond the wait the protocol needs. A press that also journals the
// point (written and synced before it shows) is set against the plain press.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Conditions.h"
#include "DocumentTarget.h"
#include "Lv5Sim.h"
#include "Lvm5Doc.h"
#include "MeasureDlg.h"
#include "RunJournal.h"
#include "TestEnv.h"

namespace {

void RunPresses(benchmark::State& state, lvm5::journal::CRunJournal* journal) {
    lvm5::journal::CRunJournal none;  // without a folder: nothing written
    lvm5::test::Lv5Sim sim;
    if (!sim.Start()) {
        state.SkipWithError("lv5sim did not start");
        return;
    }
    ::setenv("LVM5_COM1", sim.SlavePath().c_str(), 1);
    g_nDivisionCount = 9999;
    CLvm5Doc doc;
    if (!doc.PrepareData()) {
        state.SkipWithError("no memory");
        return;
    }
    lvm5::run::CDocumentTarget target(doc, journal ? *journal : none, {g_nDivisionCount, "", {}},
                                      static_cast<int>(g_nDivisionCount) + 1);
    CMeasureDlg dlg;
    dlg.m_pTarget = &target;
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
    if (journal && journal->Failed())
        state.SkipWithError("the journal could not be written");
}

void Press(benchmark::State& state) {
    RunPresses(state, nullptr);
}

// The journal on the disk the program's state folder would be on (the
// temporary folder, not a memory file system, where that is the same disk).
void PressJournalled(benchmark::State& state) {
    lvm5::test::TempDir dir;
    lvm5::journal::CRunJournal journal;
    journal.SetFolder(dir.Path() + "/lvm5");
    if (!journal.Begin({9999, "bench", 0})) {
        state.SkipWithError("the journal could not be begun");
        return;
    }
    RunPresses(state, &journal);
    journal.End();
}

void Press_Baseline(benchmark::State& state) {
    for (auto _ : state)
        QThread::msleep(CMeasureDlg::kQueryPauseMs);
}

BENCHMARK(Press)->UseRealTime()->MinTime(3.0);
BENCHMARK(PressJournalled)->UseRealTime()->MinTime(3.0);
BENCHMARK(Press_Baseline)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    lvm5::bench::RatioReporter reporter;
    if (!lvm5::bench::RunBenchmarks(&argc, argv, reporter))
        return 1;
    lvm5::bench::RatioStyle style;
    style.ratioDecimals = 3;
    style.timeDivisor = 1e6;  // ns to ms
    lvm5::bench::PrintRatioLine(
        reporter,
        {"one press", "Press/min_time:3.000/real_time", "Press_Baseline/min_time:3.000/real_time"},
        style);
    lvm5::bench::PrintRatioLine(
        reporter,
        {"one journalled press to a plain one", "PressJournalled/min_time:3.000/real_time",
         "Press/min_time:3.000/real_time"},
        style);
    return 0;
}
