#pragma once

// Localization: the languages' state of one application: the locale name that is current, the catalogues made
// available to lookups and the instance of the latest load. The latest one still alive is installed, and every
// lookup reads it; a new one starts as a copy of the one it covers, so a test's application begins with what the
// test loaded and takes its own loads away with it. The composition root (app::Application) makes one, and so does
// each test executable's main.

#include <QString>

#include <memory>
#include <optional>

namespace korvel::l10n {

class AppLocalizations;
class MessageRegistry;

class Localization {
public:
    Localization();
    ~Localization();
    Localization(const Localization&) = delete;
    Localization& operator=(const Localization&) = delete;

    // The installed one. A process without one gets an empty stand-in for its life (and a soft assert).
    static Localization& installed();

    // The current locale name; none until a load, which reads then take as "en_US".
    std::optional<QString> currentLocaleName;
    // None until a catalogue name is first initialised.
    std::unique_ptr<MessageRegistry> messages;
    // The instance of the latest load; none before the first.
    const AppLocalizations* current = nullptr;
};

} // namespace korvel::l10n
