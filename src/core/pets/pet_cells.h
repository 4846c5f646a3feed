#pragma once
// Where every picture of the pet comes from: the coats, the cells of the sprite sheets and their
// places in the sheet images (":/assets/pets/..."), the egg stages, and the "pet://" avatar texts
// of the pet's messages. Every cell is a 150 px square of its sheet.
#include <QList>
#include <QRect>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>

enum class PetCoat { ginger, cream, snow, grey, void_ };

// The five coats in order.
const QList<PetCoat> &petCoats();
// The wire and folder name ("void" for void_).
QString petCoatWire(PetCoat coat);
std::optional<PetCoat> petCoatFromWire(const QString &wire);
// The coat of a wire name, ginger when it names none.
PetCoat petCoatOr(const QString &wire);
// "assets/pets/" + the coat's folder.
QString petCoatAsset(PetCoat coat);

enum class PetEggStage { egg, wobble, crack };
const QList<PetEggStage> &petEggStages();
QString petEggStageName(PetEggStage stage);

// An animated trick that has no sheet row (a "says" trick, or an unknown id).
class PetNotFreeTrick : public std::invalid_argument
{
public:
    explicit PetNotFreeTrick(const QString &trick) : std::invalid_argument("trick: not a free trick"), m_trick(trick) {}
    QString trick() const { return m_trick; }

private:
    QString m_trick;
};

struct PetCell
{
    QString sheet;
    int col = 0;
    int row = 0;

    // The "front" cell of a name ("sit", "happy", "hungry", "asleep", "batL", "batR"), else none.
    static std::optional<PetCell> named(const QString &name);
    // Frame `frame` (clamped to 0..7) of a free trick; throws PetNotFreeTrick for any other id.
    static PetCell trick(const QString &trick, int frame);
    // Frame `frame` (clamped to 0..7) of an egg stage.
    static PetCell egg(PetEggStage stage, int frame);
    static PetCell rest() { return {QStringLiteral("look"), 5, 2}; }
    static PetCell sit() { return {QStringLiteral("front"), 0, 0}; }

    // The sheet image: "assets/pets/egg/<stage>.webp" for egg sheets, whatever the coat, else
    // the coat's folder + "/" + sheet + ".webp".
    QString asset(PetCoat coat) const;
    QString toString() const;
    bool operator==(const PetCell &) const = default;
};

size_t qHash(const PetCell &cell, size_t seed = 0);

// The row of a free trick in the "tricks" sheet, or -1.
int petFreeTrickRow(const QString &trick);
// The frame rate of trick and egg animations.
inline constexpr int kPetFps = 12;

namespace PetSheets {
inline constexpr int kCell = 150;
// The cell's square in its sheet image.
QRect src(const PetCell &cell);

// A sheet as the program draws it: its name, its grid, and whether a cell is ever shown.
struct Layout
{
    QString sheet;
    int cols = 0;
    int rows = 0;
    bool used(int col, int row) const;
    QSize pixelSize() const { return {cols * kCell, rows * kCell}; }
};
// The sheets of one coat: front, look, tricks, peek.
const QList<Layout> &coatSheets();
// The egg sheets ("egg/egg", "egg/wobble", "egg/crack").
const QList<Layout> &eggSheets();
} // namespace PetSheets

// A "pet://coat/cell/..." avatar text: the coat (ginger when unknown) and the cell ("sit" unless
// a known name follows the coat). None for any other text.
struct PetAvatarRef
{
    PetCell cell;
    PetCoat coat = PetCoat::ginger;
    bool operator==(const PetAvatarRef &) const = default;
};
std::optional<PetAvatarRef> parsePetAvatar(const QString &url);

using PetColorMatrix = std::array<float, 20>;

// How a cell is drawn: as it is, or through one of the colour matrices below.
enum class PetLook { plain, eggDim, avatarDim, noneEgg };
// The matrix of a look; none for plain.
const PetColorMatrix *petLookMatrix(PetLook look);

// The colour matrices the pet's pictures are drawn through (rows of red, green, blue, alpha out
// of r, g, b, a and a constant).
// A greyed egg (dimmed egg views).
const PetColorMatrix &petEggDimMatrix();
// A greyed avatar (20 % of the saturation).
const PetColorMatrix &petAvatarDimMatrix();
// The egg of the no-pet view.
const PetColorMatrix &petNoneEggMatrix();
