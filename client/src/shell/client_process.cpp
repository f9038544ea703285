#include "shell/client_process.h"

#include "assets/assets.h"
#include "platform/process_memory.h"
#include "ui/web_engine_context.h"
#include "util/regular_expressions.h"

#include <QApplication>

namespace korvel::shell {

void prepareProcess()
{
    platform::limitHeapArenas();
    ui::deferSharedGlContext();
    utils::interpretRegularExpressions();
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
