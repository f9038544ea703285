#pragma once

// The key of the encrypted preference entries. Where the platform can seal data for the user alone (Windows: DPAPI),
// it is a random key of this home, kept sealed in a file of the home, and the build's key only opens entries
// written before it. Elsewhere it is the build's key, and the owner-only home folder is what protects the entries.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace korvel::storage {

// Seals data so that only the current user of this machine opens it again.
class KeySealer {
public:
    virtual ~KeySealer() = default;
    // None when the platform refuses.
    virtual std::optional<QByteArray> seal(const QByteArray& plain) const = 0;
    // None when the data was sealed for another user or machine, or was changed.
    virtual std::optional<QByteArray> open(const QByteArray& sealed) const = 0;
};

struct EntryKeys {
    // Seals new entries.
    QByteArray key;
    // Open entries written before (they are then sealed again with key).
    QList<QByteArray> formerKeys;
};

// Without a sealer: the build's key, and no file is touched. With one: the key sealed in path, made (32 random bytes)
// and written there, owner-only, when there is none. A file that does not open (sealed for another user, damaged)
// is set aside beside it under a name of its own and a new key is made: the entries it sealed then read as none,
// as a damaged entry does. When the new key cannot be sealed or written, the build's key serves for this run, so
// that nothing written now is lost at the next start.
EntryKeys loadEntryKeys(const QString& path, const KeySealer* sealer);

} // namespace korvel::storage
