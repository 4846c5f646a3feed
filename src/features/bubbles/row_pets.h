#pragma once
// The pet of a channel list's server: its live state (a watch of SessionContext::pets(), from the
// first pet row drawn for as long as the list lives) for the pet rows, and the games of its
// messages. Would-you-rather counts are fetched once per question, follow the "pet_rather" frames
// of the socket that serves the server and are fetched again after each reconnect; they stay
// 30 s once their row went far off, then go (fetched again when it comes back); votes and
// guesses go one at a time per card. Every change lays out again the rows it touches, by message
// id. Taps on the pet's cards land here: the games, Visit (the join preview of the home server)
// and the pet's screens (hooks).
#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/reactive.h"
#include "core/bubbles/bubble_layout.h"
#include "core/pets/pet_games.h"
#include "features/bubbles/row_parts.h"

class PetWatch;
class TimerHandle;
class WsClient;

namespace bubbles {

class RowPets : public QObject
{
    Q_OBJECT

public:
    RowPets(RowParts parts, QObject *parent);
    ~RowPets() override;

    // The pet state a row reads; none while it loads, after a failure or without a server.
    std::optional<PetRowState> rowState() const;
    // Which of the pet's screens a row may open.
    PetRowHooks hooks() const;
    // A pet message's card: its question's votes (asked for once), its guess game's state.
    void fill(const ChatMessage &message, BubbleInput &input);
    // A tap on a pet card or row; false for a hit that is not the pet's.
    bool tap(const ChatMessage &message, const HitRegion &hit);

    const PetRatherVotes *votesOf(const QString &messageId) const;
    // How long a question's counts stay once its row went far off: back within it, nothing is
    // fetched again.
    static constexpr std::chrono::seconds kKeepCounts{30};
    // Questions whose rows lie more than `screens` viewports off start their keep-alive; those
    // still far when it ends are let go (a row that comes near again fetches afresh).
    void releaseFar(double screens);

private:
    struct Question
    {
        PetRatherTally tally;
        bool busy = false;
        std::shared_ptr<TimerHandle> keep; // running while the row is far off
    };
    struct Guess
    {
        bool busy = false;
        std::optional<qint64> picked;
    };

    QString serverId() const;
    // Starts watching the server's pet the first time a pet row or message is drawn, so a
    // channel without the pet asks nothing about it.
    PetWatch *watch() const;
    void announcePetRows();
    void bindSocket();
    void frame(const Json &frame);
    QCoro::Task<> fetch(QString messageId);
    QCoro::Task<> vote(QString messageId, int option);
    QCoro::Task<> guess(QString messageId, QString channelId, qint64 number);
    void refused(const std::exception_ptr &error, bool question);

    RowParts m_parts;
    mutable std::shared_ptr<PetWatch> m_watch;
    mutable reactive::Subscription m_stateSub;
    reactive::Subscription m_socketChanges;
    std::shared_ptr<WsClient> m_socket;
    std::vector<reactive::Subscription> m_socketSubs;
    QHash<QString, Question> m_questions;
    QHash<QString, Guess> m_guesses;
};

// What a refused game move says ("pet_rather_gone" for a closed question, "pet_guess_over",
// "pet_game_too_fast" on 429, else "pet_game_failed").
QString petGameRefusalKey(const std::exception_ptr &error, bool question);

} // namespace bubbles
