#pragma once
// The pet's shown name: its own trimmed, else the translated "Kitten".
#include <QDateTime>
#include <QString>

#include <optional>

#include "core/pets/pet_records.h"

QString petName(const std::optional<PetRemote> &pet);
// The name of a visiting pet, the same way.
QString petVisitorName(const PetVisit &visit);

// The most code points a name may have, counted once trimmed.
inline constexpr qsizetype kPetNameLimit = 24;
// Whether `name`, trimmed, is a name the vote takes (1 to kPetNameLimit code points).
bool petNameFits(const QString &name);
// The tally as the member's vote for `name` changes it, until the next load says otherwise: the
// old vote leaves its name, the new one joins the same name in any letter case (keeping its
// spelling) or a new entry; names without votes go; most votes first, ties in their old order.
QList<NameTally> petTallyWithVote(QList<NameTally> tally, const std::optional<QString> &myVote, const QString &name);

// `name` between the first-strong isolate marks (U+2068, U+2069), so that a right-to-left name
// cannot turn the sentence it is put in round.
QString petIsolate(const QString &name);
// The closing text of a vote that ends at `endsAt`: "closing now" under a whole minute ahead (a
// past time too), whole minutes under an hour, else whole hours; empty without a close time.
QString petVoteCloses(const std::optional<QDateTime> &endsAt, const QDateTime &now);
// An edit of the suggestion field as the field keeps it: the white space in front stays, and of
// the rest at most kPetNameLimit code points (trailing white space not counted while it fits).
QString petNameLimited(const QString &text);
// The name the vote button votes for: the trimmed typed text, else the picked name, else the
// member's vote, else the leading name of the tally; none when there is none of them.
std::optional<QString> petVoteChoice(const QString &typed, const std::optional<QString> &picked,
                                     const std::optional<QString> &myVote, const QList<NameTally> &tally);
// Whether both are there and equal in any letter case (voting again changes nothing).
bool petVoteSame(const std::optional<QString> &choice, const std::optional<QString> &myVote);
