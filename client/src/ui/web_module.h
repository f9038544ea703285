#pragma once

// The web views live in a module of their own, loaded the first time one is needed, so that a client that never
// opens a web page does not load the web engine; so does the script editor, whose editing component most runs never
// show. A module registers its functions here by name; a caller asks for the function with the signature declared
// next to it. Tests and the gallery link the views in and register them at start.

#include <QString>

namespace korvel::ui {

using WebFunction = void (*)();

void registerWebFunction(const QString& name, WebFunction function);
// The function registered under name, loading the module beside the executable first when none is (after
// prepareWebEngine()); null when the module cannot be loaded.
WebFunction webFunction(const QString& name);
// Only what is registered already: never loads the module.
WebFunction registeredWebFunction(const QString& name);

template <class Signature>
Signature* webFunction(const QString& name)
{
    return reinterpret_cast<Signature*>(webFunction(name));
}

template <class Signature>
Signature* registeredWebFunction(const QString& name)
{
    return reinterpret_cast<Signature*>(registeredWebFunction(name));
}

// The function registered under name, loading the editor module beside the executable first when none is; null
// when the module cannot be loaded.
WebFunction editorFunction(const QString& name);

template <class Signature>
Signature* editorFunction(const QString& name)
{
    return reinterpret_cast<Signature*>(editorFunction(name));
}

// The modules' file names without prefix and suffix, and their one entry point each.
inline constexpr char kWebModuleName[] = "korvel_web";
inline constexpr char kWebModuleEntry[] = "korvel_register_web";
inline constexpr char kEditorModuleName[] = "korvel_editor";
inline constexpr char kEditorModuleEntry[] = "korvel_register_editor";

} // namespace korvel::ui
