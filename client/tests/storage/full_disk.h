#pragma once

// A full disk for the length of a scope, made without root: the process may not grow any file past `room` bytes,
// so writes past it fail with EFBIG as they would with ENOSPC (the SIGXFSZ that would end the process is ignored
// meanwhile). Nothing the test prints may go to a file while it lasts.

#include <csignal>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace korvel::testing {

class FullDisk {
public:
    explicit FullDisk(rlim_t room)
    {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &_saved), 0);
        _handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = _saved;
        limited.rlim_cur = room;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _handler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit _saved{};
    void (*_handler)(int) = SIG_DFL;
};

} // namespace korvel::testing
