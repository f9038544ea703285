// One launch of the client as far as the single-instance gate: platform_instance_probe <channel> <lock file>
// [arguments...]. A first instance prints "first" and then "got <arguments as JSON>" for every later launch until
// it is killed; a later launch prints nothing and ends with 0; a lock file that cannot be opened prints the
// message to standard error and ends with 2.

#include "l10n/localization.h"
#include "platform/single_instance_gate.h"

#include <QCoreApplication>
#include <QTextStream>

using korvel::platform::InstanceRole;
using korvel::platform::SingleInstanceGate;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The languages' state the failure's text is read from, as the client's root installs it.
    const korvel::l10n::Localization localization;
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 2) {
        return 64;
    }
    SingleInstanceGate gate(korvel::platform::platformInstanceChannel(arguments[0]), arguments[1]);
    const InstanceRole role = gate.ensure(arguments.mid(2));
    if (role == InstanceRole::second) {
        return 0;
    }
    if (role == InstanceRole::failed) {
        QTextStream(stderr) << gate.failureText() << Qt::endl;
        return 2;
    }
    QTextStream out(stdout);
    QObject::connect(&gate, &SingleInstanceGate::secondInstance, [&out](const QStringList& received) {
        out << "got " << SingleInstanceGate::encodeArguments(received) << Qt::endl;
    });
    out << "first" << Qt::endl;
    return app.exec();
}
