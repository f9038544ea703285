// Windows: the client links sqlite3.dll delay-loaded; when no sqlite3.dll can be loaded (none beside the client),
// the copy Windows ships, winsqlite3.dll, serves the same functions. Elsewhere the system library is linked.

#ifdef _WIN32
#include <windows.h>

#include <delayimp.h>

namespace korvel::database {
namespace {

FARPROC WINAPI loadWindowsSqlite(unsigned notify, PDelayLoadInfo info)
{
    if (notify == dliFailLoadLib && _stricmp(info->szDll, "sqlite3.dll") == 0) {
        return reinterpret_cast<FARPROC>(LoadLibraryW(L"winsqlite3.dll"));
    }
    return nullptr;
}

} // namespace
} // namespace korvel::database

// MSVC's delayimp.h declares the hook const, MinGW-w64's does not.
#ifdef _MSC_VER
extern "C" const PfnDliHook __pfnDliFailureHook2 = korvel::database::loadWindowsSqlite;
#else
extern "C" {
PfnDliHook __pfnDliFailureHook2 = korvel::database::loadWindowsSqlite;
}
#endif
#endif
