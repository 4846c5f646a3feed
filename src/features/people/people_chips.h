#pragma once
// The pills of the people screens: answers, choices, picks, suggestions and counts, each one line
// with fully rounded ends, painted from its parameters; and the small upper-case section label.
#include <QAbstractButton>
#include <QFont>
#include <QWidget>

#include <functional>

#include "core/models/person.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/theme/app_theme.h"

namespace people_ui {

// The glyph of each facet.
Glyph facetGlyph(Facet facet);

namespace icons {
inline constexpr Glyph check{0xe5ca};
inline constexpr Glyph close{0xe5cd};
inline constexpr Glyph add{0xe145};
inline constexpr Glyph flag{0xe153};
inline constexpr Glyph moreVert{0xe5d4};
inline constexpr Glyph personAdd{0xe7fe};
inline constexpr Glyph accept{0xe174};
inline constexpr Glyph block{0xe14b};
inline constexpr Glyph clock{0xe8b5};
inline constexpr Glyph copy{0xe14d};
inline constexpr Glyph personOutline{0xe7ff};
inline constexpr Glyph eye{0xe8f4};
inline constexpr Glyph eyeOff{0xe8f5};
inline constexpr Glyph tune{0xe429};
inline constexpr Glyph arrowDown{0xe5c5};
inline constexpr Glyph arrowUp{0xe5c7};
inline constexpr Glyph hourglass{0xe88b};
inline constexpr Glyph search{0xe8b6};
inline constexpr Glyph boxChecked{0xe834};
inline constexpr Glyph boxEmpty{0xe835};
inline constexpr Glyph personSearch{0xf106};
inline constexpr Glyph filterOff{0xeb32};
inline constexpr Glyph groups{0xf233};
inline constexpr Glyph forward{0xe5c8};
inline constexpr Glyph back{0xe5c4};
inline constexpr Glyph chevronLeft{0xe5cb};
inline constexpr Glyph chevronRight{0xe5cc};
inline constexpr Glyph checkCircle{0xe86c};
inline constexpr Glyph error{0xe000};
} // namespace icons

// The accent tint and border every accent-styled pill is drawn with.
QColor accentTint();
QColor accentBorder();

// One pill: an optional leading glyph, the label, an optional trailing glyph. Its look is chosen
// by the subclasses below; only the tappable ones take focus and clicks.
class PillChip : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { accent, neutral, dashed };

    QString label() const { return m_label; }
    Look look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    struct Spec
    {
        QString label;
        Look look = Look::neutral;
        TextStyleSpec text;
        std::function<QColor()> textColor;
        Glyph lead;
        int leadSize = 0;
        Glyph trail;
        int trailSize = 0;
        int gap = 6;
        QMargins padding;
        bool tappable = false;
    };
    PillChip(Spec spec, std::function<void()> onTap, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Spec m_spec;
    QString m_label;
    Look m_look;
    bool m_hovered = false;
};

class AnswerPill : public PillChip
{
    Q_OBJECT
public:
    static constexpr int kIconSize = 15; // px
    AnswerPill(Facet facet, const QString &label, bool muted, bool showIcon, QWidget *parent = nullptr);
    // The height of every answer pill in `font`'s family: the larger of a line and the icon, with
    // the padding and the border.
    static int heightFor(const QFont &base = QFont());
    bool muted() const { return m_muted; }

private:
    bool m_muted;
};

class ToggleChip : public PillChip
{
    Q_OBJECT
public:
    ToggleChip(const QString &label, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    bool selected() const { return m_selected; }

private:
    bool m_selected;
};

class RemovablePill : public PillChip
{
    Q_OBJECT
public:
    RemovablePill(Facet facet, const QString &label, std::function<void()> onRemove, QWidget *parent = nullptr);
};

class SuggestionChip : public PillChip
{
    Q_OBJECT
public:
    static constexpr qreal kDash = 4; // px on
    static constexpr qreal kGap = 3;  // px off
    SuggestionChip(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    // The dashes of a pill outline `size` big: each (start, length) along the outline.
    static QList<std::pair<qreal, qreal>> dashesAlong(qreal length);
};

class CountPill : public PillChip
{
    Q_OBJECT
public:
    CountPill(const QString &text, bool highlighted, QWidget *parent = nullptr);
    bool highlighted() const { return m_highlighted; }

private:
    bool m_highlighted;
};

// An upper-case section title in 11 px bold, tertiary colour.
class SectionLabel : public QWidget
{
    Q_OBJECT
public:
    explicit SectionLabel(const QString &text, QWidget *parent = nullptr);
    static TextStyleSpec style();
    QString text() const { return m_text.toUpper(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// The font of a text style with the letter spacing applied.
QFont fontOf(const TextStyleSpec &spec);

} // namespace people_ui
