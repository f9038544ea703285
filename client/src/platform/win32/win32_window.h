#pragma once

// What the desktop window manager is asked about the client's own window.

namespace korvel::platform::win32 {

// Windows 11's corner preference for a top-level window (an HWND): round, or square. False when it was refused, as
// every Windows before 11 refuses it; the window then keeps the corners it had.
bool setRoundCorners(void* window, bool round);

} // namespace korvel::platform::win32
