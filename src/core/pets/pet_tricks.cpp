/*
 * Holds the fixed catalogue of tricks and answers questions about an id by a linear search through
 * it.
 */
#include "core/pets/pet_tricks.h"

const QList<PetTrick> &petTricks()
{
    using G = PetTrickGroup;
    // Built once, on the first call, and never changed afterwards, so the pointers petTrickOf
    // gives out stay valid between calls.
    static const QList<PetTrick> tricks = {
        {QStringLiteral("flip"), G::moves},      {QStringLiteral("spin"), G::moves},
        {QStringLiteral("chase"), G::moves},     {QStringLiteral("dead"), G::moves},
        {QStringLiteral("nap"), G::moves},       {QStringLiteral("dance"), G::moves},
        {QStringLiteral("five"), G::moves},      {QStringLiteral("fetch"), G::moves},
        {QStringLiteral("purr"), G::sounds},     {QStringLiteral("yawn"), G::sounds},
        {QStringLiteral("drumroll"), G::sounds}, {QStringLiteral("howl"), G::sounds},
        {QStringLiteral("cheer"), G::sounds},    {QStringLiteral("joke"), G::says},
        {QStringLiteral("fortune"), G::says},    {QStringLiteral("roast"), G::says},
        {QStringLiteral("poem"), G::says},       {QStringLiteral("rather"), G::says},
        {QStringLiteral("guess"), G::says},
    };
    return tricks;
}

const PetTrick *petTrickOf(const QString &id)
{
    for (const PetTrick &t : petTricks())
        if (t.id == id)
            return &t;
    return nullptr;
}

bool isFreePetTrick(const QString &id)
{
    const PetTrick *t = petTrickOf(id);
    // An unknown id is not free either, so false does not prove that the trick is one of the says.
    return t && t->group != PetTrickGroup::says;
}
