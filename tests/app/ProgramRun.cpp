/*
 * Runs the built binary to its end in a child process and returns its exit status and captured
 * output. The child inherits the test's environment with HOME and the settings path redirected,
 * and the caller's own assignments go in last, so they override those defaults.
 */
#include "ProgramRun.h"

#include <QProcess>
#include <QProcessEnvironment>

ProgramRun RunProgram(const QStringList& args, const QString& home, bool display,
                      const QStringList& extraEnv) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("LVM5_COM1", "/nonexistent/lvm5-test-port");
    env.insert("LVM5_UNATTENDED", "1");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (display)
        env.insert("QT_QPA_PLATFORM", "offscreen");
    else
        env.remove("QT_QPA_PLATFORM");
    // Only the first '=' splits: "A=b=c" sets A to "b=c".
    for (const QString& assignment : extraEnv)
        env.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LVM5_BINARY), args);
    if (!p.waitForFinished(60000)) {
        // The second wait lets the killed child end before p is destroyed.
        p.kill();
        p.waitForFinished();
        return {-1, {}, "timed out"};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}
