/*
 * Takes a picked picture from raw bytes to an avatar ready for upload. placeAvatar() runs the
 * whole flow: it decodes on a worker thread, lets the user place the picture in
 * AvatarEditorDialog, then prepares the result on a worker again, with AvatarWorkingPanel on
 * screen if an animation has to be baked. The UI thread is free during these waits, so widgets may
 * vanish meanwhile, and the flow then ends with a default outcome. noticeKey() turns an outcome
 * into the message to show, if there is one.
 */
#include "features/cosmetics/avatar_editor_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/in_window.h"
#include "kit/controls/tips/loaders.h"

namespace cosmetics {

namespace {
constexpr int kPanelRadius = 14;   // px
constexpr int kSpinnerSide = 20;   // px
constexpr int kSpinnerGap = 14;    // px
constexpr int kPanelPadX = 24;     // px
constexpr int kPanelPadY = 20;     // px
constexpr int kDialogInset = 16;   // px from the window's edges

class PanelFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::panelBackground());
        p.drawRoundedRect(QRectF(rect()), kPanelRadius, kPanelRadius);
    }
};
} // namespace

std::optional<QString> AvatarEditOutcome::noticeKey() const
{
    switch (kind) {
    case Kind::unreadable:
        return QStringLiteral("picture_unreadable");
    case Kind::failed:
        return QStringLiteral("avatar_editor_bake_failed");
    // Success can carry a notice too, when the result is marked stillFallback; otherwise it is
    // silent, as is cancelling.
    case Kind::placed:
        if (result.stillFallback)
            return QStringLiteral("avatar_editor_still_fallback");
        return std::nullopt;
    case Kind::cancelled:
        break;
    }
    return std::nullopt;
}

AvatarEditorDialog::AvatarEditorDialog(QImage image, bool animated, const AvatarEditRequest &request, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("avatar_editor_dialog"));
    setWindowTitle(request.options.title.value_or(i18n::tr(QStringLiteral("avatar_editor_title"))));
    setMaximumWidth(kMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_editor = new AvatarPlacementEditor(std::move(image), animated, request.shape, request.options, this);
    column->addWidget(m_editor);
    // The placement is stored before accept(), because closing the dialog lets placeAvatar() go on
    // and read it.
    connect(m_editor, &AvatarPlacementEditor::done, this, [this](const AvatarPlacement &placement) {
        m_placement = placement;
        accept();
    });
    connect(m_editor, &AvatarPlacementEditor::cancelled, this, &QDialog::reject);
}

// Modal, so the window under it takes no input meanwhile. It has no button of its own;
// placeAvatar() ends it through finish().
AvatarWorkingPanel::AvatarWorkingPanel(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("avatar_editor_working"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new PanelFrame(this);
    outer->addWidget(frame);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(kPanelPadX, kPanelPadY, kPanelPadX, kPanelPadY);
    row->setSpacing(kSpinnerGap);
    row->addWidget(new CustomLoader(kSpinnerSide, std::nullopt, frame));
    row->addWidget(new KitText(i18n::tr(QStringLiteral("avatar_editor_animating")), TextStyleSpec{14, 500}, [] {
        return AppColors::isLight() ? QColor(0x1E, 0x1F, 0x22) : QColor(Qt::white);
    }));
}

QCoro::Task<AvatarEditOutcome> placeAvatar(QWidget *parent, QByteArray bytes, std::optional<QString> mimeType,
                                           QString fileName, AvatarEditRequest request)
{
    // Becomes null if the widget is destroyed during a wait, so it is tested again after each
    // co_await.
    QPointer<QWidget> caller(parent);
    // The job captures its own QByteArray, which shares the data instead of duplicating it and
    // does not depend on this coroutine's frame.
    auto decoding = QtConcurrent::run([bytes] { return decodeForPlacement(bytes); });
    const std::optional<PlacementPicture> picture = co_await std::move(decoding);
    if (!caller)
        co_return AvatarEditOutcome{};
    if (!picture)
        co_return AvatarEditOutcome{AvatarEditOutcome::Kind::unreadable, {}};

    // Not set to delete itself on closing, unlike a dialog without a result: the placement is
    // still read from it after the wait.
    QPointer<AvatarEditorDialog> dialog = new AvatarEditorDialog(picture->image, picture->animated, request, caller);
    // A host 600 px high allows 568. The floor of 0 keeps a very low window from giving a negative
    // height.
    if (QWidget *host = overlay::inWindowHost(caller))
        dialog->setMaximumHeight(std::max(host->height() - 2 * kDialogInset, 0));
    overlay::inWindow(dialog, caller);
    auto waiting = dialogs::openAndWait(dialog.data());
    const int code = co_await std::move(waiting);
    if (!dialog || !caller)
        co_return AvatarEditOutcome{};
    // Copied out before the dialog is dropped. deleteLater() puts the deletion off to the event
    // loop, as this code may be running inside the dialog's own closing signal.
    const AvatarPlacement placement = dialog->placement();
    dialog->deleteLater();
    if (code != QDialog::Accepted)
        co_return AvatarEditOutcome{};

    // A moving picture bakes long enough to want a panel; a still one is done in a blink.
    const bool baking = picture->animated && !(placement.isIdentity() && gifPassesAsPicked(bytes));
    QPointer<AvatarWorkingPanel> panel;
    // A still picture is not baked, nor is an animated one left as it was whose bytes pass as
    // picked. An animated one that was moved is baked whatever its bytes, without asking
    // gifPassesAsPicked().
    if (baking) {
        panel = new AvatarWorkingPanel(caller);
        overlay::inWindow(panel, caller);
        panel->open();
    }
    auto bakingJob = QtConcurrent::run([bytes, picture = *picture, placement, mimeType, fileName, baking] {
        std::function<std::optional<QByteArray>()> gif;
        // Stays empty when there is nothing to bake. The captures by reference point into this
        // job's closure, which outlives the call to avatarUploadFor() below.
        if (baking)
            gif = [&] { return bakeAnimatedAvatar(bytes, placement); };
        return avatarUploadFor(bytes, picture, placement, mimeType, fileName, gif);
    });
    const std::optional<AvatarEditResult> result = co_await std::move(bakingJob);
    // Taken down before the result is looked at, so a failed bake does not leave it open. The
    // pointer is null if no panel was needed or it was destroyed during the wait.
    if (panel) {
        panel->finish();
        panel->deleteLater();
    }
    if (!caller)
        co_return AvatarEditOutcome{};
    if (!result)
        co_return AvatarEditOutcome{AvatarEditOutcome::Kind::failed, {}};
    co_return AvatarEditOutcome{AvatarEditOutcome::Kind::placed, *result};
}

} // namespace cosmetics
