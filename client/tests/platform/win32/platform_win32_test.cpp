// The platform's Win32 calls against a real (wine) Windows: the user proxy through WinINet and the registry,
// launch at logon, the activation pipe with second launches as real processes, the file lock held by another
// process, elevation and write protection, data kept to the user (DPAPI, a folder's access list), the system
// facts. Prints one line per failed check; exits non-zero when any failed.

#include "platform/win32/win32_acl.h"
#include "platform/win32/win32_autostart.h"
#include "platform/win32/win32_instance.h"
#include "platform/win32/win32_proxy.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_user_data.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace korvel::platform::win32;

namespace {

// Plain integers are enough, as check is called from the main thread alone; the pipe's callback
// only stores messages.
int passed = 0;
int failed = 0;

void check(bool ok, const char* what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what);
    }
}

// Cuts every wide character down to one char, so only ASCII text comes through intact. That
// suffices for the failure output and for the arguments the test passes to its own launches.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

template <class T>
void checkEqual(const T& expected, const T& actual, const char* what)
{
    check(expected == actual, what);
}

// Preferred over the template when both sides are wide strings, so that a mismatch also prints the
// two texts.
void checkEqual(const std::wstring& expected, const std::wstring& actual, const char* what)
{
    check(expected == actual, what);
    if (expected != actual) {
        std::printf("  expected: %s\n  actual:   %s\n", narrow(expected).c_str(), narrow(actual).c_str());
    }
}

std::wstring selfPath()
{
    std::wstring path(MAX_PATH, L'\0');
    // The call returns the number of characters written; resizing to it drops the zero padding,
    // which would otherwise end up inside the command line.
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    return path;
}

std::wstring tempDir()
{
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetTempPathW(MAX_PATH, path.data()));
    // GetTempPathW ends its result with a backslash, so the folder name follows directly. The
    // process id keeps runs side by side out of each other's folder.
    const std::wstring dir = path + L"korvel-platform-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

// Starts this program with the arguments; the process handle, or null.
HANDLE launch(const std::wstring& arguments)
{
    // CreateProcessW may write into the command line, so it needs a buffer of its own rather than
    // a constant. The quotes keep a program path with spaces in one piece.
    std::wstring command = L"\"" + selfPath() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Wine now and then refuses one of a hundred processes created at once; that is not what is tested here, so
    // the creation is tried again, and said.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            // Only the process handle goes to the caller, who has to close it; exitCodeAfter does
            // that.
            CloseHandle(process.hThread);
            return process.hProcess;
        }
        std::printf("  a process could not be created (error %lu, attempt %d)\n", GetLastError(), attempt);
        // The pause grows with each attempt, from 100 ms to 500 ms, so a launch that never
        // succeeds costs about 1.5 s before null is returned.
        Sleep(100 * attempt);
    }
    return nullptr;
}

// Gives 999 when the process has not ended within the limit. The handle is closed in either case,
// so it must not be used after this call.
DWORD exitCodeAfter(HANDLE process, DWORD limitMs)
{
    DWORD code = 999;
    if (WaitForSingleObject(process, limitMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process, &code);
    }
    CloseHandle(process);
    return code;
}

