#pragma once
// What the program sets up once the Qt application object exists: the
// Japanese font substitutions, Qt's own texts in Japanese, the icon.
void InitUiEnvironment();

// The batch exports (--export-csv, --export-pdf), run without a window;
// returns the exit status.
int RunBatch(int argc, char** argv);
// Whether the command line asks for a batch export.
bool IsBatchCommandLine(int argc, char** argv);
