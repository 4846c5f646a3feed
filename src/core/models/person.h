#pragma once
// A person of the people directory: public profile, questionnaire answers, how many answers they
// share with the viewer, and the viewer's friendship with them. Parsing records their worn
// cosmetics like a user profile does (without the clan).
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "core/base/json_fwd.h"
#include "core/models/record_rules.h"
#include "core/models/worn_record.h"

// One questionnaire answer; answers are equal when their slugs are.
class Answer
{
public:
    Answer() = default;
    Answer(QString slug, QString label, qint64 weight = 0)
        : m_slug(std::move(slug)), m_label(std::move(label)), m_weight(weight)
    {}
    // Throws RecordParseError for a text slug or label of another kind, or a non-integer weight.
    static Answer fromJson(const Json &object);

    const QString &slug() const { return m_slug; }
    const QString &label() const { return m_label; }
    qint64 weight() const { return m_weight; }
    friend bool operator==(const Answer &a, const Answer &b) { return a.m_slug == b.m_slug; }

private:
    QString m_slug;
    QString m_label;
    qint64 m_weight = 0;
};

inline size_t qHash(const Answer &a, size_t seed = 0)
{
    return qHash(a.slug(), seed);
}

// Which list of answers: languages, games or interests (in this order).
enum class Facet { lang, game, interest };

class PersonAnswers
{
public:
    struct Changes
    {
        std::optional<QList<Answer>> langs;
        std::optional<QList<Answer>> games;
        std::optional<QList<Answer>> interests;
    };

    PersonAnswers() = default;
    // `object` may be JSON null (three empty lists). Each list must be an array of objects.
    static PersonAnswers fromJson(const Json &object);
    PersonAnswers copyWith(const Changes &changes) const;

    const QList<Answer> &langs() const { return m_langs; }
    const QList<Answer> &games() const { return m_games; }
    const QList<Answer> &interests() const { return m_interests; }
    const QList<Answer> &listFor(Facet facet) const;

    qsizetype total() const { return m_langs.size() + m_games.size() + m_interests.size(); }
    bool isEmpty() const { return total() == 0; }
    bool contains(Facet facet, const QString &slug) const;
    // Removes the first answer of the same slug from the facet's list, or adds the answer at the
    // end when there is none.
    PersonAnswers toggle(Facet facet, const Answer &answer) const;

private:
    QList<Answer> &listFor(Facet facet);
    QList<Answer> m_langs;
    QList<Answer> m_games;
    QList<Answer> m_interests;
};

enum class FriendState { none, pendingOut, pendingIn, friends, blocked };

class Person
{
public:
    struct Changes
    {
        std::optional<FriendState> friendState;
    };
    using AnswerInFacet = std::pair<Answer, Facet>;

    Person() = default;
    // Throws RecordParseError for a text key of another kind, "answers" that is not an object (or
    // holds a malformed list), or a non-integer "shared_count".
    static Person fromJson(const Json &object);
    // The profile form: no id or tag; accent colours only when present.
    Json toProfileJson() const;
    Person copyWith(const Changes &changes) const;

    // The username without a tag; else the display name (or username), "#" and the tag.
    QString taggedName() const;
    // The person's answers whose slug the viewer's list of the same facet holds (or does not),
    // facet by facet, in the person's order.
    QList<AnswerInFacet> sharedWith(const PersonAnswers &viewer) const;
    QList<AnswerInFacet> notSharedDetailWith(const PersonAnswers &viewer) const;

    const QString &id() const { return m_id; }
    const QString &username() const { return m_username; }
    const std::optional<QString> &tag() const { return m_tag; }
    const std::optional<QString> &displayName() const { return m_displayName; }
    const std::optional<QString> &avatarUrl() const { return m_avatarUrl; }
    const std::optional<QString> &wornHatId() const { return m_wornHatId; }
    const std::optional<QString> &accentColor() const { return m_accentColor; }
    const std::optional<QString> &accentSecondary() const { return m_accentSecondary; }
    const QString &status() const { return m_status; }
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    const std::optional<rules::TimeText> &lastSeen() const { return m_lastSeen; }
    const PersonAnswers &answers() const { return m_answers; }
    qint64 sharedCount() const { return m_sharedCount; }
    FriendState friendState() const { return m_friendState; }
    // The worn cosmetics the parse saw (no clan), for WornCosmetics::remember.
    const WornRecord &worn() const { return m_worn; }

    QString toString() const;
    friend bool operator==(const Person &a, const Person &b) { return a.m_id == b.m_id; }

private:
    QList<AnswerInFacet> walk(const PersonAnswers &viewer, bool shared) const;

    QString m_id;
    QString m_username;
    std::optional<QString> m_tag;
    std::optional<QString> m_displayName;
    std::optional<QString> m_avatarUrl;
    std::optional<QString> m_wornHatId;
    std::optional<QString> m_accentColor;
    std::optional<QString> m_accentSecondary;
    QString m_status = QStringLiteral("offline");
    std::optional<QString> m_statusMessage;
    std::optional<rules::TimeText> m_lastSeen;
    PersonAnswers m_answers;
    qint64 m_sharedCount = 0;
    FriendState m_friendState = FriendState::none;
    WornRecord m_worn;
};

inline size_t qHash(const Person &p, size_t seed = 0)
{
    return qHash(p.id(), seed);
}
