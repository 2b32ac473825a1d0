#pragma once
// What "COM1" means on this machine, and where serial devices are looked for.
// Every place the program lists or falls back to comes from PortPlaces, so
// tests point it at a temporary tree instead of the real /dev and sysfs.
//
// COM1 is, in this order: LVM5_COM1 when set and not empty (scripts, tests),
// else the device chosen in the program (settings "Settings" / "Port"), else
// the fallback device (/dev/ttyS0).
#include <functional>
#include <string>

namespace lvm5::port {

struct PortPlaces {
    std::string devDir = "/dev";
    std::string byIdDir = "/dev/serial/by-id";
    std::string byPathDir = "/dev/serial/by-path";
    std::string sysClassTty = "/sys/class/tty";
    std::string fallbackDevice = "/dev/ttyS0";
};

// The places in force (a copy; safe from any thread).
PortPlaces Places();
void SetPlaces(const PortPlaces& places);

// The settings value naming the chosen device.
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kSettingsEntry = "Port";
inline constexpr const char* kEnvironmentVariable = "LVM5_COM1";

// Whether a stored choice can stand for COM1: an absolute device path. Any
// other text (a relative name, "COM1" itself) is ignored.
bool IsUsablePortSetting(const std::string& value);

enum class PortSource { Environment, Setting, Fallback };

struct PortResolution {
    std::string device;
    PortSource source = PortSource::Fallback;
    // A stored choice passed over because it is no device path.
    std::string ignoredSetting;
};

PortResolution ResolveCom1();

// Japanese text saying which device COM1 is and why, for the port dialog.
std::string DescribeResolution(const PortResolution& r);

}  // namespace lvm5::port
