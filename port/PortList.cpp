#include "PortList.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace lvm5::port {

namespace {

struct Found {
    PortEntry entry;
    int order = 0;
    long number = 0;
    std::string identity;  // what udev builds the by-id name from; empty: unknown
    std::string byIdName;
};

// "ttyUSB12" with prefix "ttyUSB": 12; nothing when the rest is not a number.
std::optional<long> NumberAfter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    long n = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || n > 1000000)
            return std::nullopt;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

std::string Trim(std::string s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back())))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(static_cast<unsigned char>(s[i])))
        ++i;
    return s.substr(i);
}

// The first line of a small sysfs attribute; nothing when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& p) {
    std::ifstream in(p);
    if (!in)
        return std::nullopt;
    std::string line;
    if (!std::getline(in, line) && !in.eof())
        return std::nullopt;
    return Trim(line);
}

std::string Canonical(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    return ec ? std::string() : c.string();
}

// A link of a udev folder: where it points as written (udev writes
// "../../ttyUSB0") and where it ends up after every link.
struct UdevLink {
    std::string name;
    fs::path written;
    std::string canonical;
};

std::vector<UdevLink> ReadLinks(const std::string& dir) {
    std::vector<UdevLink> links;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code lec;
        const fs::path target = fs::read_symlink(it->path(), lec);
        if (lec)
            continue;
        UdevLink link;
        link.name = it->path().filename().string();
        link.written =
            (target.is_absolute() ? target : it->path().parent_path() / target).lexically_normal();
        link.canonical = Canonical(it->path());
        if (!link.canonical.empty())
            links.push_back(std::move(link));
    }
    std::sort(links.begin(), links.end(),
              [](const UdevLink& a, const UdevLink& b) { return a.name < b.name; });
    return links;
}

// The link naming a device: one written to its name under the /dev folder,
// else one that ends up where the device does (a link written otherwise).
std::string LinkTo(const std::vector<UdevLink>& links, const fs::path& devDir,
                   const fs::path& device, const std::string& canonical) {
    const fs::path wanted = device.lexically_normal();
    for (const UdevLink& l : links)
        if (l.written == wanted)
            return l.name;
    for (const UdevLink& l : links)
        if (l.written.parent_path() != devDir.lexically_normal() && l.canonical == canonical)
            return l.name;
    return std::string();
}

// The USB device above a tty in sysfs: its maker, model and serial, the
// interface the tty sits on and its port there (udev ends a by-id name with
// both, so ports behind one interface have names of their own).
struct UsbInfo {
    std::string manufacturer, product, serial, interface, port, vendorProduct;
};

std::optional<UsbInfo> ReadUsbInfo(const PortPlaces& places, const std::string& name) {
    const std::string device = Canonical(fs::path(places.sysClassTty) / name / "device");
    if (device.empty())
        return std::nullopt;
    fs::path p = device;
    std::string interface;
    for (int up = 0; up < 4 && p.has_relative_path(); ++up, p = p.parent_path()) {
        if (interface.empty())
            interface = ReadAttribute(p / "bInterfaceNumber").value_or("");
        std::error_code ec;
        if (!fs::exists(p / "idVendor", ec))
            continue;
        UsbInfo info;
        info.manufacturer = ReadAttribute(p / "manufacturer").value_or("");
        info.product = ReadAttribute(p / "product").value_or("");
        info.serial = ReadAttribute(p / "serial").value_or("");
        info.interface = interface;
        info.port = ReadAttribute(fs::path(device) / "port_number").value_or("");
        info.vendorProduct = ReadAttribute(p / "idVendor").value_or("") + ":" +
                             ReadAttribute(p / "idProduct").value_or("");
        return info;
    }
    return std::nullopt;
}

// "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" -> "FTDI FT232R USB UART A50285BI".
std::string DescribeByIdName(std::string name) {
    for (const char* prefix : {"usb-", "pci-", "platform-"}) {
        const std::string p = prefix;
        if (name.compare(0, p.size(), p) == 0) {
            name.erase(0, p.size());
            break;
        }
    }
    if (const std::size_t at = name.rfind("-if"); at != std::string::npos && at > 0)
        name.erase(at);
    // udev writes blanks and other unsafe characters as "_".
    std::string text;
    for (char c : name) {
        const char out = c == '_' ? ' ' : c;
        if (out != ' ' || (!text.empty() && text.back() != ' '))
            text += out;
    }
    return Trim(text);
}

