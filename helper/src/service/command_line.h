// The helper's command line: no argument runs the service, "install" replaces and starts it, "uninstall" removes it.
#pragma once

#include "service/service_run.h"

#include <string>
#include <vector>

namespace korvel::helper {

class HelperError;

enum class HelperCommand { RunService, Install, Uninstall };

// `arguments` without the program name. Throws HelperError for an unknown command or more than one.
HelperCommand parseHelperCommand(const std::vector<std::string>& arguments);

// "Error: " and the message; the underlying system error follows after a blank line under "Caused by:".
std::string failureReport(const HelperError& error);

// The program entry: exit status 0 without output, or the failure on standard error and 1, kPortTakenExitCode
// when another program holds the helper's port.
int helperMain(int argc, char** argv, const HelperBuild& build);

// Provided per platform (the service control manager on Windows, a daemon with a pid file on Linux).
std::vector<std::string> commandLineArguments(int argc, char** argv);
// A run that cannot bind its port throws PortTakenError; so does an install whose service ended for that reason.
void runService(const HelperBuild& build);
void installService(const HelperBuild& build);
void uninstallService();

} // namespace korvel::helper
