/*
 * Maps pet names, tricks, egg stages and avatar texts to cells of the sprite sheets, and cells to
 * image paths and pixel rectangles. A PetCell carries a sheet name with a column and row: asset()
 * turns the sheet into a file path and PetSheets::src() turns the position into a rectangle. The
 * layouts describe the grids these cells must fit, so cell factories and layouts have to change
 * together. The fixed tables are static locals, built on first use and returned by reference.
 */
#include "core/pets/pet_cells.h"

#include <QHashFunctions>
#include <QStringList>

#include <algorithm>

#include "core/pets/pet_tricks.h"

namespace {

// Shared by the frame clamps and the trick and egg layouts, which keeps a clamped frame inside its
// sheet.
constexpr int kFrames = 8;

// The position in this list is the column in the "front" sheet, so the order must follow the image
// and the length must match the 6 columns in coatSheets().
const QStringList &frontNames()
{
    static const QStringList names{QStringLiteral("sit"),    QStringLiteral("happy"), QStringLiteral("hungry"),
                                   QStringLiteral("asleep"), QStringLiteral("batL"),  QStringLiteral("batR")};
    return names;
}

} // namespace

const QList<PetCoat> &petCoats()
{
    static const QList<PetCoat> coats{PetCoat::ginger, PetCoat::cream, PetCoat::snow, PetCoat::grey, PetCoat::void_};
    return coats;
}

