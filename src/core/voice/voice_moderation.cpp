/*
 * Turns profile names and member actions into plugin and service calls, and payloads into one-line
 * log text. applyAudioSettings gets its backend from isolationFor, and an absent backend means
 * switching off. Both coroutines catch standard exceptions and log them, so a failed request does
 * not reach the caller as a throw. The functions share no state and need no order among
 * themselves.
 */
#include "core/voice/voice_moderation.h"

#include <exception>

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/services/community/moderation_service.h"

namespace voice {
namespace {

// Counts UTF-16 units of the escaped output, not of the input.
constexpr int kPayloadLogLimit = 200;

} // namespace

// The match is exact and case-sensitive; an empty or unknown name gives no backend.
std::optional<SilqBackend> isolationFor(const QString &profile)
{
    if (profile == QLatin1String("isolation_expensive") || profile == QLatin1String("isolation"))
        return SilqBackend::rnnoiseFendrel;
    if (profile == QLatin1String("isolation_simple"))
        return SilqBackend::rnnoise;
    return std::nullopt;
}

// The profile is copied because the task outlives the call, but the plugin is held by reference
// and must live until the task ends.
QCoro::Task<> applyAudioSettings(media::MediaPlugin &plugin, QString profile)
{
    try {
        const std::optional<SilqBackend> backend = isolationFor(profile);
        if (backend) {
            auto on = SilqNativeAudio::enable(plugin, *backend);
            co_await std::move(on);
        } else {
            auto off = SilqNativeAudio::disable(plugin);
            co_await std::move(off);
        }
        qCInfo(lcVoice).noquote() << "[voice] silq native profile applied (" + profile + ")";
    } catch (const std::exception &e) {
        qCWarning(lcVoice).noquote() << "[voice] silq native profile change failed:" << e.what();
    }
}

QString loggablePayload(const QByteArray &payload)
{
    // Bytes that are not valid UTF-8 become replacement characters here.
    const QString text = QString::fromUtf8(payload);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        QString piece;
        if (c == QLatin1Char('\\'))
            piece = QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            piece = QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            piece = QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            piece = QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            piece = QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                 c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            piece = QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            piece = text.mid(i++, 2);
        else
            piece = c;
        // An escape or a pair is never cut in half.
        if (out.size() + piece.size() > kPayloadLogLimit)
            break;
        // Only whole pieces get here. With 198 units written, a two-unit escape still fits and
        // makes 200, while a six-unit one ends the text at 198.
        out += piece;
    }
    return out;
}

// Server and action are copied into the task; the service must outlive it.
QCoro::Task<bool> moderateMember(ModerationService &service, CommunityTarget server, MemberAction action)
{
    try {
        switch (action.kind) {
        case MemberAction::Kind::serverMute: {
            auto call = service.voiceServerMute(server, action.userId, action.on);
            co_return co_await std::move(call);
        }
        case MemberAction::Kind::serverDeafen: {
            auto call = service.voiceServerDeafen(server, action.userId, action.on);
            co_return co_await std::move(call);
        }
        case MemberAction::Kind::disconnect: {
            auto call = service.voiceDisconnect(server, action.userId);
            co_return co_await std::move(call);
        }
        case MemberAction::Kind::move: {
            auto call = service.voiceMove(server, action.userId, action.channelId);
            co_return co_await std::move(call);
        }
        }
    } catch (const std::exception &e) {
        qCWarning(lcVoice).noquote() << "[voice] moderation request failed:" << e.what();
    }
    // Reached after a logged failure, or for a kind that no case handles.
    co_return false;
}

} // namespace voice
