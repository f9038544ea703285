/*
 * Finds the manifest in a directory and reads the core's digest from it, treating each failure to
 * read or parse it as no digest.
 */
#include "core/desktop/core_manifest.h"

#include "base/json.h"
#include "util/app_path.h"

#include <QFile>
#include <QRegularExpression>

namespace korvel::core {

QString CoreManifest::pathIn(const QString& executableDir)
{
    return joinPath(executableDir, QStringLiteral("manifest.json"));
}

std::optional<QString> CoreManifest::readCoreSha256(const QString& manifestPath)
{
    // Anchored, so the whole value must match: 65 digits or one upper-case letter are refused.
    static const QRegularExpression digest(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    try {
        const Json manifest = parseJson(file.readAll());
        // A manifest that is not an object gets end(), the same result as a missing key.
        const auto value = manifest.is_object() ? manifest.find("coreSha256") : manifest.end();
        if (value != manifest.end() && value->is_string() && digest.match(qstr(*value)).hasMatch()) {
            return qstr(*value);
        }
    } catch (const std::exception&) {
        // malformed JSON counts as no manifest
    }
    return std::nullopt;
}

} // namespace korvel::core
