#pragma once

// The process around a Client, shared by the shipped client's main() and the local demo's: the Qt application set
// up as the client needs it, and the client run until the user quits.

#include "shell/client.h"

namespace korvel::shell {

// Before the QApplication exists and any thread starts: the allocator's heaps are capped; the embedded web pages
// (captcha, payment, chat) share a GL context, made when the first of them opens; regular expressions are not
// compiled to machine code, unless QT_ENABLE_REGEXP_JIT says so.
void prepareProcess();
// Once the QApplication exists: its name, kept running while hidden to the tray, the bundled assets.
void setUpApplication();
// Starts a Client with options (the command line's arguments added, termination requests watched) and runs the
// event loop; the process's exit code. A second instance ends at once with 0.
int runClient(ClientOptions options);

} // namespace korvel::shell
