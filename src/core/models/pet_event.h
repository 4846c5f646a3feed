#pragma once
// The structured event a server pet's message carries (an egg found, a trick, a feeding, a visit,
// a small game ...). One record holds every field any kind uses; the kind decides which matter.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "core/base/json_fwd.h"
#include "core/models/record_rules.h"

// One leaderboard line of an event.
struct PetTopCount
{
    QString userId;
    qint64 count = 0;
};

class PetEvent
{
public:
    // None when `value` is not an object or its "kind" is not a non-empty text. Never throws.
    static std::optional<PetEvent> tryParse(const Json &value);

    const QString &kind() const { return m_kind; }
    const std::optional<QString> &actor() const { return m_actor; }
    const QString &pet() const { return m_pet; }
    const std::optional<QString> &trick() const { return m_trick; }
    const std::optional<QString> &pack() const { return m_pack; }
    const std::optional<QString> &place() const { return m_place; }
    const std::optional<rules::TimeText> &until() const { return m_until; }
    const std::optional<QString> &coat() const { return m_coat; }
    const std::optional<QString> &invite() const { return m_invite; }
    const std::optional<QString> &visit() const { return m_visit; }
    const std::optional<QString> &reason() const { return m_reason; }
    const QStringList &players() const { return m_players; }
    const std::optional<QString> &from() const { return m_from; }
    std::optional<qint64> count() const { return m_count; }
    std::optional<qint64> online() const { return m_online; }
    const std::optional<QString> &visitor() const { return m_visitor; }
    std::optional<std::pair<qint64, qint64>> range() const { return m_range; }
    std::optional<qint64> number() const { return m_number; }
    const std::optional<QString> &result() const { return m_result; }
    std::optional<qint64> answer() const { return m_answer; }
    // Exactly two texts, or empty.
    const QStringList &options() const { return m_options; }
    const QList<PetTopCount> &top() const { return m_top; }

private:
    QString m_kind;
    std::optional<QString> m_actor;
    QString m_pet;
    std::optional<QString> m_trick;
    std::optional<QString> m_pack;
    std::optional<QString> m_place;
    std::optional<rules::TimeText> m_until;
    std::optional<QString> m_coat;
    std::optional<QString> m_invite;
    std::optional<QString> m_visit;
    std::optional<QString> m_reason;
    QStringList m_players;
    std::optional<QString> m_from;
    std::optional<qint64> m_count;
    std::optional<qint64> m_online;
    std::optional<QString> m_visitor;
    std::optional<std::pair<qint64, qint64>> m_range;
    std::optional<qint64> m_number;
    std::optional<QString> m_result;
    std::optional<qint64> m_answer;
    QStringList m_options;
    QList<PetTopCount> m_top;
};

// The author id of messages the pet writes.
inline constexpr char16_t kPetAuthorId[] = u"00000000-0000-0000-0000-000000000000";

// True for a real account id: not empty and not the pet's all-zero id.
bool isAccountId(const QString &id);
