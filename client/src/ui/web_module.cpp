#include "ui/web_module.h"

#include "ui/web_engine_context.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHash>
#include <QLibrary>

namespace korvel::ui {
namespace {

QHash<QString, detail::ErasedFunction>& registry()
{
    static QHash<QString, detail::ErasedFunction> functions;
    return functions;
}

// Loads a module beside the executable and runs its entry, which registers its functions.
bool loadModule(const char* name, const char* entryName)
{
    QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name)));
    // Every symbol bound now: a module built against another client fails here, not in the middle of a page.
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!module.load()) {
        qWarning().noquote() << name << "unavailable:" << module.errorString();
        return false;
    }
    auto entry = reinterpret_cast<void (*)()>(module.resolve(entryName));
    if (!entry) {
        qWarning().noquote() << name << "unavailable:" << module.errorString();
        return false;
    }
    entry();
    return true;
}

// One attempt per process and module: a module that failed to load fails the same way again.
bool loadWebModule()
{
#ifdef KORVEL_NO_WEB_VIEWS
    return false;
#else
    static const bool loaded = [] {
        // The engine's shared GL context must exist before the module's first web object.
        prepareWebEngine();
        return loadModule(kWebModuleName, kWebModuleEntry);
    }();
    return loaded;
#endif
}

bool loadEditorModule()
{
    static const bool loaded = loadModule(kEditorModuleName, kEditorModuleEntry);
    return loaded;
}

} // namespace

namespace detail {

void registerFunction(const char* name, ErasedFunction function)
{
    registry().insert(QString::fromLatin1(name), function);
}

ErasedFunction moduleFunction(Module module, const char* name)
{
    if (ErasedFunction found = registeredFunction(name)) {
        if (module == Module::web) {
            prepareWebEngine();
        }
        return found;
    }
    const bool loaded = module == Module::web ? loadWebModule() : loadEditorModule();
    return loaded ? registeredFunction(name) : nullptr;
}

ErasedFunction registeredFunction(const char* name) { return registry().value(QString::fromLatin1(name), nullptr); }

} // namespace detail

} // namespace korvel::ui
