// Writes the application icon as PNG files for the desktop's icon theme, at
// build time: lvm5_render_icons DIR SIZE... makes DIR/SIZE.png for each size.
#include <QGuiApplication>
#include <QPixmap>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Icons.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: lvm5_render_icons DIR SIZE...\n");
        return 2;
    }
    // QPixmap needs a GUI application; the build runs this on the offscreen platform.
    QGuiApplication app(argc, argv);
    for (size_t i = 1; i < args.size(); ++i) {
        char* end = nullptr;
        const long size = std::strtol(args[i].c_str(), &end, 10);
        if (*end || size < 1 || size > 1024) {
            std::fprintf(stderr, "lvm5_render_icons: bad size %s\n", args[i].c_str());
            return 2;
        }
        const std::string path = args[0] + "/" + args[i] + ".png";
        if (!AppIconPixmap(static_cast<int>(size)).save(QString::fromStdString(path), "PNG")) {
            std::fprintf(stderr, "lvm5_render_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
