// Every test of a test program runs with a HOME and XDG folders of its own
// (settings, measurement journals, Qt's state), made empty before it and
// removed after it, so that no test sees what an earlier one left there,
// whatever the order or the filter. Between tests the program's own come back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestEnv.h"

namespace {

class OwnHomePerTest : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override {
        m_home.emplace();
        const std::string home = m_home->Path();
        Set("HOME", home);
        Set("XDG_CONFIG_HOME", home + "/.config");
        Set("XDG_STATE_HOME", home + "/.local/state");
        Set("XDG_DATA_HOME", home + "/.local/share");
        Set("XDG_CACHE_HOME", home + "/.cache");
    }
    void OnTestEnd(const testing::TestInfo&) override {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        m_saved.clear();
        m_home.reset();
    }

  private:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }

    std::optional<lvm5::test::TempDir> m_home;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

[[maybe_unused]] const bool g_ownHomePerTest = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new OwnHomePerTest);
    return true;
}();

}  // namespace
