#include <QApplication>
#include <cstdlib>

#include "GuiPrompts.h"
#include "Lvm5App.h"
#include "Startup.h"

// The one application object of the process.
CLvm5App theApp;

int main(int argc, char** argv) {
    if (IsBatchCommandLine(argc, argv))
        return RunBatch(argc, argv);

    QApplication qapp(argc, argv);
    InitUiEnvironment();
    // Unattended runs (scripts, black-box tests) answer every message box
    // with its default button and report it on standard error.
    CQtPrompts qtPrompts;
    const char* unattended = std::getenv("LVM5_UNATTENDED");
    if (!unattended || !*unattended)
        SetUserPrompts(&qtPrompts);

    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i)
        theApp.m_args.push_back(args[i].toStdString());
    if (theApp.InitInstance())
        theApp.Run();
    const int status = theApp.ExitInstance();
    SetUserPrompts(nullptr);
    return status;
}
