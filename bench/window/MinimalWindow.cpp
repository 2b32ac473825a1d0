// The least a Qt 6 program does to show a window: what the program's
// start-up to its first window is measured against. With --text the window
// shows one line of Japanese text, so that the fonts are found and loaded as
// any window with text needs.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QString::fromUtf8("ファイル(F) 編集(E) 表示(V)")));
    }
    window.resize(800, 600);
    window.show();
    return app.exec();
}
