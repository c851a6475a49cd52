// bare_window: the start-up benchmark's baseline, the least a Qt Widgets program
// does before its main window is on the screen: a QApplication and a QMainWindow
// with fourteen empty tabs, shown and left to its event loop (bench_startup ends it).
//
//   bare_window [TITLE]

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"Bare Qt window"_s);
    auto *tabs = new QTabWidget(&window);
    for (int i = 1; i <= 14; ++i)
        tabs->addTab(new QWidget(tabs), u"Tab "_s + QString::number(i));
    window.setCentralWidget(tabs);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
