#pragma once

// The client's options for the local demo: every outside address on the demo service, the data under a folder of
// its own, and the core found in executableDir. The shipped client never takes these.
//
// The set-up steps below that read or write the preferences leave a damaged preference file alone (and succeed):
// the client's start must be the first to open it, so that it moves the file aside and says where the copy went.

#include "shell/client.h"

namespace korvel::demo {

class DemoAddress;

// homeDir holds the demo's data; the core is <executableDir>/KorvelCore.
shell::ClientOptions demoClientOptions(const DemoAddress& address, const QString& homeDir,
                                       const QString& executableDir);

// Sets up the stand-in core for the demo: it carries traffic on the client's mixed port (at first the stored
// setting, else the default; then the port of the configuration the client writes for each set-up, which it opens
// with the client's keys, and of each settings update) and serves the nodes and groups of the demo subscription (a
// plain copy in homeDir). Call before the client starts; false when the copy cannot be written.
bool configureStandInCore(const DemoAddress& address, const QString& homeDir);
// The file where that core keeps what it was last told: {"mode": "rule", "mixed-port": 7890}.
QString standInCoreRecord(const QString& homeDir);
// Stores a configuration whose mixed port is port, so that runs side by side do not share one (before
// configureStandInCore, which reads it).
bool useMixedPort(const QString& homeDir, int port);

// Puts placeholder geo data files in homeDir where none are: a build without geo data has none to copy, and the
// stand-in core reads none. False when one cannot be written.
bool provideGeoData(const QString& homeDir);

// The line the demo prints at its start: the account's email and where its password is, never the password itself
// (such output ends up in logs and screenshots).
QByteArray startGreeting();

// Stores the demo account as the sign-in page's remembered credentials, unless some are stored already.
// False when the store cannot be written.
bool rememberDemoAccount(const QString& homeDir);

} // namespace korvel::demo
