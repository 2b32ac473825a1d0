#include <QApplication>
#include <cstdlib>
#include <string_view>

#include "GuiPrompts.h"
#include "Lvm5App.h"
#include "Startup.h"

// The one application object of the process.
CLvm5App theApp;

int main(int argc, char** argv) {
    if (const int status = RunEarlyChecks(argc, argv); status >= 0)
        return status;
    if (IsBatchCommandLine(argc, argv))
        return RunBatch(argc, argv);

    QApplication qapp(argc, argv);
    InitUiEnvironment();
    // LVM5_UNATTENDED=1 (scripts, black-box tests): no box is shown; each is
    // reported on standard error and answered without losing anything (see
    // CUnattendedPrompts: the save prompt is cancelled, never answered Yes).
    CQtPrompts qtPrompts;
    CUnattendedPrompts unattendedPrompts;
    const char* unattended = std::getenv("LVM5_UNATTENDED");
    if (unattended && std::string_view(unattended) == "1")
        SetUserPrompts(&unattendedPrompts);
    else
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
