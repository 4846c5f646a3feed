/*
 * Carries a picture from choice to confirmation as coroutines that wait on dialogs without
 * blocking the event loop. Picking goes through the shell's hook or a system dialog and yields the
 * file's bytes and name, from which the type is told. The preview takes bytes alone and answers
 * yes or no, and uploading is left to the caller. Dialogs are held through QPointer, since a
 * parent can delete them during a wait.
 */
#include "features/server_settings/picture_flow.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/bubbles/media_safety.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/welcome_settings.h"
#include "core/utils/media/download_native.h"
#include "features/shell/shell_hooks.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kPreviewWidth = 400;
constexpr int kPreviewHeight = 300;

QCoro::Task<std::optional<DroppedFile>> systemPicker(QWidget *parent)
{
    // The name filter only narrows what the dialog lists; the content is not examined here, so a
    // wrongly named file still comes back.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString(), media::pickerStartFolder(),
                                                   QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    auto showing = dialogs::openAndWait(dialog.data());
    const int result = co_await std::move(showing);
    if (!dialog)
        co_return std::nullopt;
    // The selection is copied out before the dialog is scheduled for deletion.
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    QFile file(files.first());
    // The size is tested before reading, so an oversized file never enters memory. The limit is
    // inclusive: 8388608 bytes pass, 8388609 give none, the same answer as a cancelled dialog.
    if (file.size() > kPictureReadLimit || !file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    DroppedFile picked{file.readAll(), QFileInfo(file.fileName()).fileName(), std::nullopt};
    co_return picked;
}
} // namespace

// An unset hook falls back to the system dialog. Both sources meet the same empty check, so
// callers get either a file with at least one byte or none.
QCoro::Task<std::optional<DroppedFile>> pickPicture(AppContext &app, QWidget *parent)
{
    const auto &hook = shellHooks(app).pictureFilePicker;
    auto picking = hook ? hook(parent) : systemPicker(parent);
    std::optional<DroppedFile> picked = co_await std::move(picking);
    if (!picked || picked->bytes.isEmpty())
        co_return std::nullopt;
    co_return picked;
}

std::optional<QString> pictureMime(const DroppedFile &file)
{
    // A present but empty type counts as missing, so a file named photo.png with an empty type is
    // judged by its extension.
    if (file.mimeType && !file.mimeType->isEmpty())
        return file.mimeType;
    return imageMimeFromExt(file.extension());
}

QCoro::Task<bool> confirmUpload(QWidget *parent, QByteArray bytes)
{
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("upload_preview"));
    dialog->setWindowTitle(i18n::tr(QStringLiteral("upload_preview")));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(new SettingsSectionTitle(i18n::tr(QStringLiteral("upload_preview")), nullptr, dialog));
    auto *picture = new QLabel(dialog);
    const QImage image = bubbles::decodeBounded(bytes).image;
    // Fits the picture into 400 by 300 and keeps its proportions: 1600 by 900 becomes 400 by 225,
    // and a small 100 by 100 picture grows to 300 by 300.
    if (!image.isNull())
        picture->setPixmap(QPixmap::fromImage(
            image.scaled(kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), dialog);
    cancel->setObjectName(QStringLiteral("upload_cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    auto *upload = new QPushButton(i18n::tr(QStringLiteral("upload_confirm")), dialog);
    upload->setObjectName(QStringLiteral("upload_confirm"));
    setButtonVariant(upload, ButtonVariant::filled);
    buttons->addWidget(cancel);
    buttons->addWidget(upload);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(upload, &QPushButton::clicked, dialog, &QDialog::accept);
    // The buttons only finish the dialog with a code. The answer is taken from that code, so it
    // can be given even if the dialog itself is gone after the wait.
    auto waiting = dialogs::openAndWait(dialog.data());
    const int code = co_await std::move(waiting);
    if (dialog)
        dialog->deleteLater();
    co_return code == QDialog::Accepted;
}

} // namespace server_settings
