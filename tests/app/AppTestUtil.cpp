/*
 * Runs the application object inside the test process and makes the measurement files the tests
 * open. SetUp points the state folder into the test's own directory and removes the settings file,
 * Start and End wrap InitInstance and ExitInstance, and TearDown ends a run the test left open
 * before it restores the environment. The Make functions fill a document's arrays, set the count,
 * calculate the statistics and write the file through the program's own writer.
 */
#include "AppTestUtil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <limits>

#include "Dialog.h"
#include "DocFile.h"
#include "DocTemplate.h"

void AppTest::SetUp() {
    // Measurement journals of this test stay with it.
    const char* state = std::getenv("XDG_STATE_HOME");
    // Copied before setenv, which may invalidate the pointer getenv gave. The optional tells an
    // unset variable from an empty one, so TearDown can put back either state.
    m_oldStateHome = state ? std::optional<std::string>(state) : std::nullopt;
    setenv("XDG_STATE_HOME", m_dir.filePath("state").toLocal8Bit().constData(), 1);
    // Every test starts without settings.
    CLvm5App probe;
    // This object is not started; it only works out where the settings of this registry key lie.
    probe.SetRegistryKey(kRegistryKey);
    QFile::remove(QString::fromStdString(probe.SettingsFilePath()));
}

void AppTest::TearDown() {
    CDialog::SetTestHook(nullptr);
    // A second ExitInstance is avoided through m_ended. The run ends and the object goes before
    // XDG_STATE_HOME is restored, so both still see the test's folder.
    if (m_app && !m_ended)
        End();
    m_app.reset();
    if (m_oldStateHome)
        setenv("XDG_STATE_HOME", m_oldStateHome->c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

bool AppTest::Start(const std::vector<std::string>& args) {
    // The new object is built before an old one in m_app is destroyed, so a test that starts twice
    // resets m_app first.
    m_app = std::make_unique<CLvm5App>();
    m_app->m_args = args;
    m_ended = false;
    return m_app->InitInstance();
}

int AppTest::End() {
    m_ended = true;
    return m_app->ExitInstance();
}

CMainFrame* AppTest::Frame() const {
    auto* t = m_app ? m_app->GetDocTemplate() : nullptr;
    return t ? static_cast<CMainFrame*>(t->GetFrame()) : nullptr;
}

CLvm5Doc* AppTest::Doc() const {
    auto* t = m_app ? m_app->GetDocTemplate() : nullptr;
    return t ? static_cast<CLvm5Doc*>(t->GetDocument()) : nullptr;
}

std::string AppTest::Caption() const {
    return Frame() ? Frame()->GetWindowText() : std::string();
}

std::string AppTest::Path(const std::string& name) const {
    return QDir(m_dir.path()).absoluteFilePath(QString::fromStdString(name)).toStdString();
}

std::string AppTest::MakeFile(const std::string& name, int points) {
    CLvm5Doc doc;
    EXPECT_TRUE(doc.PrepareData(points));
    for (int i = 0; i < points; ++i) {
        doc.m_pfTimes[i] = static_cast<float>(i);
        doc.m_pfHorz[i] = 1.5f * static_cast<float>(i);
        doc.m_pfVert[i] = -0.25f;
        doc.m_pfYaw[i] = 12.0f;
        doc.m_pfPitch[i] = -3.0f;
    }
    // The count is set before CalcStatistics, as the arrays alone do not tell how many points are
    // valid.
    doc.m_nDataCount = points;
    doc.CalcStatistics();
    const std::string path = Path(name);
    const SaveResult r = WriteDocumentFile(doc, path);
    EXPECT_TRUE(r.ok) << r.message;
    return path;
}

std::string AppTest::MakeEvaluationFile(const std::string& name) {
    const float horz[] = {-0.3f, 0.9f, 1.5f, 2.5f, 2.9f, 3.6f, 4.2f, 5.1f, 5.9f, 7.2f};
    const float yaw[] = {10, -20, 5, 0, 0, 0, 0, 0, 0, 0};
    CLvm5Doc doc;
    EXPECT_TRUE(doc.PrepareData(10));
    for (int i = 0; i < 10; ++i) {
        doc.m_pfTimes[i] = static_cast<float>(i);
        doc.m_pfHorz[i] = horz[i];
        // One NaN, at point 4, makes the whole Vertical channel impossible to evaluate.
        doc.m_pfVert[i] = i == 4 ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
        doc.m_pfYaw[i] = yaw[i];
        doc.m_pfPitch[i] = 1.0f;
    }
    doc.m_nDataCount = 10;
    doc.CalcStatistics();
    const std::string path = Path(name);
    const SaveResult r = WriteDocumentFile(doc, path);
    EXPECT_TRUE(r.ok) << r.message;
    return path;
}

QJsonObject ParseJsonObject(const std::string& text) {
    QJsonParseError error;
    // A JSON array also parses without an error; object() then returns an empty object and the
    // caller's checks fail.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

std::vector<float> SlopedReadings(std::size_t n, float rise, float offset) {
    std::vector<float> y(n);
    // Five readings with rise 1 and offset 0 give 0, 1.25, 2, 3.25, 4: odd places are lifted by
    // 0.25, except the last.
    for (std::size_t k = 0; k < n; ++k)
        y[k] = offset + rise * static_cast<float>(k) + (k + 1 < n && k % 2 == 1 ? 0.25f : 0.0f);
    return y;
}

std::string AppTest::MakeReadingsFile(const std::string& name,
                                      const std::array<std::vector<float>, 4>& channels) {
    // The first channel sets the length. A shorter one makes at() throw, and a longer one is cut
    // without a word.
    const int n = static_cast<int>(channels[0].size());
    CLvm5Doc doc;
    EXPECT_TRUE(doc.PrepareData(n));
    float* const arrays[] = {doc.m_pfHorz, doc.m_pfVert, doc.m_pfYaw, doc.m_pfPitch};
    for (int i = 0; i < n; ++i) {
        doc.m_pfTimes[i] = static_cast<float>(i);
        for (std::size_t c = 0; c < 4; ++c)
            arrays[c][i] = channels[c].at(static_cast<std::size_t>(i));
    }
    doc.m_nDataCount = n;
    doc.CalcStatistics();
    const std::string path = Path(name);
    const SaveResult r = WriteDocumentFile(doc, path);
    EXPECT_TRUE(r.ok) << r.message;
    return path;
}

std::string AppTest::SettingsText() const {
    QFile f(QString::fromStdString(m_app->SettingsFilePath()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

std::string AppTest::SavePrompt(const std::string& name) {
    return name + " への変更を保存しますか?";
}