// Works on the real proxy settings of the user who runs the test and leaves the proxy switched off
// at the end.
void userProxy()
{
    // The blank entry between the semicolons is dropped and the spaces go with it, before <local>
    // is added at the end.
    checkEqual(std::wstring(L"localhost;*.lan;<local>"), bypassText(L"localhost; ;*.lan"),
               "the bypass list gains <local>");
    checkEqual(std::wstring(L"<local>;a.b"), bypassText(L"<local>;a.b"), "<local> is not added twice");

    check(setUserProxy(L"127.0.0.1:7890", bypassText(L"localhost;*.lan")), "WinINet takes the proxy");
    const auto read = readUserProxy();
    // Wine's WinINet keeps no bypass list; Windows does, and there both reads must give it back.
    const bool keepsBypass = !GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
    check(read && read->enabled, "WinINet reads the proxy back on");
    checkEqual(std::wstring(L"127.0.0.1:7890"), read ? read->server : L"", "WinINet reads the server back");
    // True only on real Windows: wine_get_version is an export that Wine adds to ntdll.
    if (keepsBypass) {
        checkEqual(std::wstring(L"localhost;*.lan;<local>"), read ? read->bypass : L"",
                   "WinINet reads the bypass back");
    }
    // Read a second time straight from the registry, so that a value WinINet merely holds in
    // memory would not pass for a stored one.
    const auto stored = readUserProxyRegistry();
    check(stored && stored->enabled, "the registry holds ProxyEnable 1");
    checkEqual(std::wstring(L"127.0.0.1:7890"), stored ? stored->server : L"", "the registry holds ProxyServer");
    if (keepsBypass) {
        checkEqual(std::wstring(L"localhost;*.lan;<local>"), stored ? stored->bypass : L"",
                   "the registry holds ProxyOverride");
    }
    check(loopbackPort(read ? read->server : L"") == 7890, "the proxy points at the loopback port");

    check(clearUserProxy(), "WinINet clears the proxy");
    const auto cleared = readUserProxy();
    check(cleared && !cleared->enabled, "WinINet reads the proxy back off");
    const auto clearedStored = readUserProxyRegistry();
    check(clearedStored && !clearedStored->enabled, "the registry holds ProxyEnable 0");

    struct Case {
        const wchar_t* server;
        std::optional<int> port;
    };
    // Only a loopback host with a port from 1 to 65535 counts, so 0 and 65536 give nothing, and
    // neither does a port with a letter behind it. In a list by protocol the http entry gives the
    // port, here 7890 and not 7891; a list with only a socks entry gives none.
    const Case cases[] = {
        {L"127.0.0.1:7890", 7890},
        {L"localhost:8080", 8080},
        {L"[::1]:1080", 1080},
        {L"http=127.0.0.1:7890;https=127.0.0.1:7891", 7890},
        {L"10.0.0.2:7890", {}},
        {L"127.0.0.1:0", {}},
        {L"127.0.0.1:65536", {}},
        {L"127.0.0.1:", {}},
        {L"", {}},
        {L"socks=127.0.0.1:7890", {}},
        {L"127.0.0.1:78x", {}},
    };
    for (const Case& c : cases) {
        const bool ok = loopbackPort(c.server) == c.port;
        if (!ok) {
            std::printf("  server: %s\n", narrow(c.server).c_str());
        }
        check(ok, "loopback port of a server text");
    }
}

void autostart()
{
    // A name of the test's own keeps it away from the entry of an installed program.
    const std::wstring name = L"KorvelPlatformTest";
    const std::wstring command = L"\"C:\\Program Files\\Korvel\\Korvel.exe\"";
    check(writeRunValue(name, command), "the Run value is written");
    // The dash stands in for a missing value, so that a failed read shows up as a difference in
    // the output.
    checkEqual(command, readRunValue(name).value_or(L"-"), "the Run value reads back");
    const std::vector<std::uint8_t> approved = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    check(writeStartupApproved(name, approved), "the StartupApproved value is written");
    check(readStartupApproved(name) == approved, "StartupApproved reads back 2 and eleven zero bytes");
    check(deleteRunValue(name) && deleteStartupApproved(name), "both values are deleted");
    check(!readRunValue(name) && !readStartupApproved(name), "autostart off leaves no value");
    // Switching autostart off twice must not count as an error, so deleting a missing value has to
    // report success.
    check(deleteRunValue(name) && deleteStartupApproved(name), "deleting what is gone succeeds");
}

