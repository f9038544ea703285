// The start-up yardstick: a Qt Widgets hello world from start to its first paint, then gone. It links Qt only, so
// it pays for no library of the client's.
//   korvel_hello_frame          ends at the first paint
//   korvel_hello_frame idle     paints once, hides the window, waits until idle (three seconds), prints its resident
//                               set size in KiB and ends: the plain Qt Widgets window the client's idle memory is
//                               set beside

#include "first_paint_exit.h"
#include "resident_memory.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

// Hides the window at its first paint, then prints the resident set once it has been idle a while.
class HideAtFirstPaint : public QObject {
public:
    explicit HideAtFirstPaint(QWidget& window) : _window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == &_window && !_done) {
            _done = true;
            QTimer::singleShot(0, &_window, [this] { _window.hide(); });
            QTimer::singleShot(3000, [] {
                std::printf("%ld\n", korvel::bench::residentKib());
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& _window;
    bool _done = false;
};

} // namespace

int main(int argc, char* argv[])
{
    const bool idle = argc > 1 && std::strcmp(argv[1], "idle") == 0;
    QApplication app(argc, argv);
    korvel::bench::ExitAtFirstPaint paint;
    if (!idle) {
        app.installEventFilter(&paint);
    }
    // A window that never paints must not hang the benchmark.
    QTimer::singleShot(20'000, [] { std::_Exit(2); });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello, world")));
    window.resize(750, 600);
    HideAtFirstPaint hide(window);
    if (idle) {
        window.installEventFilter(&hide);
    }
    window.show();
    return app.exec();
}
