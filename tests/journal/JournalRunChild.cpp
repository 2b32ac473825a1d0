// A copy of the program, run by the crash tests as a child process: it starts
// the application (offscreen), runs a measurement through the start command
// against the instrument on LVM5_COM1, presses "データ取得" the given number of
// times, prints what the dialog stored and waits to be killed.
//
//     journal_run_child DIVISIONS PRESSES SAMPLE_NAME
//
// Output: one line per stored point, "P index time horz vert yaw pitch" with
// the values' bits in hexadecimal, then "READY".
#include <QApplication>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "Conditions.h"
#include "DocTemplate.h"
#include "GuiPrompts.h"
#include "Lvm5App.h"
#include "Lvm5Doc.h"
#include "MainFrm.h"
#include "MeasureDlg.h"
#include "Pty.h"
#include "Resource.h"
#include "ScriptedPrompts.h"

namespace {

void PrintPoints(const float* t, const float* h, const float* v, const float* y, const float* p,
                 int count) {
    for (int i = 0; i < count; ++i)
        std::printf("P %d %08x %08x %08x %08x %08x\n", i, std::bit_cast<unsigned>(t[i]),
                    std::bit_cast<unsigned>(h[i]), std::bit_cast<unsigned>(v[i]),
                    std::bit_cast<unsigned>(y[i]), std::bit_cast<unsigned>(p[i]));
}

[[noreturn]] void ReadyAndWait() {
    std::printf("READY\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: journal_run_child DIVISIONS PRESSES SAMPLE_NAME\n");
        return 2;
    }
    QApplication qapp(argc, argv);
    CScriptedPrompts prompts;
    prompts.m_onBox = [](const CScriptedPrompts::Box& box) {
        std::fprintf(stderr, "box: %s\n", box.text.c_str());
        return IDCANCEL;
    };
    const int presses = std::atoi(argv[2]);
    // The instrument's answers are watched from before the program takes the
    // port: the next press comes once this one's answer is on the line.
    const char* com1 = std::getenv("LVM5_COM1");
    const int watch = com1 ? lvm5::test::OpenRawTty(com1) : -1;

    CLvm5App app;
    if (!app.InitInstance())
        return 3;
    g_nDivisionCount = static_cast<std::uint16_t>(std::atoi(argv[1]));
    g_strSampleName = argv[3];
    auto* frame = static_cast<CMainFrame*>(app.GetDocTemplate()->GetFrame());
    auto* doc = static_cast<CLvm5Doc*>(app.GetDocTemplate()->GetDocument());

    CDialog::SetTestHook([&](CDialog& dlg) {
        auto* measure = dynamic_cast<CMeasureDlg*>(&dlg);
        if (!measure)
            return;
        for (int k = 0; k < presses; ++k) {
            dlg.PressButton(IDOK);
            if (k + 1 < presses && !lvm5::test::WaitQueued(watch, 31, 5000))
                std::fprintf(stderr, "the instrument did not answer\n");
        }
        if (static_cast<unsigned>(measure->m_nPointIndex) <= g_nDivisionCount) {
            // Killed in the middle of the run.
            PrintPoints(doc->m_pfTimes, doc->m_pfHorz, doc->m_pfVert, doc->m_pfYaw, doc->m_pfPitch,
                        measure->m_nPointIndex);
            ReadyAndWait();
        }
    });
    frame->OnCmdMsg(ID_MEASURE_START, nullptr);
    // The run completed and was never saved.
    PrintPoints(doc->m_pfTimes, doc->m_pfHorz, doc->m_pfVert, doc->m_pfYaw, doc->m_pfPitch,
                doc->m_nDataCount);
    ReadyAndWait();
}
