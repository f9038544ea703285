// Pieces of the Windows service that tests reach directly.
#pragma once

#include <windows.h>

namespace korvel::helper {

class ShutdownSignal;

// The control handler's decision: Stop sets the shutdown signal, Interrogate is answered, the rest is not
// implemented.
DWORD handleServiceControl(DWORD control, ShutdownSignal& shutdown);

SC_HANDLE openHelperService(SC_HANDLE manager, DWORD access);
// Stops, deletes and waits for the deletion of an existing KorvelHelperService; nothing when there is none.
void removeExistingService(SC_HANDLE manager);

} // namespace korvel::helper
