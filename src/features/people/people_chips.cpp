/*
 * Draws the rounded chips and section captions of the people screens. PillChip alone measures,
 * paints and connects clicks; the chips derived from it differ by the Spec they fill in a lambda
 * and hand to its constructor, so a change in PillChip reaches all of them. sizeHint() and
 * paintEvent() go through the same parts in the same order (border, padding, lead glyph, label,
 * trail glyph) and must stay in step, or labels get cut off. Colours are looked up while painting.
 * SectionLabel stands apart as a plain painted caption with its own text style.
 */
#include "features/people/people_chips.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "core/theme/app_colors.h"

namespace people_ui {

namespace {

QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

TextStyleSpec textSpec(qreal size, int weight)
{
    TextStyleSpec s;
    s.size = size;
    s.weight = weight;
    return s;
}

} // namespace

Glyph facetGlyph(Facet facet)
{
    switch (facet) {
    case Facet::lang:
        return Glyph{0xe8e2}; // translate
    case Facet::game:
        return Glyph{0xea28}; // sports_esports
    case Facet::interest:
        return Glyph{0xe7c8}; // interests
    }
    // Reached only by a value outside the enumerators; the result is then a default Glyph.
    return {};
}

QColor accentTint()
{
    return alpha(AppColors::primary(), 0.14);
}

QColor accentBorder()
{
    return alpha(AppColors::primary(), 0.40);
}

// Measuring and painting both take their font from here, so letter spacing counts in the width as
// well as in the drawing.
QFont fontOf(const TextStyleSpec &spec)
{
    QFont f = spec.font();
    if (spec.letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spec.letterSpacing);
    return f;
}

// ---- PillChip

PillChip::PillChip(Spec spec, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_spec(std::move(spec)), m_label(m_spec.label), m_look(m_spec.look)
{
    // The initialisers read label and look from m_spec because the parameter has been moved from;
    // m_spec must therefore be declared before m_label and m_look.
    setText(m_label);
    setFocusPolicy(m_spec.tappable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_spec.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A chip that cannot be tapped lets the mouse through to the widget beneath it, so a clickable
    // parent still gets the click.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_spec.tappable);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Display-only chips pass an empty function; calling one would throw, so it is not connected.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

// Adds up the natural width of the parts and takes the tallest as height. A count pill with a
// label 20.4 px wide and 15 px high becomes 21 + 11 + 11 + 2 = 45 by 15 + 5 + 5 + 2 = 27.
QSize PillChip::sizeHint() const
{
    const QFontMetricsF fm(fontOf(m_spec.text));
    qreal w = fm.horizontalAdvance(m_label);
    qreal h = fm.height();
    if (!m_spec.lead.isNull()) {
        w += m_spec.leadSize + m_spec.gap;
        h = std::max(h, qreal(m_spec.leadSize));
    }
    if (!m_spec.trail.isNull()) {
        // The 5 px are the space before the trail glyph; paintEvent() repeats this number in
        // trailRoom and in the glyph's position.
        w += m_spec.trailSize + 5;
        h = std::max(h, qreal(m_spec.trailSize));
    }
    // The 1 px border above and below and at both ends.
    return QSize(int(std::ceil(w)) + m_spec.padding.left() + m_spec.padding.right() + 2,
                 int(std::ceil(h)) + m_spec.padding.top() + m_spec.padding.bottom() + 2);
}

void PillChip::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PillChip::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PillChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset centres the 1 px pen on the pixel row, which keeps the border sharp
    // and unclipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = box.height() / 2;
    QPainterPath outline;
    outline.addRoundedRect(box, r, r);
    switch (m_look) {
    case Look::accent:
        p.fillPath(outline, accentTint());
        p.setPen(QPen(accentBorder(), 1));
        p.drawPath(outline);
        break;
    case Look::neutral:
        p.fillPath(outline, AppColors::inputFill());
        p.setPen(QPen(AppColors::divider(), 1));
        p.drawPath(outline);
        break;
    case Look::dashed: {
        // 4 px dashes, 3 px gaps, along the whole outline from its start.
        QPen pen(AppColors::divider(), 1);
        // Dash lengths count in pen widths, so they equal pixels only while the pen is 1 px wide.
        pen.setDashPattern({SuggestionChip::kDash, SuggestionChip::kGap});
        // Qt's default square cap would lengthen a dash by half a pen width at both ends, turning
        // 4 and 3 into 5 and 2.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawPath(outline);
        break;
    }
    }
    // The hover or press veil goes over the fill but under the glyphs and the label, so their
    // colours stay unchanged. Pressed wins over hovered.
    if (m_spec.tappable && (m_hovered || isDown()))
        p.fillPath(outline, alpha(AppColors::onSurface(), isDown() ? 0.12 : 0.06));

    // The colour is stored as a function and called on each paint, so a repaint picks up the
    // current theme colour.
    const QColor ink = m_spec.textColor ? m_spec.textColor() : AppColors::onSurface();
    qreal x = 1 + m_spec.padding.left();
    const QRectF inner = QRectF(rect()).adjusted(0, 1 + m_spec.padding.top(), 0, -1 - m_spec.padding.bottom());
    if (!m_spec.lead.isNull()) {
        glyph::paint(&p, QRectF(x, inner.center().y() - m_spec.leadSize / 2.0, m_spec.leadSize, m_spec.leadSize),
                     m_spec.lead, m_spec.leadSize, m_look == Look::dashed ? AppColors::textTertiary() : ink);
        x += m_spec.leadSize + m_spec.gap;
    }
    // Space kept free at the right, so that a long label is elided before it runs into the trail
    // glyph.
    const qreal trailRoom = m_spec.trail.isNull() ? 0 : m_spec.trailSize + 5;
    p.setFont(fontOf(m_spec.text));
    p.setPen(ink);
    const QRectF textBox(x, inner.top(), width() - x - 1 - m_spec.padding.right() - trailRoom, inner.height());
    // The extra pixel keeps rounding from eliding a label that just fits at the size from
    // sizeHint().
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(p.font()).elidedText(m_label, Qt::ElideRight, textBox.width() + 1));
    if (!m_spec.trail.isNull())
        glyph::paint(&p,
                     QRectF(textBox.right() + 5, inner.center().y() - m_spec.trailSize / 2.0, m_spec.trailSize,
                            m_spec.trailSize),
                     m_spec.trail, m_spec.trailSize, ink);
}

// ---- the chips

AnswerPill::AnswerPill(Facet facet, const QString &label, bool muted, bool showIcon, QWidget *parent)
    : PillChip(
          [&] {
              // This lambda runs before the PillChip base exists, so it may use parameters and
              // constants but no members. The same holds for the other chips below.
              Spec s;
              s.label = label;
              s.look = muted ? Look::neutral : Look::accent;
              s.text = textSpec(13, 600);
              s.textColor = muted ? std::function<QColor()>(&AppColors::textSecondary)
                                  : std::function<QColor()>(&AppColors::primaryLight);
              if (showIcon) {
                  s.lead = facetGlyph(facet);
                  s.leadSize = kIconSize;
              }
              s.padding = QMargins(13, 6, 13, 6);
              return s;
          }(),
          {}, parent),
      m_muted(muted)
{
    setObjectName(QStringLiteral("answer_pill"));
}

int AnswerPill::heightFor(const QFont &base)
{
    QFont f = base;
    const TextStyleSpec spec = textSpec(13, 600);
    f.setPixelSize(int(spec.size));
    f.setWeight(QFont::Weight(spec.weight));
    const qreal line = QFontMetricsF(f).height();
    return int(std::ceil(std::max(line, qreal(kIconSize)))) + 12 + 2;
}

ToggleChip::ToggleChip(const QString &label, bool selected, std::function<void()> onTap, QWidget *parent)
    : PillChip(
          [&] {
              Spec s;
              s.label = label;
              s.look = selected ? Look::accent : Look::neutral;
              // Selection changes the weight and adds a tick, so a selected chip is wider than an
              // unselected one with the same label.
              s.text = textSpec(14, selected ? 600 : 400);
              s.textColor = selected ? std::function<QColor()>(&AppColors::primaryLight)
                                     : std::function<QColor()>(&AppColors::textSecondary);
              if (selected) {
                  s.lead = icons::check;
                  s.leadSize = 16;
              }
              s.padding = QMargins(16, 9, 16, 9);
              s.tappable = true;
              return s;
          }(),
          std::move(onTap), parent),
      m_selected(selected)
{
    setObjectName(QStringLiteral("toggle_chip"));
}

RemovablePill::RemovablePill(Facet facet, const QString &label, std::function<void()> onRemove, QWidget *parent)
    : PillChip(
          [&] {
              Spec s;
              s.label = label;
              s.look = Look::accent;
              s.text = textSpec(12, 600);
              s.textColor = &AppColors::primaryLight;
              s.lead = facetGlyph(facet);
              s.leadSize = 14;
              // The cross is only painted, not a button of its own: a click anywhere on the pill
              // calls onRemove.
              s.trail = icons::close;
              s.trailSize = 14;
              s.padding = QMargins(11, 5, 8, 5);
              s.tappable = true;
              return s;
          }(),
          std::move(onRemove), parent)
{
    setObjectName(QStringLiteral("removable_pill"));
}

SuggestionChip::SuggestionChip(const QString &label, std::function<void()> onTap, QWidget *parent)
    : PillChip(
          [&] {
              Spec s;
              s.label = label;
              s.look = Look::dashed;
              s.text = textSpec(13, 400);
              s.textColor = &AppColors::textSecondary;
              s.lead = icons::add;
              s.leadSize = 14;
              s.padding = QMargins(13, 7, 13, 7);
              s.tappable = true;
              return s;
          }(),
          std::move(onTap), parent)
{
    setObjectName(QStringLiteral("suggestion_chip"));
}

// Returns start and length of the dashes along an outline, from the same constants that
// paintEvent() uses for its pen. For length 10 with dash 4 and gap 3 the result is {0, 4} and {7,
// 3}: the last dash is cut at the end. A length of zero or less gives an empty list.
QList<std::pair<qreal, qreal>> SuggestionChip::dashesAlong(qreal length)
{
    QList<std::pair<qreal, qreal>> dashes;
    for (qreal d = 0; d < length;) {
        const qreal end = std::min(d + kDash, length);
        dashes.append({d, end - d});
        d = end + kGap;
    }
    return dashes;
}

CountPill::CountPill(const QString &text, bool highlighted, QWidget *parent)
    : PillChip(
          [&] {
              Spec s;
              s.label = text;
              s.look = highlighted ? Look::accent : Look::neutral;
              s.text = textSpec(12, 700);
              s.textColor = highlighted ? std::function<QColor()>(&AppColors::primaryLight)
                                        : std::function<QColor()>(&AppColors::textTertiary);
              s.padding = QMargins(11, 5, 11, 5);
              // tappable is not set here and no callback is passed on, so the pill serves display
              // only.
              return s;
          }(),
          {}, parent),
      m_highlighted(highlighted)
{
    setObjectName(QStringLiteral("count_pill"));
}

// ---- SectionLabel

SectionLabel::SectionLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("section_label"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The one source of the caption's text style; sizeHint() and paintEvent() both read it, so a
// change here alters measured and drawn text alike.
TextStyleSpec SectionLabel::style()
{
    TextStyleSpec s = textSpec(11, 700);
    s.letterSpacing = 0.5;
    return s;
}

QSize SectionLabel::sizeHint() const
{
    const QFontMetricsF fm(fontOf(style()));
    // Rounds up and adds a pixel, so the caption is not elided at its own preferred width.
    return QSize(int(std::ceil(fm.horizontalAdvance(text()))) + 1, int(std::ceil(fm.height())));
}

void SectionLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(fontOf(style()));
    p.setPen(AppColors::textTertiary());
    // In a narrower space the caption ends in an ellipsis instead of being clipped.
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(p.font()).elidedText(text(), Qt::ElideRight, width() + 1));
}

} // namespace people_ui
