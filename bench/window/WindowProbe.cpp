// Starts a program on the X display in DISPLAY and times, from outside, what
// a user sees of it: the first top-level window mapping and its first frame,
// a menu opening after a click on the menu bar, a full repaint after a
// resize. Everything is taken from the X server's events (MapNotify on the
// root, DAMAGE on the window), so the program needs no hook of its own.
//
//   window_probe start            -- PROGRAM ARGS...
//   window_probe menu X Y         -- PROGRAM ARGS...
//   window_probe repaint W H N Q [F] -- PROGRAM ARGS...
//
// start:   map_ms and frame_ms (first damage on the mapped window).
// menu:    map_ms, popup_map_ms and menu_ms: from the window mapping on, a
//          click at (X, Y) of the window every 20 ms until a popup menu
//          window maps (an override-redirect top-level whose type is a
//          drop-down or popup menu); menu_ms is its first frame (the menu
//          drawn). Each counts from the start of the program.
// repaint: resizes the window to W x H and times its first picture: the
//          last damage before F ms (default 15000) without any; then N
//          times: resize to the other of W x H and W-1 x H, and time from the
//          resize to the last damage before a quiet of Q ms or twice the
//          first picture's time, whichever is longer. Prints first_ms, then
//          one repaint_ms per line.
// The program is ended (SIGTERM, then SIGKILL) once the figures are taken.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "window_probe: %s\n", what);
    std::exit(2);
}

struct Probe {
    Display* dpy = nullptr;
    int damageEvent = 0;
    pid_t child = -1;
    Clock::time_point started;
    Window main = None;
    std::map<Window, XRectangle> places;
    double timeoutMs = 120000;

    void Open() {
        dpy = XOpenDisplay(nullptr);
        if (!dpy)
            Fail("cannot open the display");
        int error = 0, major = 0, minor = 0, dummy = 0;
        if (!XDamageQueryExtension(dpy, &damageEvent, &error))
            Fail("the X server has no DAMAGE extension");
        if (!XTestQueryExtension(dpy, &dummy, &dummy, &major, &minor))
            Fail("the X server has no XTEST extension");
        XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
        XDamageCreate(dpy, DefaultRootWindow(dpy), XDamageReportRawRectangles);
        XSync(dpy, False);
    }

    void Start(char** argv) {
        started = Clock::now();
        child = fork();
        if (child < 0)
            Fail("fork failed");
        if (child == 0) {
            execvp(argv[0], argv);
            std::perror(argv[0]);
            _exit(127);
        }
    }

    void Stop() {
        if (child <= 0)
            return;
        kill(child, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(child, nullptr, WNOHANG) == child) {
                child = -1;
                return;
            }
            usleep(20000);
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        child = -1;
    }

