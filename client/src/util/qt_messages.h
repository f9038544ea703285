#pragma once

// Qt's own warnings (a failed connection, a missing image format, a painter misuse) end up in the in-app log
// beside the client's lines, as well as where Qt writes them anyway.

namespace korvel::utils {

// Once per process; a second call changes nothing.
void forwardQtWarningsToAppLog();

} // namespace korvel::utils
