// The device list from a temporary tree: descriptions from sysfs or udev
// names, the name stored for each, UARTs told apart from placeholders.
#include "PortList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "PortTree.h"
#include "Pty.h"
#include "Rs232c.h"

using lvm5::port::ListPorts;
using lvm5::port::PortEntry;
using lvm5::port::PortKind;
using lvm5::test::PtyPair;
using port_test::PortTree;

namespace lvm5::port {
void PrintTo(const PortEntry& e, std::ostream* os) {
    *os << "{" << e.path << ", " << e.device << ", " << e.description << ", "
        << static_cast<int>(e.kind) << "}";
}
}  // namespace lvm5::port

TEST(PortList, AdaptersUartsAndPlaceholdersFromTheTree) {
    PortTree tree;
    PtyPair ftdi, acm, s1, s2, s10, s0;
    ASSERT_TRUE(ftdi.Ok() && acm.Ok() && s1.Ok() && s2.Ok() && s10.Ok() && s0.Ok());
    tree.Device("ttyUSB0", ftdi.SlavePath());
    tree.Device("ttyACM0", acm.SlavePath());
    tree.Device("ttyS0", s0.SlavePath());
    tree.Device("ttyS1", s1.SlavePath());
    tree.Device("ttyS2", s2.SlavePath());
    tree.Device("ttyS10", s10.SlavePath());
    tree.Device("tty0", s0.SlavePath());     // a console, not a serial port
    tree.Device("ttyUSBx", s0.SlavePath());  // not a device number
    // The FTDI adapter has sysfs and both udev names; the ACM device only its
    // by-id name, so that is where its description comes from.
    tree.UsbSysfs("ttyUSB0", "FTDI", "FT232R USB UART", "A50285BI", "1-1");
    const std::string ftdiId = tree.ById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    tree.ByPath("pci-0000:00:14.0-usb-0:1:1.0-port0", "ttyUSB0");
    const std::string acmId = tree.ById("usb-Arduino_Uno_7523-if00", "ttyACM0");
    tree.UartSysfs("ttyS0", 0);
    tree.UartSysfs("ttyS1", 4);
    tree.UartSysfs("ttyS2", std::nullopt);
    tree.UartSysfs("ttyS10", 4);

    const std::vector<PortEntry> expected = {
        {ftdiId, tree.Dev("ttyUSB0"), "FTDI FT232R USB UART", PortKind::UsbSerial},
        {acmId, tree.Dev("ttyACM0"), "Arduino Uno 7523", PortKind::UsbModem},
        {tree.Dev("ttyS1"), tree.Dev("ttyS1"), "シリアルポート (UART)", PortKind::Uart},
        {tree.Dev("ttyS2"), tree.Dev("ttyS2"), "シリアルポート (種類不明)", PortKind::UnknownUart},
        {tree.Dev("ttyS10"), tree.Dev("ttyS10"), "シリアルポート (UART)", PortKind::Uart},
    };
    EXPECT_EQ(ListPorts(), expected);
}

TEST(PortList, AdaptersSharingOneByIdNameAreOfferedByPath) {
    PortTree tree;
    PtyPair a, b;
    ASSERT_TRUE(a.Ok() && b.Ok());
    tree.Device("ttyUSB0", a.SlavePath());
    tree.Device("ttyUSB1", b.SlavePath());
    // Two of one cheap model without serial numbers: udev's by-id name names
    // whichever came last.
    tree.UsbSysfs("ttyUSB0", "", "USB2.0-Serial", "", "1-1");
    tree.UsbSysfs("ttyUSB1", "", "USB2.0-Serial", "", "1-2");
    tree.ById("usb-1a86_USB2.0-Serial-if00-port0", "ttyUSB1");
    const std::string pathA = tree.ByPath("pci-0000:00:14.0-usb-0:1:1.0-port0", "ttyUSB0");
    const std::string pathB = tree.ByPath("pci-0000:00:14.0-usb-0:2:1.0-port0", "ttyUSB1");

    const auto ports = ListPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].path, pathA);
    EXPECT_EQ(ports[1].path, pathB);
    EXPECT_EQ(ports[0].description, "USB2.0-Serial");
}

TEST(PortList, PortsOfOneAdapterOnOneInterfaceKeepTheirOwnByIdNames) {
    PortTree tree;
    PtyPair a, b;
    ASSERT_TRUE(a.Ok() && b.Ok());
    tree.Device("ttyUSB0", a.SlavePath());
    tree.Device("ttyUSB1", b.SlavePath());
    // Two ports behind one interface of one adapter: udev's names differ only
    // in the port number, so neither is shared.
    tree.UsbSysfs("ttyUSB0", "Acme", "Dual Serial", "D0001", "1-4", "0");
    tree.UsbSysfs("ttyUSB1", "Acme", "Dual Serial", "D0001", "1-4", "1");
    const std::string id0 = tree.ById("usb-Acme_Dual_Serial_D0001-if00-port0", "ttyUSB0");
    const std::string id1 = tree.ById("usb-Acme_Dual_Serial_D0001-if00-port1", "ttyUSB1");
    tree.ByPath("pci-0000:00:14.0-usb-0:4:1.0-port0", "ttyUSB0");
    tree.ByPath("pci-0000:00:14.0-usb-0:4:1.0-port1", "ttyUSB1");

    const auto ports = ListPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].path, id0);
    EXPECT_EQ(ports[1].path, id1);
}

TEST(PortList, WithoutUdevTheDeviceItselfIsStored) {
    PortTree tree;
    PtyPair a;
    ASSERT_TRUE(a.Ok());
    tree.Device("ttyUSB3", a.SlavePath());
    tree.UsbSysfs("ttyUSB3", "Prolific Technology Inc.", "USB-Serial Controller", "", "2-1");
    const auto ports = ListPorts();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].path, tree.Dev("ttyUSB3"));
    EXPECT_EQ(ports[0].description, "Prolific Technology Inc. USB-Serial Controller");

    // Nothing in sysfs either: the kind describes it.
    PortTree bare;
    bare.Device("ttyACM1", a.SlavePath());
    ASSERT_EQ(ListPorts().size(), 1u);
    EXPECT_EQ(ListPorts()[0].description, "USB 通信デバイス (CDC ACM)");
}

TEST(PortList, AnAbsentDevFolderListsNothing) {
    lvm5::port::PortPlaces places;
    places.devDir = "/nonexistent/lvm5-test-dev";
    places.sysClassTty = "/nonexistent/lvm5-test-sys";
    places.byIdDir = places.byPathDir = "/nonexistent/lvm5-test-dev/serial";
    EXPECT_TRUE(ListPorts(places).empty());
}

TEST(PortList, ATestProgramWithoutATreeSeesNoDeviceOfThisMachine) {
    // A test that builds no tree lists nothing of the real /dev and sysfs, and
    // COM1 without LVM5_COM1 never falls back to the console's /dev/ttyS0.
    const lvm5::port::PortPlaces places = lvm5::port::Places();
    for (const std::string& p : {places.devDir, places.byIdDir, places.byPathDir,
                                 places.sysClassTty, places.fallbackDevice})
        EXPECT_FALSE(std::filesystem::exists(p)) << p;
    EXPECT_TRUE(ListPorts().empty());
    lvm5::test::ScopedEnv env("LVM5_COM1", "");
    EXPECT_EQ(lvm5::port::ResolveCom1().device, places.fallbackDevice);
}
