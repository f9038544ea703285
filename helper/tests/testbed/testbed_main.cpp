// The helper as tests install it: the stand-in core's digest, and the port from "helper-port.txt" beside the
// executable when that file exists, so that test runs never collide on the real port (0: the system picks one,
// which the tests find among the service's listening sockets).
#include "common/paths.h"
#include "core_digest.h"
#include "protocol/messages.h"
#include "service/command_line.h"

#include <fstream>

int main(int argc, char* argv[])
{
    using namespace korvel::helper;
    unsigned short port = kHelperPort;
    try {
        std::ifstream file(besideExecutable(currentExecutablePath(), "helper-port.txt"));
        unsigned value = 0;
        if (file >> value && value < 65536)
            port = static_cast<unsigned short>(value);
    } catch (const std::exception&) {
        // no port file: the real port
    }
    return helperMain(argc, argv, HelperBuild{port, kExpectedCoreSha256});
}
