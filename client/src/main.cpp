/*
 * Prepares the process before QApplication exists, sets up the application after it, and exits
 * with runClient's result.
 */
#include "shell/client_process.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    korvel::shell::prepareProcess();
    QApplication qtApp(argc, argv);
    korvel::shell::setUpApplication();
    return korvel::shell::runClient({});
}
