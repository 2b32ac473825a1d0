#include "Lvm5App.h"

#include <QWidget>
#include <memory>

#include "AboutDlg.h"
#include "AfxRes.h"
#include "AppResources.h"
#include "DocTemplate.h"
#include "Evaluation.h"
#include "JournalRecovery.h"
#include "Lvm5Doc.h"
#include "Lvm5View.h"
#include "MainFrm.h"
#include "PortConfig.h"
#include "Print.h"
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
    return true;
}

void CLvm5App::OnAppAbout() {
    CAboutDlg about;
    about.DoModal();
}
