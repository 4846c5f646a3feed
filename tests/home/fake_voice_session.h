#pragma once
// A VoiceSession that records joins, leaves and re-syncs; a join connects at once unless the test
// asked it to fail.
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
    QStringList joins;   // channel ids, in order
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
    QCoro::Task<> connectToVoice(Json channel, std::optional<QString> avatarUrl) override
    {
        joins << QString::fromStdString(channel.value("id", std::string()));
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
        notifySessionChanged();
    }
};

} // namespace testsupport
