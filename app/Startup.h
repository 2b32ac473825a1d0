#pragma once
#include <string>

// What the program sets up once the Qt application object exists: the
// Japanese font substitutions, Qt's own texts in Japanese, the icon.
void InitUiEnvironment();

// What is decided before the window system starts: --help and --version
// (standard output, 0), an unknown "--" option (an error and the usage on
// standard error, 2), and a display that cannot be reached (one line, 1).
// The exit status when the run ends here, else -1.
int RunEarlyChecks(int argc, char** argv);
// The usage text and the version line that --help and --version print.
const std::string& UsageText();
std::string VersionText();

// The batch forms (--export-csv, --export-pdf, --evaluate, --compare, --squareness, ...), run
// without a window; returns the exit status.
int RunBatch(int argc, char** argv);
// Whether the command line asks for a batch form.
bool IsBatchCommandLine(int argc, char** argv);
