// The command line: parsing, the forms in process, and the built program.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPrinter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "AppTestUtil.h"
#include "CommandLine.h"
#include "DisplayProbe.h"
#include "DocFile.h"
#include "Evaluation.h"
#include "FileFaults.h"
#include "Print.h"
#include "ProgramRun.h"

// Each row gives the arguments and the command, file, printer and output they must leave. Switches
// are case-sensitive where it matters: "-P" is not "-p" but an ignored switch, so its file is
// opened instead of printed. Of two files the first one counts, and "--step 50" may stand before
// or after the report switch without 50 being taken for the file.
TEST(CommandLine, Forms) {
    using C = CCommandLineInfo;
    const struct {
        std::vector<std::string> args;
        C::Command command;
        const char* file;
        const char* printer;
        const char* output;
    } cases[] = {
        {{}, C::FileNew, "", "", ""},
        {{"a.lv5"}, C::FileOpen, "a.lv5", "", ""},
        {{"/tmp/a.lv5"}, C::FileOpen, "/tmp/a.lv5", "", ""},
        {{"a.lv5", "b.lv5"}, C::FileOpen, "a.lv5", "", ""},
        {{"-p", "a.lv5"}, C::FilePrint, "a.lv5", "", ""},
        {{"-P", "a.lv5"}, C::FileOpen, "a.lv5", "", ""},
        {{"-pt", "a.lv5", "Office", "drv", "port"}, C::FilePrintTo, "a.lv5", "Office", ""},
        {{"-Unregister"}, C::AppUnregister, "", "", ""},
        {{"-UNREGSERVER"}, C::AppUnregister, "", "", ""},
        {{"-dde"}, C::FileNew, "", "", ""},
        {{"-Embedding", "a.lv5"}, C::FileOpen, "a.lv5", "", ""},
        {{"-automation"}, C::FileNew, "", "", ""},
        {{"--export-csv", "out.csv", "a.lv5"}, C::ExportCsv, "a.lv5", "", "out.csv"},
        {{"--export-pdf", "out.pdf", "a.lv5"}, C::ExportPdf, "a.lv5", "", "out.pdf"},
        {{"--evaluate", "a.lv5"}, C::Evaluate, "a.lv5", "", ""},
        {{"--report", "out.pdf", "a.lv5", "--step", "50"}, C::Report, "a.lv5", "", "out.pdf"},
        {{"--step", "50", "--report", "out.pdf", "a.lv5"}, C::Report, "a.lv5", "", "out.pdf"},
    };
    for (const auto& c : cases) {
        C info;
        ParseCommandLine(info, c.args);
        // The arguments joined into one string name the failing row in the test's output.
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(info.m_nShellCommand, c.command) << joined;
        EXPECT_EQ(info.m_strFileName, c.file) << joined;
        EXPECT_EQ(info.m_strPrinterName, c.printer) << joined;
        EXPECT_EQ(info.m_strOutput, c.output) << joined;
    }
    // After "-pt" the four arguments are file, printer, driver and port, in that order; the table
    // checks only the first two.
    C pt;
    ParseCommandLine(pt, {"-pt", "a.lv5", "Office", "drv", "port"});
    EXPECT_EQ(pt.m_strDriverName, "drv");
    EXPECT_EQ(pt.m_strPortName, "port");

    // The evaluation's values follow their switches, even when they begin with "-".
    C ev;
    // Parsing keeps "-5" as text and does not judge it. The evaluation itself refuses such a step,
    // which ProgramEvaluationFailuresSayWhyAndPrintNothing checks.
    ParseCommandLine(ev, {"--step", "-5", "--evaluate", "a.lv5", "--format", "csv"});
    EXPECT_EQ(ev.m_nShellCommand, C::Evaluate);
    EXPECT_EQ(ev.m_strFileName, "a.lv5");
    EXPECT_EQ(ev.m_strStep, "-5");
    EXPECT_EQ(ev.m_strFormat, "csv");
    C bare;
    // A switch at the end without its value leaves an empty step, which the evaluation later
    // refuses, while a format that was not asked for tests false, so the default can apply.
    ParseCommandLine(bare, {"--evaluate", "a.lv5", "--step"});
    EXPECT_EQ(bare.m_strStep, "") << "a switch without its value";
    EXPECT_FALSE(bare.m_strFormat);
}

// The first argument that decides wins: "--version --help" is a version request and "--bogus
// --help" an unknown option. Long options must match exactly, so "--help=1" and "--Export-csv" are
// unknown. In "--qwindowtitle --help" the second word is the title's value and asks for no help.
TEST(CommandLine, EarlyRequests) {
    using E = EarlyRequest;
    const struct {
        std::vector<std::string> args;
        E::Kind kind;
        const char* option;
    } cases[] = {
        {{}, E::Run, ""},
        {{"--help"}, E::Help, "--help"},
        {{"a.lv5", "--version"}, E::Version, "--version"},
        {{"--version", "--help"}, E::Version, "--version"},
        {{"--bogus", "--help"}, E::UnknownOption, "--bogus"},
        {{"--help=1"}, E::UnknownOption, "--help=1"},
        {{"--Export-csv", "o", "a"}, E::UnknownOption, "--Export-csv"},
        {{"--export-csv", "o.csv", "a.lv5"}, E::Run, ""},
        {{"--export-pdf", "o.pdf", "a.lv5"}, E::Run, ""},
        {{"--evaluate", "a.lv5", "--step", "10", "--format", "json"}, E::Run, ""},
        // Single-dash switches keep the old rules: an unknown one is ignored.
        {{"-bogus", "-h", "-p", "a.lv5"}, E::Run, ""},
        {{"--"}, E::Run, ""},
        // Qt's own options with one or two dashes, their values skipped.
        {{"-platform", "offscreen", "--platform", "xcb"}, E::Run, ""},
        {{"--qwindowtitle", "--help"}, E::Run, ""},
        {{"--style=Fusion", "-stylesheet", "x.qss", "--reverse", "--widgetcount"}, E::Run, ""},
        {{"--qwindowgeometry", "10x10", "--display", ":0", "--session", "s"}, E::Run, ""},
        {{"--platformtheme", "gtk3", "--plugin", "evdevtablet", "--nograb"}, E::Run, ""},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        const E r = ClassifyEarly(c.args);
        EXPECT_EQ(r.kind, c.kind) << joined;
        // For a plain run the option text has no meaning and is not compared.
        if (c.kind != E::Run) {
            EXPECT_EQ(r.option, c.option) << joined;
        }
    }
}

