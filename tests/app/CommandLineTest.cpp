// The command line: parsing, the forms in process, and the built program.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPrinter>
#include <QProcess>
#include <QProcessEnvironment>

#include "AppTestUtil.h"
#include "CommandLine.h"
#include "DocFile.h"
#include "Print.h"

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
    };
    for (const auto& c : cases) {
        C info;
        ParseCommandLine(info, c.args);
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(info.m_nShellCommand, c.command) << joined;
        EXPECT_EQ(info.m_strFileName, c.file) << joined;
        EXPECT_EQ(info.m_strPrinterName, c.printer) << joined;
        EXPECT_EQ(info.m_strOutput, c.output) << joined;
    }
    C pt;
    ParseCommandLine(pt, {"-pt", "a.lv5", "Office", "drv", "port"});
    EXPECT_EQ(pt.m_strDriverName, "drv");
    EXPECT_EQ(pt.m_strPortName, "port");
}

TEST_F(AppTest, StartWithAFileOpensIt) {
    const std::string a = MakeFile("a.lv5", 5);
    // A relative path is taken from the working folder.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    const bool started = Start({"a.lv5"});
    QDir::setCurrent(cwd);
    ASSERT_TRUE(started);
    EXPECT_EQ(Doc()->GetPathName(), a);
    EXPECT_EQ(Doc()->m_nDataCount, 5);
    EXPECT_EQ(Caption(), "a.lv5 - ");
    EXPECT_TRUE(Frame()->GetMainWindow()->isVisible());
}

TEST_F(AppTest, StartWithAMissingFileEndsWithoutAMainWindow) {
    const std::string missing = Path("missing.lv5");
    EXPECT_FALSE(Start({missing}));
    EXPECT_EQ(m_app->m_pMainWnd, nullptr);
    EXPECT_EQ(Frame(), nullptr);
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_NE(m_prompts.m_boxes[0].text.find(missing), std::string::npos)
        << m_prompts.m_boxes[0].text;
    EXPECT_NE(End(), 0);
}

namespace {
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

ProgramRun RunProgram(const QStringList& args, const QString& home, bool display) {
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
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LVM5_BINARY), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, "timed out"};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}
}  // namespace

TEST_F(AppTest, ProgramWithAMissingFileFailsNamingIt) {
    const std::string missing = Path("missing.lv5");
    const ProgramRun r = RunProgram({QString::fromStdString(missing)}, m_dir.path(), true);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.status, -1) << r.err;
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
}

TEST_F(AppTest, ProgramRefusesAFifoOrADeviceAsItsFileAtOnce) {
    const std::string fifo = Path("fifo.lv5");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = Path("o.csv");
    {
        QFile f(QString::fromStdString(out));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous");
    }
    for (const std::string& in : {fifo, std::string("/dev/urandom")}) {
        const QString file = QString::fromStdString(in);
        const QList<QStringList> forms = {{file},
                                          {"--export-csv", QString::fromStdString(out), file},
                                          {"--export-pdf", QString::fromStdString(out), file}};
        for (const QStringList& args : forms) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const ProgramRun r = RunProgram(args, m_dir.path(), true);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(in + " は通常のﾌｧｲﾙではない"), std::string::npos) << r.err;
            QFile f(QString::fromStdString(out));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll().toStdString(), "previous");
        }
    }
}

TEST_F(AppTest, ProgramRefusesToExportOntoItsInput) {
    const std::string m = MakeFile("m.lv5", 3);
    QFile f(QString::fromStdString(m));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    f.close();
    const ProgramRun r =
        RunProgram({"--export-csv", QString::fromStdString(m), QString::fromStdString(m)},
                   m_dir.path(), false);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, SameAsInputText(m) + "\n");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), stored);
}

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
    EXPECT_TRUE(csv.contains("2,    3.00,   -0.25,   12.00,   -3.00\r\n")) << csv.constData();

    const ProgramRun bad =
        RunProgram({"--export-csv", out, m_dir.path() + "/missing.lv5"}, m_dir.path(), false);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("missing.lv5"), std::string::npos) << bad.err;
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), csv) << "a failed export leaves the previous report";

    const ProgramRun usage = RunProgram({"--export-csv", out}, m_dir.path(), false);
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.err.find("--export-csv"), std::string::npos) << usage.err;
}

TEST_F(AppTest, PrintSwitchesPrintWithoutShowingTheWindow) {
    const std::string a = MakeFile("a.lv5", 3);
    const QString pdf = m_dir.path() + "/direct.pdf";
    QPrinter& printer = AfxGetPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    EXPECT_FALSE(Start({"-p", a})) << "the run ends after printing";
    ASSERT_NE(Frame(), nullptr);
    EXPECT_FALSE(Frame()->GetMainWindow()->isVisible());
    EXPECT_EQ(Doc()->GetPathName(), a);
    EXPECT_EQ(End(), 0);
    printer.setOutputFileName(QString());
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(4) == "%PDF");
    EXPECT_TRUE(m_prompts.m_boxes.empty());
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
    const ProgramRun r =
        RunProgram({"--export-pdf", out, QString::fromStdString(a)}, m_dir.path(), false);
    EXPECT_EQ(r.status, 0) << r.err;
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(4) == "%PDF");
}
