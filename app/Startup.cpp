/*
 * Covers what surrounds the application object: checks made before Qt starts, commands that run
 * without a window, and the set-up of the interface. RunEarlyChecks answers help, version, unknown
 * options and an unreachable display with an exit code, or returns -1 to go on. IsBatchCommandLine
 * recognises the command lines meant for RunBatch, which does the work and returns the exit code.
 * InitUiEnvironment serves the windowed program and needs a QApplication. The batch commands never
 * pass through InitInstance, so they name the settings file themselves before reading a setting.
 */
#include "Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QTranslator>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Annotate.h"
#include "BatchExport.h"
#include "CommandLine.h"
#include "CompareBatch.h"
#include "DisplayProbe.h"
#include "EvaluateBatch.h"
#include "Evaluation.h"
#include "ExportPdf.h"
#include "FlatnessBatch.h"
#include "Fonts.h"
#include "Icons.h"
#include "Lvm5App.h"
#include "ReportBatch.h"
#include "Settings.h"
#include "TwoLinesBatch.h"

namespace {
// Disabled menu items can be highlighted, so that their prompts show too.
class ProgramStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // Overrides this one hint and passes the others on to the base style.
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Names the settings file as the program does; false without an application
// object (then there is none).
bool NameSettingsFile() {
    CWinApp* app = AfxGetApp();
    if (!app)
        return false;
    // An empty key means the settings file has not been named yet. Once it is set, later calls
    // skip this block, which is why a problem with the file is reported only once.
    if (app->m_strRegistryKey.empty()) {
        app->SetRegistryKey(kRegistryKey);
        // Said once; the run goes on with the defaults.
        if (const std::string problem = lvm5::settings::ProblemText(); !problem.empty())
            std::fprintf(stderr, "%s\n", problem.c_str());
    }
    return true;
}

// The step length setting, read as the program reads it.
double StoredStepLength() {
    // Without an application object there are no settings to read, so the built-in default is
    // used.
    return NameSettingsFile() ? lvm5::eval::LoadStepLength() : lvm5::eval::kDefaultStepMm;
}

// The step length defaults to the file's record, then the setting.
int RunEvaluateBatch(const CCommandLineInfo& info) {
    // The usage goes to standard error, leaving standard output empty for a caller that redirects
    // the result.
    if (info.m_strFileName.empty()) {
        std::fprintf(stderr,
                     "usage: lvm5 --evaluate FILE.lv5 [--step MM] [--format text|csv|json]\n");
        return 1;
    }
    return EvaluateBatch(info.m_strFileName, info.m_strStep, StoredStepLength(), info.m_strFormat,
                         stdout, lvm5::record::Annotate);
}

bool HasArgument(const std::vector<std::string>& args, const char* name) {
    // Matches whole arguments only: "--compare=x" is not "--compare".
    return std::find(args.begin(), args.end(), name) != args.end();
}

// The closure limit is the setting, read as the program reads it.
int RunFlatnessBatch(const CCommandLineInfo& info) {
    if (info.m_strFileName.empty()) {
        std::fprintf(stderr, "usage: lvm5 --flatness JOB.lvf [--format text|csv|json]\n");
        return 1;
    }
    // Keeps its default closure limit when there is no application object to read the setting
    // through.
    lvm5::flat::Options options;
    if (NameSettingsFile())
        options.closureLimitUm = lvm5::flat::LoadClosureLimit();
    return lvm5::flat::FlatnessBatch(info.m_strFileName, info.m_strFormat, options);
}
}  // namespace