// Checks the two readers of Qt's options on one list: what is left for the program, and what
// platform and display were named. "--platform offscreen" and "-display :3" go with their values,
// "--style=Fusion" and "--reverse" go as single arguments, and "-qwindowtitle" at the end goes
// although its value is missing. Only "-p" and "a.lv5" remain.
TEST(CommandLine, QtOptionsLeaveTheProgramsOwn) {
    const std::vector<std::string> args{"--platform",   "offscreen", "-p", "--style=Fusion",
                                        "a.lv5",        "-display",  ":3", "--reverse",
                                        "-qwindowtitle"};
    EXPECT_EQ(WithoutQtOptions(args), (std::vector<std::string>{"-p", "a.lv5"}));
    const QtPlatformOptions qt = FindQtPlatformOptions(args);
    EXPECT_EQ(qt.platform, "offscreen");
    EXPECT_EQ(qt.display, ":3");
    // Qt takes "=" only after a few options; elsewhere it is no Qt option.
    EXPECT_EQ(FindQtPlatformOptions({"-platform=minimal"}).platform, "");
    // "--style=Fusion" is accepted in the same form, so the "=" rule is tied to the option and not
    // to the dashes.
    EXPECT_EQ(ClassifyEarly({"--platform=minimal"}).kind, EarlyRequest::UnknownOption);
}

// Tests the probe twice: first the two questions whether a server answers, then the text built
// from a whole environment. The environments are filled in by hand, so the outcome does not depend
// on the desktop the tests run under.
TEST(DisplayProbe, SaysWhyNoDisplayCanBeReached) {
    QTemporaryDir runtime;
    // An X display number that nobody serves here.
    std::string silentX = ":7";
    // If /tmp/.X11-unix/X7 exists, silentX becomes ":8" and X8 is looked at next, until a number
    // has no socket file.
    for (int n = 7; QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)); ++n)
        silentX = QString(":%1").arg(n + 1).toStdString();
    // A listening Unix socket stands in for a compositor.
    const std::string socketPath = runtime.path().toStdString() + "/wayland-test";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated even if it
    // fills the field.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nobody calls accept. The kernel completes connections to a listening Unix socket from its
    // backlog, which is enough for the probe to see an answer.
    ASSERT_EQ(listen(listener, 16), 0);
    // A plain display name is looked up in the runtime folder, and an absolute path is used as it
    // is. That is why the absolute path works with an empty folder and the plain name, below, does
    // not.
    EXPECT_TRUE(WaylandAnswers("wayland-test", runtime.path().toStdString()));
    EXPECT_TRUE(WaylandAnswers(socketPath, ""));
    EXPECT_FALSE(WaylandAnswers("wayland-none", runtime.path().toStdString()));
    EXPECT_FALSE(WaylandAnswers("wayland-test", ""));
    EXPECT_FALSE(XDisplayAnswers(silentX));
    EXPECT_FALSE(XDisplayAnswers(""));

    // Builds an environment with this test's runtime folder and the Wayland plugin present, so
    // that the cases differ only in platform, DISPLAY and WAYLAND_DISPLAY.
    auto env = [&](std::string platform, std::string display, std::string wayland) {
        DisplayEnvironment e;
        e.qpaPlatform = std::move(platform);
        e.display = std::move(display);
        e.waylandDisplay = std::move(wayland);
        e.runtimeDir = runtime.path().toStdString();
        e.waylandPluginInstalled = true;
        return e;
    };
    // Without a platform request a compositor that answers makes up for a silent X display. With
    // "xcb" requested it does not help, but "xcb;wayland" is a list whose second entry may be
    // used. Platforms such as offscreen and vnc need no display server, also with options after a
    // colon.
    const struct {
        const char* name;
        DisplayEnvironment env;
        const char* says;  // nullptr: reachable
    } cases[] = {
        {"nothing", env("", "", ""), "DISPLAY も WAYLAND_DISPLAY も"},
        {"silent X", env("", silentX, ""), "cannot connect to display"},
        {"xcb asked, silent", env("xcb", silentX, "wayland-test"), "cannot connect to display"},
        {"Wayland answers", env("", silentX, "wayland-test"), nullptr},
        {"Wayland silent", env("", "", "wayland-none"), "cannot connect to Wayland display"},
        {"offscreen", env("offscreen", "", ""), nullptr},
        {"offscreen with options", env("offscreen:fontconfig", "", ""), nullptr},
        {"list falls back", env("xcb;wayland", silentX, "wayland-test"), nullptr},
        {"vnc", env("vnc", "", ""), nullptr},
    };
    for (const auto& c : cases) {
        const std::string text = UnreachableDisplayText(c.env);
        if (!c.says) {
            EXPECT_EQ(text, "") << c.name;
            continue;
        }
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
        // rfind with position 0 can match only at the start, so this tests the prefix.
        EXPECT_EQ(text.rfind("lvm5: ", 0), 0u) << text;
    }
    // Without Qt's Wayland platform a compositor is no way in.
    DisplayEnvironment noPlugin = env("", "", "wayland-test");
    noPlugin.waylandPluginInstalled = false;
    EXPECT_NE(UnreachableDisplayText(noPlugin), "");
    close(listener);
}

