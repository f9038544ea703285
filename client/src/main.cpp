#include "app/application.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel"));

    korvel::app::Application application;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvel"));
    window.setMinimumSize(380, 400);
    window.resize(750, 600);
    window.show();
    return qtApp.exec();
}
