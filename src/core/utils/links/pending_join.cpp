/*
 * Keeps the waiting join, the completed join and the referral code in one process-wide record that
 * both classes reach through joinState(). set() and markJoined() filter their optional values on
 * the way in, so readers need not test for empty strings there. The getters return references into
 * the record, so what a caller holds changes with the next set(), clear() or takeJoined().
 */
#include "core/utils/links/pending_join.h"

#include "core/utils/links/link_uri.h"
#include "core/utils/text/text_basics.h"

namespace links {
namespace {

struct JoinState
{
    std::optional<QString> slug;
    std::optional<QString> code;
    std::optional<QString> channel;
    std::optional<QString> message;
    std::optional<PendingJoin::Joined> joined;
    std::optional<QString> referral;
};

JoinState &joinState()
{
    static JoinState s;
    return s;
}

// Turns a present but empty string into "no value", so has_value() alone tells whether there is
// something to use.
std::optional<QString> nonEmpty(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? value : std::nullopt;
}

} // namespace

const std::optional<QString> &PendingJoin::slug()
{
    return joinState().slug;
}
const std::optional<QString> &PendingJoin::code()
{
    return joinState().code;
}
const std::optional<QString> &PendingJoin::channel()
{
    return joinState().channel;
}
const std::optional<QString> &PendingJoin::message()
{
    return joinState().message;
}
const std::optional<PendingJoin::Joined> &PendingJoin::joined()
{
    return joinState().joined;
}

void PendingJoin::set(const QString &slug, const std::optional<QString> &code, const std::optional<QString> &channel,
                      const std::optional<QString> &message)
{
    JoinState &s = joinState();
    s.slug = slug;
    s.code = nonEmpty(code);
    s.channel = nonEmpty(channel);
    // Tests the channel just stored, not the argument, so the channel line must come first. With
    // channel "" and message "m1" neither is kept.
    s.message = s.channel ? nonEmpty(message) : std::nullopt;
}

void PendingJoin::clear()
{
    // The completed join and the referral code stay; they have their own ways of being cleared.
    JoinState &s = joinState();
    s.slug.reset();
    s.code.reset();
    s.channel.reset();
    s.message.reset();
}

void PendingJoin::markJoined(const QString &serverId, const std::optional<QString> &channel,
                             const std::optional<QString> &message)
{
    Joined joined{serverId, nonEmpty(channel), std::nullopt};
    joined.message = joined.channel ? nonEmpty(message) : std::nullopt;
    joinState().joined = joined;
}

std::optional<PendingJoin::Joined> PendingJoin::takeJoined()
{
    auto joined = std::move(joinState().joined);
    // Moving out of an optional leaves it engaged with a moved-from value, so without this reset
    // joined() would still report a join.
    joinState().joined.reset();
    return joined;
}

void PendingJoin::resetForTesting()
{
    // Replaces the whole record, the referral code included.
    joinState() = JoinState{};
}

const std::optional<QString> &PendingReferral::code()
{
    return joinState().referral;
}

void PendingReferral::set(const std::optional<QString> &code)
{
    if (!code)
        return;
    const QString trimmed = text::trimmed(*code);
    // A code that does not fit leaves the earlier one in place.
    if (uri::fits(trimmed, uri::Part::code))
        joinState().referral = trimmed;
}

void PendingReferral::clear()
{
    joinState().referral.reset();
}

} // namespace links