TEST_F(AppTest, StartWithAFileOpensIt) {
    const std::string a = MakeFile("a.lv5", 5);
    // A relative path is taken from the working folder.
    const QString cwd = QDir::currentPath();
    // The working folder belongs to the whole process. It is put back before the first ASSERT,
    // because a failed ASSERT leaves the function and later tests would run in a folder that is
    // gone.
    QDir::setCurrent(m_dir.path());
    const bool started = Start({"a.lv5"});
    QDir::setCurrent(cwd);
    ASSERT_TRUE(started);
    // The document must hold the full path and not the "a.lv5" it was given, or a later change of
    // folder would make it point elsewhere.
    EXPECT_EQ(Doc()->GetPathName(), a);
    EXPECT_EQ(Doc()->m_nDataCount, 5);
    EXPECT_EQ(Caption(), "a.lv5 - ");
    EXPECT_TRUE(Frame()->GetMainWindow()->isVisible());
}

// InitInstance gives up, so there is neither a frame nor a main window, but the user is told once,
// with the path. The exit code must be nonzero for a calling script to notice.
TEST_F(AppTest, StartWithAMissingFileEndsWithoutAMainWindow) {
    const std::string missing = Path("missing.lv5");
    EXPECT_FALSE(Start({missing}));
    EXPECT_EQ(m_app->m_pMainWnd, nullptr);
    EXPECT_EQ(Frame(), nullptr);
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_NE(m_prompts.m_boxes[0].text.find(missing), std::string::npos)
        << m_prompts.m_boxes[0].text;
    // Called although Start failed: the exit code is available only from ExitInstance.
    EXPECT_NE(End(), 0);
}

namespace {
// The program with its standard output a pipe that nobody reads any more, as
// "lvm5 ... | head -c 0" once head is gone. A death by a signal is -1.
ProgramRun RunProgramIntoClosedPipe(const QStringList& args, const QString& home) {
    int fds[2];
    // With O_CLOEXEC neither end survives the exec under its own number. The copy dup2 makes in
    // the child does not inherit that flag, so standard output is the only write end the program
    // has.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {-1, {}, "no pipe"};
    ::close(fds[0]);  // before the start, so no write can ever be read
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("LVM5_UNATTENDED", "1");
    p.setProcessEnvironment(env);
    const int writeEnd = fds[1];
    // Runs in the child between fork and exec, after QProcess has set up its own channels, so it
    // replaces the standard output pipe QProcess made. Only calls allowed after a fork, such as
    // dup2, may stand here.
    p.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    p.start(QStringLiteral(LVM5_BINARY), args);
    const bool finished = p.waitForFinished(60000);
    ::close(writeEnd);
    if (!finished) {
        // The second wait collects the killed process; without it the QProcess would be destroyed
        // while its program still runs.
        p.kill();
        p.waitForFinished();
        return {-1, {}, "timed out"};
    }
    // A program killed by SIGPIPE has no normal exit and becomes -1, so a test can tell it from
    // one that noticed the failed write and returned 1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            {},
            p.readAllStandardError().toStdString()};
}
}  // namespace

// Help and version must work on a machine without a display, so they have to be answered before
// Qt's application object is made. The help is searched for each switch and variable rather than
// compared whole, so that its wording can change.
TEST_F(AppTest, ProgramHelpAndVersionPrintWithoutADisplay) {
    const ProgramRun help = RunProgram({"--help"}, m_dir.path(), false);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.err, "");
    for (const char* item :
         {"FILE", "-p FILE", "-pt FILE PRINTER DRIVER PORT", "-Unregister", "--export-csv",
          "--export-pdf", "--evaluate", "--step", "--format", "--help", "--version", "--compare",
          "--backward", "level-reversal", "LVM5_COM1", "LVM5_UNATTENDED"})
        EXPECT_NE(help.out.find(item), std::string::npos) << item;

    // No a.lv5 exists in this test, and an empty error output shows that the version is printed
    // without the file being opened.
    const ProgramRun version = RunProgram({"a.lv5", "--version"}, m_dir.path(), false);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "lvm5 " LVM5_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// An unknown long option ends with status 2, while the failures of a run in these tests end with
// 1, so a script can tell a mistyped call from a file that cannot be read.
TEST_F(AppTest, ProgramRefusesAnUnknownLongOption) {
    const ProgramRun r = RunProgram({"--colour", "a.lv5"}, m_dir.path(), true);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("lvm5: 不明なオプション / unknown option: --colour\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("--export-csv"), std::string::npos) << "the usage follows";
    // Nothing of a run: no settings written.
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/config"));
}

// Starts the program with different unreachable displays and expects one line that names the
// cause, in Japanese and English. Qt's own way out, an abort with a long plugin message, must not
// be reached.
TEST_F(AppTest, ProgramWithoutADisplaySaysSoAndEnds) {
    std::string silentX = ":7";
    for (int n = 7; QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)); ++n)
        silentX = QString(":%1").arg(n + 1).toStdString();
    struct Case {
        const char* name;
        QStringList env;
        const char* says;
    };
    // The pairs in env are added to the program's environment. "xcb asked" names a platform but no
    // DISPLAY, so it gets the same "no display" text as the empty environment.
    for (const Case& c : {
             Case{"nothing", {}, "no display"},
             Case{"silent DISPLAY",
                  {"DISPLAY=" + QString::fromStdString(silentX)},
                  "cannot connect to display"},
             Case{"silent Wayland",
                  {"WAYLAND_DISPLAY=/nonexistent/wayland-0"},
                  "cannot connect to Wayland display /nonexistent/wayland-0"},
             Case{"xcb asked", {"QT_QPA_PLATFORM=xcb"}, "no display"},
         }) {
        const ProgramRun r = RunProgram({}, m_dir.path(), false, c.env);
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("ディスプレイ"), std::string::npos) << c.name;
        // Exactly one line end means that nothing from Qt or an X library was printed beside the
        // program's message.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        // The word comes from Qt's own message about platform plugins that failed to start.
        EXPECT_EQ(r.err.find("Reinstalling"), std::string::npos) << c.name;
    }
    // Removing the settings needs no display.
    const ProgramRun unregister = RunProgram({"-Unregister"}, m_dir.path(), false);
    EXPECT_EQ(unregister.status, 0) << unregister.err;
}

