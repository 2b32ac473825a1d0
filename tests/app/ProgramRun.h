#pragma once
// The built program run as a subprocess with its own HOME and settings, no
// display unless asked (the offscreen platform then).
#include <QString>
#include <QStringList>
#include <string>

struct ProgramRun {
    int status;  // -1 when it crashed or timed out
    std::string out;
    std::string err;
};

// extraEnv: "NAME=value" assignments on top.
ProgramRun RunProgram(const QStringList& args, const QString& home, bool display,
                      const QStringList& extraEnv = {});