QString petCoatWire(PetCoat coat)
{
    switch (coat) {
    case PetCoat::ginger:
        return QStringLiteral("ginger");
    case PetCoat::cream:
        return QStringLiteral("cream");
    case PetCoat::snow:
        return QStringLiteral("snow");
    case PetCoat::grey:
        return QStringLiteral("grey");
    case PetCoat::void_:
        return QStringLiteral("void");
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new coat is not handled above.
    return QStringLiteral("ginger");
}

// Searches petCoats() through petCoatWire(), so the two directions cannot disagree. A new coat
// must be added to petCoats() to be recognised. The match is case-sensitive.
std::optional<PetCoat> petCoatFromWire(const QString &wire)
{
    for (PetCoat coat : petCoats())
        if (petCoatWire(coat) == wire)
            return coat;
    return std::nullopt;
}

PetCoat petCoatOr(const QString &wire)
{
    return petCoatFromWire(wire).value_or(PetCoat::ginger);
}

QString petCoatAsset(PetCoat coat)
{
    return QStringLiteral("assets/pets/") + petCoatWire(coat);
}

const QList<PetEggStage> &petEggStages()
{
    static const QList<PetEggStage> stages{PetEggStage::egg, PetEggStage::wobble, PetEggStage::crack};
    return stages;
}

QString petEggStageName(PetEggStage stage)
{
    switch (stage) {
    case PetEggStage::egg:
        return QStringLiteral("egg");
    case PetEggStage::wobble:
        return QStringLiteral("wobble");
    case PetEggStage::crack:
        return QStringLiteral("crack");
    }
    return QStringLiteral("egg");
}

std::optional<PetCell> PetCell::named(const QString &name)
{
    const qsizetype col = frontNames().indexOf(name);
    if (col < 0)
        return std::nullopt;
    return PetCell{QStringLiteral("front"), int(col), 0};
}

// Rows are counted, not stored: "says" tricks take no row, so for a free, a "says" and another
// free trick the last is row 1. Reordering the free tricks in petTricks() therefore moves them to
// other rows of the image.
int petFreeTrickRow(const QString &trick)
{
    int row = 0;
    for (const PetTrick &t : petTricks()) {
        if (t.group == PetTrickGroup::says)
            continue;
        if (t.id == trick)
            return row;
        ++row;
    }
    return -1;
}

PetCell PetCell::trick(const QString &trick, int frame)
{
    const int row = petFreeTrickRow(trick);
    if (row < 0)
        throw PetNotFreeTrick(trick);
    // A frame past the end holds the last picture instead of wrapping: 9 becomes 7, and -1 becomes
    // 0.
    return {QStringLiteral("tricks"), std::clamp(frame, 0, kFrames - 1), row};
}

PetCell PetCell::egg(PetEggStage stage, int frame)
{
    return {QStringLiteral("egg/") + petEggStageName(stage), std::clamp(frame, 0, kFrames - 1), 0};
}

QString PetCell::asset(PetCoat coat) const
{
    // Egg sheet names already contain their folder, so "egg/wobble" gives
    // "assets/pets/egg/wobble.webp", while "look" in grey gives "assets/pets/grey/look.webp".
    if (sheet.startsWith(QLatin1String("egg/")))
        return QStringLiteral("assets/pets/") + sheet + QStringLiteral(".webp");
    return petCoatAsset(coat) + QLatin1Char('/') + sheet + QStringLiteral(".webp");
}

QString PetCell::toString() const
{
    return QStringLiteral("PetCell(%1, %2, %3)").arg(sheet).arg(col).arg(row);
}

// Hashes the same three fields that operator== compares, so equal cells get equal hashes.
size_t qHash(const PetCell &cell, size_t seed)
{
    return qHashMulti(seed, cell.sheet, cell.col, cell.row);
}

namespace PetSheets {

QRect src(const PetCell &cell)
{
    // For the rest() cell, column 5 and row 2, the square starts at x 750 and y 300.
    return {cell.col * kCell, cell.row * kCell, kCell, kCell};
}

bool Layout::used(int col, int row) const
{
    if (col < 0 || row < 0 || col >= cols || row >= rows)
        return false;
    // Row 5 of the look sheet leaves its column 6 out.
    return !(sheet == QLatin1String("look") && row == 5 && col == 6);
}

const QList<Layout> &coatSheets()
{
    static const QList<Layout> sheets{
        {QStringLiteral("front"), 6, 1},
        {QStringLiteral("look"), 11, 6},
        {QStringLiteral("tricks"), kFrames, 13},
        {QStringLiteral("peek"), 2, 1},
    };
    return sheets;
}

const QList<Layout> &eggSheets()
{
    static const QList<Layout> sheets = [] {
        QList<Layout> out;
        for (PetEggStage stage : petEggStages())
            out.append({QStringLiteral("egg/") + petEggStageName(stage), kFrames, 1});
        return out;
    }();
    return sheets;
}

} // namespace PetSheets

std::optional<PetAvatarRef> parsePetAvatar(const QString &url)
{
    static const QString scheme = QStringLiteral("pet://");
    if (!url.startsWith(scheme))
        return std::nullopt;
    const QStringList parts = url.mid(scheme.size()).split(QLatin1Char('/'));
    PetAvatarRef ref{PetCell::sit(), petCoatOr(parts.value(0))};
    if (parts.size() >= 2)
        ref.cell = PetCell::named(parts.at(1)).value_or(PetCell::sit());
    return ref;
}

const PetColorMatrix &petEggDimMatrix()
{
    // The colour rows each add up to 1.1, so a grey pixel stays grey and comes out 1.1 times as
    // bright, while differences between channels shrink to 0.3638 of their size. The last row
    // passes alpha through.
    static const PetColorMatrix m{0.5126f, 0.5036f, 0.0838f, 0, 0, 0.1488f, 0.8674f, 0.0838f, 0, 0,
                                  0.1488f, 0.5036f, 0.4476f, 0, 0, 0,       0,       0,       1, 0};
    return m;
}

const PetColorMatrix &petAvatarDimMatrix()
{
    // The colour rows each add up to 1, so greys are unchanged. Pure red becomes 0.37008, 0.17008,
    // 0.17008: the gap between channels falls from 1 to 0.2.
    static const PetColorMatrix m{0.37008f, 0.57216f, 0.05776f, 0, 0, 0.17008f, 0.77216f, 0.05776f, 0, 0,
                                  0.17008f, 0.57216f, 0.25776f, 0, 0, 0,        0,        0,        1, 0};
    return m;
}

const PetColorMatrix &petNoneEggMatrix()
{
    // The colour rows add up to 1.0428, and channel differences shrink to 0.4118 of their size.
    static const PetColorMatrix m{0.5394f, 0.4316f, 0.0718f, 0, 0, 0.1276f, 0.8434f, 0.0718f, 0, 0,
                                  0.1276f, 0.4316f, 0.4836f, 0, 0, 0,       0,       0,       1, 0};
    return m;
}

// The pointer refers to a static table, so the caller must not delete it, and must handle null as
// drawing without a matrix.
const PetColorMatrix *petLookMatrix(PetLook look)
{
    switch (look) {
    case PetLook::plain:
        return nullptr;
    case PetLook::eggDim:
        return &petEggDimMatrix();
    case PetLook::avatarDim:
        return &petAvatarDimMatrix();
    case PetLook::noneEgg:
        return &petNoneEggMatrix();
    }
    return nullptr;
}
