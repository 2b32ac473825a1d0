#pragma once
// The command line: an argument beginning with "-" is a switch ("/" begins a
// path here); the first other argument is the file.
//   (none)                          a new document
//   FILE                            open it
//   -p FILE                         print it at once on the default printer
//   -pt FILE PRINTER DRIVER PORT    the same on the named printer
//   -Unregister, -Unregserver       remove the settings (any case)
//   -dde, -Embedding, -Automation   recognised, nothing more
//   --export-csv OUT FILE           the CSV report of FILE, no window
//   --export-pdf OUT FILE           the chart of FILE as a PDF, no window
//   --evaluate FILE [--step MM] [--format F]   its straightness evaluation, no window
//   --compare ...                   repeat and reversal runs compared (evaluation/CompareBatch.h)
//   --squareness, --parallelism ... two lines (evaluation/TwoLinesBatch.h)
//   --flatness JOB [--format F]     the evaluation of a flatness job, no window
//   --report OUT FILE [--step MM]   its one-page inspection record as a PDF, no window
#include <optional>
#include <string>
#include <vector>

class CCommandLineInfo {
  public:
    enum Command {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppUnregister,
        ExportCsv,
        ExportPdf,
        Evaluate,
        Flatness,
        Report,
    };
    virtual ~CCommandLineInfo() = default;
    virtual void ParseParam(const std::string& param, bool flag, bool last);
    bool IsBatch() const {
        return m_nShellCommand == ExportCsv || m_nShellCommand == ExportPdf ||
               m_nShellCommand == Report;
    }

    Command m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;
    std::string m_strOutput;  // the batch exports' output file
    // --step of --evaluate and --report, and --format of --evaluate and --flatness (empty when
    // the value is missing); a value may begin with "-".
    std::optional<std::string> m_strStep;
    std::optional<std::string> m_strFormat;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;

  private:
    enum Pending { NoValue, StepValue, FormatValue };
    std::optional<std::string>* Value(Pending which);
    void ExpectValue(Pending which);
    Pending m_pending = NoValue;  // a switch waiting for its value
};

// args without the program name (Qt's own options already removed).
void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& args);

// What the command line asks before any window system is started: a usage
// text, the version, or, for an option beginning with "--" that neither the
// program nor Qt knows, an error. The first of them on the line counts.
// Qt's own options count with one or two dashes; single-dash switches keep
// the rules above (an unknown one is ignored).
struct EarlyRequest {
    enum Kind { Run, Help, Version, UnknownOption };
    Kind kind = Run;
    std::string option;  // the unknown option as given
};
EarlyRequest ClassifyEarly(const std::vector<std::string>& args);

// args without Qt's own options and their values, as Qt leaves them.
std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args);

// The platform and X display that Qt's own options name (empty: none).
struct QtPlatformOptions {
    std::string platform;
    std::string display;
};
QtPlatformOptions FindQtPlatformOptions(const std::vector<std::string>& args);