void activationPipe(int launches)
{
    const std::wstring name = L"KorvelPlatformTest-" + std::to_wstring(GetCurrentProcessId());
    // Has to come before the server opens: it shows that a send without a listener fails within
    // its limit instead of waiting on.
    check(!sendToPipe(name, "[]", 100), "nobody serves the pipe yet");
    PipeServer server;
    check(server.open(name), "the first instance creates the pipe");
    PipeServer second;
    check(!second.open(name), "a second server of the name is refused");

    std::mutex lock;
    // A multiset keeps duplicates, so a message delivered twice is counted twice and fails the
    // check for exactly one.
    std::multiset<std::string> received;
    // A manual-reset event stays set, so the wait further down succeeds even if the last message
    // arrives before it begins.
    const HANDLE all = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The two extra messages are the ones this process sends itself after the launches: 100
    // launches make 102.
    const size_t expected = static_cast<size_t>(launches) + 2;
    // The callback may run beside the main thread, hence the mutex around the set and the event to
    // report the full count.
    server.serve([&](std::string message) {
        const std::lock_guard guard(lock);
        received.insert(std::move(message));
        if (received.size() == expected) {
            SetEvent(all);
        }
    });

    std::vector<HANDLE> children;
    for (int i = 0; i < launches; ++i) {
        // The child started with "arg7" sends ["arg7"], so each launch can be recognised by its
        // message.
        children.push_back(launch(L"--second " + name + L" arg" + std::to_wstring(i)));
    }
    int reached = 0;
    // A failure says how the launches ended: 10000 + the last error, 999 never ended, 998 never started.
    std::map<DWORD, int> codes;
    for (HANDLE child : children) {
        // All children are started before the first wait, so that they compete for the pipe. The
        // limit of 120 s is twice the 60 s a child allows its own send, so a child that gives up
        // can still report its error.
        const DWORD code = child ? exitCodeAfter(child, 120000) : 998;
        reached += code == 0 ? 1 : 0;
        ++codes[code];
    }
    checkEqual(launches, reached, "every second launch reached the first instance");
    if (reached != launches) {
        for (const auto& [code, count] : codes) {
            std::printf("  exit code %lu: %d launches\n", static_cast<unsigned long>(code), count);
        }
    }
    check(sendToPipe(name, "[]", 5000), "a launch without arguments is sent");
    // The zero byte is added as a character because a string built from a literal would end there.
    // The first instance must receive only ["cut"].
    check(sendToPipe(name, std::string("[\"cut\"]") + '\0' + "rest", 5000), "a message with a zero byte is sent");
    // A finished send does not prove that the callback has run, so the set is examined only after
    // this wait.
    check(WaitForSingleObject(all, 30000) == WAIT_OBJECT_0, "the first instance received every message");
    server.stop();
    const std::lock_guard guard(lock);
    if (received.size() != expected) {
        std::printf("  received %zu of %zu messages, %zu empty\n", received.size(), expected, received.count(""));
    }
    bool each = received.count("[]") == 1 && received.count("[\"cut\"]") == 1;
    for (int i = 0; i < launches; ++i) {
        each = each && received.count("[\"arg" + std::to_string(i) + "\"]") == 1;
    }
    check(each, "each launch's arguments arrived once, cut at a zero byte");
    // Closed after the server has stopped, because the callback sets this event.
    CloseHandle(all);
    check(!sendToPipe(name, "[]", 100), "a stopped server takes no message");
}

void fileLock(const std::wstring& dir)
{
    const std::wstring path = dir + L"\\Korvel.lock";
    const std::wstring ready = L"KorvelLockReady-" + std::to_wstring(GetCurrentProcessId());
    // Created before the launch, as the child only opens the event by name. Manual reset keeps the
    // signal even if the child sets it before the wait starts.
    const HANDLE readyEvent = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
    const HANDLE holder = launch(L"--hold-lock \"" + path + L"\" " + ready);
    check(holder && WaitForSingleObject(readyEvent, 60000) == WAIT_OBJECT_0, "another process holds the lock");
    FileLock lock;
    check(lock.acquire(path) == LockResult::heldElsewhere, "the lock held by another process is refused");
    check(!lock.held(), "a refused lock holds nothing");
    // The holder dies as a crash would: the system ends its lock.
    TerminateProcess(holder, 1);
    // TerminateProcess only requests the end, so the lock is tried again after the process has
    // really gone. This call also closes the handle.
    exitCodeAfter(holder, 30000);
    check(lock.acquire(path) == LockResult::held, "the lock of a dead process is taken");
    check(lock.acquire(path) == LockResult::held, "taking it again in the same process holds it still");
    // The lock belongs to the FileLock that took it, not to the process: the same object may ask
    // again, another one in the same process is refused.
    FileLock other;
    check(other.acquire(path) == LockResult::heldElsewhere, "a second open in this process is refused too");
    lock.release();
    check(other.acquire(path) == LockResult::held, "a released lock is free");
    other.release();
    FileLock missing;
    // The folder does not exist, so the file cannot be created. This needs a result of its own, or
    // a bad path would look like a running first instance.
    check(missing.acquire(dir + L"\\no such folder\\Korvel.lock") == LockResult::cannotOpen,
          "a lock file that cannot be opened is told apart from a held one");
    CloseHandle(readyEvent);
}

