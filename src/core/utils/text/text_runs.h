#pragma once
// Styled runs: message text turned into plain data that a rich-text view lays out one after the
// other and paints. Nothing here draws; a colour is a palette role (read from the palette in force
// when painted) or a fixed ARGB value.
#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/utils/text/dice_roller.h"

namespace markup {

// Palette roles a run may name.
enum class ColorRole : quint8 { primary, primaryLight, cardBackground, divider, deepBackground, textSecondary };

class RunColor
{
public:
    RunColor() = default; // opaque black
    static RunColor argb(quint32 value);
    static RunColor fromColor(const QColor &color);
    // The role's colour with its alpha multiplied by `opacity`.
    static RunColor role(ColorRole role, float opacity = 1.0f);

    std::optional<ColorRole> paletteRole() const
    {
        return m_role == kNoRole ? std::nullopt : std::optional<ColorRole>(ColorRole(m_role));
    }
    float opacity() const { return m_opacity; }
    // The fixed value (meaningless for a role).
    quint32 argbValue() const { return m_argb; }
    // The colour to paint: a role from the palette in force, or the fixed value.
    QColor resolve() const;

    bool operator==(const RunColor &other) const = default;

private:
    static constexpr quint8 kNoRole = 0xFF;
    quint32 m_argb = 0xFF000000;
    float m_opacity = 1.0f;
    quint8 m_role = kNoRole;
};

enum class TextDecoration : quint8 { underline, lineThrough };

// Only the attributes a style sets; the rest come from the surrounding text style when painted.
struct TextStyle
{
    std::optional<int> weight; // 100..900; 700 bold, 600 semi-bold
    std::optional<bool> italic;
    std::optional<TextDecoration> decoration;
    std::optional<RunColor> decorationColor;
    std::optional<RunColor> color;
    std::optional<RunColor> background;
    std::optional<double> fontSize;
    QString fontFamily; // empty: inherited

    // This style with every attribute that `own` sets taken from `own`.
    TextStyle overlaidWith(const TextStyle &own) const;
    bool isEmpty() const { return *this == TextStyle{}; }
    bool operator==(const TextStyle &other) const = default;
};

// A tap action made by the parser. The run that holds it and the caller's recognizer list share it.
class TapHandler
{
public:
    explicit TapHandler(std::function<void()> action) : m_action(std::move(action)) {}
    void tap() const
    {
        if (m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
};
using TapHandlerPtr = std::shared_ptr<const TapHandler>;

// Text with an optional style and tap action; a run with a tap action shows the hand pointer.
struct TextRun
{
    QString text;
    TextStyle style;
    TapHandlerPtr tap;
};

// Embedded runs: small views placed in the line, vertically centred on it.

// One custom emoji, looked up by id (and owning server) when shown.
struct CustomEmojiRun
{
    QString emojiId;
    QString name;
    std::optional<QString> serverId;
    bool animated = false;
    double size = 22.0;
};

// A dice roll chip: a small rounded box (fill `background`, thin border `border`) holding in one
// row a die icon (not selectable), the notation and the total, with a tooltip.
struct DiceChipRun
{
    static constexpr double kIconSize = 16.0;
    static constexpr double kNotationSize = 13.0;
    static constexpr double kTotalSize = 14.0;
    static constexpr int kTotalWeight = 700;

    DiceResult dice;
    QString tooltip;
    QString notation;
    QString total;
    RunColor background;
    RunColor border;
    RunColor iconColor; // also the colour of the total
    RunColor notationColor;
};

// The copy button after a fenced code block; it copies `code`.
struct CodeCopyRun
{
    QString code;
};

using Run = std::variant<TextRun, CustomEmojiRun, DiceChipRun, CodeCopyRun>;
using Runs = std::vector<Run>;

// The texts of the text runs, concatenated (embedded runs add nothing).
QString plainText(const Runs &runs);

} // namespace markup
