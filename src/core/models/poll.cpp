/*
 * Converts polls and their options between JSON and value records. Poll::fromJson hands each
 * element of "options" to PollOption::fromJson, so a text or count of the wrong kind in one option
 * fails the whole poll. There are no setters: copyWith returns a changed copy and leaves its
 * source as it was.
 */
#include "core/models/poll.h"

#include "core/base/json.h"

PollOption PollOption::fromJson(const Json &o)
{
    PollOption p;
    p.m_id = rules::text(o, "id", QString());
    p.m_pollId = rules::text(o, "poll_id", QString());
    p.m_text = rules::text(o, "text", QString());
    p.m_position = rules::integer(o, "position", 0);
    p.m_count = rules::integer(o, "count", 0);
    p.m_voters = rules::textList(o, "voters");
    return p;
}

Json PollOption::toJson() const
{
    return Json{{"id", m_id},       {"poll_id", m_pollId},
                {"text", m_text},   {"position", m_position},
                {"count", m_count}, {"voters", rules::array(m_voters)}};
}

QString PollOption::toString() const
{
    return QStringLiteral("PollOption(id: %1, text: %2, count: %3)").arg(m_id, m_text).arg(m_count);
}

Poll Poll::fromJson(const Json &o)
{
    Poll p;
    p.m_id = rules::text(o, "id", QString());
    p.m_messageId = rules::text(o, "message_id", QString());
    p.m_channelId = rules::text(o, "channel_id", QString());
    p.m_authorId = rules::text(o, "author_id", QString());
    p.m_question = rules::text(o, "question", QString());
    p.m_multiple = rules::flag(o, "multiple");
    // A missing or null end stays none, and toJson writes it back as null, which reads as missing
    // again. The creation time instead falls back to an empty TimeText.
    p.m_endsAt = rules::timeText(o, "ends_at");
    p.m_createdAt = rules::timeText(o, "created_at", QString());
    p.m_editedAt = rules::timeText(o, "edited_at");
    p.m_options = rules::recordList<PollOption>(o, "options");
    p.m_myVotes = rules::textList(o, "my_votes");
    return p;
}

Json Poll::toJson() const
{
    Json options = Json::array();
    for (const PollOption &option : m_options)
        options.push_back(option.toJson());
    Json j = Json::object();
    j["id"] = m_id;
    j["message_id"] = m_messageId;
    j["channel_id"] = m_channelId;
    j["author_id"] = m_authorId;
    j["question"] = m_question;
    j["multiple"] = m_multiple;
    j["ends_at"] = rules::nullable(m_endsAt);
    j["created_at"] = m_createdAt;
    j["edited_at"] = rules::nullable(m_editedAt);
    j["options"] = std::move(options);
    j["my_votes"] = rules::array(m_myVotes);
    return j;
}

Poll Poll::copyWith(const Changes &changes) const
{
    Poll p = *this;
    // Left out, the votes stay as they are; a given empty list replaces them, which clears the
    // votes.
    p.m_myVotes = rules::keepOr(changes.myVotes, m_myVotes);
    return p;
}

qint64 Poll::totalVotes() const
{
    // Adds the counts as received, not the lengths of the voter lists: counts 3 and 2 give 5, and
    // a poll without options gives 0.
    qint64 total = 0;
    for (const PollOption &option : m_options)
        total += option.count();
    return total;
}

QString Poll::toString() const
{
    return QStringLiteral("Poll(id: %1, question: %2)").arg(m_id, m_question);
}