void InitUiEnvironment() {
    // The cast keeps a second call from replacing the style. QApplication takes ownership of the
    // object given to setStyle.
    if (!dynamic_cast<ProgramStyle*>(QApplication::style()))
        QApplication::setStyle(new ProgramStyle);
    InstallFontSubstitutions();
    // The whole interface is Japanese, whatever the user's locale.
    static QTranslator qtTexts;
    // The translator is static because Qt keeps only a pointer to it, and a local one would be
    // removed again on return. If the file is not found, Qt's own texts stay untranslated and the
    // start goes on.
    if (qtTexts.load(QStringLiteral("qtbase_ja"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    QApplication::setWindowIcon(AppIcon());
}

const std::string& UsageText() {
    struct Row {
        const char* synopsis;
        const char* what;  // Japanese, then English
    };
    // One row per command form; the text below is generated from these, so a new option needs only
    // a row here to show up in the help.
    static const Row rows[] = {
        {"lvm5 [FILE]", "新規、または FILE (.lv5) を開く / a new document, or FILE opened"},
        {"lvm5 -p FILE", "既定のプリンタで印刷して終了 / print on the default printer, then end"},
        {"lvm5 -pt FILE PRINTER DRIVER PORT",
         "指定のプリンタで印刷 / the same on the named printer"},
        {"lvm5 -Unregister", "設定ファイルを削除 / remove the settings file"},
        {"lvm5 --export-csv OUT.csv FILE.lv5", "CSV レポートを書き出す / write the CSV report"},
        {"lvm5 --export-pdf OUT.pdf FILE.lv5", "グラフを PDF に / the chart as a one-page PDF"},
        {"lvm5 --evaluate FILE.lv5 [--step MM] [--format text|csv|json]",
         "真直度評価を出力 / print the straightness evaluation"},
        {"lvm5 --compare [--backward] FILE [[--backward] FILE]... "
         "[--kind repeat|level-reversal|straightedge-reversal] [--swap-roles] [--step MM] "
         "[--format text|csv|json]",
         "繰り返し・反転測定の比較を出力 (--backward は次のファイル) / compare repeat or "
         "reversal runs (--backward marks the next file)"},
        {"lvm5 --squareness AXIS1.lv5 AXIS2.lv5 [--channel Horizontal|Vertical] "
         "[--method end-point|least-squares|minimum-zone] [--step1 MM] [--step2 MM] "
         "[--square-error SEC] [--format text|json]",
         "2 軸の直角度を出力 / print the squareness of two axes"},
        {"lvm5 --parallelism LINE1.lv5 LINE2.lv5 [--channel Horizontal|Vertical] "
         "[--method end-point|least-squares|minimum-zone] [--step1 MM] [--step2 MM] "
         "[--format text|json]",
         "2 本の線の平行度を出力 / print the parallelism of two lines"},
        {"lvm5 --flatness JOB.lvf [--format text|csv|json]",
         "平面度評価を出力 / print the evaluation of a flatness job"},
        {"lvm5 --report OUT.pdf FILE.lv5 [--step MM]",
         "真直度測定記録 (1 ページ) を PDF に / the one-page inspection record as a PDF"},
        {"lvm5 --help", "この説明 / this text"},
        {"lvm5 --version", "バージョン / the version"},
    };
    // Assembled on the first call and kept. Each row becomes two lines, the synopsis indented by 2
    // and its explanation by 6.
    static const std::string text = [] {
        std::string t = "使い方 / usage:\n";
        for (const Row& row : rows)
            t += std::string("  ") + row.synopsis + "\n      " + row.what + "\n";
        t += "\n環境変数 / environment:\n"
             "  LVM5_COM1=DEVICE\n"
             "      COM1 として使う装置 (例 /dev/ttyUSB0) / the serial device used as COM1\n"
             "  LVM5_UNATTENDED=1\n"
             "      メッセージボックスを出さず標準エラーへ / no message boxes: each goes to "
             "standard error\n"
             "\nQt の共通オプション (-platform, -style, -qwindowgeometry など) は - でも -- でも"
             "使えます。\n"
             "Qt's own options (-platform, -style, -qwindowgeometry, ...) work with one or two "
             "dashes.\n";
        return t;
    }();
    return text;
}

std::string VersionText() {
    // Literals are joined by the compiler here, so LVM5_VERSION must expand to a quoted string.
    return "lvm5 " LVM5_VERSION "\n";
}

// Has to run before the QApplication is made, since QT_QPA_PLATFORM set below is read at that
// moment. The order matters too: help, version and unknown options are answered before the display
// is looked at, so they work on a plain console.
int RunEarlyChecks(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const EarlyRequest request = ClassifyEarly(args);
    switch (request.kind) {
        case EarlyRequest::Help:
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        case EarlyRequest::Version:
            std::fputs(VersionText().c_str(), stdout);
            return 0;
        case EarlyRequest::UnknownOption:
            std::fprintf(stderr, "lvm5: 不明なオプション / unknown option: %s\n\n%s",
                         request.option.c_str(), UsageText().c_str());
            // Kept apart from the 1 that an unreachable display returns, so a script can tell the
            // two.
            return 2;
        case EarlyRequest::Run:
            break;
    }
    if (IsBatchCommandLine(argc, argv))
        return -1;  // the exports need no display
    // Qt's -platform and -display options affect which display would be used, so they are taken
    // into account along with the environment.
    const QtPlatformOptions qt = FindQtPlatformOptions(args);
    const std::string unreachable =
        UnreachableDisplayText(CurrentDisplayEnvironment(qt.platform, qt.display));
    if (unreachable.empty())
        return -1;
    CCommandLineInfo info;
    ParseCommandLine(info, WithoutQtOptions(args));
    // With no display, only removing the settings may go on. An explicit -platform is left to fail
    // below, because it would outrank the variable set here.
    if (info.m_nShellCommand == CCommandLineInfo::AppUnregister && qt.platform.empty()) {
        // Removing the settings shows nothing.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return -1;
    }
    std::fprintf(stderr, "%s\n", unreachable.c_str());
    return 1;
}

// Gives true if any argument is one of these. A new batch option must be added here as well as in
// RunBatch; left out, it would be refused by RunEarlyChecks wherever no display can be reached.
bool IsBatchCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--export-csv" || a == "--export-pdf" || a == "--evaluate" || a == "--compare" ||
            a == "--flatness" || a == "--report" || a == "--squareness" || a == "--parallelism")
            return true;
    }
    return false;
}

