#pragma once
// The app's memory of a join that waits (across sign-in and app start) and of a join that has just
// completed, plus the referral code a deep link brought (AppContext::pendingJoin() and
// pendingReferral()). Memory only, never stored.
#include <QString>

#include <optional>

namespace links {

class PendingJoin
{
public:
    struct Joined
    {
        QString serverId;
        std::optional<QString> channel;
        std::optional<QString> message;
        friend bool operator==(const Joined &, const Joined &) = default;
    };

    // A join is pending while slug() is set.
    const std::optional<QString> &slug() const { return m_slug; }
    const std::optional<QString> &code() const { return m_code; }
    const std::optional<QString> &channel() const { return m_channel; }
    const std::optional<QString> &message() const { return m_message; }
    bool isPending() const { return m_slug.has_value(); }

    // The slug is stored unchanged; code and channel only when non-empty (else cleared); the
    // message only when a channel is stored and the message is non-empty (else cleared).
    void set(const QString &slug, const std::optional<QString> &code = std::nullopt,
             const std::optional<QString> &channel = std::nullopt,
             const std::optional<QString> &message = std::nullopt);
    // Forgets the waiting join (slug, code, channel, message); the join preview does this when the
    // user joins or cancels.
    void clear();

    // The join that has just completed, with the same emptiness rules as set().
    void markJoined(const QString &serverId, const std::optional<QString> &channel,
                    const std::optional<QString> &message);
    const std::optional<Joined> &joined() const { return m_joined; }
    // The completed join, cleared as it is taken (the home screen does this when it starts).
    std::optional<Joined> takeJoined();

private:
    std::optional<QString> m_slug;
    std::optional<QString> m_code;
    std::optional<QString> m_channel;
    std::optional<QString> m_message;
    std::optional<Joined> m_joined;
};

class PendingReferral
{
public:
    const std::optional<QString> &code() const { return m_code; }
    // Trims `code`; a missing or blank code leaves the stored one unchanged.
    void set(const std::optional<QString> &code);
    void clear() { m_code.reset(); }

private:
    std::optional<QString> m_code;
};

} // namespace links
