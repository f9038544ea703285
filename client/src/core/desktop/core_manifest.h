#pragma once

// The core manifest: manifest.json beside the client executable, produced with the release; its coreSha256 is
// the digest of the core executable that the helper service is expected to verify.

#include <QString>
#include <optional>

namespace korvel::core {

class CoreManifest {
public:
    // manifest.json in that directory.
    static QString pathIn(const QString& executableDir);

    // The digest when the file holds a JSON object whose coreSha256 is 64 digits 0-9 and a-f; none in every
    // other case, a missing or unreadable file included.
    static std::optional<QString> readCoreSha256(const QString& manifestPath);
};

} // namespace korvel::core
