/*
 * Reads, writes and deletes two per-user registry values that share a name: the command run at
 * logon and the shell's approval bytes for it. The public functions pick the key path and value
 * type, and three shared helpers do the registry work, each opening its key through an RAII
 * wrapper for that one call. The two values are handled separately, so a caller that wants them to
 * agree must change both.
 */
#include "platform/win32/win32_autostart.h"

#include <windows.h>

namespace korvel::platform::win32 {
namespace {

class Key {
public:
    Key(const wchar_t* path, bool create)
    {
        // Creating also opens a key that already exists, so writers need no separate check;
        // readers and deleters leave a missing key missing.
        const LONG result =
            create ? RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &_key, nullptr)
                   : RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &_key);
        if (result != ERROR_SUCCESS) {
            _key = nullptr;
        }
    }
    ~Key()
    {
        if (_key) {
            RegCloseKey(_key);
        }
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    HKEY get() const { return _key; }

private:
    HKEY _key = nullptr;
};

std::optional<std::vector<std::uint8_t>> readValue(const wchar_t* path, const std::wstring& name, DWORD* type)
{
    const Key key(path, false);
    DWORD size = 0;
    // The first query passes no buffer and fetches only the type and byte count, which sizes the
    // vector for the second.
    if (!key.get() || RegQueryValueExW(key.get(), name.c_str(), nullptr, type, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(size);
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, type, bytes.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The second query stores the count it really copied, so a value that shrank in between leaves
    // no stale tail.
    bytes.resize(size);
    return bytes;
}

bool writeValue(const wchar_t* path, const std::wstring& name, DWORD type, const void* data, size_t size)
{
    const Key key(path, true);
    return key.get()
           && RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size))
                  == ERROR_SUCCESS;
}

bool deleteValue(const wchar_t* path, const std::wstring& name)
{
    const Key key(path, false);
    if (!key.get()) {
        // A key that did not open is reported as success, the same as a missing value.
        return true;
    }
    const LONG result = RegDeleteValueW(key.get(), name.c_str());
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

} // namespace

std::optional<std::wstring> readRunValue(const std::wstring& name)
{
    DWORD type = 0;
    const auto bytes = readValue(kRunKey, name, &type);
    if (!bytes || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // Whole characters only: a value of 7 bytes gives 3 characters, and 6 bytes are copied.
    std::wstring text(bytes->size() / sizeof(wchar_t), L'\0');
    std::copy(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(text.size() * sizeof(wchar_t)),
              reinterpret_cast<std::uint8_t*>(text.data()));
    // Stored with its terminator, or without one by programs that write it carelessly.
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

bool writeRunValue(const std::wstring& name, const std::wstring& command)
{
    // The size is in bytes and includes the terminator, so a command of 2 characters is stored as
    // 6 bytes.
    return writeValue(kRunKey, name, REG_SZ, command.c_str(), (command.size() + 1) * sizeof(wchar_t));
}

bool deleteRunValue(const std::wstring& name) { return deleteValue(kRunKey, name); }

std::optional<std::vector<std::uint8_t>> readStartupApproved(const std::wstring& name)
{
    DWORD type = 0;
    return readValue(kStartupApprovedKey, name, &type);
}

bool writeStartupApproved(const std::wstring& name, const std::vector<std::uint8_t>& bytes)
{
    return writeValue(kStartupApprovedKey, name, REG_BINARY, bytes.data(), bytes.size());
}

bool deleteStartupApproved(const std::wstring& name) { return deleteValue(kStartupApprovedKey, name); }

} // namespace korvel::platform::win32
