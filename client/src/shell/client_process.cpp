#include "shell/client_process.h"

#include "assets/assets.h"
#include "ui/web_engine_context.h"

#include <QApplication>
#include <QRegularExpression>

namespace korvel::shell {

void prepareProcess()
{
    ui::deferSharedGlContext();
    // The client's regular expressions run over short texts, most of them once (rich text, addresses, a log line):
    // compiled to machine code they kept half a megabyte resident, in pages both writable and executable, to save
    // a few microseconds a line. Qt reads its switch once, at the first pattern it compiles: set for that one and
    // taken away again, it is not passed on to the process's children.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT")) {
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
        const bool compiled = QRegularExpression(QStringLiteral("x")).isValid();
        Q_UNUSED(compiled);
        qunsetenv("QT_ENABLE_REGEXP_JIT");
    }
}

void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    // Hidden to the tray is still running.
    QApplication::setQuitOnLastWindowClosed(false);
    assets::init();
}

int runClient(ClientOptions options)
{
    options.arguments = QApplication::arguments().mid(1);
    options.watchTermination = true;
    Client client(std::move(options));
    if (client.state() == ClientState::secondInstance) {
        return 0;
    }
    if (client.state() == ClientState::failed) {
        // The error screen is the only window; closing it ends the program.
        QApplication::setQuitOnLastWindowClosed(true);
    }
    return QApplication::exec();
}

} // namespace korvel::shell
