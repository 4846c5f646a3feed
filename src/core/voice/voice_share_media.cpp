/*
 * Gives the answers of a voice room, media client and services that carry no screen share. Calls
 * that would start or change a share fail with NotSupportedError, while undoing and reading ones
 * finish quietly with an empty result.
 */
#include "core/voice/voice_room.h"

#include <stdexcept>

#include "core/screen_share/sender_plan.h"
#include "core/voice/voice_services.h"

namespace voice {

namespace {

[[noreturn]] void noShare()
{
    throw std::runtime_error("NotSupportedError: this room carries no screen share");
}

} // namespace

QCoro::Task<> VoiceRoom::publishShare(std::shared_ptr<ShareCapture>, qint64, int, int)
{
    noShare();
    // Never reached, but it makes the function a coroutine, so the exception is kept in the task
    // and surfaces at co_await instead of at the call.
    co_return;
}

QCoro::Task<> VoiceRoom::unpublishShare()
{
    co_return;
}

QCoro::Task<> VoiceRoom::replaceShareVideo(std::shared_ptr<ShareCapture>)
{
    noShare();
    co_return;
}

QCoro::Task<std::shared_ptr<screen_share::ScreenShareSender>> VoiceRoom::shareSender()
{
    // The answer is a null pointer, which the caller must test before use.
    co_return std::shared_ptr<screen_share::ScreenShareSender>();
}

QCoro::Task<std::optional<screen_share::ShareReceiverReading>> VoiceRoom::shareReading(QString)
{
    co_return std::nullopt;
}

QCoro::Task<QList<media::StatsReport>> VoiceRoom::shareStats()
{
    co_return QList<media::StatsReport>();
}

QCoro::Task<bool> VoiceRoom::setShareAudioBitrate(int)
{
    co_return false;
}

QCoro::Task<std::optional<media::DesktopCaptureGaps>> ShareCapture::gaps()
{
    co_return std::nullopt;
}

void VoiceRoom::setShareAttribute(const QString &value)
{
    // Clearing the attribute is accepted even here; any other value throws straight to the caller,
    // as this is no coroutine.
    if (!value.isEmpty())
        noShare();
}

QCoro::Task<std::shared_ptr<ShareCapture>> VoiceMediaClient::captureScreen(ShareCaptureRequest)
{
    throw std::runtime_error("NotSupportedError: no screen capture here");
    co_return std::shared_ptr<ShareCapture>();
}

QCoro::Task<ScreenShareOptions> VoiceServices::screenShareOptions()
{
    co_return ScreenShareOptions{};
}

QCoro::Task<bool> VoiceServices::saveScreenShareOptions(ScreenShareOptions)
{
    co_return false;
}

} // namespace voice
