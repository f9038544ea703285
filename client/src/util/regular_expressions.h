#pragma once

// Qt compiles regular expressions to machine code unless told otherwise. The client's patterns run over short
// texts, most of them once (rich text, addresses, a log line): compiled, they kept half a megabyte resident, in pages
// both writable and executable, to save a few microseconds a line. And for matching compiled code Qt keeps a stack
// per thread in a thread_local, whose destructor, under the MinGW runtime's emulated thread-locals, runs after the
// thread's storage is freed: a worker that matched one crashed as it ended, inside the loader, which left the
// threads library's key lock held and the process hanging at exit.

namespace korvel::utils {

// Before the first pattern is compiled: every pattern of the process is matched by the interpreter, unless
// QT_ENABLE_REGEXP_JIT says otherwise. The process's children do not inherit the choice.
void interpretRegularExpressions();

} // namespace korvel::utils
