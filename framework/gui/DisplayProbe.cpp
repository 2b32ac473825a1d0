#include "DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLibraryInfo>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#ifdef LVM5_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> PlatformNames(const std::string& platforms) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= platforms.size()) {
        const std::size_t end = std::min(platforms.find(';', start), platforms.size());
        std::string name = platforms.substr(start, end - start);
        name = name.substr(0, name.find(':'));  // "xcb:option=..." names xcb
        if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

// How long an X server may take to accept a connection; a live one, even
// through ssh forwarding, answers within a fraction of that.
constexpr int kXAnswerMs = 5000;

bool WaylandPluginInstalled() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
    return !platforms.entryList({"libqwayland*.so"}, QDir::Files).isEmpty();
}

}  // namespace

DisplayEnvironment CurrentDisplayEnvironment(const std::string& platformOption,
                                             const std::string& displayOption) {
    DisplayEnvironment env;
    env.qpaPlatform = platformOption.empty() ? Env("QT_QPA_PLATFORM") : platformOption;
    env.display = displayOption.empty() ? Env("DISPLAY") : displayOption;
    env.waylandDisplay = Env("WAYLAND_DISPLAY");
    env.runtimeDir = Env("XDG_RUNTIME_DIR");
    env.sessionType = Env("XDG_SESSION_TYPE");
    env.waylandPluginInstalled = WaylandPluginInstalled();
    return env;
}

bool WaylandAnswers(const std::string& name, const std::string& runtimeDir) {
    std::string path = name;
    if (path.empty() || path[0] != '/') {
        if (runtimeDir.empty())
            return false;
        path = runtimeDir + "/" + path;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Never blocks: a listener with a full queue is there all the same.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const bool answered =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN;
    close(fd);
    return answered;
}

bool XDisplayAnswers(const std::string& name) {
    if (name.empty())
        return false;
#ifdef LVM5_HAVE_XCB
    // The same connection Qt's xcb platform makes, refused or accepted the
    // same way. xcb waits for the server's reply without limit, so a thread
    // of its own makes it: a live server answers at once and costs one
    // connection, while a socket that takes the connection and never
    // answers (a hung server, a stale forwarding) costs a bounded wait, the
    // thread being left waiting until the program ends.
    struct Probe {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        bool ok = false;
    };
    const auto probe = std::make_shared<Probe>();
    try {
        std::thread([probe, name] {
            xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
            const bool ok = xcb_connection_has_error(connection) == 0;
            xcb_disconnect(connection);
            std::lock_guard lock(probe->mutex);
            probe->ok = ok;
            probe->done = true;
            probe->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return true;  // left to Qt
    }
    std::unique_lock lock(probe->mutex);
    probe->answered.wait_for(lock, std::chrono::milliseconds(kXAnswerMs),
                             [&] { return probe->done; });
    return probe->done && probe->ok;
#else
    return true;  // left to Qt
#endif
}

std::string UnreachableDisplayText(const DisplayEnvironment& env) {
    std::vector<std::string> names = PlatformNames(env.qpaPlatform);
    if (names.empty()) {
        // Qt's own choice: Wayland in a Wayland session, X where DISPLAY is set.
        if (!env.waylandDisplay.empty() || env.sessionType == "wayland")
            names.push_back("wayland");
        names.push_back("xcb");
    }
    bool triedX = false, triedWayland = false;
    for (const std::string& name : names) {
        if (name == "xcb") {
            triedX = true;
            if (XDisplayAnswers(env.display))
                return {};
        } else if (name.rfind("wayland", 0) == 0) {
            triedWayland = true;
            const std::string socket =
                env.waylandDisplay.empty() ? "wayland-0" : env.waylandDisplay;
            if (env.waylandPluginInstalled && WaylandAnswers(socket, env.runtimeDir))
                return {};
        } else {
            return {};  // offscreen, vnc, linuxfb, eglfs ...: no display to try here
        }
    }
    std::string ja, en;
    if (triedX && !env.display.empty()) {
        ja = "ディスプレイ " + env.display + " に接続できません";
        en = "cannot connect to display " + env.display;
    } else if (triedWayland && !env.waylandDisplay.empty()) {
        ja = "Wayland ディスプレイ " + env.waylandDisplay + " に接続できません";
        en = "cannot connect to Wayland display " + env.waylandDisplay;
    } else {
        ja = "ディスプレイがありません（DISPLAY も WAYLAND_DISPLAY も設定されていません）";
        en = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    }
    return "lvm5: " + ja + " / " + en;
}