void elevation(const std::wstring& dir)
{
    const std::wstring userFolder = dir + L"\\user-folder";
    CreateDirectoryW(userFolder.c_str(), nullptr);
    check(writeProtection(userFolder) == WriteProtection::writableByUser, "a folder the user made is writable");
    // Wine keeps no owner or access list of its own on files, so the rule is checked on descriptors made here.
    struct Case {
        const wchar_t* sddl;
        WriteProtection expected;
        const char* what;
    };
    // In these texts SY is SYSTEM, BA administrators, BU users, AU signed-in users and CO the
    // creator; WD means everyone as an account but rewriting the access list as a right. IO marks
    // an entry that applies to children alone, so it grants nothing on the folder itself. An owner
    // may always rewrite the list, which makes a user's ownership enough to count as writable, and
    // a missing list grants everyone full access.
    const Case cases[] = {
        {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", WriteProtection::protectedFromUser,
         "SYSTEM and administrators change it, users read it"},
        {L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:P(A;;FA;;;SY)",
         WriteProtection::protectedFromUser, "owned by TrustedInstaller"},
        {L"O:BAD:P(A;;FA;;;BA)(A;OICIIO;FA;;;CO)", WriteProtection::protectedFromUser,
         "full control for creators passed on only to children"},
        {L"O:BAD:P(A;;FA;;;BA)(D;;FA;;;BU)", WriteProtection::protectedFromUser, "users denied"},
        {L"O:BAD:P(A;;FA;;;BA)(A;;0x2;;;BU)", WriteProtection::writableByUser, "users may add files"},
        {L"O:BAD:P(A;;FA;;;BA)(A;;0x40;;;AU)", WriteProtection::writableByUser, "signed-in users may delete children"},
        {L"O:BAD:P(A;;GA;;;WD)", WriteProtection::writableByUser, "everyone has full control"},
        {L"O:BAD:P(A;;WD;;;BU)", WriteProtection::writableByUser, "users may rewrite the access list"},
        {L"O:S-1-5-21-0-0-0-1000D:P(A;;FA;;;SY)", WriteProtection::writableByUser, "owned by a user"},
        {L"O:BA", WriteProtection::writableByUser, "no access list"},
    };
    for (const Case& c : cases) {
        // Stays null when the text cannot be converted; the comparison is then skipped, the case
        // fails, and LocalFree accepts the null.
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const bool made =
            ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &descriptor, nullptr);
        const bool ok = made && writeProtectionOf(descriptor) == c.expected;
        if (!ok) {
            std::printf("  case: %s\n", c.what);
        }
        check(ok, "write protection of a security descriptor");
        LocalFree(descriptor);
    }
    // Unknown is an answer of its own, so a caller can refuse a path it could not examine instead
    // of taking it for protected.
    check(writeProtection(dir + L"\\missing") == WriteProtection::unknown, "a missing path is unknown");

    const std::wstring touched = dir + L"\\elevated.txt";
    const long long code = runas(selfPath(), L"--touch \"" + touched + L"\"");
    // The result follows the ShellExecute convention: values above 32 mean started, lower ones are
    // error codes.
    check(code > 32, "runas starts the program");
    bool appeared = false;
    // Up to 300 looks 100 ms apart give the program about 30 s to create its file; runas does not
    // wait for it.
    for (int i = 0; i < 300 && !appeared; ++i) {
        appeared = GetFileAttributesW(touched.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!appeared) {
            Sleep(100); // polling the elevated program's effect: it runs on its own
        }
    }
    check(appeared, "the elevated program ran");
    check(runas(dir + L"\\missing.exe", L"") <= 32, "runas of a missing program fails with its code");
}

