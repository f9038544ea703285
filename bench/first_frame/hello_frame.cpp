// The start-up yardstick: a Qt Widgets hello world from start to its first paint, then gone. It links Qt only, so
// it pays for no library of the client's.

#include "first_paint_exit.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    korvel::bench::ExitAtFirstPaint paint;
    app.installEventFilter(&paint);
    // A window that never paints must not hang the benchmark.
    QTimer::singleShot(20'000, [] { std::_Exit(2); });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello, world")));
    window.resize(750, 600);
    window.show();
    return app.exec();
}
