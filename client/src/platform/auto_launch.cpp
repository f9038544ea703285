/*
 * Reads and changes the launch-at-logon entry through a small registry interface, backed by the
 * Windows registry or by two in-memory hashes. Callers state the wanted state through
 * updateStatus, which first asks isEnable and then calls enable or disable only on a difference.
 * An entry counts as on when its Run value names this executable and its approval value does not
 * mark it as off. Both values are written and removed together, and a refusal is logged, not
 * thrown.
 */
#include "platform/auto_launch.h"

#include "util/common_print.h"

#include <QDir>

#ifdef Q_OS_WIN
#include "platform/win32/win32_autostart.h"
#endif

namespace korvel::platform {
namespace {

// Twelve bytes in all. The first is even, which is what isEnable tests for: 2 & 1 is 0, so the
// entry reads as on.
const QByteArray kApprovedOn = QByteArray("\x02", 1) + QByteArray(11, '\0');

#ifdef Q_OS_WIN

// Converts between Qt's strings and byte arrays and the wide strings and vectors of the win32
// helpers; it keeps no state, so each read asks the registry afresh.
class WindowsAutoLaunchRegistry : public AutoLaunchRegistry {
public:
    std::optional<QString> runValue(const QString& name) const override
    {
        const auto value = win32::readRunValue(name.toStdWString());
        return value ? std::optional<QString>(QString::fromStdWString(*value)) : std::nullopt;
    }
    bool setRunValue(const QString& name, const QString& command) override
    {
        return win32::writeRunValue(name.toStdWString(), command.toStdWString());
    }
    bool removeRunValue(const QString& name) override { return win32::deleteRunValue(name.toStdWString()); }
    std::optional<QByteArray> approvedValue(const QString& name) const override
    {
        const auto value = win32::readStartupApproved(name.toStdWString());
        if (!value) {
            return std::nullopt;
        }
        // This constructor copies the bytes, so the result does not depend on the local vector.
        return QByteArray(reinterpret_cast<const char*>(value->data()), static_cast<qsizetype>(value->size()));
    }
    bool setApprovedValue(const QString& name, const QByteArray& bytes) override
    {
        return win32::writeStartupApproved(name.toStdWString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    bool removeApprovedValue(const QString& name) override { return win32::deleteStartupApproved(name.toStdWString()); }
};

#endif

} // namespace

std::optional<QString> MemoryAutoLaunchRegistry::runValue(const QString& name) const
{
    // Looking up by iterator keeps a stored empty string apart from a missing name.
    const auto it = _run.constFind(name);
    return it == _run.cend() ? std::nullopt : std::optional<QString>(*it);
}

bool MemoryAutoLaunchRegistry::setRunValue(const QString& name, const QString& command)
{
    _run.insert(name, command);
    return true;
}

bool MemoryAutoLaunchRegistry::removeRunValue(const QString& name)
{
    // Removing an absent name is no failure, as the interface demands.
    _run.remove(name);
    return true;
}

std::optional<QByteArray> MemoryAutoLaunchRegistry::approvedValue(const QString& name) const
{
    const auto it = _approved.constFind(name);
    return it == _approved.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

bool MemoryAutoLaunchRegistry::setApprovedValue(const QString& name, const QByteArray& bytes)
{
    _approved.insert(name, bytes);
    return true;
}

bool MemoryAutoLaunchRegistry::removeApprovedValue(const QString& name)
{
    _approved.remove(name);
    return true;
}

std::unique_ptr<AutoLaunchRegistry> platformAutoLaunchRegistry()
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsAutoLaunchRegistry>();
#else
    // These values last only as long as the object, so outside Windows each run starts with the
    // entry off.
    return std::make_unique<MemoryAutoLaunchRegistry>();
#endif
}

// Qt reports paths with forward slashes. They are converted once here because isEnable compares
// the whole text: on Windows "C:/App/a.exe" must become "C:\App\a.exe".
AutoLaunch::AutoLaunch(std::unique_ptr<AutoLaunchRegistry> registry, const QString& executablePath, QString name)
    : _registry(std::move(registry)), _path(QDir::toNativeSeparators(executablePath)), _name(std::move(name))
{
}

// isEnable compares against this same text, so a change of format would make existing entries read
// as off.
QString AutoLaunch::command() const { return QLatin1Char('"') + _path + QLatin1Char('"'); }

QCoro::Task<bool> AutoLaunch::isEnable() const
{
    const std::optional<QString> run = _registry->runValue(_name);
    // Older versions wrote the path without quotes.
    if (!run || (*run != command() && *run != _path)) {
        co_return false;
    }
    const std::optional<QByteArray> approved = _registry->approvedValue(_name);
    // A missing or empty approval value counts as on, and the empty test also guards at(0).
    // Otherwise the lowest bit decides: 2 & 1 is 0, on; 3 & 1 is 1, off.
    co_return !approved || approved->isEmpty() || (static_cast<unsigned char>(approved->at(0)) & 1) == 0;
}

QCoro::Task<bool> AutoLaunch::enable()
{
    // Both results are taken before they are combined, so a refused first write does not keep the
    // second from being tried. disable works the same way.
    const bool run = _registry->setRunValue(_name, command());
    const bool approved = _registry->setApprovedValue(_name, kApprovedOn);
    co_return run&& approved;
}

QCoro::Task<bool> AutoLaunch::disable()
{
    const bool run = _registry->removeRunValue(_name);
    const bool approved = _registry->removeApprovedValue(_name);
    co_return run&& approved;
}

QCoro::Task<> AutoLaunch::updateStatus(bool wanted)
{
    // An entry switched off in the system settings reads as off here, so a wanted state of true
    // rewrites its approval value to on. With false wanted, such an entry is left as it is.
    const bool enabled = co_await isEnable();
    if (enabled == wanted) {
        co_return;
    }
    bool done = false;
    if (wanted) {
        done = co_await enable();
    } else {
        done = co_await disable();
    }
    if (!done) {
        CommonPrint::log(QStringLiteral("auto launch could not be %1").arg(wanted ? "enabled" : "disabled"),
                         LogLevel::warning);
    }
}

} // namespace korvel::platform
