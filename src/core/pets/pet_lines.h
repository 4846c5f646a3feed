#pragma once
// Whose pet wrote a pet message: the server's own or a visiting one.
#include <QList>
#include <QString>

#include <optional>

#include "core/pets/pet_cells.h"

class ChatMessage;
struct PetView;

// A pet line is a visitor's when it carries a visit id, when the server has no pet, or when its
// persona's name is not the pet's ("Pet" for a pet without a name); the names compare exactly.
// Without a state (not loaded yet) it is the own pet's.
bool petLineIsVisitor(const std::optional<PetView> &view, const QString &personaName, const QString &visitId);
// The same rule on its parts, for readers that keep their own copy of the pet's state.
bool petLineIsVisitor(bool loaded, bool hasPet, const QString &petName, const QString &personaName, bool visiting);

// Whether the guessing game of the "guess" pet message at `index` is still open: no later pet
// message starts another guess, and no later "guess_try" is right or gives the answer. `messages`
// in the chat's order, oldest first; a "guess" event in a message not from the pet ends nothing.
bool petGuessIsLive(const QList<ChatMessage> &messages, qsizetype index);

// The translated name of a coat ("pet_coat_" + its wire name).
QString petCoatName(PetCoat coat);
