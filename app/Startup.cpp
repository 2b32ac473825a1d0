#include "Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BatchExport.h"
#include "CommandLine.h"
#include "ExportPdf.h"
#include "Fonts.h"
#include "Icons.h"

namespace {
// Disabled menu items can be highlighted, so that their prompts show too.
class ProgramStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};
}  // namespace

void InitUiEnvironment() {
    if (!dynamic_cast<ProgramStyle*>(QApplication::style()))
        QApplication::setStyle(new ProgramStyle);
    InstallFontSubstitutions();
    // The whole interface is Japanese, whatever the user's locale.
    static QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    QApplication::setWindowIcon(AppIcon());
}

bool IsBatchCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--export-csv" || a == "--export-pdf")
            return true;
    }
    return false;
}

int RunBatch(int argc, char** argv) {
    CCommandLineInfo info;
    ParseCommandLine(info, std::vector<std::string>(argv + 1, argv + argc));
    if (info.m_strOutput.empty() || info.m_strFileName.empty()) {
        std::fprintf(stderr,
                     "usage: lvm5 --export-csv OUT.csv FILE.lv5\n"
                     "       lvm5 --export-pdf OUT.pdf FILE.lv5\n");
        return 1;
    }
    std::error_code ec;
    const std::string in = std::filesystem::absolute(info.m_strFileName, ec).string();
    const std::string out = std::filesystem::absolute(info.m_strOutput, ec).string();
    if (info.m_nShellCommand == CCommandLineInfo::ExportCsv)
        return ExportCsvBatch(out, in);
    // The chart is drawn with Qt's painter and fonts; no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    InstallFontSubstitutions();
    return ExportPdfBatch(out, in);
}
