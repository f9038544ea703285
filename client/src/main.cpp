#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvel"));
    window.setMinimumSize(380, 400);
    window.resize(750, 600);
    window.show();
    return app.exec();
}
