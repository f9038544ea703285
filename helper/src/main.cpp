// KorvelHelperService: runs as the service with no argument; "install" and "uninstall" manage it.
#include "core_digest.h"
#include "protocol/messages.h"
#include "service/command_line.h"

int main(int argc, char* argv[])
{
    using namespace korvel::helper;
    return helperMain(argc, argv, HelperBuild{kHelperPort, kExpectedCoreSha256});
}
