#include "core/voice/voice_moderation.h"

#include <exception>

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/services/community/moderation_service.h"

namespace voice {
namespace {

constexpr int kPayloadLogLimit = 200;

QCoro::Task<bool> refused()
{
    co_return false;
}

QCoro::Task<bool> muteOn(ModerationService &service, CommunityTarget target, QString userId, bool muted)
{
    auto call = service.voiceServerMute(target, userId, muted);
    const bool ok = co_await std::move(call);
    co_return ok;
}

QCoro::Task<bool> deafenOn(ModerationService &service, CommunityTarget target, QString userId, bool deafened)
{
    auto call = service.voiceServerDeafen(target, userId, deafened);
    const bool ok = co_await std::move(call);
    co_return ok;
}

QCoro::Task<bool> disconnectOn(ModerationService &service, CommunityTarget target, QString userId)
{
    auto call = service.voiceDisconnect(target, userId);
    const bool ok = co_await std::move(call);
    co_return ok;
}

} // namespace

std::optional<SilqBackend> isolationFor(const QString &profile)
{
    if (profile == QLatin1String("isolation_expensive") || profile == QLatin1String("isolation"))
        return SilqBackend::rnnoiseFendrel;
    if (profile == QLatin1String("isolation_simple"))
        return SilqBackend::rnnoise;
    return std::nullopt;
}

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
        out += piece;
    }
    return out;
}

VoiceModeration::Calls VoiceModeration::callsVia(ModerationService &service,
                                                 std::function<std::optional<CommunityTarget>()> target)
{
    Calls calls;
    calls.serverMute = [&service, target](QString userId, bool muted) {
        const std::optional<CommunityTarget> at = target();
        return at ? muteOn(service, *at, std::move(userId), muted) : refused();
    };
    calls.serverDeafen = [&service, target](QString userId, bool deafened) {
        const std::optional<CommunityTarget> at = target();
        return at ? deafenOn(service, *at, std::move(userId), deafened) : refused();
    };
    calls.disconnect = [&service, target](QString userId) {
        const std::optional<CommunityTarget> at = target();
        return at ? disconnectOn(service, *at, std::move(userId)) : refused();
    };
    return calls;
}

VoiceModeration::VoiceModeration(Calls calls, std::function<void(const QString &)> showError, QObject *parent)
    : QObject(parent), m_calls(std::move(calls)), m_showError(std::move(showError))
{}

QCoro::Task<> VoiceModeration::run(QCoro::Task<bool> request)
{
    async::OwnerGuard guard(this);
    bool ok = false;
    try {
        ok = co_await std::move(request);
    } catch (const std::exception &e) {
        qCWarning(lcVoice).noquote() << "[voice] moderation request failed:" << e.what();
    }
    if (guard && !ok)
        m_showError(QStringLiteral("action_failed"));
}

QCoro::Task<> VoiceModeration::voiceServerMuteMember(QString userId, bool muted)
{
    auto done = run(m_calls.serverMute(std::move(userId), muted));
    co_await std::move(done);
}

QCoro::Task<> VoiceModeration::voiceServerDeafenMember(QString userId, bool deafened)
{
    auto done = run(m_calls.serverDeafen(std::move(userId), deafened));
    co_await std::move(done);
}

QCoro::Task<> VoiceModeration::voiceDisconnectMember(QString userId)
{
    auto done = run(m_calls.disconnect(std::move(userId)));
    co_await std::move(done);
}

} // namespace voice
