#pragma once
// The pet's shown name: its own trimmed, else the translated "Kitten".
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