void userData(const std::wstring& dir)
{
    // The length is given because the text begins with a zero byte: without it the string would be
    // empty and the checks below would prove nothing.
    const std::string key("\x00\x01secret key bytes\xff\x00 of thirty-two", 32);
    const auto sealed = protectForUser(key);
    check(sealed && !sealed->empty(), "DPAPI seals data for the user");
    check(sealed && sealed->find("secret key bytes") == std::string::npos, "the sealed data does not hold the key");
    check(sealed && unprotectForUser(*sealed) == key, "the user opens the sealed data again, zero bytes included");
    // DPAPI mixes random data into each sealing, so sealed values cannot be compared to find out
    // whether the keys are equal.
    check(sealed && protectForUser(key) != sealed, "every sealing differs");
    if (sealed) {
        // The signature at its end: Windows refuses a change anywhere, Wine a change there.
        std::string changed = *sealed;
        // XOR with a value other than zero changes the byte whatever it was, so the data is sure
        // to differ.
        changed.back() = static_cast<char>(changed.back() ^ 0x55);
        check(!unprotectForUser(changed), "changed sealed data does not open");
        check(!unprotectForUser(sealed->substr(0, sealed->size() / 2)), "cut sealed data does not open");
    }

    // Wine keeps no access list of its own on files: the rule is checked on descriptors made here.
    const std::vector<BYTE> self = currentUserSid();
    wchar_t* selfText = nullptr;
    check(!self.empty() && ConvertSidToStringSidW(const_cast<BYTE*>(self.data()), &selfText), "the user is known");
    // Copied before the system's buffer is freed. The fallback is the SID for nobody, which keeps
    // the descriptors below well formed when the user could not be read.
    const std::wstring me = selfText ? selfText : L"S-1-0-0";
    LocalFree(selfText);
    struct Case {
        std::wstring sddl;
        std::optional<bool> others;
        const char* what;
    };
    // The user, SYSTEM and administrators do not count as others. Unlike the write check, entries
    // meant for children count here, because files made in the folder later would inherit them;
    // only the creator's entry is harmless, as it goes to whoever makes the file. An empty list
    // admits nobody, while a missing list admits everyone.
    const Case cases[] = {
        {L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + me + L")", false, "a user profile's list"},
        {L"D:P(A;;FA;;;" + me + L")(A;OICIIO;GA;;;CO)", false, "whoever makes a file owns it"},
        {L"D:P(A;;FA;;;" + me + L")(D;;FA;;;WD)", false, "everyone denied"},
        {L"D:P", false, "an empty list"},
        {L"D:P(A;;FA;;;" + me + L")(A;;0x1200a9;;;BU)", true, "users may read it"},
        {L"D:P(A;;FA;;;" + me + L")(A;OICIIO;GR;;;WD)", true, "everyone may read what it will hold"},
        {L"D:P(A;;FA;;;S-1-5-21-0-0-0-1001)", true, "another user"},
        {L"O:BA", true, "no access list"},
    };
    for (const Case& c : cases) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const bool made =
            ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr);
        const bool ok = made && othersMayAccessOf(descriptor) == c.others;
        if (!ok) {
            std::printf("  case: %s\n", c.what);
        }
        check(ok, "who else may open a folder, from its security descriptor");
        LocalFree(descriptor);
    }
    // The result is an optional, so the negation holds only when there is no answer at all; an
    // answer of false would fail this check.
    check(!othersMayAccess(dir + L"\\missing"), "a missing folder's access is unknown");
}

void systemFacts()
{
    const auto version = windowsMajorVersion();
    check(version && *version >= 6, "the Windows major version is read");
    wifiSsid(); // wine has no wireless interface; the call must simply answer
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\DWM", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    // The stored value has red in its lowest byte: 0x11 is red, 0x22 green and 0x33 blue, with
    // alpha on top. Read as RGB this is 0x112233, so swapped channels would be noticed.
    const DWORD abgr = 0xFF332211;
    RegSetValueExW(key, L"AccentColor", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&abgr), sizeof abgr);
    RegCloseKey(key);
    check(accentColor() == 0x112233u, "the accent colour is read as RGB");
}

} // namespace

// The program serves as its own helper: a first argument naming a mode makes it play a second
// launch, a lock holder or the elevated program, and it returns before any test runs. Without one
// of these modes it runs the tests.
int wmain(int argc, wchar_t** argv)
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"--second" && argc >= 3) {
        // A second launch: hands its arguments over and ends.
        std::string message = "[";
        // The arguments start at index 3, after the mode and the pipe name. They are quoted
        // without escaping, which is enough for plain words such as arg0 but not for quotes or
        // backslashes.
        for (int i = 3; i < argc; ++i) {
            message += (i > 3 ? ",\"" : "\"") + narrow(argv[i]) + "\"";
        }
        message += "]";
        // A failure ends with the system's last error above 10000, so the test can say what went wrong.
        return sendToPipe(argv[2], message, 60000) ? 0 : static_cast<int>(10000 + GetLastError());
    }
    if (mode == L"--hold-lock" && argc >= 4) {
        FileLock lock;
        // Ending here leaves the event unset, so the waiting test runs into its time limit and
        // reports that nobody holds the lock.
        if (lock.acquire(argv[2]) != LockResult::held) {
            return 4;
        }
        const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
        // Signalled only once the lock is held, so the test never tries the file too early.
        SetEvent(ready);
        Sleep(INFINITE); // until the test ends it
        return 0;
    }
    if (mode == L"--touch" && argc >= 3) {
        const HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(file);
        return 0;
    }
    // The number of launches can be set with --launches and a count; without it there are 100.
    const int launches = mode == L"--launches" && argc >= 3 ? _wtoi(argv[2]) : 100;
    const std::wstring dir = tempDir();
    userProxy();
    autostart();
    activationPipe(launches);
    fileLock(dir);
    elevation(dir);
    userData(dir);
    systemFacts();
    std::printf("platform win32: %d passed, %d failed\n", passed, failed);
    // The exit code is what a test runner sees, so a single failed check is enough to make it 1.
    return failed == 0 ? 0 : 1;
}
