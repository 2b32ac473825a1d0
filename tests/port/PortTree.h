#pragma once
// A temporary stand-in for /dev, /dev/serial/by-id, /dev/serial/by-path and
// /sys/class/tty, put in force for the test's scope: the devices are symbolic
// links (to pseudo-terminals where a test opens them), the sysfs entries
// plain files, and the fallback device an absent path.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "PortConfig.h"
#include "TestEnv.h"

namespace port_test {

class PortTree {
  public:
    PortTree() : m_saved(lvm5::port::Places()) {
        const std::string root = m_dir.Path();
        m_places.devDir = root + "/dev";
        m_places.byIdDir = root + "/dev/serial/by-id";
        m_places.byPathDir = root + "/dev/serial/by-path";
        m_places.sysClassTty = root + "/sys/class/tty";
        m_places.fallbackDevice = root + "/dev/absent-ttyS0";
        std::filesystem::create_directories(m_places.devDir);
        std::filesystem::create_directories(m_places.sysClassTty);
        lvm5::port::SetPlaces(m_places);
    }
    ~PortTree() { lvm5::port::SetPlaces(m_saved); }
    PortTree(const PortTree&) = delete;
    PortTree& operator=(const PortTree&) = delete;

    const lvm5::port::PortPlaces& Places() const { return m_places; }
    std::string Dev(const std::string& name) const { return m_places.devDir + "/" + name; }

    // /dev/<name> standing for the device at target.
    void Device(const std::string& name, const std::string& target) const {
        std::filesystem::create_symlink(target, Dev(name));
    }
    // A udev link as udev makes them: relative, two folders up.
    std::string ById(const std::string& link, const std::string& name) const {
        return Link(m_places.byIdDir, link, name);
    }
    std::string ByPath(const std::string& link, const std::string& name) const {
        return Link(m_places.byPathDir, link, name);
    }
    // A USB device in sysfs with the tty on its interface (ttyUSB one level
    // further down, as the usb-serial driver puts it, with its port number
    // where one is given).
    void UsbSysfs(const std::string& name, const std::string& manufacturer,
                  const std::string& product, const std::string& serial, const std::string& usbName,
                  const std::string& portNumber = "") const {
        namespace fs = std::filesystem;
        const fs::path usb = fs::path(m_dir.Path()) / "sys/devices/usb1" / usbName;
        fs::path iface = usb / (usbName + ":1.0");
        fs::create_directories(iface);
        Write(usb / "idVendor", "0403");
        Write(usb / "idProduct", "6001");
        if (!manufacturer.empty())
            Write(usb / "manufacturer", manufacturer);
        Write(usb / "product", product);
        if (!serial.empty())
            Write(usb / "serial", serial);
        Write(iface / "bInterfaceNumber", "00");
        fs::path tty = iface;
        if (name.rfind("ttyUSB", 0) == 0) {
            tty = iface / name;
            fs::create_directories(tty);
            if (!portNumber.empty())
                Write(tty / "port_number", portNumber);
        }
        fs::create_directories(fs::path(m_places.sysClassTty) / name);
        fs::create_symlink(tty, fs::path(m_places.sysClassTty) / name / "device");
    }
    // A ttyS* in sysfs; no type: the attribute cannot be read.
    void UartSysfs(const std::string& name, std::optional<int> type) const {
        const std::filesystem::path dir = std::filesystem::path(m_places.sysClassTty) / name;
        std::filesystem::create_directories(dir);
        if (type)
            Write(dir / "type", std::to_string(*type));
    }

  private:
    std::string Link(const std::string& dir, const std::string& link,
                     const std::string& name) const {
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/" + link;
        std::filesystem::create_symlink("../../" + name, path);
        return path;
    }
    static void Write(const std::filesystem::path& p, const std::string& text) {
        std::ofstream(p) << text << '\n';
    }

    lvm5::test::TempDir m_dir;
    lvm5::port::PortPlaces m_places;
    lvm5::port::PortPlaces m_saved;
};

}  // namespace port_test
