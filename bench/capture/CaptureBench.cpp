// CPU use of the continuous query while a point waits to settle, against
// lv5sim. The floor in the same run is what the line itself needs at the same
// pace: one write of "D" CR LF and one read of the 31-byte reply per query,
// the thread asleep in poll() in between. The figures are the CPU time of
// this process (the simulator's own is not counted) per second of waiting, as
// a share of one core.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "CaptureOptions.h"
#include "Conditions.h"
#include "DocumentTarget.h"
#include "Lv5Sim.h"
#include "Lvm5Doc.h"
#include "MeasureExDlg.h"
#include "Pty.h"
#include "QueryLoop.h"
#include "RunJournal.h"
#include "WinApp.h"

namespace {

constexpr int kWaitMs = 3000;

double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double g_share[3] = {-1, -1, -1};  // loop, dialog, floor: CPU seconds per second

// A swinging carriage that never settles within the run, so the capture waits.
bool StartSim(lvm5::test::Lv5Sim& sim) {
    if (!sim.Start({"--swing", "300,300,600000", "--move-every", "100000"}))
        return false;
    ::setenv("LVM5_COM1", sim.SlavePath().c_str(), 1);
    return true;
}

template <class Body>
void Measure(benchmark::State& state, double& share, Body body) {
    for (auto _ : state) {
        const auto wall0 = std::chrono::steady_clock::now();
        const double cpu0 = ProcessCpuSeconds();
        body();
        const double cpu = ProcessCpuSeconds() - cpu0;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        share = cpu / wall;
        state.counters["cpu_pct"] = 100.0 * share;
    }
}

void QueryLoop(benchmark::State& state) {
    lvm5::test::Lv5Sim sim;
    if (!StartSim(sim)) {
        state.SkipWithError("lv5sim did not start");
        return;
    }
    long readings = 0;
    Measure(state, g_share[0], [&] {
        lvm5::CQueryLoop loop([](const lvm5::QueryEvent&) {});
        loop.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
        loop.Stop();
        readings = loop.ReadingsAccepted();
    });
    state.counters["readings"] = static_cast<double>(readings);
}

// The whole extended dialog armed and waiting: the loop, the events on the
// UI thread, the live values, the indicators, the status line and the chart.
void DialogWaiting(benchmark::State& state) {
    lvm5::test::Lv5Sim sim;
    if (!StartSim(sim)) {
        state.SkipWithError("lv5sim did not start");
        return;
    }
    g_nDivisionCount = 10;
    CLvm5Doc doc;
    if (!doc.PrepareData()) {
        state.SkipWithError("no memory");
        return;
    }
    lvm5::journal::CRunJournal journal;  // without a folder: nothing written
    Measure(state, g_share[1], [&] {
        lvm5::run::CDocumentTarget target(doc, journal, {g_nDivisionCount, "", {}},
                                          static_cast<int>(g_nDivisionCount) + 1);
        CMeasureExDlg dlg;
        dlg.m_pTarget = &target;
        CDialog::SetTestHook([&](CDialog& running) {
            running.PressButton(IDOK);
            QTimer::singleShot(kWaitMs, running.GetDialogWindow(),
                               [&running] { running.PressButton(IDCANCEL); });
        });
        dlg.DoModal();
        CDialog::SetTestHook(nullptr);
    });
}

// The floor: the same queries at the same pace, with nothing but the line.
void Line(benchmark::State& state) {
    lvm5::test::Lv5Sim sim;
    if (!StartSim(sim)) {
        state.SkipWithError("lv5sim did not start");
        return;
    }
    const int fd = lvm5::test::OpenRawTty(sim.SlavePath());
    if (fd < 0) {
        state.SkipWithError("cannot open the line");
        return;
    }
    Measure(state, g_share[2], [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        auto next = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            if (::write(fd, "D\r\n", 3) != 3)
                break;
            char reply[64];
            std::size_t got = 0;
            while (got < 31) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 500) <= 0)
                    break;
                const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
            next += std::chrono::milliseconds(lvm5::CQueryLoop::kPeriodMs);
            std::this_thread::sleep_until(next);
        }
    });
    ::close(fd);
}

BENCHMARK(QueryLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DialogWaiting)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Line)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void PrintShare(const char* label, double share, double floor) {
    if (share < 0 || floor < 0)
        return;
    std::printf("  %-22s %6.3f %% of one core, %+6.3f %% beyond the line's own (%.2fx)\n", label,
                100.0 * share, 100.0 * (share - floor), floor > 0 ? share / floor : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    CWinApp settings("lvm5-bench");  // no registry key: the default options
    lvm5::bench::RatioReporter reporter;
    if (!lvm5::bench::RunBenchmarks(&argc, argv, reporter))
        return 1;
    std::printf("\nCPU while a point waits to settle (aim: under 2 %% beyond the line's own)\n");
    if (g_share[2] >= 0)
        std::printf("  %-22s %6.3f %% of one core\n", "the line alone (floor)", 100.0 * g_share[2]);
    PrintShare("query loop", g_share[0], g_share[2]);
    PrintShare("extended dialog", g_share[1], g_share[2]);
    return 0;
}
