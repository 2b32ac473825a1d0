#pragma once
// The program in process: a fresh application object per test, started with
// the given command line, its message boxes and file dialogs scripted.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GuiPrompts.h"
#include "Lvm5App.h"
#include "Lvm5Doc.h"
#include "MainFrm.h"
#include "ScriptedPrompts.h"

class QJsonObject;

// The object a program printed as JSON (a test failure when it is none).
QJsonObject ParseJsonObject(const std::string& text);
// n readings rising by rise um per step from offset, with a little wave
// between the ends (which stay on the line).
std::vector<float> SlopedReadings(std::size_t n, float rise, float offset);

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // InitInstance with these arguments; its result.
    bool Start(const std::vector<std::string>& args = {});
    // The end of the run (ExitInstance); the application object stays.
    int End();

    CMainFrame* Frame() const;
    CLvm5Doc* Doc() const;
    std::string Caption() const;
    // A measurement file of n points in the test folder; its full path.
    std::string MakeFile(const std::string& name, int points = 2);
    // A measurement file of 10 points for the evaluation: Horizontal the worked
    // example of a laser straightness manual, Vertical with a NaN, Yawing
    // 10, -20, 5 and then 0 sec, Pitching 1 sec throughout.
    std::string MakeEvaluationFile(const std::string& name);
    // A measurement file of these readings (Horizontal, Vertical, Yawing,
    // Pitching, of equal length); its full path.
    std::string MakeReadingsFile(const std::string& name,
                                 const std::array<std::vector<float>, 4>& channels);
    std::string Path(const std::string& name) const;
    std::string SettingsText() const;
    // The text of the save prompt for a file name.
    static std::string SavePrompt(const std::string& name);

    CScriptedPrompts m_prompts;
    std::unique_ptr<CLvm5App> m_app;
    QTemporaryDir m_dir;
    bool m_ended = false;
    std::optional<std::string> m_oldStateHome;
};
