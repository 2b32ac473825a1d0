#include "CommandLine.h"

#include <strings.h>

namespace {
bool EqualNoCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}
}  // namespace

void CCommandLineInfo::ParseParam(const std::string& param, bool flag, bool last) {
    if (flag) {
        if (param == "pt")
            m_nShellCommand = FilePrintTo;
        else if (param == "p")
            m_nShellCommand = FilePrint;
        else if (EqualNoCase(param, "Unregister") || EqualNoCase(param, "Unregserver"))
            m_nShellCommand = AppUnregister;
        else if (param == "-export-csv")
            m_nShellCommand = ExportCsv;
        else if (param == "-export-pdf")
            m_nShellCommand = ExportPdf;
        else if (param == "dde")
            ;  // no DDE service: a plain start
        else if (EqualNoCase(param, "Embedding"))
            m_bRunEmbedded = true;
        else if (EqualNoCase(param, "Automation"))
            m_bRunAutomated = true;
    } else if (IsBatch() && m_strOutput.empty()) {
        m_strOutput = param;
    } else if (m_strFileName.empty()) {
        m_strFileName = param;
    } else if (m_nShellCommand == FilePrintTo && m_strPrinterName.empty()) {
        m_strPrinterName = param;
    } else if (m_nShellCommand == FilePrintTo && m_strDriverName.empty()) {
        m_strDriverName = param;
    } else if (m_nShellCommand == FilePrintTo && m_strPortName.empty()) {
        m_strPortName = param;
    }
    if (last && m_nShellCommand == FileNew && !m_strFileName.empty())
        m_nShellCommand = FileOpen;
}

void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool flag = !a.empty() && a[0] == '-';
        info.ParseParam(flag ? a.substr(1) : a, flag, i + 1 == args.size());
    }
}
