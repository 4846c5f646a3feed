#pragma once
// Dice: the notation typed after "/roll", the roll itself, and the roll marker that a dice-roll
// message carries ("::roll:2d6+1:[3,5]:9::"), which every client turns back into a dice chip.
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>

struct DiceSpec
{
    int count = 1;    // 1..100
    int sides = 6;    // 2..1000
    int modifier = 0; // -1000..1000

    bool operator==(const DiceSpec &other) const = default;
};

struct DiceResult
{
    DiceSpec spec;
    QList<int> rolls; // one per die, in rolling order
    int total = 0;    // sum of rolls + modifier

    // "2d6+1", "3d6-2", "1d20": the count is always written.
    QString notation() const;
    // "::roll:" + notation + ":[" + rolls joined by "," + "]:" + total + "::", no spaces.
    QString toMarker() const;

    bool operator==(const DiceResult &other) const = default;
};

class DiceRoller
{
public:
    static constexpr int kMaxCount = 100;
    static constexpr int kMinSides = 2;
    static constexpr int kMaxSides = 1000;
    static constexpr int kMaxModifier = 1000;

    // The roll marker; groups: 1 count, 2 sides, 3 signed modifier, 4 rolls, 5 total.
    static const QRegularExpression &markerRe();

    // The spec of a notation such as "d20", "2D6 + 3"; none when it is not dice notation or out
    // of bounds.
    static std::optional<DiceSpec> parse(const QString &notation);
    // Why parse refused: "roll_invalid_notation" (not dice notation), "roll_too_large" (out of
    // bounds, including numbers too long to read), or none for a valid notation.
    static std::optional<QString> parseFailureKey(const QString &notation);

    // Rolls `spec` (which must be valid) with the system's cryptographically secure generator.
    static DiceResult roll(const DiceSpec &spec);

    // The first roll marker in `text`, accepted only when it holds `count` rolls and the rolls
    // plus the modifier add up to its total. None otherwise (also when a number is too long).
    static std::optional<DiceResult> parseMarker(const QString &text);
};
