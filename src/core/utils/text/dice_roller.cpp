/*
 * Turns typed dice notation into a checked spec, rolls it, and converts results to and from their
 * marker text. Both parse and parseFailureKey go through readNotation, so a notation is refused
 * exactly when there is a failure key for it. A spec from parse goes to roll, whose result writes
 * itself with toMarker; parseMarker reads such text back and checks its sum. Nothing is kept
 * between calls except the two compiled patterns.
 */
#include "core/utils/text/dice_roller.h"

#include <QRandomGenerator>
#include <QStringList>

#include "core/utils/text/text_basics.h"

namespace {

// Dice notation as typed after "/roll"; groups: 1 count (optional), 2 sides, 3 sign and modifier
// with white space allowed between them. \s and "$" are spelled out (see text_basics.h).
const QRegularExpression &notationRe()
{
    static const QRegularExpression re(
        QStringLiteral("^%1*(\\d+)?[dD](\\d+)%1*([+-]%1*\\d+)?%1*\\z").arg(text::spaceClass()));
    return re;
}

// tooLarge covers every well-formed notation outside the bounds, so 0d6 and 2d1 are tooLarge as
// well, although their numbers are small.
enum class Reading { ok, invalid, tooLarge };

struct NotationReading
{
    Reading reading = Reading::invalid;
    DiceSpec spec;
};

// A decimal number that fits in an int, else none.
std::optional<int> readInt(const QString &digits)
{
    bool ok = false;
    const int v = digits.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

NotationReading readNotation(const QString &notation)
{
    const auto m = notationRe().match(text::withValidUtf16(notation));
    if (!m.hasMatch())
        return {};
    NotationReading out;
    // Set before the numbers are read, so that the early returns below report tooLarge; only
    // passing all the checks changes it to ok.
    out.reading = Reading::tooLarge;
    // A number too long to read is out of bounds, whatever it stands for.
    std::optional<int> count = 1;
    if (m.hasCaptured(1))
        count = readInt(m.captured(1));
    const std::optional<int> sides = readInt(m.captured(2));
    std::optional<int> modifier = 0;
    // For "2D6 + 3" the group holds "+ 3". toInt does not accept a blank after the sign, so the
    // white space is removed first and "+3" reads as 3.
    if (m.hasCaptured(3)) {
        QString signedDigits = m.captured(3);
        signedDigits.removeIf([](QChar c) { return text::isWhiteSpace(c.unicode()); });
        modifier = readInt(signedDigits);
    }
    if (!count || !sides || !modifier)
        return out;
    out.spec = DiceSpec{*count, *sides, *modifier};
    if (*count < 1 || *count > DiceRoller::kMaxCount || *sides < DiceRoller::kMinSides ||
        *sides > DiceRoller::kMaxSides || *modifier < -DiceRoller::kMaxModifier || *modifier > DiceRoller::kMaxModifier)
        return out;
    out.reading = Reading::ok;
    return out;
}

} // namespace

QString DiceResult::notation() const
{
    QString s = QString::number(spec.count) + QLatin1Char('d') + QString::number(spec.sides);
    // A negative number brings its own minus sign, so only a positive one needs a sign added; 0
    // writes nothing.
    if (spec.modifier > 0)
        s += QLatin1Char('+') + QString::number(spec.modifier);
    else if (spec.modifier < 0)
        s += QString::number(spec.modifier);
    return s;
}

QString DiceResult::toMarker() const
{
    QStringList parts;
    parts.reserve(rolls.size());
    for (int r : rolls)
        parts.append(QString::number(r));
    return QStringLiteral("::roll:") + notation() + QStringLiteral(":[") + parts.join(QLatin1Char(',')) +
           QStringLiteral("]:") + QString::number(total) + QStringLiteral("::");
}

const QRegularExpression &DiceRoller::markerRe()
{
    static const QRegularExpression re(QStringLiteral("::roll:(\\d+)d(\\d+)([+-]\\d+)?:\\[([\\d,]+)\\]:(-?\\d+)::"));
    return re;
}

std::optional<DiceSpec> DiceRoller::parse(const QString &notation)
{
    const NotationReading r = readNotation(notation);
    if (r.reading != Reading::ok)
        return std::nullopt;
    return r.spec;
}

std::optional<QString> DiceRoller::parseFailureKey(const QString &notation)
{
    switch (readNotation(notation).reading) {
    case Reading::ok:
        return std::nullopt;
    case Reading::invalid:
        return QStringLiteral("roll_invalid_notation");
    case Reading::tooLarge:
        return QStringLiteral("roll_too_large");
    }
    return QStringLiteral("roll_invalid_notation");
}

DiceResult DiceRoller::roll(const DiceSpec &spec)
{
    DiceResult result;
    result.spec = spec;
    // For a valid spec both clamps change nothing. Otherwise they cap the number of dice and keep
    // the range given to bounded from being empty.
    const int count = qBound(0, spec.count, kMaxCount);
    const int sides = qMax(1, spec.sides);
    result.rolls.reserve(count);
    // An int is wide enough for a valid spec: at most 100 * 1000 from the dice plus 1000 from the
    // modifier, 101000.
    int sum = 0;
    auto *random = QRandomGenerator::system();
    for (int i = 0; i < count; ++i) {
        // bounded gives 0 to sides - 1, so adding 1 gives a face from 1 to sides.
        const int v = int(random->bounded(quint32(sides))) + 1;
        result.rolls.append(v);
        sum += v;
    }
    result.total = sum + spec.modifier;
    return result;
}

std::optional<DiceResult> DiceRoller::parseMarker(const QString &text)
{
    // Only the first match is looked at: when it fails a check below, a later marker in the text
    // is not tried.
    const auto m = markerRe().match(text::withValidUtf16(text));
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<int> count = readInt(m.captured(1));
    const std::optional<int> sides = readInt(m.captured(2));
    const std::optional<int> total = readInt(m.captured(5));
    std::optional<int> modifier = 0;
    if (m.hasCaptured(3))
        modifier = readInt(m.captured(3));
    if (!count || !sides || !total || !modifier)
        return std::nullopt;
    DiceResult result;
    result.spec = DiceSpec{*count, *sides, *modifier};
    result.total = *total;
    // Each number fits in an int but their sum may not, so it is added up in 64 bits. The marker
    // "::roll:2d6+1:[3,5]:9::" gives 1 + 3 + 5 = 9, with two rolls for a count of 2.
    qint64 sum = *modifier;
    // Group 4 may hold stray commas; empty pieces are skipped, so "[3,,5]" counts as two rolls.
    const QStringList pieces = m.captured(4).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const std::optional<int> roll = readInt(piece);
        if (!roll)
            return std::nullopt;
        result.rolls.append(*roll);
        sum += *roll;
    }
    if (result.rolls.size() != *count || sum != *total)
        return std::nullopt;
    return result;
}
