#pragma once

// The embedded web engine draws through the process-wide shared OpenGL context, and creating that context loads
// the GL driver (tens of MB resident, for software rendering a whole compiler). Most runs never open a web page,
// so the process sets an empty context before the application object exists, which the engine accepts as the
// shared one, and it is created only before the first web view, profile or page.

namespace korvel::ui {

// Before the QApplication exists: the shared context is set but not created.
void deferSharedGlContext();
// Before any web engine object is made; does nothing when the context is already created or was never deferred.
void prepareWebEngine();

} // namespace korvel::ui
