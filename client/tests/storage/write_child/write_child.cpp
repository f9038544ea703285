// Writes one store file over and over until it is killed: `storage_write_child raw|prefs|config <path>`. Before
// each write it prints "writing <round>", so the test can kill it inside a write.

#include "util/file_ext.h"
#include "storage/config_encrypt.h"
#include "storage/preferences.h"
#include "payload.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

using namespace korvel::storage;

namespace {

void announce(int round)
{
    std::printf("writing %d\n", round);
    std::fflush(stdout);
}

QCoro::Task<> writePreferences(Preferences& prefs)
{
    for (int round = 1;; ++round) {
        announce(round);
        co_await prefs.setString(QStringLiteral("big"), write_child::preferenceValue(round));
    }
}

QCoro::Task<> writeConfig(QString path)
{
    for (int round = 1;; ++round) {
        announce(round);
        co_await writeEncryptedConfigFile(path, write_child::configText(round));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (mode == u"raw") {
        for (int round = 1;; ++round) {
            announce(round);
            korvel::file_ext::safeWriteAsBytes(path, write_child::rawContent(round));
        }
    }
    if (mode == u"prefs") {
        Preferences prefs(path);
        auto task = writePreferences(prefs);
        return app.exec();
    }
    if (mode == u"config") {
        auto task = writeConfig(path);
        return app.exec();
    }
    return 2;
}
