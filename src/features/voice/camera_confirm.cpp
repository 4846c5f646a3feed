/*
 * Opens a modal question box over the overlay host and suspends the coroutine until the box
 * reports a result or is destroyed; both signals complete one shared answer, which the coroutine
 * reads on resuming.
 */
#include "features/voice/camera_confirm.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "kit/controls/dialogs/overlay_host.h"

namespace voice_view {
namespace {

struct CameraAnswer
{
    async::CompletionSignal done;
    bool agreed = false;
};

} // namespace

QCoro::Task<bool> askCameraWithoutEffect(QWidget *context, QString reasonKey)
{
    QWidget *host = overlay::hostFor(context);
    if (!host)
        co_return false;
    // Held by the coroutine and both handlers, so the signal and the flag outlive whichever of
    // them goes first.
    auto answer = std::make_shared<CameraAnswer>();
    auto *box = new QMessageBox(QMessageBox::Question, i18n::tr(QStringLiteral("voice_camera_settings")),
                                i18n::tr(reasonKey), QMessageBox::NoButton, host);
    box->setObjectName(QString::fromLatin1(kCameraConfirmName));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *cancel = box->addButton(i18n::tr(QStringLiteral("cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("voice-camera-confirm-cancel"));
    QPushButton *yes = box->addButton(i18n::tr(QStringLiteral("voice_camera_turn_on")), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("voice-camera-confirm-on"));
    box->setDefaultButton(cancel);
    // The flag is set before completing, since the waiting coroutine reads it once resumed.
    QObject::connect(box, &QMessageBox::finished, &answer->done, [answer, box, yes] {
        answer->agreed = box->clickedButton() == yes;
        answer->done.complete();
    });
    // If the host takes the box down, finished may never come; this still ends the wait, with
    // agreed left false.
    QObject::connect(box, &QObject::destroyed, &answer->done, [answer] { answer->done.complete(); });
    box->open();
    auto waiting = answer->done.wait();
    co_await std::move(waiting);
    co_return answer->agreed;
}

} // namespace voice_view
