#pragma once

// Memory the process has freed but the allocator still holds.

namespace korvel::platform {

// Hands freed heap memory back to the system; for when the client goes to the tray, where it may sit for hours
// after the pages it showed are gone.
void releaseFreedMemory();

// Caps the allocator's per-thread heaps before any thread starts. glibc gives threads that allocate at the same
// time heaps of their own, up to eight per core, and each keeps its free leftovers for the life of the process:
// about a megabyte across the network, pool and database threads of an idle client. Two are as fast for a client
// whose work is on one thread at a time; Windows has one process heap to begin with.
void limitHeapArenas();

} // namespace korvel::platform
