// A core for the tests of the output reader: on its standard error a line, a line that is not UTF-8, then more than
// a pipe holds and a last line; then it waits to be ended. A helper that stops reading its output early leaves it
// blocked in a write or dead of a broken pipe.
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int kLongLines = 20;
constexpr std::size_t kLongLineSize = 4096;

bool writeAll(const std::string& bytes)
{
#ifdef _WIN32
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD count = 0;
        if (!WriteFile(error, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &count, nullptr))
            return false;
        done += count;
    }
#else
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t count = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
#endif
    return true;
}

} // namespace

int main()
{
    std::string output = "before\nbad \xFF\xFE line\n";
    for (int i = 0; i < kLongLines; ++i)
        output += std::string(kLongLineSize, 'x') + "\n";
    output += "last\n";
    if (!writeAll(output))
        return 3;
    for (;;) {
#ifdef _WIN32
        Sleep(INFINITE);
#else
        ::pause();
#endif
    }
}