// An X display whose socket takes the connection but whose server never
// answers it (a hung server, a stale forwarding): the check gives up in
// bounded time and says so, where Qt would wait for ever.
TEST_F(AppTest, ProgramWithAnXServerThatNeverAnswersEndsAnyway) {
    // Local X clients try the abstract socket first; a free number is taken.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    int number = 987;
    // Tries the numbers 987 to 1086 until one can be bound. A failed bind leaves the socket
    // unbound, so the same one serves for the next try, and the ASSERT ends the search after 100.
    for (;; ++number) {
        ASSERT_LT(number, 1087) << "no free X display number";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
        std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract: leading NUL
        // An abstract name has no terminator: its bytes are counted by the address length. For
        // "/tmp/.X11-unix/X987" that is the offset of sun_path, 1 for the leading NUL and 19.
        // Passing the size of the whole struct would make the padding zeros part of the name, and
        // no client would find it.
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0)
            break;
    }
    // The backlog accepts the program's connection, but no byte comes back, so connecting succeeds
    // and only the X handshake hangs.
    ASSERT_EQ(listen(listener, 4), 0);
    const QString display = QString(":%1").arg(number);
    const ProgramRun r = RunProgram({}, m_dir.path(), false, {"DISPLAY=" + display});
    close(listener);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot connect to display " + display.toStdString()), std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(AppTest, ProgramTakesQtsOptionsWithOneOrTwoDashes) {
    const std::string missing = Path("missing.lv5");
    // The three lists cover one dash, two dashes, a value after a space, a value after "=" and a
    // switch without a value. If a value were not skipped, "Fusion" or "200x100+0+0" would be
    // taken for the file and the message would name that instead.
    for (const QStringList& qt : {
             QStringList{"-platform", "offscreen"},
             QStringList{"--platform", "offscreen", "--style", "Fusion"},
             QStringList{"--platform", "offscreen", "-qwindowgeometry", "200x100+0+0", "--reverse",
                         "--style=Fusion"},
         }) {
        // Without them the program would find no display; with them it gets
        // as far as the file, which is taken as the file and not as a value.
        const ProgramRun r =
            RunProgram(qt + QStringList{QString::fromStdString(missing)}, m_dir.path(), false);
        EXPECT_EQ(r.status, 1) << qt.join(' ').toStdString() << ": " << r.err;
        EXPECT_NE(r.err.find(missing), std::string::npos) << qt.join(' ').toStdString() << r.err;
        // The failure must be about the file alone; a mention of a display would mean that
        // "offscreen" had not been passed on.
        EXPECT_EQ(r.err.find("display"), std::string::npos) << r.err;
    }
}

TEST_F(AppTest, ProgramWithAMissingFileFailsNamingIt) {
    const std::string missing = Path("missing.lv5");
    const ProgramRun r = RunProgram({QString::fromStdString(missing)}, m_dir.path(), true);
    EXPECT_NE(r.status, 0);
    // The status -1 stands for a program that did not end by itself, so a crash does not pass as
    // the expected failure.
    EXPECT_NE(r.status, -1) << r.err;
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
}

// Opening a FIFO for reading waits until someone writes, and /dev/urandom has no end, so the kind
// of file must be checked before it is read. If it were not, these runs would hang or fill memory
// instead of ending with status 1.
TEST_F(AppTest, ProgramRefusesAFifoOrADeviceAsItsFileAtOnce) {
    const std::string fifo = Path("fifo.lv5");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = Path("o.csv");
    {
        // The block closes the file, so its contents are on disk before the program starts.
        QFile f(QString::fromStdString(out));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous");
    }
    for (const std::string& in : {fifo, std::string("/dev/urandom")}) {
        const QString file = QString::fromStdString(in);
        // The command line forms that read a measurement, each with the FIFO and then the device.
        // They go through different code, opening, printing, evaluating and exporting, and must
        // give the same message.
        const QList<QStringList> forms = {{file},
                                          {"-p", file},
                                          {"-pt", file, "lvm5-test-printer"},
                                          {"--evaluate", file},
                                          {"--export-csv", QString::fromStdString(out), file},
                                          {"--export-pdf", QString::fromStdString(out), file},
                                          {"--evaluate", file}};
        for (const QStringList& args : forms) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const ProgramRun r = RunProgram(args, m_dir.path(), true);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(in + " は通常のﾌｧｲﾙではない"), std::string::npos) << r.err;
            // Read again after each form, so that a form which truncated its output before it
            // looked at the input shows up at once.
            QFile f(QString::fromStdString(out));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll().toStdString(), "previous");
        }
    }
}