std::string Describe(const UsbInfo& info) {
    if (info.product.empty())
        return info.manufacturer;
    // Many adapters repeat the maker in the model name.
    if (info.manufacturer.empty() ||
        info.product.compare(0, info.manufacturer.size(), info.manufacturer) == 0)
        return info.product;
    return info.manufacturer + " " + info.product;
}

}  // namespace

std::string KindText(PortKind kind) {
    switch (kind) {
        case PortKind::UsbSerial:
            return "USB シリアル変換器";
        case PortKind::UsbModem:
            return "USB 通信デバイス (CDC ACM)";
        case PortKind::Uart:
            return "シリアルポート (UART)";
        case PortKind::UnknownUart:
            break;
    }
    return "シリアルポート (種類不明)";
}

std::vector<PortEntry> ListPorts(const PortPlaces& places) {
    static const struct {
        const char* prefix;
        PortKind kind;
        int order;
    } kFamilies[] = {
        {"ttyUSB", PortKind::UsbSerial, 0},
        {"ttyACM", PortKind::UsbModem, 1},
        {"ttyS", PortKind::Uart, 2},
    };

    std::vector<Found> found;
    std::error_code ec;
    for (fs::directory_iterator it(places.devDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (const auto& family : kFamilies) {
            const auto number = NumberAfter(name, family.prefix);
            if (!number)
                continue;
            Found f;
            f.entry.device = (fs::path(places.devDir) / name).string();
            f.entry.kind = family.kind;
            f.order = family.order;
            f.number = *number;
            if (family.kind == PortKind::Uart) {
                // Read from sysfs, never by opening the port.
                const auto type = ReadAttribute(fs::path(places.sysClassTty) / name / "type");
                if (!type || type->empty() ||
                    !std::all_of(type->begin(), type->end(),
                                 [](unsigned char c) { return std::isdigit(c) != 0; }))
                    f.entry.kind = PortKind::UnknownUart;
                else if (std::strtol(type->c_str(), nullptr, 10) == 0)
                    break;  // a placeholder without hardware
            } else if (const auto usb = ReadUsbInfo(places, name)) {
                f.entry.description = Describe(*usb);
                f.identity = usb->vendorProduct + '\n' + usb->manufacturer + '\n' + usb->product +
                             '\n' + usb->serial + '\n' + usb->interface + '\n' + usb->port;
            }
            found.push_back(std::move(f));
            break;
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.order != b.order ? a.order < b.order : a.number < b.number;
    });

    const auto byId = ReadLinks(places.byIdDir);
    const auto byPath = ReadLinks(places.byPathDir);
    for (Found& f : found) {
        const std::string target = Canonical(f.entry.device);
        if (target.empty())
            continue;
        f.byIdName = LinkTo(byId, places.devDir, f.entry.device, target);
        const std::string byPathName = LinkTo(byPath, places.devDir, f.entry.device, target);
        // Adapters without (or with the same) serial number share one by-id
        // name, which then names whichever was plugged in last.
        const bool shared =
            !f.identity.empty() && std::count_if(found.begin(), found.end(), [&](const Found& o) {
                                       return o.identity == f.identity;
                                   }) > 1;
        if (!f.byIdName.empty() && !shared)
            f.entry.path = (fs::path(places.byIdDir) / f.byIdName).string();
        else if (!byPathName.empty())
            f.entry.path = (fs::path(places.byPathDir) / byPathName).string();
        if (f.entry.description.empty() && !f.byIdName.empty())
            f.entry.description = DescribeByIdName(f.byIdName);
    }

    std::vector<PortEntry> entries;
    entries.reserve(found.size());
    for (Found& f : found) {
        if (f.entry.path.empty())
            f.entry.path = f.entry.device;
        if (f.entry.description.empty())
            f.entry.description = KindText(f.entry.kind);
        entries.push_back(std::move(f.entry));
    }
    return entries;
}

}  // namespace lvm5::port
