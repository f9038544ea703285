#include "fuzz_support.h"

#include "base/errors.h"
#include "l10n/localization.h"

#include <QCoreApplication>
#include <QList>
#include <QtGlobal>

namespace korvel::fuzz {

std::optional<Json> parseJsonInput(const std::uint8_t* data, std::size_t size)
{
    try {
        return parseJson(bytes(data, size));
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

QList<QByteArray> splitParts(const std::uint8_t* data, std::size_t size, int maxParts)
{
    return bytes(data, size).split('\x1f').mid(0, maxParts);
}

} // namespace korvel::fuzz

namespace {

// Millions of runs would otherwise print every refused input's log line; a fatal message still ends the run.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(quietMessages);
    // Some readers post work or ask for the application's thread; one application object serves every run.
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    // A refused input's message is a catalogue text, read from the languages' state an application owns.
    static korvel::l10n::Localization* localization = new korvel::l10n::Localization;
    (void)localization;
    return 0;
}
