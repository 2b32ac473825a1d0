/*
 * Sorts command line arguments into Qt's own options and the program's switches, files and values.
 * QtOption recognises a Qt option and says how many arguments it takes; ClassifyEarly,
 * WithoutQtOptions and FindQtPlatformOptions step over the arguments by that count.
 * ParseCommandLine hands the arguments one by one to ParseParam, which keeps its state in the
 * CCommandLineInfo between calls, so their order matters.
 */
#include "CommandLine.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace {
bool EqualNoCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The program's own long options (without "--"); their values follow as
// plain arguments.
constexpr std::array<std::string_view, 20> kLongOptions{
    "export-csv",  "export-pdf", "evaluate",   "step",  "format",   "help",         "version",
    "compare",     "backward",   "swap-roles", "kind",  "flatness", "report",       "squareness",
    "parallelism", "channel",    "method",     "step1", "step2",    "square-error",
};

// Qt's documented options for QGuiApplication, QApplication and the xcb
// platform, taking the next argument as their value or not.
constexpr std::array<std::string_view, 13> kQtValueOptions{
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",
};
constexpr std::array<std::string_view, 6> kQtFlagOptions{
    "reverse", "widgetcount", "nograb", "dograb", "sync", "testability",
};

// The options that Qt also takes as "-name=value".
constexpr std::array<std::string_view, 3> kQtJoinedOptions{"style", "stylesheet", "qmljsdebugger"};

bool Contains(auto& table, std::string_view name) {
    return std::find(table.begin(), table.end(), name) != table.end();
}

// A Qt option at args[i]: how many arguments it takes (1 or 2), else 0.
// Its name and value, when asked for, go to name and value.
std::size_t QtOption(const std::vector<std::string>& args, std::size_t i,
                     std::string* name = nullptr, std::string* value = nullptr) {
    std::string_view a = args[i];
    if (a.size() < 2 || a[0] != '-')
        return 0;
    // One or two dashes count alike: "-style" and "--style" both leave "style". A bare "--" leaves
    // an empty name, which is in no table.
    a.remove_prefix(a[1] == '-' ? 2 : 1);
    const std::size_t eq = a.find('=');
    const std::string_view base = a.substr(0, eq);
    // "-style=fusion" is one argument with the name style and the value fusion. A name outside the
    // joined table is no Qt option in this form, even if it takes a value as the next argument.
    if (eq != std::string_view::npos) {
        if (!Contains(kQtJoinedOptions, base))
            return 0;
        if (name)
            *name = base;
        if (value)
            *value = a.substr(eq + 1);
        return 1;
    }
    const bool valued = Contains(kQtValueOptions, base);
    if (!valued && !Contains(kQtFlagOptions, base))
        return 0;
    if (name)
        *name = base;
    // A value option that ends the line has nothing to take: it counts as one argument and the
    // caller's value string stays as it was.
    if (!valued || i + 1 >= args.size())
        return 1;
    if (value)
        *value = args[i + 1];
    return 2;
}
}  // namespace

EarlyRequest ClassifyEarly(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Qt options go first, together with their values, so a value is never judged as an
        // option. The loop adds one itself, hence taken - 1: in "-platform offscreen --help" i
        // goes from 0 to 1, then to 2, and the result is Help.
        if (const std::size_t taken = QtOption(args, i)) {
            i += taken - 1;
            continue;
        }
        const std::string& a = args[i];
        if (a == "--help")
            return {EarlyRequest::Help, a};
        if (a == "--version")
            return {EarlyRequest::Version, a};
        // "--" alone is no option; the original rules ignore it.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0 &&
            !Contains(kLongOptions, std::string_view(a).substr(2)))
            return {EarlyRequest::UnknownOption, a};
    }
    return {};
}

std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (const std::size_t taken = QtOption(args, i))
            i += taken - 1;
        else
            rest.push_back(args[i]);
    }
    return rest;
}

QtPlatformOptions FindQtPlatformOptions(const std::vector<std::string>& args) {
    QtPlatformOptions found;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Fresh strings for each argument, so a value from one option cannot be taken for the
        // next. When an option is repeated, the later one replaces the earlier.
        std::string name, value;
        if (const std::size_t taken = QtOption(args, i, &name, &value)) {
            if (name == "platform")
                found.platform = value;
            else if (name == "display")
                found.display = value;
            i += taken - 1;
        }
    }
    return found;
}

void CCommandLineInfo::ParseParam(const std::string& param, bool flag, bool last) {
    // A waiting value comes before any switch test, so it may begin with a dash. The caller has
    // cut that dash off and it is put back here: "--step -5" arrives as "-step" and then "5" with
    // flag set, and "-5" is stored.
    if (m_pending != NoValue) {
        *Value(m_pending) = flag ? "-" + param : param;
        m_pending = NoValue;
    } else if (flag) {
        // One dash is already gone, so a long option still carries its second: "--report" is
        // compared as "-report". A switch that matches nothing here is ignored.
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
        else if (param == "-evaluate")
            m_nShellCommand = Evaluate;
        else if (param == "-flatness")
            m_nShellCommand = Flatness;
        else if (param == "-report")
            m_nShellCommand = Report;
        else if (param == "-step")
            ExpectValue(StepValue);
        else if (param == "-format")
            ExpectValue(FormatValue);
        else if (param == "dde")
            ;  // no DDE service: a plain start
        else if (EqualNoCase(param, "Embedding"))
            m_bRunEmbedded = true;
        else if (EqualNoCase(param, "Automation"))
            m_bRunAutomated = true;
    } else if (IsBatch() && m_strOutput.empty()) {
        // The output comes before the file: "--export-csv out.csv data" gives out.csv here and
        // data below. A plain argument ahead of the switch is already stored as the file by then,
        // so "data --export-csv out.csv" ends the same.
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
    // Decided at the last argument, because a switch may follow the file: "data -p" must stay a
    // print command. A line that ends in an option's value gets here too.
    if (last && m_nShellCommand == FileNew && !m_strFileName.empty())
        m_nShellCommand = FileOpen;
}

// Any value other than StepValue leads to the format, so callers must not pass NoValue.
std::optional<std::string>* CCommandLineInfo::Value(Pending which) {
    return which == StepValue ? &m_strStep : &m_strFormat;
}

void CCommandLineInfo::ExpectValue(Pending which) {
    // An option given without its value thus differs from one not given at all, which has no value
    // in the optional. Repeating the option clears the earlier value.
    Value(which)->emplace();  // empty until the value comes
    m_pending = which;
}

void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An empty argument counts as plain, and its first character is not read. A lone "-" is a
        // switch with an empty name.
        const bool flag = !a.empty() && a[0] == '-';
        info.ParseParam(flag ? a.substr(1) : a, flag, i + 1 == args.size());
    }
}
