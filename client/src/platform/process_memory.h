#pragma once

// Memory the process has freed but the allocator still holds.

namespace korvel::platform {

// Hands freed heap memory back to the system; for when the client goes to the tray, where it may sit for hours
// after the pages it showed are gone.
void releaseFreedMemory();

} // namespace korvel::platform
