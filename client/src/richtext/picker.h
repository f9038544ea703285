#pragma once

// Picker opens the system's file dialogs: a file to import, bytes to save, an existing file to save elsewhere.
// The dialogs sit behind FileDialogs so that tests answer them. A location the dialog gives must be a local file:
// anything else fails instead of being reported as saved.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace korvel::richtext {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // None when the user cancels.
    virtual QCoro::Task<std::optional<QUrl>> openFile(QString startDir) = 0;
    virtual QCoro::Task<std::optional<QUrl>> saveFile(QString suggestedName, QString startDir) = 0;
};

// The platform's dialogs, window-modal over the given window (or application-modal without one).
class QtFileDialogs : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* window = nullptr) : _window(window) {}
    QCoro::Task<std::optional<QUrl>> openFile(QString startDir) override;
    QCoro::Task<std::optional<QUrl>> saveFile(QString suggestedName, QString startDir) override;

private:
    QWidget* _window; // not owned
};

struct PickedFile {
    QString name;
    QString path;
};

// The text after the last "."; empty when the name has none, when its only "." is the first character, or when it
// ends with ".".
QString fileExtension(const QString& fileName);

class Picker {
public:
    Picker(FileDialogs& dialogs, QString downloadDir);

    QCoro::Task<std::optional<PickedFile>> pickerFile();
    // Writes the bytes where the user chose (atomically) and gives that path; none when cancelled. A location that
    // is not a local file fails with FileSystemError and nothing is written.
    QCoro::Task<std::optional<QString>> saveFile(QString fileName, QByteArray bytes);
    // Saves the file at path under the chosen name (a missing file counts as empty), then deletes the file at path
    // whether the user saved or cancelled.
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString fileName, QString path);

private:
    FileDialogs& _dialogs;
    QString _downloadDir;
};

} // namespace korvel::richtext