// Writing the export over the measurement would destroy the only copy of the data. The program
// must notice that both arguments name one file and leave its bytes as they were.
TEST_F(AppTest, ProgramRefusesToExportOntoItsInput) {
    const std::string m = MakeFile("m.lv5", 3);
    QFile f(QString::fromStdString(m));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    // Closed so that the same QFile can be opened again afterwards, which reads the file anew from
    // the start.
    f.close();
    const ProgramRun r =
        RunProgram({"--export-csv", QString::fromStdString(m), QString::fromStdString(m)},
                   m_dir.path(), false);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, SameAsInputText(m) + "\n");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), stored);
}

// A missing file and an empty one both give an empty array, so callers compare with contents they
// know.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(AppTest, ProgramKilledDuringALargeExportLeavesNoTemporary) {
    // A million points make the export last long enough for some of the kills below to hit it at
    // work.
    const std::string in = MakeFile("m.lv5", 1000000);
    const QString out = m_dir.path() + "/out.csv";
    ASSERT_EQ(
        RunProgram({"--export-csv", out, QString::fromStdString(in)}, m_dir.path(), false).status,
        0);
    // The result of an undisturbed run is the measure for the killed ones. The program is run once
    // for this before the report is replaced by a short text that cannot be mistaken for it.
    const QByteArray complete = ReadAll(out);
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("previous report");
    }
    // Killed at different moments of the export (before, during or after the
    // write): whenever it dies, the report is the previous one or the whole
    // new one. The new file has a hidden name beside the report before it
    // replaces it (no Linux call names an unnamed file over an existing one),
    // so a kill in between leaves that name behind; the next write removes it,
    // so there is never more than one, and once an export has finished
    // nothing else is in the folder.
    const QRegularExpression temporary(R"(^\.out\.csv\.[0-9A-Za-z]+\.lvm5-tmp$)");
    const auto entries = [&] {
        // QDir leaves out names with a leading dot unless Hidden is given, and the temporary has
        // one. With only Files asked for, the configuration folder does not appear.
        QStringList e = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        e.sort();
        return e;
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_dir.path());
    env.insert("XDG_CONFIG_HOME", m_dir.path() + "/config");
    for (int kill = 0; kill < 20; ++kill) {
        SCOPED_TRACE(kill);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(LVM5_BINARY), {"--export-csv", out, QString::fromStdString(in)});
        ASSERT_TRUE(p.waitForStarted());
        // Waits 0, 10, 20 up to 190 ms, so the kills are spread over the export. The result is
        // ignored, because a program that has already finished is a valid case as well and kill
        // then does nothing.
        p.waitForFinished(10 * kill);
        p.kill();
        p.waitForFinished();
        const QByteArray now = ReadAll(out);
        // A half-written report would equal neither text. Its size is printed instead of its
        // contents, which may run to a million rows.
        EXPECT_TRUE(now == "previous report" || now == complete) << now.size();
        QStringList left = entries();
        left.removeAll("m.lv5");
        // removeAll returns how many it took out: exactly one out.csv must be there, so the report
        // may not be missing even for the moment of the replacement.
        EXPECT_TRUE(left.removeAll("out.csv") == 1) << left.join(' ').toStdString();
        EXPECT_LE(left.size(), 1) << left.join(' ').toStdString();
        for (const QString& name : left)
            EXPECT_TRUE(temporary.match(name).hasMatch()) << name.toStdString();
    }
    // An export that runs to its end must also clear away what the last kill may have left, which
    // the list of entries below proves.
    ASSERT_EQ(
        RunProgram({"--export-csv", out, QString::fromStdString(in)}, m_dir.path(), false).status,
        0);
    EXPECT_EQ(ReadAll(out), complete);
    EXPECT_EQ(entries(), (QStringList{"m.lv5", "out.csv"}));
}

TEST_F(AppTest, ProgramExportOntoAFullDiskExitsOneAndKeepsThePreviousFile) {
    // A full disk needs a small file system of its own. Where the test may not make one it is
    // skipped and gives the reason, instead of counting as a failure.
    lvm5::test::SmallFileSystem small;
    if (!small.Ok())
        GTEST_SKIP() << small.SkipReason();
    // The input lies in the ordinary test folder; only the report goes to the small file system,
    // so the lack of space can hit nothing but the write.
    const std::string in = MakeFile("m.lv5", 1000000);
    const QString csv = QString::fromStdString(small.File("out.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous report");
    }
    ASSERT_TRUE(small.Fill(8192));
    const ProgramRun r =
        RunProgram({"--export-csv", csv, QString::fromStdString(in)}, m_dir.path(), false);
    EXPECT_EQ(r.status, 1);
    // Built with the program's own function from the same cause, ENOSPC and path, so the test
    // follows a change of the wording.
    EXPECT_NE(
        r.err.find(FileErrorText(CFileException::diskFull, ENOSPC, small.File("out.csv"), true)),
        std::string::npos)
        << r.err;
    EXPECT_EQ(ReadAll(csv), "previous report");
    // Besides the file that fills the disk only the old report is left. Hidden is asked for so
    // that a forgotten temporary would show, as it would go on taking up the scarce space.
    EXPECT_EQ(QDir(QString::fromStdString(small.Path())).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"filler", "out.csv"}));
}

