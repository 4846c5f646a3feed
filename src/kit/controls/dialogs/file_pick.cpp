/*
 * Sets up a file dialog for opening or saving and hands it to run(), which waits for it, reads the
 * choice and disposes of the dialog.
 */
#include "kit/controls/dialogs/file_pick.h"

#include <QFileDialog>
#include <QPointer>

#include "kit/controls/dialogs/dialog_wait.h"

namespace dialogs {

namespace {

QCoro::Task<std::optional<QString>> run(QFileDialog *dialog)
{
    // The parent may delete the dialog during the wait; the guard then turns null and there is no
    // selection left to read.
    QPointer<QFileDialog> guard(dialog);
    const int result = co_await openAndWait(dialog);
    if (!guard)
        co_return std::nullopt;
    const QStringList files = guard->selectedFiles();
    // The paths were copied just before, so the dialog can go on either outcome.
    guard->deleteLater();
    // An accepted dialog without a usable path counts as cancelled.
    if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

} // namespace

QCoro::Task<std::optional<QString>> pickOpenFile(QWidget *parent, QString title, QString filter)
{
    auto *dialog = new QFileDialog(parent, title, QString(), filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    co_return co_await run(dialog);
}

QCoro::Task<std::optional<QString>> pickSaveFile(QWidget *parent, QString title, QString suggestedName)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(suggestedName);
    co_return co_await run(dialog);
}

} // namespace dialogs
