#pragma once
// The serial devices present, each with a readable description and the name
// to store for it. Nothing here opens a device: USB adapters are described
// from sysfs or their udev names, and a ttyS* counts as a real UART when its
// sysfs "type" is not 0 (the kernel keeps placeholders of type 0).
#include <string>
#include <vector>

#include "PortConfig.h"

namespace lvm5::port {

enum class PortKind {
    UsbSerial,    // ttyUSB*: a USB serial adapter
    UsbModem,     // ttyACM*: a USB communications device
    Uart,         // ttyS* with a UART behind it
    UnknownUart,  // ttyS* whose type could not be read
};

struct PortEntry {
    // The name to store: the adapter's /dev/serial/by-id link where it has one
    // of its own (it survives replugging into another socket), else its
    // by-path link, else the device itself.
    std::string path;
    std::string device;  // the device under the /dev folder
    std::string description;
    PortKind kind = PortKind::Uart;

    bool operator==(const PortEntry&) const = default;
};

// USB devices first, then UARTs, each in the order of their numbers.
std::vector<PortEntry> ListPorts(const PortPlaces& places);
inline std::vector<PortEntry> ListPorts() {
    return ListPorts(Places());
}

// What the kind is called where nothing better describes a device.
std::string KindText(PortKind kind);

}  // namespace lvm5::port
