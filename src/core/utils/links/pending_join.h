#pragma once
// Process-wide memory of a join that waits (across sign-in and app start) and of a join that has
// just completed, plus the referral code a deep link brought. Memory only, never stored.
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
    static const std::optional<QString> &slug();
    static const std::optional<QString> &code();
    static const std::optional<QString> &channel();
    static const std::optional<QString> &message();
    static bool isPending() { return slug().has_value(); }

    // The slug is stored unchanged; code and channel only when non-empty (else cleared); the
    // message only when a channel is stored and the message is non-empty (else cleared).
    static void set(const QString &slug, const std::optional<QString> &code = std::nullopt,
                    const std::optional<QString> &channel = std::nullopt,
                    const std::optional<QString> &message = std::nullopt);
    // Forgets the waiting join (slug, code, channel, message); the join preview does this when the
    // user joins or cancels.
    static void clear();

    // The join that has just completed, with the same emptiness rules as set().
    static void markJoined(const QString &serverId, const std::optional<QString> &channel,
                           const std::optional<QString> &message);
    static const std::optional<Joined> &joined();
    // The completed join, cleared as it is taken (the home screen does this when it starts).
    static std::optional<Joined> takeJoined();

    static void resetForTesting();
};

class PendingReferral
{
public:
    static const std::optional<QString> &code();
    // Trims `code`; a missing or blank code leaves the stored one unchanged.
    static void set(const std::optional<QString> &code);
    static void clear();
};

} // namespace links