namespace {
// A batch export says nothing on success: Qt's own notes (a missing
// XDG_RUNTIME_DIR, font look-ups) are dropped; its errors still show.
void BatchMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Debug, info and warning messages are dropped. After a fatal one Qt ends the program itself
    // once this handler returns.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
}  // namespace

int RunBatch(int argc, char** argv) {
    // Output into a pipe whose reader left is a failed write, said as such,
    // not a silent end by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args =
        WithoutQtOptions(std::vector<std::string>(argv + 1, argv + argc));
    // These two commands and --compare take several files, while CCommandLineInfo holds a single
    // file name; they are therefore given the raw arguments before the common parser runs. If
    // several are present, the two-line commands win.
    if (HasArgument(args, "--squareness") || HasArgument(args, "--parallelism"))
        return TwoLinesBatch(args, StoredStepLength());
    if (HasArgument(args, "--compare"))
        return CompareBatch(args, StoredStepLength());
    CCommandLineInfo info;
    ParseCommandLine(info, args);
    // Evaluation and flatness have no output file, so they must branch off before the test below,
    // which would reject them for an empty m_strOutput.
    if (info.m_nShellCommand == CCommandLineInfo::Evaluate)
        return RunEvaluateBatch(info);
    if (info.m_nShellCommand == CCommandLineInfo::Flatness)
        return RunFlatnessBatch(info);
    if (info.m_strOutput.empty() || info.m_strFileName.empty()) {
        std::fprintf(stderr,
                     "usage: lvm5 --export-csv OUT.csv FILE.lv5\n"
                     "       lvm5 --export-pdf OUT.pdf FILE.lv5\n"
                     "       lvm5 --report OUT.pdf FILE.lv5 [--step MM]\n");
        return 1;
    }
    std::error_code ec;
    // Relative names are taken from the current directory: run in /data, "a.lv5" becomes
    // "/data/a.lv5".
    const std::string in = std::filesystem::absolute(info.m_strFileName, ec).string();
    const std::string out = std::filesystem::absolute(info.m_strOutput, ec).string();
    // Leaves before any Qt application is created; only the PDF commands below need one.
    if (info.m_nShellCommand == CCommandLineInfo::ExportCsv)
        return ExportCsvBatch(out, in);
    // The chart is drawn with Qt's painter and fonts; no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Installed ahead of the QGuiApplication so that notes printed while it starts are filtered
    // too.
    qInstallMessageHandler(BatchMessageHandler);
    // The chart follows the settings (its y labels), read as the program reads them.
    if (CWinApp* winApp = AfxGetApp(); winApp && winApp->m_strRegistryKey.empty())
        winApp->SetRegistryKey(kRegistryKey);
    // Gets the original argv, because args has already lost Qt's own options such as -platform.
    // The font substitutions follow it and come before anything is drawn.
    QGuiApplication app(argc, argv);
    InstallFontSubstitutions();
    // The report takes its step from --step or the stored setting; the plain chart export needs no
    // step and gets none.
    if (info.m_nShellCommand == CCommandLineInfo::Report)
        return ReportBatch(out, in, info.m_strStep, StoredStepLength());
    return ExportPdfBatch(out, in);
}
