#pragma once
// The pet's tricks, in the catalogue's order: moves, sounds, then the says.
#include <QString>
#include <QStringList>

enum class PetTrickGroup { moves, sounds, says };

struct PetTrick
{
    QString id;
    PetTrickGroup group;
};

const QList<PetTrick> &petTricks();
// The trick of that id, or nullptr for an id the catalogue does not hold.
const PetTrick *petTrickOf(const QString &id);
inline bool isPetTrick(const QString &id)
{
    return petTrickOf(id) != nullptr;
}
// Moves and sounds cost no food.
bool isFreePetTrick(const QString &id);
