/*
 * Measures, lays out and paints one text in three modes. heightForWidth(), lineCount() and
 * painting all go through laidOut(), which first asks displayedText() and displayedPixelSize()
 * what the current mode shows. naturalWidth() feeds the size hints and the shrink ratio. Changes
 * that affect the layout end in textChanged(), which must run after the members are set, because
 * it empties the caches the const methods fill.
 */
#include "kit/controls/buttons/kit_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace {
constexpr qreal kUnbounded = 1e6; // px, a width no text reaches
constexpr qreal kMinShrinkPx = 6; // px, the smallest size a shrunk text goes down to
} // namespace

KitText::KitText(const QString &text, const TextStyleSpec &spec, ColorRole color, Mode mode, QWidget *parent)
    : QWidget(parent), m_text(text), m_spec(spec), m_color(std::move(color)), m_mode(mode)
{
    setAccessibleName(text);
    setMode(mode);
}

KitText::~KitText() = default;

void KitText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    textChanged();
}

void KitText::setSpec(const TextStyleSpec &spec)
{
    if (spec == m_spec)
        return;
    m_spec = spec;
    textChanged();
}

void KitText::setColorRole(ColorRole color)
{
    // The kept layouts hold no colour, so a repaint is enough.
    m_color = std::move(color);
    update();
}

void KitText::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    textChanged();
}

void KitText::setMode(Mode mode)
{
    m_mode = mode;
    QSizePolicy policy(QSizePolicy::Preferred, mode == Mode::wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    // Only wrapped text trades width for height; the other modes keep the height of one line.
    policy.setHeightForWidth(mode == Mode::wrap);
    setSizePolicy(policy);
    textChanged();
}

void KitText::textChanged()
{
    for (LaidOut &kept : m_laidOut)
        kept = LaidOut{};
    m_naturalWidth.reset();
    updateGeometry();
    update();
}

QFont KitText::fontAt(qreal pixelSize) const
{
    return m_spec.withSize(pixelSize).font();
}

// The distance between line tops. It uses the style's size even when the font was shrunk, so
// shrinking leaves the height alone: size 16 with line height 1.5 always steps 24 px. Without a
// line height the font's own height counts.
qreal KitText::lineStep(const QFont &font) const
{
    const QFontMetricsF fm(font);
    return m_spec.lineHeight > 0 ? m_spec.size * m_spec.lineHeight : fm.height();
}

namespace {
// A text layout breaks lines only at the line separator; a text's own newlines become one.
QString withLineBreaks(QString text)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}
} // namespace

// The width of the longest line when only the text's own newlines break it, rounded up to whole
// pixels. It is measured at the style's size, whatever size is displayed.
qreal KitText::naturalWidth() const
{
    if (m_naturalWidth)
        return *m_naturalWidth;
    QTextLayout probe;
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    probe.setText(withLineBreaks(m_text));
    probe.setFont(fontAt(m_spec.size));
    probe.setTextOption(option);
    probe.beginLayout();
    qreal width = 0;
    for (QTextLine line = probe.createLine(); line.isValid(); line = probe.createLine()) {
        line.setLineWidth(kUnbounded);
        width = qMax(width, line.naturalTextWidth());
    }
    probe.endLayout();
    m_naturalWidth = std::ceil(width);
    return *m_naturalWidth;
}

// Text and pixel size belong to the key besides the width, since eliding and shrinking depend on
// the widget's present size. The returned reference points into the cache, so use it before
// further calls can reuse its slot.
const KitText::LaidOut &KitText::laidOut(int width) const
{
    const QString shown = displayedText();
    const qreal pixelSize = displayedPixelSize();
    for (const LaidOut &kept : m_laidOut)
        if (kept.layout && kept.width == width && kept.pixelSize == pixelSize && kept.text == shown)
            return kept;

    // Slots are reused in turn, so a fifth distinct layout replaces the oldest.
    LaidOut &slot = m_laidOut[m_nextSlot];
    m_nextSlot = (m_nextSlot + 1) % m_laidOut.size();
    slot.width = width;
    slot.text = shown;
    slot.pixelSize = pixelSize;
    slot.layout = std::make_unique<QTextLayout>();
    QTextLayout &layout = *slot.layout;
    const QFont font = fontAt(pixelSize);
    QTextOption option;
    option.setTextDirection(layoutDirection());
    option.setAlignment(QStyle::visualAlignment(layoutDirection(), m_alignment & Qt::AlignHorizontal_Mask));
    option.setWrapMode(m_mode == Mode::wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setText(withLineBreaks(shown));
    layout.setFont(font);
    layout.setTextOption(option);
    const qreal step = lineStep(font);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Margins can leave a width of zero or less; a line gets at least 1 px.
        line.setLineWidth(qMax(1, width));
        // Centres the line in its step: a 19 px line in a 24 px step sits 2.5 px down.
        line.setPosition(QPointF(0, y + (step - line.height()) / 2.0));
        y += step;
    }
    layout.endLayout();
    slot.height = y;
    return slot;
}

// A widget without a width yet reports the whole text rather than a bare ellipsis.
QString KitText::displayedText() const
{
    if (m_mode != Mode::elide || width() <= 0)
        return m_text;
    return QFontMetricsF(fontAt(m_spec.size)).elidedText(m_text, Qt::ElideRight, contentsRect().width());
}

// Scales by available over natural width, rounded down: size 20 with 150 px of text in 100 px
// gives 13. The result stops at kMinShrinkPx, however narrow the widget.
qreal KitText::displayedPixelSize() const
{
    const int available = contentsRect().width();
    if (m_mode != Mode::shrink || available <= 0)
        return m_spec.size;
    const qreal natural = naturalWidth();
    if (natural <= available)
        return m_spec.size;
    return qMax(kMinShrinkPx, std::floor(m_spec.size * available / natural));
}

int KitText::lineCount(int width) const
{
    return laidOut(width).layout->lineCount();
}

int KitText::heightForWidth(int width) const
{
    if (m_mode != Mode::wrap)
        return sizeHint().height();
    // Layouts ask with the room they have, which may be more than this text may take.
    width = qMin(width, maximumWidth());
    const QMargins m = contentsMargins();
    // Margins come off before the layout and go back onto the height. paintEvent() asks for the
    // same contents width, so it can find this layout in the cache.
    return qCeil(laidOut(width - m.left() - m.right()).height) + m.top() + m.bottom();
}

QSize KitText::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int w = qMin(int(naturalWidth()) + m.left() + m.right(), maximumWidth());
    if (m_mode == Mode::wrap)
        return {w, heightForWidth(qMax(1, w))};
    return {w, qCeil(lineStep(fontAt(m_spec.size))) + m.top() + m.bottom()};
}

// Wrapped text asks for at most two font sizes of width, 28 px at size 14, and less if the text is
// shorter. Elided and shrunk text can give up all width but the margins.
QSize KitText::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const int step = qCeil(lineStep(fontAt(m_spec.size))) + m.top() + m.bottom();
    if (m_mode == Mode::wrap)
        return {qMin(int(naturalWidth()), qCeil(m_spec.size * 2)) + m.left() + m.right(), step};
    return {m.left() + m.right(), step};
}

void KitText::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(color());
    const QRect box = contentsRect();
    const LaidOut &laid = laidOut(box.width());
    // The block sits in the middle when the widget is taller than the text.
    laid.layout->draw(&p, QPointF(box.left(), box.top() + qMax<qreal>(0, (box.height() - laid.height) / 2.0)));
}

// The direction is part of each kept layout's options, so a flip must rebuild them, not just
// repaint.
void KitText::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutDirectionChange:
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
        textChanged();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}
