#include "assets/assets.h"
#include "shell/client.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The embedded web pages (captcha, payment, chat) share the window's GL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    // Hidden to the tray is still running.
    QApplication::setQuitOnLastWindowClosed(false);
    korvel::assets::init();

    korvel::shell::ClientOptions options;
    options.arguments = QApplication::arguments().mid(1);
    options.watchTermination = true;
    korvel::shell::Client client(std::move(options));
    if (client.state() == korvel::shell::ClientState::secondInstance) {
        return 0;
    }
    if (client.state() == korvel::shell::ClientState::failed) {
        // The error screen is the only window; closing it ends the program.
        QApplication::setQuitOnLastWindowClosed(true);
    }
    return qtApp.exec();
}
