#pragma once

// Launch at logon for the current user. On Windows two registry values under HKEY_CURRENT_USER: the Run value
// "Korvel" holding the executable, and its StartupApproved entry (12 bytes, 2 and eleven zero bytes; an odd first
// byte means the user switched it off in the system's start-up settings). Elsewhere an in-memory stand-in. The
// registry is the truth; the setting only asks for a state.
//
// The shell makes one at start-up with the running executable and calls updateStatus(autoLaunch) then and,
// debounced, whenever the setting changes:
//   AutoLaunch autoLaunch(platformAutoLaunchRegistry(), QCoreApplication::applicationFilePath());

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace korvel::platform {

class AutoLaunchRegistry {
public:
    virtual ~AutoLaunchRegistry() = default;

    // None when the value is missing.
    virtual std::optional<QString> runValue(const QString& name) const = 0;
    virtual bool setRunValue(const QString& name, const QString& command) = 0;
    // True also when there was nothing to remove.
    virtual bool removeRunValue(const QString& name) = 0;
    virtual std::optional<QByteArray> approvedValue(const QString& name) const = 0;
    virtual bool setApprovedValue(const QString& name, const QByteArray& bytes) = 0;
    virtual bool removeApprovedValue(const QString& name) = 0;
};

class MemoryAutoLaunchRegistry : public AutoLaunchRegistry {
public:
    std::optional<QString> runValue(const QString& name) const override;
    bool setRunValue(const QString& name, const QString& command) override;
    bool removeRunValue(const QString& name) override;
    std::optional<QByteArray> approvedValue(const QString& name) const override;
    bool setApprovedValue(const QString& name, const QByteArray& bytes) override;
    bool removeApprovedValue(const QString& name) override;

private:
    QHash<QString, QString> _run;
    QHash<QString, QByteArray> _approved;
};

// HKEY_CURRENT_USER on Windows; a MemoryAutoLaunchRegistry elsewhere.
std::unique_ptr<AutoLaunchRegistry> platformAutoLaunchRegistry();

class AutoLaunch {
public:
    // executablePath: the running executable, in any separator form.
    AutoLaunch(std::unique_ptr<AutoLaunchRegistry> registry, const QString& executablePath,
               QString name = QStringLiteral("Korvel"));

    // The Run value names this executable and the user did not switch the entry off.
    QCoro::Task<bool> isEnable() const;
    // Writes both values; false when the registry refused one.
    QCoro::Task<bool> enable();
    // Removes both values; false when the registry refused.
    QCoro::Task<bool> disable();
    // Brings the registry in line with the wanted state, touching it only when it differs.
    QCoro::Task<> updateStatus(bool wanted);

    // The Run value written: the path in quotes, so that a path with blanks names only this program.
    QString command() const;

private:
    const std::unique_ptr<AutoLaunchRegistry> _registry;
    const QString _path;
    const QString _name;
};

} // namespace korvel::platform
