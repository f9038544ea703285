/*
 * Runs file dialogs as coroutines and reads or writes the chosen file. Picker asks FileDialogs for
 * a location, and QtFileDialogs answers through runDialog, which suspends until the dialog closes.
 * An empty optional means cancelled at each of these levels, while an unusable save location is an
 * exception. saveFileWithPath builds on saveFile, reading the source before it and deleting the
 * source after it.
 */
#include "richtext/picker.h"

#include "util/file_ext.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace korvel::richtext {

namespace {

// The local path of a location the dialog gave: one without scheme or with "file".
std::optional<QString> localPath(const QUrl& url)
{
    if (url.isLocalFile()) {
        return url.toLocalFile();
    }
    // QUrl does not count "/home/a/x.txt" without a scheme as a local file, so its path is taken
    // as it stands.
    if (url.scheme().isEmpty() && !url.path().isEmpty()) {
        return url.path();
    }
    return std::nullopt;
}

QString requireLocalPath(const QUrl& url)
{
    const std::optional<QString> path = localPath(url);
    if (!path) {
        throw FileSystemError(QStringLiteral("Cannot save to"), url.toDisplayString(),
                              QStringLiteral("not a local file"));
    }
    // A path that does not exist yet is no folder either, so a new file name passes.
    if (QFileInfo(*path).isDir()) {
        throw FileSystemError(QStringLiteral("Cannot save to"), *path, QStringLiteral("a folder, not a file"));
    }
    return *path;
}

QCoro::Task<std::optional<QUrl>> runDialog(QFileDialog* dialog)
{
    // The dialog can be destroyed together with its parent window during the wait; the guard is
    // then null and the result counts as cancelled.
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    auto finished = qCoro(dialog, &QFileDialog::finished);
    const int result = co_await std::move(finished);
    if (!guard) {
        co_return std::nullopt;
    }
    const QList<QUrl> urls = guard->selectedUrls();
    // The selection is read first, since it goes with the dialog. deleteLater waits for a later
    // turn of the event loop, as this code may be running inside the dialog's own signal.
    guard->deleteLater();
    if (result != QDialog::Accepted || urls.isEmpty()) {
        co_return std::nullopt;
    }
    co_return urls.first();
}

} // namespace

QCoro::Task<std::optional<QUrl>> QtFileDialogs::openFile(QString startDir)
{
    auto* dialog = new QFileDialog(_window, QString(), startDir);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const std::optional<QUrl> url = co_await runDialog(dialog);
    co_return url;
}

QCoro::Task<std::optional<QUrl>> QtFileDialogs::saveFile(QString suggestedName, QString startDir)
{
    // Given a path that ends in a file name, QFileDialog opens the folder and preselects that
    // name.
    auto* dialog = new QFileDialog(_window, QString(), QDir(startDir).filePath(suggestedName));
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    const std::optional<QUrl> url = co_await runDialog(dialog);
    co_return url;
}

QString fileExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "gz". "name" has dot -1, ".name" has dot 0 and "name." has its dot at size
    // - 1, so these three give an empty text.
    if (dot <= 0 || dot == fileName.size() - 1) {
        return {};
    }
    return fileName.mid(dot + 1);
}

Picker::Picker(FileDialogs& dialogs, QString downloadDir) : _dialogs(dialogs), _downloadDir(std::move(downloadDir)) {}

QCoro::Task<std::optional<PickedFile>> Picker::pickerFile()
{
    const std::optional<QUrl> url = co_await _dialogs.openFile(_downloadDir);
    if (!url) {
        co_return std::nullopt;
    }
    const QString path = localPath(*url).value_or(url->toString());
    co_return PickedFile{QFileInfo(path).fileName(), path};
}

QCoro::Task<std::optional<QString>> Picker::saveFile(QString fileName, QByteArray bytes)
{
    const std::optional<QUrl> url = co_await _dialogs.saveFile(fileName, _downloadDir);
    if (!url) {
        co_return std::nullopt;
    }
    const QString path = requireLocalPath(*url);
    file_ext::safeWriteAsBytes(path, bytes);
    co_return path;
}

QCoro::Task<std::optional<QString>> Picker::saveFileWithPath(QString fileName, QString path)
{
    QByteArray content;
    {
        // This block closes the file before the dialog opens and before the deletion, which
        // Windows refuses for a file still open.
        QFile file(path);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) {
                throw FileSystemError(QStringLiteral("Cannot read"), path, file.errorString());
            }
            content = file.readAll();
        }
    }
    std::optional<QString> saved;
    // From here on the source is deleted on each way out, a failed save included. A source that
    // could not be opened has already thrown above and stays in place.
    try {
        saved = co_await saveFile(fileName, content);
    } catch (...) {
        file_ext::safeDelete(path);
        throw;
    }
    file_ext::safeDelete(path);
    co_return saved;
}

} // namespace korvel::richtext
