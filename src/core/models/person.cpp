/*
 * Parses people of the directory with their answers and friendship, and compares those answers
 * with a viewer's. Answers live in three lists, one per facet, and listFor is the single place
 * that maps a facet to its list; contains, toggle and Person::walk go through it. The public
 * methods never change their object: toggle and copyWith return altered copies.
 */
#include "core/models/person.h"

#include "core/base/json.h"
#include "core/models/user.h"

Answer Answer::fromJson(const Json &o)
{
    return Answer(rules::text(o, "slug", QString()), rules::text(o, "label", QString()),
                  rules::integer(o, "weight", 0));
}

PersonAnswers PersonAnswers::fromJson(const Json &o)
{
    PersonAnswers a;
    a.m_langs = rules::recordList<Answer>(o, "langs");
    a.m_games = rules::recordList<Answer>(o, "games");
    a.m_interests = rules::recordList<Answer>(o, "interests");
    return a;
}

PersonAnswers PersonAnswers::copyWith(const Changes &changes) const
{
    PersonAnswers a;
    // Each list is chosen on its own between the change and the current one, so changing one facet
    // leaves the others alone.
    a.m_langs = rules::keepOr(changes.langs, m_langs);
    a.m_games = rules::keepOr(changes.games, m_games);
    a.m_interests = rules::keepOr(changes.interests, m_interests);
    return a;
}

const QList<Answer> &PersonAnswers::listFor(Facet facet) const
{
    switch (facet) {
    case Facet::lang:
        return m_langs;
    case Facet::game:
        return m_games;
    case Facet::interest:
        // Breaks out instead of returning, so the last return serves interests and every path
        // yields a reference.
        break;
    }
    return m_interests;
}

QList<Answer> &PersonAnswers::listFor(Facet facet)
{
    // as_const selects the const overload; without it this method would call itself without end.
    // Casting const away is valid because this object is not const here.
    return const_cast<QList<Answer> &>(std::as_const(*this).listFor(facet));
}

bool PersonAnswers::contains(Facet facet, const QString &slug) const
{
    // Only slugs are compared; a differing label or weight still matches.
    for (const Answer &a : listFor(facet))
        if (a.slug() == slug)
            return true;
    return false;
}

PersonAnswers PersonAnswers::toggle(Facet facet, const Answer &answer) const
{
    PersonAnswers out = *this;
    QList<Answer> &list = out.listFor(facet);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).slug() == answer.slug()) {
            list.removeAt(i);
            // Returns right after the removal, so the shifted indices are never used. With slugs
            // a, b, a, toggling a leaves b, a.
            return out;
        }
    }
    list.append(answer);
    return out;
}

namespace {

FriendState friendStateFrom(const std::optional<QString> &text)
{
    if (text == u"pending_out")
        return FriendState::pendingOut;
    if (text == u"pending_in")
        return FriendState::pendingIn;
    if (text == u"friends")
        return FriendState::friends;
    if (text == u"blocked")
        return FriendState::blocked;
    // Missing or unrecognised text means no friendship.
    return FriendState::none;
}

} // namespace

Person Person::fromJson(const Json &o)
{
    Person p;
    p.m_id = rules::text(o, "id", QString());
    p.m_username = rules::text(o, "username", QString());
    p.m_tag = rules::text(o, "tag");
    p.m_displayName = rules::text(o, "display_name");
    p.m_avatarUrl = rules::text(o, "avatar_url");
    p.m_wornHatId = rules::text(o, "worn_hat_id");
    p.m_accentColor = rules::text(o, "accent_color");
    p.m_accentSecondary = rules::text(o, "accent_secondary");
    p.m_status = rules::text(o, "status", QStringLiteral("offline"));
    p.m_statusMessage = rules::text(o, "status_message");
    p.m_lastSeen = rules::timeText(o, "last_seen");
    // Without "answers" a JSON null is passed on, which gives three empty lists.
    p.m_answers = PersonAnswers::fromJson(rules::object(o, "answers").value_or(Json()));
    // Taken from the document, not counted from the answers parsed above.
    p.m_sharedCount = rules::integer(o, "shared_count", 0);
    p.m_friendState = friendStateFrom(rules::text(o, "friend_state"));

    // Must follow the reads of the id, accents and avatar, since it takes them from the new
    // person.
    p.m_worn = WornRecord::of(p.m_id, o, p.m_accentColor, p.m_accentSecondary, p.m_avatarUrl, /*withClan=*/false);
    return p;
}

Json Person::toProfileJson() const
{
    using rules::nullable;
    Json j = Json::object();
    j["username"] = m_username;
    j["display_name"] = nullable(m_displayName);
    j["avatar_url"] = nullable(m_avatarUrl);
    j["status"] = m_status;
    j["status_message"] = nullable(m_statusMessage);
    j["last_seen"] = nullable(m_lastSeen);
    j["worn_hat_id"] = nullable(m_wornHatId);
    // Absent accents are left out, whereas an absent display name or avatar is written through
    // nullable.
    if (m_accentColor)
        j["accent_color"] = *m_accentColor;
    if (m_accentSecondary)
        j["accent_secondary"] = *m_accentSecondary;
    return j;
}

Person Person::copyWith(const Changes &changes) const
{
    Person p = *this;
    p.m_friendState = rules::keepOr(changes.friendState, m_friendState);
    return p;
}

QString Person::taggedName() const
{
    // With username "ann", display name "Ann" and tag "0042" the result is "Ann#0042"; without the
    // tag it is "ann", and the display name is ignored.
    if (!m_tag)
        return m_username;
    return m_displayName.value_or(m_username) + u'#' + *m_tag;
}

QList<Person::AnswerInFacet> Person::walk(const PersonAnswers &viewer, bool shared) const
{
    QList<AnswerInFacet> out;
    for (Facet facet : {Facet::lang, Facet::game, Facet::interest})
        for (const Answer &a : m_answers.listFor(facet))
            if (viewer.contains(facet, a.slug()) == shared)
                out.append({a, facet});
    return out;
}

QList<Person::AnswerInFacet> Person::sharedWith(const PersonAnswers &viewer) const
{
    return walk(viewer, true);
}

QList<Person::AnswerInFacet> Person::notSharedDetailWith(const PersonAnswers &viewer) const
{
    return walk(viewer, false);
}

QString Person::toString() const
{
    return QStringLiteral("Person(id: %1, username: %2)").arg(m_id, m_username);
}
