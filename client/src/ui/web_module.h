#pragma once

// The web views live in a module of their own, loaded the first time one is needed, so that a client that never
// opens a web page does not load the web engine; so does the script editor, whose editing component most runs never
// show. Each function a module offers is declared once, as a ModuleFunction beside its signature: the module
// registers it and callers ask for it through that one declaration, so a function or a call of another signature
// does not compile. Tests and the gallery link the modules in and register their functions at start.

#include <type_traits>

namespace korvel::ui {

enum class Module {
    web,    // the web views (webview/)
    editor, // the script editor (pages/code_editor/)
};

// A function of a module: the module, the name it is registered under (unique across the modules) and, as the
// type, its signature.
template <class Signature>
struct ModuleFunction {
    static_assert(std::is_function_v<Signature>);
    Module module;
    const char* name;
};

namespace detail {

using ErasedFunction = void (*)();
void registerFunction(const char* name, ErasedFunction function);
ErasedFunction moduleFunction(Module module, const char* name);
ErasedFunction registeredFunction(const char* name);

} // namespace detail

// A module's entry (or a test that links the module in) registers what it offers.
template <class Signature>
void registerModuleFunction(const ModuleFunction<Signature>& function, std::type_identity_t<Signature>* implementation)
{
    detail::registerFunction(function.name, reinterpret_cast<detail::ErasedFunction>(implementation));
}

// The function, loading its module beside the executable first when it is not registered (the web module after
// prepareWebEngine()); null when the module cannot be loaded.
template <class Signature>
Signature* moduleFunction(const ModuleFunction<Signature>& function)
{
    return reinterpret_cast<Signature*>(detail::moduleFunction(function.module, function.name));
}

// Only what is registered already: never loads the module.
template <class Signature>
Signature* registeredModuleFunction(const ModuleFunction<Signature>& function)
{
    return reinterpret_cast<Signature*>(detail::registeredFunction(function.name));
}

// The modules' file names without prefix and suffix, and their one entry point each.
inline constexpr char kWebModuleName[] = "korvel_web";
inline constexpr char kWebModuleEntry[] = "korvel_register_web";
inline constexpr char kEditorModuleName[] = "korvel_editor";
inline constexpr char kEditorModuleEntry[] = "korvel_register_editor";

} // namespace korvel::ui
