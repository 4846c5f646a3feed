#pragma once
// The pet's shown name: its own trimmed, else the translated "Kitten".
#include <QString>

#include <optional>

#include "core/pets/pet_records.h"

QString petName(const std::optional<PetRemote> &pet);
// The name of a visiting pet, the same way.
QString petVisitorName(const PetVisit &visit);
