#pragma once
// The pet's sprite art, drawn with QPainter into 150 px cells: the kitten in a pose (with the props
// that say what it does) and the egg. Used by vebrin-make-pet-sheets.
#include <QColor>
#include <QPointF>

#include <optional>

#include "core/pets/pet_cells.h"

class QPainter;

namespace pet_art {

struct Coat
{
    QColor fur, dark, belly, ear, eye, line;
    bool stripes = false;
};

enum class Eyes { open, closed, happy, sad, cross, wide };
enum class Mouth { none, smile, open, yawn, frown, tongue };
enum class Paw { down, side, high, low, tap };

// One picture of the kitten; the props around it say what it is doing.
struct Pose
{
    QPointF gaze; // where it looks, -1..1 each way (right, down)
    Eyes eyes = Eyes::open;
    Mouth mouth = Mouth::smile;
    qreal angle = 0;    // the whole body turned about its middle, degrees
    qreal scaleX = 1;   // a turn seen edge on
    qreal crouch = 0;   // 0 sitting up .. 1 flat
    qreal lift = 0;     // jumped up, px
    qreal shiftX = 0;   // moved sideways, px
    qreal headTilt = 0; // degrees
    Paw left = Paw::down, right = Paw::down;
    qreal tail = 0;      // the tail's swing, -1..1
    bool lying = false;  // on its back, paws up
    bool curled = false; // curled up asleep
    // Props.
    int zees = 0;
    int hearts = 0;
    int notes = 0;
    bool bowl = false;
    std::optional<QPointF> ball;
    std::optional<QPointF> dot;
    bool drum = false;
    bool star = false;
    bool confetti = false;
    bool buzz = false;
    bool sweat = false;
    bool peek = false; // head and paws over the lower edge
};

Coat coatColours(PetCoat coat);
// The kitten in `pose`, in a cell whose top-left corner is the painter's origin.
void drawKitten(QPainter &p, const Coat &c, const Pose &pose);
// The props of `pose` around the kitten.
void drawProps(QPainter &p, const Pose &pose);
// Frame `frame` of an egg stage.
void drawEgg(QPainter &p, PetEggStage stage, int frame);

} // namespace pet_art
