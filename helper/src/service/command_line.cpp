/*
 * Parses the arguments into one command, runs the platform's function for it and turns the outcome
 * into an exit status. Failures travel as exceptions from the parser or the platform functions up
 * to helperMain(), which alone prints them and picks the status.
 */
#include "service/command_line.h"

#include "common/failure.h"

#include <cstdio>

namespace korvel::helper {

HelperCommand parseHelperCommand(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return HelperCommand::RunService;
    HelperCommand command;
    if (arguments.front() == "install")
        command = HelperCommand::Install;
    else if (arguments.front() == "uninstall")
        command = HelperCommand::Uninstall;
    else
        throw HelperError("unknown helper command: " + arguments.front());
    // Checked after the first word is known: "install x" fails here, while "x install" already
    // failed above as unknown.
    if (arguments.size() > 1)
        throw HelperError("helper accepts at most one command");
    return command;
}

std::string failureReport(const HelperError& error)
{
    std::string report = std::string("Error: ") + error.what() + "\n";
    if (!error.cause().empty())
        report += "\nCaused by:\n    " + error.cause() + "\n";
    return report;
}

int helperMain(int argc, char** argv, const HelperBuild& build)
{
    try {
        switch (parseHelperCommand(commandLineArguments(argc, argv))) {
        case HelperCommand::RunService:
            runService(build);
            break;
        case HelperCommand::Install:
            installService(build);
            break;
        case HelperCommand::Uninstall:
            uninstallService();
            break;
        }
        return 0;
    } catch (const PortTakenError& error) {
        std::fputs(failureReport(error).c_str(), stderr);
        // installService() on Linux learns of a held port from this status alone, because the
        // daemon's standard error goes to /dev/null.
        return kPortTakenExitCode;
    } catch (const HelperError& error) {
        std::fputs(failureReport(error).c_str(), stderr);
    } catch (const std::exception& error) {
        // Wrapped so that failures from the standard library print in the same form.
        std::fputs(failureReport(HelperError(error.what())).c_str(), stderr);
    }
    return 1;
}

} // namespace korvel::helper
