// The settings file: readable section names, and what Qt's INI format wrote
// before read and rewritten.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "ProfileFile.h"
#include "TestEnv.h"

namespace {

using lvm5::test::TempDir;

using lvm5::test::ReadWholeFile;
using lvm5::test::WriteWholeFile;

// Values that need care in an INI file, each as its own entry.
const std::vector<std::string> kAwkwardValues{
    "/home/u/測定 A, B.lv5",
    " leading and trailing ",
    "a;b=c",
    "say \"hi\"",
    "back\\slash",
    "two\nlines",
    "@at the start",
    "tab\there",
    "plain",
    "%20 stays",
    "1,5",
    "x\x01b.lv5",  // a control character before a hex digit
    "\x7f"
    "Fe\x1f",  // and before several
    "\x01\x02"
    "7",
};

TEST(ProfileFile, WhatQtWroteIsReadAndRewrittenWithItsNames) {
    TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    {
        // As the earlier build wrote its settings.
        QSettings old(QString::fromStdString(path), QSettings::IniFormat);
        old.setValue("Recent File List/File1", QString::fromUtf8("/home/u/測定 A, B.lv5"));
        old.setValue("Recent File List/File2", "/home/u/b.lv5");
        old.setValue("Settings/PreviewPages", 2);
        old.setValue("General/Kept", "yes");
        old.setValue(QString::fromUtf8("測定/名前"), "x");
        old.sync();
    }
    const std::string before = ReadWholeFile(path);
    ASSERT_NE(before.find("[Recent%20File%20List]"), std::string::npos) << before;
    ASSERT_NE(before.find("[%General]"), std::string::npos) << before;

    CProfileFile profile(path);
    EXPECT_EQ(profile.Get("Recent File List", "File1"), "/home/u/測定 A, B.lv5");
    EXPECT_EQ(profile.Get("Recent File List", "File2"), "/home/u/b.lv5");
    EXPECT_EQ(profile.Get("Settings", "PreviewPages"), "2");
    EXPECT_EQ(profile.Get("General", "Kept"), "yes");
    EXPECT_EQ(profile.Get("測定", "名前"), "x");
    EXPECT_EQ(profile.Get("Settings", "Missing"), std::nullopt);

    profile.Set("Settings", "PreviewPages", "1");
    ASSERT_TRUE(profile.Save());
    EXPECT_EQ(ReadWholeFile(path),
              "[%General]\n"
              "Kept=yes\n"
              "\n"
              "[Recent File List]\n"
              "File1=\"/home/u/測定 A, B.lv5\"\n"
              "File2=/home/u/b.lv5\n"
              "\n"
              "[Settings]\n"
              "PreviewPages=1\n"
              "\n"
              "[測定]\n"
              "名前=x\n");
}

// Qt keeps its top level under "[General]" and a group of that name under
// "[%General]": two sections, read and rewritten apart.
TEST(ProfileFile, QtsTopLevelAndAGroupNamedGeneralStayApart) {
    TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    {
        QSettings old(QString::fromStdString(path), QSettings::IniFormat);
        old.setValue("Kept", "top");
        old.setValue("General/Kept", "group");
        old.sync();
    }
    CProfileFile profile(path);
    EXPECT_EQ(profile.value("Kept").toString(), "top");
    EXPECT_EQ(profile.value("General/Kept").toString(), "group");
    EXPECT_EQ(profile.Get("General", "Kept"), "group");
    profile.Set("Settings", "PreviewPages", "2");
    ASSERT_TRUE(profile.Save());
    QSettings again(QString::fromStdString(path), QSettings::IniFormat);
    EXPECT_EQ(again.value("Kept").toString(), "top") << ReadWholeFile(path);
    EXPECT_EQ(again.value("General/Kept").toString(), "group") << ReadWholeFile(path);
    EXPECT_EQ(again.value("Settings/PreviewPages").toString(), "2");
}

TEST(ProfileFile, QtsEscapesAndQuotingAreDecoded) {
    struct Case {
        const char* raw;
        const char* value;
    };
    for (const Case& c : {
             Case{"plain", "plain"},
             Case{"  padded  ", "padded"},
             Case{"\" kept blanks \"", " kept blanks "},
             Case{"\"a, b\"", "a, b"},
             Case{"a, b", "a, b"},  // typed by a person: taken as it stands
             Case{"\"say \\\"hi\\\"\"", "say \"hi\""},
             Case{"back\\\\slash", "back\\slash"},
             Case{"\\x6e2c\\x5b9a", "測定"},  // how older Qt wrote what is not ASCII
             Case{"\\101\\102", "AB"},
             Case{"line\\nbreak\\ttab", "line\nbreak\ttab"},
             Case{"@@at", "@at"},
             Case{"@Invalid()", ""},
             Case{"", ""},
         }) {
        EXPECT_EQ(CProfileFile::DecodeValue(c.raw), c.value) << c.raw;
    }
    EXPECT_EQ(CProfileFile::DecodeName("Recent%20File%20List"), "Recent File List");
    EXPECT_EQ(CProfileFile::DecodeName("%General"), "General");
    EXPECT_EQ(CProfileFile::DecodeName("%U6E2C%U5B9A"), "測定");
    EXPECT_EQ(CProfileFile::DecodeName("%E9t%E9"), "été");  // Latin-1 codes
    EXPECT_EQ(CProfileFile::DecodeName("%UD83D%UDE00"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(CProfileFile::DecodeName("50%"), "50%");

    // A file edited by hand: comments stay, continued lines join, blanks go.
    CProfileFile profile("/nonexistent/lvm5.ini");
    profile.Parse(
        "; my settings\n"
        "[Recent File List]\r\n"
        "  File1 = /data/a.lv5  \n"
        "# the second\n"
        "File2=/data/\\\n"
        "b.lv5\n"
        "\n\n"
        "[Settings]\n"
        "PreviewPages=2\n");
    EXPECT_EQ(profile.Get("Recent File List", "File1"), "/data/a.lv5");
    EXPECT_EQ(profile.Get("Recent File List", "File2"), "/data/b.lv5");
    EXPECT_EQ(profile.Text(),
              "[General]\n"
              "; my settings\n"
              "\n"
              "[Recent File List]\n"
              "File1=/data/a.lv5\n"
              "# the second\n"
              "File2=/data/b.lv5\n"
              "\n"
              "[Settings]\n"
              "PreviewPages=2\n");
}

// Saved by an editor that starts the file with a byte-order mark and ends
// its lines with CR LF: read as Qt reads it, and rewritten without either.
TEST(ProfileFile, AByteOrderMarkAndCrLfLinesAreReadAsQtReadsThem) {
    TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    WriteWholeFile(path,
                   "\xEF\xBB\xBF[Recent%20File%20List]\r\n"
                   "File1=\"/home/u/\xE6\xB8\xAC\xE5\xAE\x9A A, B.lv5\"\r\n"
                   "File2=/home/u/b.lv5\r\n"
                   "\r\n"
                   "[Settings]\r\n"
                   "PreviewPages=2");  // and no final line end
    QSettings qt(QString::fromStdString(path), QSettings::IniFormat);
    ASSERT_EQ(qt.value("Recent File List/File1").toString().toStdString(), "/home/u/測定 A, B.lv5");
    CProfileFile profile(path);
    EXPECT_EQ(profile.Get("Recent File List", "File1"), "/home/u/測定 A, B.lv5");
    EXPECT_EQ(profile.Get("Recent File List", "File2"), "/home/u/b.lv5");
    EXPECT_EQ(profile.Get("Settings", "PreviewPages"), "2");
    profile.Set("Settings", "PreviewPages", "1");
    ASSERT_TRUE(profile.Save());
    EXPECT_EQ(ReadWholeFile(path),
              "[Recent File List]\n"
              "File1=\"/home/u/測定 A, B.lv5\"\n"
              "File2=/home/u/b.lv5\n"
              "\n"
              "[Settings]\n"
              "PreviewPages=1\n");
}

// Lines a person may write, read here as Qt reads them: a ";" outside quotes
// begins a comment, a key given twice counts with its last value.
TEST(ProfileFile, HandEditedLinesReadAsQtReadsThem) {
    TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    struct Case {
        const char* lines;
        const char* value;  // of Settings/PreviewPages
    };
    for (const Case& c : {
             Case{"PreviewPages=2 ; two pages side by side", "2"},
             Case{"PreviewPages=2;", "2"},
             Case{"PreviewPages=\"2;3\" ; quoted", "2;3"},
             Case{"PreviewPages=;nothing", ""},
             Case{"PreviewPages=1\nPreviewPages=2", "2"},
             Case{"PreviewPages=2 # not a comment here", "2 # not a comment here"},
         }) {
        WriteWholeFile(path, std::string("[Settings]\n") + c.lines + "\n");
        QSettings qt(QString::fromStdString(path), QSettings::IniFormat);
        ASSERT_EQ(qt.value("Settings/PreviewPages").toString().toStdString(), c.value) << c.lines;
        EXPECT_EQ(CProfileFile(path).Get("Settings", "PreviewPages"), c.value) << c.lines;
    }
}

TEST(ProfileFile, WrittenValuesReadTheSameHereAndThroughQt) {
    TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    {
        CProfileFile profile(path);
        for (std::size_t i = 0; i < kAwkwardValues.size(); ++i)
            profile.Set("Recent File List", "File" + std::to_string(i), kAwkwardValues[i]);
        ASSERT_TRUE(profile.Save());
    }
    const std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("[Recent File List]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("File8=plain\n"), std::string::npos) << text;
    EXPECT_NE(text.find("File9=%20 stays\n"), std::string::npos) << text;
    CProfileFile again(path);
    QSettings qt(QString::fromStdString(path), QSettings::IniFormat);
    for (std::size_t i = 0; i < kAwkwardValues.size(); ++i) {
        const std::string entry = "File" + std::to_string(i);
        EXPECT_EQ(again.Get("Recent File List", entry), kAwkwardValues[i]) << entry;
        // An earlier build reading the file sees the same text.
        EXPECT_EQ(
            qt.value(QString::fromStdString("Recent File List/" + entry)).toString().toStdString(),
            kAwkwardValues[i])
            << entry << " in\n"
            << text;
    }
}

TEST(ProfileFile, TwoWritersKeepEachOthersValues) {
    TempDir dir;
    const std::string path = dir.File("sub/lvm5.ini");  // the folder is made when needed
    CProfileFile first(path);
    CProfileFile second(path);
    first.Set("Settings", "Port", "/dev/ttyUSB0");
    ASSERT_TRUE(first.Save());
    second.Set("Measure", "Settle", "3");
    second.Set("Recent File List", "File1", "/a.lv5");
    ASSERT_TRUE(second.Save());
    second.RemoveSection("Recent File List");
    second.Set("Recent File List", "File1", "/b.lv5");
    ASSERT_TRUE(second.Save());
    first.Remove("Settings", "Nothing");
    ASSERT_TRUE(first.Save());
    EXPECT_EQ(ReadWholeFile(path),
              "[Settings]\nPort=/dev/ttyUSB0\n\n"
              "[Measure]\nSettle=3\n\n"
              "[Recent File List]\nFile1=/b.lv5\n");
    // The key-path form callers of QSettings know.
    CProfileFile third(path);
    EXPECT_EQ(third.value("Measure/Settle").toString(), "3");
    EXPECT_EQ(third.value("Measure/None", 7).toInt(), 7);
    third.setValue("Evaluation/StepLength", 12.5);
    third.remove("Settings/Port");
    ASSERT_TRUE(third.sync());
    EXPECT_EQ(CProfileFile(path).Get("Evaluation", "StepLength"), "12.5");
    EXPECT_EQ(CProfileFile(path).Get("Settings", "Port"), std::nullopt);
}

TEST(ProfileFile, AFailedSaveSaysSoAndKeepsTheFile) {
    TempDir dir;
    WriteWholeFile(dir.File("file"), "not a folder");
    CProfileFile blocked(dir.File("file/lvm5.ini"));
    blocked.Set("Settings", "PreviewPages", "2");
    EXPECT_FALSE(blocked.Save());
    EXPECT_EQ(ReadWholeFile(dir.File("file")), "not a folder");
}

// A file its user may write but not read (mode 0200): rewriting it from what
// could be read, nothing, would drop every entry it holds.
TEST(ProfileFile, AFileThatCannotBeReadIsNotWrittenOver) {
    TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    const std::string stored = "[Recent File List]\nFile1=/home/u/a.lv5\n";
    WriteWholeFile(path, stored);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        CProfileFile settings(path);
        settings.Set("Settings", "PreviewPages", "2");
        ::_exit(settings.Save() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must fail";
    EXPECT_EQ(ReadWholeFile(path), stored);
}

// Lines a person added that end in a backslash: the entry the program writes
// after them is no part of them, here or for Qt's reading.
TEST(ProfileFile, AHandWrittenLineEndingInABackslashKeepsTheEntryAfterIt) {
    TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    for (const char* hand :
         {"; the old list \\", "# the old list \\", "the old list \\", "; ends in \\\\\\"}) {
        WriteWholeFile(path, std::string("[Recent File List]\n") + hand + "\n");
        CProfileFile profile(path);
        profile.Set("Recent File List", "File1", "/home/u/a.lv5");
        ASSERT_TRUE(profile.Save());
        const std::string text = ReadWholeFile(path);
        EXPECT_NE(text.find(hand), std::string::npos) << text;  // the line stays
        EXPECT_EQ(CProfileFile(path).Get("Recent File List", "File1"), "/home/u/a.lv5") << text;
        QSettings qt(QString::fromStdString(path), QSettings::IniFormat);
        EXPECT_EQ(qt.value("Recent File List/File1").toString().toStdString(), "/home/u/a.lv5")
            << text;
    }
}

// What is there in the settings file's place but is none: read without
// blocking or reading without limit, refused with the reason, left as it is.
TEST(ProfileFile, WhatIsNoSettingsFileIsRefusedAndLeftAsItIs) {
    TempDir dir;
    const std::string fifo = dir.File("fifo/lvm5.ini");
    const std::string zero = dir.File("zero/lvm5.ini");
    const std::string big = dir.File("big/lvm5.ini");
    const std::string folder = dir.File("folder/lvm5.ini");
    for (const char* sub : {"fifo", "zero", "big", "folder", "folder/lvm5.ini"})
        ASSERT_EQ(::mkdir(dir.File(sub).c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    WriteWholeFile(big, "[Settings]\nPreviewPages=2\n");
    ASSERT_EQ(::truncate(big.c_str(), CProfileFile::kMaxBytes + 1), 0);
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {fifo, "通常のﾌｧｲﾙではない"},
        {zero, "通常のﾌｧｲﾙではない"},
        {big, "大きすぎる"},
        {folder, "ﾌｫﾙﾀﾞ"},
    };
    for (const auto& c : cases) {
        struct stat before {};
        ASSERT_EQ(::lstat(c.path.c_str(), &before), 0);
        CProfileFile profile(c.path);
        EXPECT_NE(profile.Problem().find(c.path), std::string::npos) << profile.Problem();
        EXPECT_NE(profile.Problem().find(c.says), std::string::npos) << profile.Problem();
        EXPECT_EQ(profile.Get("Settings", "PreviewPages"), std::nullopt) << c.path;
        profile.Set("Settings", "PreviewPages", "1");
        EXPECT_FALSE(profile.Save()) << c.path;
        struct stat after {};
        ASSERT_EQ(::lstat(c.path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.path;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.path;
        EXPECT_EQ(after.st_size, before.st_size) << c.path;
    }
    // A file of the limit itself is still one.
    ASSERT_EQ(::truncate(big.c_str(), CProfileFile::kMaxBytes), 0);
    EXPECT_EQ(CProfileFile(big).Problem(), "");
    EXPECT_EQ(CProfileFile(big).Get("Settings", "PreviewPages"), "2");
}

// 80,000 entries, as a file grown by hand or by a script: each is read, kept
// in its place and written back once.
// Where two long texts part (gtest's own diff of them takes quadratic room).
std::string FirstDifference(const std::string& a, const std::string& b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (ia == a.end() && ib == b.end())
        return "";
    const std::size_t at = static_cast<std::size_t>(ia - a.begin());
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "at " + std::to_string(at) + ": \"" + a.substr(from, 80) + "\" vs \"" +
           b.substr(from, 80) + "\"";
}

TEST(ProfileFile, EightyThousandEntriesAreReadAndWrittenWhole) {
    TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    constexpr int kSections = 4;
    constexpr int kEntries = 20000;
    std::string text;
    for (int s = 0; s < kSections; ++s) {
        if (s)
            text += '\n';
        text += "[S" + std::to_string(s) + "]\n";
        for (int e = 0; e < kEntries; ++e)
            text += "E" + std::to_string(e) + "=" + std::to_string(s * kEntries + e) + "\n";
    }
    WriteWholeFile(path, text);
    CProfileFile profile(path);
    EXPECT_EQ(profile.Get("S0", "E0"), "0");
    EXPECT_EQ(profile.Get("S3", "E19999"), "79999");
    EXPECT_EQ(profile.Get("S2", "E20000"), std::nullopt);
    EXPECT_EQ(FirstDifference(profile.Text(), text), "");
    profile.Set("S1", "E5", "changed");
    profile.Remove("S2", "E7");
    profile.Set("S4", "New", "1");
    ASSERT_TRUE(profile.Save());
    std::string expected = text;
    const std::string was = "\nE5=20005\n", gone = "E7=40007\n";
    expected.replace(expected.find(was), was.size(), "\nE5=changed\n");
    expected.erase(expected.find("\n" + gone) + 1, gone.size());
    expected += "\n[S4]\nNew=1\n";
    EXPECT_EQ(FirstDifference(ReadWholeFile(path), expected), "");
}

// A copy of the program stopped while it holds the lock (here a child that
// holds it until told): the save gives up after a while and says so, the
// event loop runs meanwhile, and the file stays.
TEST(ProfileFile, ALockHeldElsewhereFailsTheSaveAfterABoundedWait) {
    TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    const std::string stored = "[Settings]\nPreviewPages=2\n";
    WriteWholeFile(path, stored);
    int held[2], release[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(held[0]);
        ::close(release[1]);
        const int fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        char byte = 1;
        if (::write(held[1], &byte, 1) != 1)
            ::_exit(1);
        (void)::read(release[0], &byte, 1);  // until the parent closes its end
        ::_exit(0);
    }
    ::close(held[1]);
    ::close(release[0]);
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1);
    ::close(held[0]);

    // The program's event loop, for a test program that has none of its own.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(0);
    CProfileFile profile(path);
    profile.Set("Settings", "PreviewPages", "1");
    EXPECT_FALSE(profile.Save());
    EXPECT_GT(ticks, 0) << "the event loop did not run during the wait";
    EXPECT_EQ(ReadWholeFile(path), stored);

    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(profile.Save());
    EXPECT_EQ(CProfileFile(path).Get("Settings", "PreviewPages"), "1");
}

}  // namespace
