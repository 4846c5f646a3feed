#pragma once
// The pet's two chat games and what their cards show: would-you-rather (two options, one vote per
// member, live counts) and guess the number (numbers to tap; the pet answers in later messages).
// PetRatherTally orders the three sources of a question's counts: a vote's answer beats a count
// fetch that started before it, a "pet_rather" frame beats the counts (not the member's own vote)
// of a fetch or vote that started before it, and a rebuild drops everything older.
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/base/json_fwd.h"

class ChatMessage;

// The counts of a would-you-rather question and the member's own vote.
struct PetRatherVotes
{
    std::optional<std::array<qint64, 2>> counts; // none until the server has sent them
    std::optional<int> mine;                     // 0, 1, or none (no vote, or not said)

    // "mine" when it is the integer 0 or 1; "counts" through countsOf.
    static PetRatherVotes fromJson(const Json &value);
    // Exactly two numbers (cut toward zero), else none.
    static std::optional<std::array<qint64, 2>> countsOf(const Json *value);
    bool operator==(const PetRatherVotes &) const = default;
};

// The game the call was about is over (the server answered 404).
class PetGameOver : public std::runtime_error
{
public:
    PetGameOver();
};

enum class PetGuessResult { higher, lower, right };
std::optional<PetGuessResult> petGuessResultOf(const QString &wire);

class PetRatherTally
{
public:
    // Where the sources stood when a fetch or a vote started.
    struct Ticket
    {
        quint64 builds = 0;
        quint64 events = 0;
        quint64 votes = 0;
    };

    const PetRatherVotes &votes() const { return m_votes; }
    Ticket ticket() const { return {m_builds, m_events, m_voteResults}; }
    // A new life of the question (the list showing it was made again): older answers drop.
    void rebuild();
    // A count fetch's answer; false when it was dropped or changed nothing.
    bool applyFetch(const Ticket &started, const PetRatherVotes &fetched);
    // A vote's answer; false when it was dropped.
    bool applyVote(const Ticket &started, const PetRatherVotes &answer);
    // A "pet_rather" frame: used when it names `messageId` and carries two counts.
    bool applyFrame(const Json &frame, const QString &messageId);

private:
    PetRatherVotes m_votes;
    quint64 m_builds = 0;
    quint64 m_events = 0;
    quint64 m_voteResults = 0;
};

// The numbers a guess card offers: low..high when high >= low and they lie fewer than 20 apart,
// else 1..10 (also without a range).
QList<qint64> petGuessNumbers(std::optional<std::pair<qint64, qint64>> range);

