// What COM1 means: LVM5_COM1, else the chosen port, else the fallback device
// (a temporary absent path here, never the console's /dev/ttyS0).
#include "PortConfig.h"

#include <gtest/gtest.h>

#include "PortTree.h"
#include "Settings.h"
#include "TestEnv.h"

using lvm5::port::PortSource;
using lvm5::port::ResolveCom1;
using lvm5::test::ScopedEnv;
using lvm5::test::TempDir;
using port_test::PortTree;

namespace {

// The program's settings file in a folder of the test's own.
struct SettingsScope {
    SettingsScope() : config("XDG_CONFIG_HOME", dir.Path()) {
        lvm5::settings::SetName("org", "lvm5");
    }
    ~SettingsScope() { lvm5::settings::SetName({}, {}); }
    TempDir dir;
    ScopedEnv config;
};

}  // namespace

TEST(PortConfig, Com1IsTheEnvironmentThenTheSettingThenTheFallback) {
    PortTree tree;
    const std::string fallback = tree.Places().fallbackDevice;
    const struct {
        const char* name;
        const char* env;  // nullptr: unset
        const char* setting;
        const char* device;  // nullptr: the fallback
        PortSource source;
        const char* why;  // what the dialog's text says besides the device
    } cases[] = {
        {"environment wins", "/dev/pts/98", "/dev/serial/by-id/usb-x", "/dev/pts/98",
         PortSource::Environment, "LVM5_COM1"},
        {"empty environment is unset", "", "/dev/serial/by-id/usb-x", "/dev/serial/by-id/usb-x",
         PortSource::Setting, "選んだポート"},
        {"setting", nullptr, "/dev/ttyUSB0", "/dev/ttyUSB0", PortSource::Setting, "選んだポート"},
        {"no setting", nullptr, "", nullptr, PortSource::Fallback, "まだ選ばれていません"},
        // A stored name that is no path is said to be ignored, not missing.
        {"relative setting ignored", nullptr, "ttyUSB0", nullptr, PortSource::Fallback,
         "「ttyUSB0」はデバイスのパスではない"},
        {"COM1 as setting ignored", nullptr, "COM1", nullptr, PortSource::Fallback,
         "「COM1」はデバイスのパスではない"},
    };
    SettingsScope settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env("LVM5_COM1", c.env ? c.env : "");
        if (!c.env)
            ::unsetenv("LVM5_COM1");
        ASSERT_TRUE(lvm5::settings::Put(lvm5::port::kSettingsSection, lvm5::port::kSettingsEntry,
                                        c.setting));
        const auto r = ResolveCom1();
        EXPECT_EQ(r.device, c.device ? c.device : fallback);
        EXPECT_EQ(r.source, c.source);
        const std::string text = lvm5::port::DescribeResolution(r);
        EXPECT_NE(text.find(r.device), std::string::npos) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
    }
    // Without a settings file (no program around the port) there is no choice.
    ASSERT_TRUE(lvm5::settings::Put(lvm5::port::kSettingsSection, lvm5::port::kSettingsEntry,
                                    "/dev/ttyUSB0"));
    lvm5::settings::SetName({}, {});
    ScopedEnv env("LVM5_COM1", "");
    EXPECT_EQ(ResolveCom1().device, fallback);
}
