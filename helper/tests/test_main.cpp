// The helper tests' own main: GoogleTest without Qt.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#endif

int main(int argc, char** argv)
{
#ifndef _WIN32
    // A test that writes to a connection the server has closed must see the error, not die of it.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