    // The next event, or false once `ms` have passed without one.
    bool Next(XEvent& event, double ms) {
        const Clock::time_point until =
            Clock::now() + std::chrono::microseconds(static_cast<long long>(ms * 1000));
        while (!XPending(dpy)) {
            const double left =
                std::chrono::duration<double, std::milli>(until - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left) + 1);
        }
        XNextEvent(dpy, &event);
        return true;
    }

    // Where each top-level window is, from its CreateNotify and
    // ConfigureNotify events on the root.
    void Track(const XEvent& event) {
        if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(dpy)) {
            const XCreateWindowEvent& c = event.xcreatewindow;
            places[c.window] = {static_cast<short>(c.x), static_cast<short>(c.y),
                                static_cast<unsigned short>(c.width),
                                static_cast<unsigned short>(c.height)};
        } else if (event.type == ConfigureNotify &&
                   event.xconfigure.event == DefaultRootWindow(dpy)) {
            const XConfigureEvent& c = event.xconfigure;
            places[c.window] = {static_cast<short>(c.x), static_cast<short>(c.y),
                                static_cast<unsigned short>(c.width),
                                static_cast<unsigned short>(c.height)};
        }
    }

    // Whether the event is drawing that shows in window w. The damage is
    // the root's, whose region is what changed on the screen: drawing that a
    // window above hides is not in it, and a watch made on the window itself
    // once it maps would miss what a popup draws at once.
    bool IsDamage(const XEvent& event, Window w) const {
        if (event.type != damageEvent + XDamageNotify)
            return false;
        const auto at = places.find(w);
        if (at == places.end())
            return false;
        const XRectangle& r = at->second;
        const XRectangle& d = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
        return d.x < r.x + r.width && r.x < d.x + d.width && d.y < r.y + r.height &&
               r.y < d.y + d.height;
    }

    bool IsMenuWindow(Window w) {
        static const Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
        static const Atom menus[] = {XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False),
                                     XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False)};
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool menu = false;
        const int status = XGetWindowProperty(dpy, w, type, 0, 16, False, XA_ATOM, &actual, &format,
                                              &count, &after, &data);
        if (status == Success && data) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
                for (Atom m : menus)
                    menu = menu || atoms[i] == m;
            XFree(data);
        }
        return menu;
    }

    // Waits for the program's first top-level window that is no popup.
    double WaitForMain() {
        XEvent event;
        while (Next(event, timeoutMs - MsSince(started))) {
            Track(event);
            if (event.type == MapNotify && !event.xmap.override_redirect &&
                event.xmap.event == DefaultRootWindow(dpy)) {
                main = event.xmap.window;
                return MsSince(started);
            }
        }
        Stop();
        Fail("no window mapped in time");
    }

    double WaitForFrame() {
        XEvent event;
        while (Next(event, timeoutMs - MsSince(started))) {
            Track(event);
            if (IsDamage(event, main))
                return MsSince(started);
        }
        Stop();
        Fail("the window drew nothing in time");
    }

    void Click(int x, int y) {
        int rx = 0, ry = 0;
        Window child = None;
        XTranslateCoordinates(dpy, main, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(dpy, -1, rx, ry, 0);
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XTestFakeButtonEvent(dpy, 1, False, 0);
        XFlush(dpy);
    }

    double WaitForMenu(int x, int y, double& mappedMs) {
        XEvent event;
        Window popup = None;
        Clock::time_point lastClick = Clock::now() - std::chrono::seconds(1);
        while (MsSince(started) < timeoutMs) {
            if (MsSince(lastClick) >= 20) {
                Click(x, y);
                lastClick = Clock::now();
            }
            if (!Next(event, 20 - MsSince(lastClick)))
                continue;
            Track(event);
            if (event.type == MapNotify && event.xmap.override_redirect &&
                event.xmap.event == DefaultRootWindow(dpy) && IsMenuWindow(event.xmap.window)) {
                popup = event.xmap.window;
                mappedMs = MsSince(started);
                break;
            }
        }
        if (popup == None) {
            Stop();
            Fail("no menu opened in time");
        }
        // A menu answers when it shows its items, not when its window maps.
        while (Next(event, timeoutMs - MsSince(started))) {
            Track(event);
            if (IsDamage(event, popup))
                return MsSince(started);
        }
        Stop();
        Fail("no menu opened in time");
    }

    void Resize(int w, int h) {
        XResizeWindow(dpy, main, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(dpy, False);
    }

    // Milliseconds from `t0` to the last damage before `quietMs` of none.
    double LastDamage(Clock::time_point t0, double quietMs) {
        double last = -1;
        XEvent event;
        while (MsSince(t0) < timeoutMs) {
            if (!Next(event, quietMs))
                return last;
            Track(event);
            if (IsDamage(event, main))
                last = MsSince(t0);
        }
        return last;
    }
};

int Run(int argc, char** argv) {
    int dash = 1;
    while (dash < argc && std::strcmp(argv[dash], "--") != 0)
        ++dash;
    if (dash < 2 || dash + 1 >= argc)
        Fail("usage: window_probe start|menu X Y|repaint W H N Q [F] -- PROGRAM ARGS...");
    const std::string mode = argv[1];
    std::vector<int> numbers;
    for (int i = 2; i < dash; ++i)
        numbers.push_back(std::atoi(argv[i]));
    Probe probe;
    if (const char* t = std::getenv("PROBE_TIMEOUT_MS"))
        probe.timeoutMs = std::atof(t);
    probe.Open();
    probe.Start(argv + dash + 1);
    if (mode == "start") {
        const double map = probe.WaitForMain();
        const double frame = probe.WaitForFrame();
        std::printf("map_ms=%.1f frame_ms=%.1f\n", map, frame);
    } else if (mode == "menu" && numbers.size() == 2) {
        const double map = probe.WaitForMain();
        double popup = 0;
        const double menu = probe.WaitForMenu(numbers[0], numbers[1], popup);
        std::printf("map_ms=%.1f popup_map_ms=%.1f menu_ms=%.1f\n", map, popup, menu);
    } else if (mode == "repaint" && (numbers.size() == 4 || numbers.size() == 5)) {
        const int w = numbers[0], h = numbers[1], n = numbers[2];
        const double firstQuiet = numbers.size() == 5 ? numbers[4] : 15000;
        probe.WaitForMain();
        const Clock::time_point first = Clock::now();
        probe.Resize(w, h);
        // The first picture, however long it takes: a picture drawn aside
        // comes after a placeholder and a silence as long as its drawing, so
        // every later wait for quiet lasts well beyond that.
        const double firstMs = probe.LastDamage(first, firstQuiet);
        const double quiet = std::max<double>(numbers[3], 2 * firstMs + 500);
        std::printf("first_ms=%.1f quiet_ms=%.0f\n", firstMs, quiet);
        for (int i = 0; i < n; ++i) {
            const Clock::time_point t0 = Clock::now();
            probe.Resize(i % 2 == 0 ? w - 1 : w, h);
            const double ms = probe.LastDamage(t0, quiet);
            if (ms < 0) {
                probe.Stop();
                Fail("the window did not repaint after a resize");
            }
            std::printf("repaint_ms=%.1f\n", ms);
            std::fflush(stdout);
        }
    } else {
        Fail("unknown mode or wrong number of figures");
    }
    probe.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}
