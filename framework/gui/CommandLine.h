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
    };
    virtual ~CCommandLineInfo() = default;
    virtual void ParseParam(const std::string& param, bool flag, bool last);
    bool IsBatch() const { return m_nShellCommand == ExportCsv || m_nShellCommand == ExportPdf; }

    Command m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;
    std::string m_strOutput;  // the batch exports' output file
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
};

// args without the program name (Qt's own options already removed).
void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& args);
