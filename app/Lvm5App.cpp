#include "Lvm5App.h"

#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "AboutDlg.h"
#include "AfxRes.h"
#include "AppResources.h"
#include "DocTemplate.h"
#include "Evaluation.h"
#include "JobFile.h"
#include "JournalRecovery.h"
#include "Lvm5Doc.h"
#include "Lvm5View.h"
#include "MainFrm.h"
#include "PortConfig.h"
#include "Print.h"
#include "Prompts.h"
#include "RecordSettings.h"
#include "Resource.h"
#include "RunJournal.h"

const char* const kRegistryKey = "Local AppWizard-Generated Applications";

CLvm5App::CLvm5App() {
    OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    OnCommand(ID_FILE_PRINT_SETUP, [] { AfxFilePrintSetup(); });
    m_printDirect = [this](const std::string& printer) {
        CView* view = m_pDocTemplate ? m_pDocTemplate->GetView() : nullptr;
        return view && PrintDirect(view, printer);
    };
}

bool CLvm5App::InitInstance() {
    SetRegistryKey(kRegistryKey);
    LoadStdProfileSettings(4);
    // A new measurement starts with the last record entered.
    lvm5::g_recordDefaults = LoadRecordDefaults(lvm5::eval::LoadStepLength());
    // Unattended runs keep no journal; the folder is taken once, at start-up.
    const bool journals = JournalsWanted();
    const std::string journalFolder = journals ? lvm5::journal::DefaultFolder() : std::string();
    AddDocTemplate(new CSingleDocTemplate(
        IDR_MEASURETYPE, MainMenu(), AppStrings(), [] { return std::make_unique<CLvm5Doc>(); },
        [journals, journalFolder] {
            auto frame = std::make_unique<CMainFrame>();
            if (journals) {
                frame->m_run.SetJournalFolder(journalFolder);
                frame->m_strJournalFolder = journalFolder;
            }
            return frame;
        },
        [] { return std::make_unique<CLvm5View>(); }));

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // A flatness job opens in its window over a new measurement; one that
    // cannot be read ends the start as a measurement file would.
    std::string flatnessJob;
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen &&
        IsFlatnessJobName(cmdInfo.m_strFileName)) {
        lvm5::flat::Job job;
        if (const std::string why = lvm5::flat::LoadJobFile(cmdInfo.m_strFileName, job);
            !why.empty()) {
            AfxMessageBox(why);
            m_nExitCode = 1;
            return false;
        }
        flatnessJob = QFileInfo(QString::fromStdString(cmdInfo.m_strFileName))
                          .absoluteFilePath()
                          .toStdString();
        cmdInfo.m_nShellCommand = CCommandLineInfo::FileNew;
    }
    if (!ProcessShellCommand(cmdInfo))
        return false;

    UpdateRecentFileMenu();
    if (m_pMainWnd) {
        m_pMainWnd->ShowWindow(SW_SHOW);
        m_pMainWnd->UpdateWindow();
    }
    // A start with a window (New or Open) offers back what a copy of the
    // program that is gone never saved; printing from the command line does not.
    const bool interactive = cmdInfo.m_nShellCommand == CCommandLineInfo::FileNew ||
                             cmdInfo.m_nShellCommand == CCommandLineInfo::FileDDE ||
                             cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen;
    if (journals && interactive && m_pMainWnd && m_pDocTemplate)
        OfferJournalRecovery(*m_pDocTemplate, journalFolder);
    // Once the program runs, so that the main window is up behind it.
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd); frame && !flatnessJob.empty())
        QTimer::singleShot(0, frame->GetSafeHwnd(),
                           [frame, flatnessJob] { frame->OpenFlatnessJob(flatnessJob); });
    return true;
}

bool IsFlatnessJobName(const std::string& path) {
    return QString::fromStdString(path).endsWith(QStringLiteral(".lvf"), Qt::CaseInsensitive);
}

void CLvm5App::OnAppAbout() {
    CAboutDlg about;
    about.DoModal();
}