// Removing the settings must also remove the folder once lvm5.ini, the only file in it, is gone.
// The run needs the folder the program itself would use, below the configuration folder of the
// test.
TEST_F(AppTest, ProgramUnregisterRemovesTheSettingsFile) {
    const QString folder = m_dir.path() + "/config/Local AppWizard-Generated Applications";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(folder + "/lvm5.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nPreviewPages=2\n");
    }
    const ProgramRun r = RunProgram({"-Unregister"}, m_dir.path(), true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(QFile::exists(folder + "/lvm5.ini"));
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(AppTest, ProgramExportsCsvWithoutADisplay) {
    const std::string a = MakeFile("a.lv5", 3);
    const QString out = m_dir.path() + "/a.csv";
    const ProgramRun r =
        RunProgram({"--export-csv", out, QString::fromStdString(a)}, m_dir.path(), false);
    EXPECT_EQ(r.status, 0) << r.err;
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray csv = f.readAll();
    EXPECT_TRUE(csv.contains("\r\n"));
    // Point 2 of MakeFile's data: Horizontal is 1.5 * 2 = 3.00 and the other channels are
    // constant. Columns have a fixed width and the line ends in CR LF.
    EXPECT_TRUE(csv.contains("2,    3.00,   -0.25,   12.00,   -3.00\r\n")) << csv.constData();

    const ProgramRun bad =
        RunProgram({"--export-csv", out, m_dir.path() + "/missing.lv5"}, m_dir.path(), false);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("missing.lv5"), std::string::npos) << bad.err;
    // The QFile is still open from the first reading and would otherwise refuse to open again;
    // reopening also starts at the beginning.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), csv) << "a failed export leaves the previous report";

    // Only one argument follows the switch, so it is the output and the input is missing. The
    // message must name the switch.
    const ProgramRun usage = RunProgram({"--export-csv", out}, m_dir.path(), false);
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.err.find("--export-csv"), std::string::npos) << usage.err;
}

// Runs three prints in process: one that succeeds, one with an unknown printer and one with a
// missing file. Start returns false in all of them, since no window is to stay, and so only the
// exit code of End tells success from failure.
TEST_F(AppTest, PrintSwitchesPrintWithoutShowingTheWindow) {
    const std::string a = MakeFile("a.lv5", 3);
    const QString pdf = m_dir.path() + "/direct.pdf";
    // AfxGetPrinter returns one shared printer by reference. Directing it to a PDF file lets the
    // print run without a real printer.
    QPrinter& printer = AfxGetPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    EXPECT_FALSE(Start({"-p", a})) << "the run ends after printing";
    // The frame exists because the document and view need it, but it must stay hidden.
    ASSERT_NE(Frame(), nullptr);
    EXPECT_FALSE(Frame()->GetMainWindow()->isVisible());
    EXPECT_EQ(Doc()->GetPathName(), a);
    EXPECT_EQ(End(), 0);
    // The shared printer outlives this test, so the file name is taken back; a later print would
    // otherwise overwrite this PDF.
    printer.setOutputFileName(QString());
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(4) == "%PDF");
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    // The first application is destroyed before the next one is built. The scripted prompts belong
    // to the test and keep their boxes across the runs, so they are cleared by hand further down.
    m_app.reset();

    // A printer that does not exist is reported; the status tells the failure.
    EXPECT_FALSE(Start({"-pt", a, "no-such-printer", "drv", "port"}));
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_NE(m_prompts.m_boxes[0].text.find("no-such-printer"), std::string::npos);
    EXPECT_NE(End(), 0);
    m_app.reset();

    m_prompts.m_boxes.clear();
    EXPECT_FALSE(Start({"-p", Path("missing.lv5")}));
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_NE(m_prompts.m_boxes[0].text.find(Path("missing.lv5")), std::string::npos);
    EXPECT_NE(End(), 0);
}

TEST_F(AppTest, ProgramExportsPdfWithoutADisplay) {
    const std::string a = MakeFile("a.lv5", 3);
    const QString out = m_dir.path() + "/a.pdf";
    // As from cron or a bare ssh: no runtime folder, about which Qt would warn.
    const ProgramRun r = RunProgram({"--export-pdf", out, QString::fromStdString(a)}, m_dir.path(),
                                    false, {"XDG_RUNTIME_DIR="});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "success says nothing";
    EXPECT_EQ(r.out, "");
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A PDF file begins with these four bytes. The test goes no further, as the rest depends on
    // fonts and the Qt version.
    EXPECT_TRUE(f.read(4) == "%PDF");
}

// Writes the record page with a step given on the command line, then checks the refusals: a step
// of 0, an input that does not exist and no input at all. Each must end with 1 and name its cause.
TEST_F(AppTest, ProgramWritesTheReportWithoutADisplay) {
    const std::string a = MakeEvaluationFile("a.lv5");
    const QString out = m_dir.path() + "/record.pdf";
    const ProgramRun r = RunProgram({"--report", out, QString::fromStdString(a), "--step", "50"},
                                    m_dir.path(), false, {"XDG_RUNTIME_DIR="});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "success says nothing";
    EXPECT_EQ(r.out, "");
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(4) == "%PDF");
    f.close();
    // Failures say why and write nothing.
    const struct {
        QStringList args;
        const char* said;
    } cases[] = {
        {{"--report", m_dir.path() + "/x.pdf", QString::fromStdString(a), "--step", "0"},
         "ステップ長"},
        {{"--report", m_dir.path() + "/x.pdf", m_dir.path() + "/missing.lv5"}, "missing.lv5"},
        {{"--report", m_dir.path() + "/x.pdf"}, "usage"},
    };
    for (const auto& c : cases) {
        const ProgramRun bad = RunProgram(c.args, m_dir.path(), false);
        EXPECT_EQ(bad.status, 1) << c.said;
        EXPECT_NE(bad.err.find(c.said), std::string::npos) << bad.err;
        // The cases share the name x.pdf, and none may create it, so a file left by one would be
        // seen at once.
        EXPECT_FALSE(QFile::exists(m_dir.path() + "/x.pdf")) << c.said;
    }
}

namespace {
// Returns an empty object when no channel has the name. Looking up a key in that gives an
// undefined value, so the test fails at its comparisons and does not crash.
QJsonObject ChannelByName(const QJsonArray& channels, const char* name) {
    for (const QJsonValue& c : channels)
        if (c.toObject()["name"].toString() == QLatin1String(name))
            return c.toObject();
    return {};
}
}  // namespace

