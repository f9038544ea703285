/*
 * Turns values under HKEY_CURRENT_USER into Qt types and back, opening and closing no key handle
 * of its own. The readers answer nullopt for any failed call, so the typed ones do not tell a
 * missing value from one of another type. The typed writers build a type-and-bytes pair and pass
 * it to writeRaw, the same form in which SavedValues keeps what it found and later writes it back.
 */
#pragma once

// The current user's registry as the tests read it back and prepare it: values read with RegGetValueW, and values a
// test changes put back as they were when it ends.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

namespace korvel::windows_tests {

inline std::wstring wide(const QString& text) { return text.toStdWString(); }

// Wine's ntdll exports this function and Windows' own does not. The module is loaded in every
// process, so looking up its handle is enough.
inline bool runsUnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

inline std::optional<DWORD> readDword(const QString& key, const QString& name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, wide(key).c_str(), wide(name).c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

inline std::optional<QString> readText(const QString& key, const QString& name)
{
    DWORD size = 0;
    // With no buffer the call only reports the size needed, in bytes and with the terminating null
    // counted: "abc" gives 8, hence 4 wide characters below.
    if (RegGetValueW(HKEY_CURRENT_USER, wide(key).c_str(), wide(name).c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, wide(key).c_str(), wide(name).c_str(), RRF_RT_REG_SZ, nullptr, text.data(),
                     &size)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Cuts the terminator, which would otherwise end up inside the QString and break comparisons:
    // "abc" goes from 4 characters to 3.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return QString::fromStdWString(text);
}

// The value's type and bytes, as stored.
struct RawValue {
    DWORD type = REG_NONE;
    QByteArray bytes;
};

inline std::optional<RawValue> readRaw(const QString& key, const QString& name)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    // Any type is accepted, and a REG_EXPAND_SZ keeps its %variables% as stored; expanded, it
    // would be written back as different text.
    const DWORD flags = RRF_RT_ANY | RRF_NOEXPAND;
    if (RegGetValueW(HKEY_CURRENT_USER, wide(key).c_str(), wide(name).c_str(), flags, &type, nullptr, &size)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    if (RegGetValueW(HKEY_CURRENT_USER, wide(key).c_str(), wide(name).c_str(), flags, &type, bytes.data(), &size)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    bytes.resize(static_cast<qsizetype>(size));
    return RawValue{type, bytes};
}

inline bool writeRaw(const QString& key, const QString& name, const RawValue& value)
{
    return RegSetKeyValueW(HKEY_CURRENT_USER, wide(key).c_str(), wide(name).c_str(), value.type,
                           value.bytes.constData(), static_cast<DWORD>(value.bytes.size()))
           == ERROR_SUCCESS;
}

inline bool writeDword(const QString& key, const QString& name, DWORD value)
{
    return writeRaw(key, name, {REG_DWORD, QByteArray(reinterpret_cast<const char*>(&value), sizeof value)});
}

inline bool writeText(const QString& key, const QString& name, const QString& text)
{
    const std::wstring value = wide(text);
    // The stored bytes include the terminator, as REG_SZ expects: "abc" is (3 + 1) * 2 = 8 bytes.
    return writeRaw(key, name,
                    {REG_SZ, QByteArray(reinterpret_cast<const char*>(value.c_str()),
                                        static_cast<qsizetype>((value.size() + 1) * sizeof(wchar_t)))});
}

inline bool writeBinary(const QString& key, const QString& name, const QByteArray& bytes)
{
    return writeRaw(key, name, {REG_BINARY, bytes});
}

inline void deleteValue(const QString& key, const QString& name)
{
    // The result is dropped, so a value already gone is passed over silently.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, wide(key).c_str(), wide(name).c_str());
}

// Puts the named values of a key back as they were (missing ones deleted) when it goes.
class SavedValues {
public:
    // Must be constructed before the test's first change, since the values are read here.
    SavedValues(QString key, const QStringList& names) : _key(std::move(key))
    {
        for (const QString& name : names) {
            // Reads through _key because the parameter has been moved from; nullopt marks a value
            // to delete at the end.
            _values.append({name, readRaw(_key, name)});
        }
    }
    ~SavedValues()
    {
        for (const auto& [name, value] : _values) {
            if (value) {
                writeRaw(_key, name, *value);
            } else {
                deleteValue(_key, name);
            }
        }
    }
    // A copy would restore the values a second time, at its own end.
    SavedValues(const SavedValues&) = delete;
    SavedValues& operator=(const SavedValues&) = delete;

private:
    const QString _key;
    QList<std::pair<QString, std::optional<RawValue>>> _values;
};

} // namespace korvel::windows_tests
