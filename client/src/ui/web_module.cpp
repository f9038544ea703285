#include "ui/web_module.h"

#include "ui/web_engine_context.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHash>
#include <QLibrary>

namespace korvel::ui {
namespace {

QHash<QString, WebFunction>& registry()
{
    static QHash<QString, WebFunction> functions;
    return functions;
}

// One attempt per process: a module that failed to load fails the same way again.
bool loadModule()
{
    static const bool loaded = [] {
        // The engine's shared GL context must exist before the module's first web object.
        prepareWebEngine();
        QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kWebModuleName)));
        // Every symbol bound now: a module built against another client fails here, not in the middle of a page.
        module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!module.load()) {
            qWarning().noquote() << "web views unavailable:" << module.errorString();
            return false;
        }
        auto entry = reinterpret_cast<void (*)()>(module.resolve(kWebModuleEntry));
        if (!entry) {
            qWarning().noquote() << "web views unavailable:" << module.errorString();
            return false;
        }
        entry();
        return true;
    }();
    return loaded;
}

} // namespace

void registerWebFunction(const QString& name, WebFunction function) { registry().insert(name, function); }

WebFunction webFunction(const QString& name)
{
    if (WebFunction found = registeredWebFunction(name)) {
        prepareWebEngine();
        return found;
    }
    if (!loadModule()) {
        return nullptr;
    }
    return registeredWebFunction(name);
}

WebFunction registeredWebFunction(const QString& name) { return registry().value(name, nullptr); }

} // namespace korvel::ui