TEST_F(AppTest, ProgramEvaluatesAFileInEveryFormatWithoutADisplay) {
    const std::string file = MakeEvaluationFile("eval.lv5");
    const QString path = QString::fromStdString(file);

    // json: every number as the program computed it, to the last bit.
    const ProgramRun json =
        RunProgram({"--evaluate", path, "--format", "json"}, m_dir.path(), false);
    ASSERT_EQ(json.status, 0) << json.err;
    QJsonParseError parseError;
    const QJsonDocument parsed =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &parseError);
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << json.out;
    const QJsonObject root = parsed.object();
    EXPECT_EQ(root["file"].toString(), path);
    EXPECT_EQ(root["points"].toInt(), 10);
    // With neither "--step" nor a setting the step is 100 mm.
    EXPECT_EQ(root["step_mm"].toDouble(), 100.0);
    EXPECT_TRUE(root["convention"].toString().contains("ISO 230-1"));
    const QJsonArray channels = root["channels"].toArray();
    ASSERT_EQ(channels.size(), 4);

    // The same file is evaluated here in process and compared with EXPECT_EQ, not EXPECT_NEAR.
    // This holds only while the JSON output writes enough digits for a double to be read back
    // unchanged.
    CLvm5Doc doc;
    ASSERT_TRUE(ReadDocumentFile(doc, file).ok);
    const lvm5::eval::Evaluation ev = lvm5::eval::Evaluate(doc, 100.0);
    const QJsonObject horz = ChannelByName(channels, "Horizontal");
    EXPECT_EQ(horz["unit"].toString(), "um");
    EXPECT_EQ(horz["kind"].toString(), "linear");
    const QJsonObject ls = horz["methods"].toObject()["least_squares"].toObject();
    const lvm5::eval::LineResult& lsIn = ev.channels[0].result[lvm5::eval::Method::LeastSquares];
    EXPECT_EQ(ls["error_um"].toDouble(), lsIn.error);
    EXPECT_EQ(ls["slope_um_per_m"].toDouble(), lsIn.SlopeUmPerM());
    EXPECT_EQ(ls["slope_sec"].toDouble(), lsIn.SlopeSec());
    EXPECT_EQ(ls["intercept_um"].toDouble(), lsIn.line.intercept);
    // The fit rises by 0.76545 um per step of 100 mm, which is 7.6545 um per m. This fixed figure
    // guards against an error that the program and the evaluation above would share.
    EXPECT_NEAR(ls["slope_um_per_m"].toDouble(), 7.6545, 5e-5);
    // The largest deviation is at the last of ten points, index 9, so at 9 * 100 = 900 mm.
    EXPECT_EQ(ls["max_at_mm"].toDouble(), 900.0);
    const QJsonObject mz = horz["methods"].toObject()["minimum_zone"].toObject();
    EXPECT_NEAR(mz["error_um"].toDouble(), 0.650, 5e-4);
    const QJsonObject vert = ChannelByName(channels, "Vertical");
    // MakeEvaluationFile puts a NaN into Vertical. The channel then carries an error text in place
    // of its methods, and the other channels are evaluated all the same.
    EXPECT_FALSE(vert.contains("methods"));
    EXPECT_EQ(vert["error"].toString().toStdString(), lvm5::eval::kTextNotFinite);
    // Ten angle readings of 100 mm each cover 1000 mm. The end-point slope is therefore the end
    // height over 1 m, and -2.4241 um gives -2.4241 um per m.
    const QJsonObject yaw = ChannelByName(channels, "Yawing");
    EXPECT_EQ(yaw["unit"].toString(), "sec");
    EXPECT_EQ(yaw["kind"].toString(), "angle");
    // Yawing 10, -20, 5 sec end at 300 mm at -2.4241 um and stay there.
    EXPECT_NEAR(yaw["methods"].toObject()["end_point"].toObject()["slope_um_per_m"].toDouble(),
                -2.424068431662, 1e-9);

    // csv: UTF-8 without BOM, LF line ends, 4 decimals.
    const ProgramRun csv = RunProgram({"--evaluate", path, "--format", "csv"}, m_dir.path(), false);
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out.rfind("channel,method,error_um,slope_um_per_m,slope_sec,intercept_um,"
                            "max_at_mm,min_at_mm\n",
                            0),
              0u)
        << csv.out;
    EXPECT_EQ(csv.out.find('\r'), std::string::npos);
    // The row in numbers: the residuals of the fit are +0.4055 at 900 mm and -0.2982 at 600 mm, so
    // the error is 0.7036 um. The slope of 7.6545 um per m is 1.5789 seconds of arc.
    EXPECT_NE(csv.out.find("\nHorizontal,least_squares,0.7036,7.6545,1.5789,-0.0945,900.0000,"
                           "600.0000\n"),
              std::string::npos)
        << csv.out;
    // The header has two names and six figures, so a channel without a result keeps its row with
    // six empty fields and the columns stay in line. The reason goes to standard error, where it
    // does not disturb a program that reads the table.
    EXPECT_NE(csv.out.find("\nVertical,end_point,,,,,,\n"), std::string::npos) << csv.out;
    EXPECT_NE(csv.err.find(lvm5::eval::kTextNotFinite), std::string::npos) << csv.err;

    // text, the default: for a person.
    const ProgramRun text = RunProgram({"--evaluate", path}, m_dir.path(), false);
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* part : {"真直度評価", "最小二乗法", "0.7036", "ISO 230-1", "tan"})
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
}

