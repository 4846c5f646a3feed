#pragma once
// Whose pet wrote a pet message: the server's own or a visiting one.
#include <QString>

#include <optional>

struct PetView;

// A pet line is a visitor's when it carries a visit id, when the server has no pet, or when its
// persona's name is not the pet's ("Pet" for a pet without a name); the names compare exactly.
// Without a state (not loaded yet) it is the own pet's.
bool petLineIsVisitor(const std::optional<PetView> &view, const QString &personaName, const QString &visitId);
