#pragma once
// The rows a server pet's events make in a channel: a centred line with a small mark (a member
// petted the pet, it did a trick, it left for a visit ...) or, for a found egg and a hatching, a
// small news card. The sentence of each event kind is a translation key whose "**" runs are drawn
// emphasised and whose {placeholders} take the event's values.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "core/models/pet_event.h"

namespace bubbles {

enum class PetMark { none, heart, bowl, moon, shield, paw, trick };

struct PetRun
{
    bool bold = false;
    QString text;
    friend bool operator==(const PetRun &, const PetRun &) = default;
};

struct PetSentence
{
    QString key;
    QHash<QString, QString> args;
};

// A user's name, or none for an unknown user.
using PetNameOf = std::function<std::optional<QString>(const QString &userId)>;

// What a pet event's row shows.
struct PetRow
{
    QString kind;
    PetMark mark = PetMark::paw;
    // The trick a trick mark shows (its still), and the coat the event names (a hatching's
    // kitten); empty when the event carries none.
    QString trick;
    QString coat;
    QList<PetRun> runs; // the line (every kind but the news ones)
    // The news card of "egg_found" and "hatched".
    bool news = false;
    QString serverName;
    QString badge;
    QString timeLabel;
    QString body;
    // From the server's pet state (RowInputs, which also sets the coat above to the pet's or the
    // visitor's): a "named" row of the current name that opens the reveal, the hatching's vote
    // button, the found egg's days.
    QString petName; // the event's
    bool namedOpens = false;
    bool voteButton = false;
    bool feedButton = false; // "hungry", while the feed screen is there
    bool eggOpens = false;   // the found egg's card opens the egg (the egg screen is there)
    qint64 eggDays = 0;
    bool eggPaused = false;
};

// The pet state a row reads (none while it loads or after a failure).
struct PetRowState
{
    QString coat = QStringLiteral("ginger");
    QString name; // the pet's name, empty without one
    bool hasPet = false;
    std::optional<qint64> eggDays; // the egg's lively days, when an egg is known
    bool eggPaused = false;
    QHash<QString, QString> visitCoats; // incoming visit id -> the visiting pet's coat
};
// What the pet state adds to a row of `event`: the trick's coat, the tappable name, the vote
// button and the egg's days. `hooks` say which screens are there (unset hooks leave buttons out).
struct PetRowHooks
{
    bool feed = false;
    bool named = false;
    bool nameVote = false;
    bool egg = false;
};
void notePetState(PetRow &row, const PetEvent &event, const std::optional<PetRowState> &state,
                  const PetRowHooks &hooks);
// Whether a pet message is a visiting pet's: one with a visit id; else, with the server's pet
// state known, one of a server without a pet, or one whose persona name is not the pet's (an
// unnamed pet writes as "Pet"). Without the state it is the server's own pet.
bool petLineIsVisitor(const std::optional<PetRowState> &state, const QString &personaName,
                      const std::optional<QString> &visitId);
// An invite code a home card may use: 1-32 of [A-Za-z0-9_-].
bool isPetInviteCode(const QString &code);

// The tricks a row names, in order.
const QStringList &petTricks();
// `name`, or the translated "pet_unnamed" when it is empty.
QString petRowName(const QString &name);
// "A", "A and B", "A, B and C" ... five or more: the first four "and N more".
QString petNameList(const QStringList &names);
// The back-at phrase of a time after `now` ("Back today at 14:05."); none when it is not later.
std::optional<QString> petBackAt(const std::optional<QDateTime> &until, const QDateTime &now);
// The sentence of an event, or none when none applies (an unknown kind, a missing actor ...).
std::optional<PetSentence> petSentence(const PetEvent &event, const PetNameOf &nameOf, const QDateTime &now);
// `text` cut into runs at each "**"; {name} takes args[name] and stays as written without one.
// Values are never scanned for "**".
QList<PetRun> petRuns(const QString &text, const QHash<QString, QString> &args);
PetMark petMarkOf(const PetEvent &event);
// The row of an event; `fallbackText` (the message's text) when no sentence applies.
PetRow petRowFor(const PetEvent &event, const QString &fallbackText, const QString &timeLabel, const PetNameOf &nameOf,
                 const QString &serverName, const QDateTime &now);

} // namespace bubbles