// Follows the order of precedence: "--step" comes before the StepLength setting, and the setting
// before the default of 100 mm.
TEST_F(AppTest, ProgramEvaluationStepFromTheSwitchOrTheSetting) {
    const QString path = QString::fromStdString(MakeEvaluationFile("eval.lv5"));
    auto stepOf = [&](const QStringList& extra) {
        const ProgramRun r = RunProgram(QStringList{"--evaluate", path, "--format", "json"} + extra,
                                        m_dir.path(), false);
        EXPECT_EQ(r.status, 0) << r.err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.out))
            .object()["step_mm"]
            .toDouble();
    };
    EXPECT_EQ(stepOf({"--step", "50"}), 50.0);
    const QString folder = m_dir.path() + "/config/Local AppWizard-Generated Applications";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile ini(folder + "/lvm5.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Evaluation]\nStepLength=12.5\n");
    // Closing writes the buffered text out, so the next run of the program finds the setting.
    ini.close();
    EXPECT_EQ(stepOf({}), 12.5);
    // The setting of 12.5 is still in the file, so 0.25 shows that the switch overrides it.
    EXPECT_EQ(stepOf({"--step", "0.25"}), 0.25);
}

// The settings file, read for the step length, is a FIFO that nobody writes:
// the evaluation neither waits for it nor fails; it says why it is not used.
TEST_F(AppTest, ProgramEvaluationWithAFifoForItsSettingsSaysSoAndGoesOn) {
    const QString path = QString::fromStdString(MakeEvaluationFile("eval.lv5"));
    const QString folder = m_dir.path() + "/config/Local AppWizard-Generated Applications";
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string fifo = (folder + "/lvm5.ini").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ProgramRun r = RunProgram({"--evaluate", path, "--format", "json"}, m_dir.path(), false);
    EXPECT_EQ(r.status, 0) << r.err;
    // With the settings unusable the step falls back to 100 mm, as if no setting had been made.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["step_mm"], 100.0)
        << r.out;
    EXPECT_NE(r.err.find(fifo + " は通常のﾌｧｲﾙではない"), std::string::npos) << r.err;
    struct stat st {};
    // The FIFO must still be there: the program may not replace it with a fresh settings file.
    // lstat is used so that a link put in its place would not pass either.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Runs evaluations that must fail with status 1, a reason and an empty standard output, so that a
// reader of the pipe cannot take half a result for a whole one. One measured point, in contrast,
// is a valid file whose channels each report that they have too few.
TEST_F(AppTest, ProgramEvaluationFailuresSayWhyAndPrintNothing) {
    const QString path = QString::fromStdString(MakeEvaluationFile("eval.lv5"));
    // The same measurement cut short within its points.
    const QString damaged = m_dir.path() + "/damaged.lv5";
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Keeps the first 48 + 4 * 15 = 108 bytes. The file begins like a good one and runs out
        // before its points are complete.
        f.write(ReadAll(path).left(48 + 4 * 15));
    }
    // The steps cover zero, a negative number, NaN, both infinities, numbers too large for a
    // double (1e400 and 1e999), a comma as decimal sign and a missing value. All must be refused
    // as step lengths, since positions are multiples of the step.
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"--evaluate", path, "--step", "0"}, "ステップ長"},
        {{"--evaluate", path, "--step", "-5"}, "ステップ長"},
        {{"--evaluate", path, "--step", "nan"}, "ステップ長"},
        {{"--evaluate", path, "--step", "1e999"}, "ステップ長"},
        {{"--evaluate", path, "--step", "1e400"}, "ステップ長"},
        {{"--evaluate", path, "--step", "inf"}, "ステップ長"},
        {{"--evaluate", path, "--step", "-inf"}, "ステップ長"},
        {{"--evaluate", damaged}, "予期しないﾌｧｲﾙ形式です。"},
        {{"--evaluate", path, "--step", "1,5"}, "ステップ長"},
        {{"--evaluate", path, "--step"}, "ステップ長"},
        {{"--evaluate", path, "--format", "xml"}, "xml"},
        {{"--evaluate", m_dir.path() + "/missing.lv5"}, "missing.lv5"},
        {{"--evaluate"}, "--evaluate"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = RunProgram(c.args, m_dir.path(), false);
        const std::string args = c.args.join(' ').toStdString();
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << args << ": " << r.err;
    }

    // Too few points is no failure: each channel says so.
    const std::string one = MakeFile("one.lv5", 1);
    const ProgramRun r = RunProgram({"--evaluate", QString::fromStdString(one), "--format", "json"},
                                    m_dir.path(), false);
    EXPECT_EQ(r.status, 0) << r.err;
    const QJsonArray channels =
        QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["channels"].toArray();
    // Without this check an empty array would let the loop below pass without a single comparison.
    ASSERT_EQ(channels.size(), 4);
    for (const QJsonValue& c : channels)
        EXPECT_EQ(c.toObject()["error"].toString().toStdString(), lvm5::eval::kTextTooFewPoints);
}

// Output is buffered, so a failed write may show only when the buffer is flushed at the end; the
// program must check for that too. Status 1 and not -1 also proves that SIGPIPE does not kill it
// before it can print its message.
TEST_F(AppTest, ProgramEvaluationIntoAClosedPipeFailsWithItsMessage) {
    const QString path = QString::fromStdString(MakeEvaluationFile("eval.lv5"));
    // Each format is tried because each produces its own text, and a check missing after one of
    // them would otherwise go unnoticed.
    for (const char* format : {"text", "csv", "json"}) {
        const ProgramRun r =
            RunProgramIntoClosedPipe({"--evaluate", path, "--format", format}, m_dir.path());
        EXPECT_EQ(r.status, 1) << format << ": " << r.err;
        EXPECT_NE(r.err.find("評価結果を出力できませんでした。"), std::string::npos)
            << format << ": " << r.err;
    }
}
