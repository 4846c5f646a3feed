#pragma once
// A VoiceSession that records joins, calls, leaves, re-syncs and the views' buttons; a join
// connects at once unless the test asked it to fail. Its record is set by the test (`apply`).
#include <QStringList>

#include <stdexcept>

#include "core/home/voice_session.h"

namespace testsupport {

class FakeVoiceSession : public VoiceSession
{
public:
    bool connected = false;
    bool joining = false;
    std::optional<Json> joinedChannel;
    QStringList joins;       // channel ids, in order
    QStringList joinServers; // the server id each join went to
    QList<voice::MemberAction> moderated;
    bool moderationTaken = true;
    QStringList avatars; // the avatar each join got ("" for none)
    int leaves = 0;
    int disconnects = 0;
    QStringList resyncs;
    bool failJoins = false;

    bool isConnected() const override { return connected; }
    bool isJoining() const override { return joining; }
    std::optional<QString> channelId() const override
    {
        if (!joinedChannel)
            return std::nullopt;
        return QString::fromStdString(joinedChannel->value("id", std::string()));
    }
    std::optional<Json> channel() const override { return joinedChannel; }
    QCoro::Task<> connectToVoice(Json channel, CommunityTarget server, std::optional<QString> avatarUrl) override
    {
        joins << QString::fromStdString(channel.value("id", std::string()));
        joinServers << server.serverId;
        avatars << avatarUrl.value_or(QString());
        if (failJoins)
            throw std::runtime_error("voice join refused");
        connected = true;
        joinedChannel = std::move(channel);
        notifySessionChanged();
        co_return;
    }
    QCoro::Task<> leaveVoice() override
    {
        ++leaves;
        drop();
        co_return;
    }
    void disconnectVoice() override
    {
        ++disconnects;
        drop();
    }
    void resync(const QString &reason) override { resyncs << reason; }
    QCoro::Task<bool> moderateMember(voice::MemberAction action) override
    {
        moderated << action;
        co_return moderationTaken;
    }
    QStringList calls; // conversation ids, in order
    QCoro::Task<> connectToCall(QString conversationId, QString title, std::optional<QString> avatarUrl) override
    {
        calls << conversationId;
        avatars << avatarUrl.value_or(QString());
        if (failJoins)
            throw std::runtime_error("call refused");
        connected = true;
        joinedChannel.reset();
        record().apply([&](voice::VoiceSessionState &s) {
            s.connected = true;
            s.permissions = voice::kCallPermissions;
            s.target = voice::VoiceTargetInfo{voice::VoiceTargetInfo::Kind::Call, conversationId, title, Json()};
        });
        notifySessionChanged();
        co_return;
    }
    QStringList pressed; // "mic", "deafen", "camera", "resume", "volume:<user>=<v>", ...
    void toggleMic() override { pressed << QStringLiteral("mic"); }
    void toggleDeafen() override { pressed << QStringLiteral("deafen"); }
    void toggleCamera() override { pressed << QStringLiteral("camera"); }
    void resumeAudioPlayback() override { pressed << QStringLiteral("resume"); }
    void setUserVolume(const QString &userId, double volume) override
    {
        pressed << QStringLiteral("volume:%1=%2").arg(userId).arg(volume);
    }
    // Changes the record as the engine would.
    template <typename Change> void apply(Change &&change) { record().apply(std::forward<Change>(change)); }
    bool deafened = false;
    bool micEnabled = false;
    bool pushToTalk = false;
    bool isDeafened() const override { return deafened; }
    bool isMicEnabled() const override { return micEnabled; }
    bool isPushToTalk() const override { return pushToTalk; }

    // Pretends a session on `channel` is up.
    void setConnected(Json channel)
    {
        connected = true;
        joinedChannel = std::move(channel);
    }

private:
    void drop()
    {
        connected = false;
        joining = false;
        joinedChannel.reset();
        record().apply([](voice::VoiceSessionState &s) { s = voice::VoiceSessionState(); });
        notifySessionChanged();
    }
};

} // namespace testsupport
