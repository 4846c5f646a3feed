/*
 * Draws and drives buttons that paint themselves entirely in paintEvent and pass a click on to a
 * stored function, which may be empty. Setters store the new state and ask for a repaint; a click
 * does not touch m_selected, m_visible or m_favourite, so the owner's callback has to call the
 * setter. In the primary button one chain of measurements serves layout, mouse and painting:
 * labelBounds measures the label, heightForWidth adds insets and ledge, faceRect centres the
 * result, and hitButton and paintEvent work from that face.
 */
#include "kit/controls/buttons/gamified_buttons.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "kit/controls/buttons/kit_paint.h"
#include "kit/controls/buttons/spinner_animation.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/vebrin_style.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "core/theme/color_math.h"

namespace {
constexpr qreal kSubtleFillAlpha = 0.14;
constexpr qreal kSubtleBorderAlpha = 0.4;
constexpr qreal kPressedAlpha = 0.12;
constexpr qreal kHoverAlpha = 0.06;
constexpr qreal kSpinnerStroke = 2.5; // px
// Height of the measuring rectangle, far beyond that of a real label, so that only the width
// limits wrapping.
constexpr int kUnboundedHeight = 100000;

constexpr qreal kFilterSelectedAlpha = 0.2;

constexpr int kFeaturedPadH = 14; // px
constexpr int kFeaturedPadV = 10; // px
constexpr int kFeaturedIconLead = 2;
constexpr int kFeaturedIconGap = 14;
constexpr int kFeaturedChevronGap = 8;
constexpr qreal kFeaturedSubtitleAlpha = 0.9;

constexpr qreal kStarDiscAlpha = 0.55;
const QColor kFavouriteStar(0xFFE8C98A);

// Pressed is tested before hover, because a button held down by the mouse is usually under it too
// and would otherwise get the hover tint. No wash is returned as a colour with alpha 0, which the
// callers test to skip the paint.
QColor washFor(const QAbstractButton *button, const QColor &ink, bool active)
{
    if (!active)
        return Qt::transparent;
    if (button->isDown())
        return colors::scaleAlpha(ink, kPressedAlpha);
    if (button->underMouse())
        return colors::scaleAlpha(ink, kHoverAlpha);
    return Qt::transparent;
}

} // namespace

// ---- GamifiedPrimaryButton

GamifiedPrimaryButton::GamifiedPrimaryButton(const QString &label, std::function<void()> onPressed, Glyph icon,
                                             bool subtle, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_subtle(subtle), m_spinner(new kit::SpinnerAnimation(this))
{
    setText(label);
    setAccessibleName(label);
    // WA_Hover makes Qt repaint on enter and leave, which the hover wash needs since it is worked
    // out during painting.
    setAttribute(Qt::WA_Hover);
    // Maximum lets a layout shrink the button but not stretch it past its hint. The height follows
    // the width the layout picks, so a squeezed label wraps and the button grows taller.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setOnPressed(std::move(onPressed));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A click() made from code does not pass through hitButton(), so the state is checked here
        // as well. The check also keeps an empty std::function from being called, which would
        // throw.
        if (isActive())
            m_onPressed();
    });
}

void GamifiedPrimaryButton::setOnPressed(std::function<void()> onPressed)
{
    // Stored first, because the focus policy and isActive() below read it.
    m_onPressed = std::move(onPressed);
    // Focus depends on the callback alone, so a focused button keeps its focus while it loads. The
    // cursor uses isActive() and so reflects loading too.
    setFocusPolicy(m_onPressed ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void GamifiedPrimaryButton::setIcon(Glyph icon)
{
    m_icon = icon;
    // An icon adds kIconSize + kIconGap = 28 px to the width hint, so layouts have to measure
    // again.
    updateGeometry();
    update();
}

void GamifiedPrimaryButton::setInsets(const std::optional<QMargins> &insets)
{
    // Passing nullopt goes back to kDefaultInsets, see insets().
    m_insets = insets;
    updateGeometry();
    update();
}

void GamifiedPrimaryButton::setSubtle(bool subtle)
{
    m_subtle = subtle;
    // The subtle style has no ledge, so the height hint changes by kLedgeDepth.
    updateGeometry();
    update();
}

void GamifiedPrimaryButton::setLoading(bool loading)
{
    m_loading = loading;
    // Drops a press in progress, so that letting go of the mouse after loading has begun does not
    // count as a click.
    if (loading)
        setDown(false);
    m_spinner->setWanted(loading);
    setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleDescription(loading ? i18n::tr(QStringLiteral("kit_loading")) : QString());
    update();
}

bool GamifiedPrimaryButton::isSpinning() const
{
    return m_spinner->isRunning();
}

// The subtle style is decided first, since its faint tint needs a different ink from the solid
// fill. Without an installed app theme the ink is derived from the primary colour itself.
QColor GamifiedPrimaryButton::foreground() const
{
    if (m_subtle)
        return AppColors::primaryLight();
    if (const AppTheme *theme = installedAppTheme())
        return theme->colorScheme.onPrimary;
    return AppColors::onFill(AppColors::primary());
}

TextStyleSpec GamifiedPrimaryButton::labelStyle() const
{
    if (const AppTheme *theme = installedAppTheme())
        return theme->elevatedButton.label;
    return TextStyleSpec{16, 800};
}

QMargins GamifiedPrimaryButton::insets() const
{
    return m_insets.value_or(kDefaultInsets);
}

// With default insets, a 20 px label and a ledge, heightForWidth() gives 20 + 28 + 4 = 52. In a 60
// px high widget the face then starts at y = 4 and is 48 px high, with 4 px kept below it for the
// ledge. In a widget lower than 52 px the top is 0 and the face shrinks.
QRect GamifiedPrimaryButton::faceRect() const
{
    // A layout may give more height than the label needs; the button keeps its own height,
    // centred in the room.
    const int needed = qMin(height(), heightForWidth(width()));
    const int top = (height() - needed) / 2;
    return QRect(0, top, width(), needed - ledgeRoom());
}

QRect GamifiedPrimaryButton::labelBounds(int textWidth) const
{
    // A label that fits stays on one line: word wrapping at exactly the measured width may break
    // it over a rounding difference.
    const QFontMetricsF fm(labelStyle().font());
    // One pixel of tolerance: in 100 px a label of 100.6 px still counts as one line. paintEvent()
    // decides the same way from the rounded-up width (101 <= 100 + 1), so the measured and the
    // painted wrapping agree.
    const bool fits = fm.horizontalAdvance(text()) <= textWidth + 1;
    // The width can come in as zero or negative when insets and icon take more than the button
    // has, hence the lower limit of 1.
    return fm
        .boundingRect(QRectF(0, 0, qMax(1, textWidth), kUnboundedHeight),
                      (fits ? Qt::TextSingleLine : Qt::TextWordWrap) | Qt::AlignCenter, text())
        .toAlignedRect();
}

int GamifiedPrimaryButton::labelLineCount() const
{
    const QFontMetricsF fm(labelStyle().font());
    const int available = faceRect().width() - insets().left() - insets().right() - iconPart();
    // Rounding absorbs the whole-pixel alignment of the measured height: with 19 px line spacing,
    // a 38 px tall label gives 2. The result is at least 1.
    return qMax(1, qRound(labelBounds(available).height() / fm.lineSpacing()));
}

int GamifiedPrimaryButton::heightForWidth(int width) const
{
    const QMargins m = insets();
    const int available = width - m.left() - m.right() - iconPart();
    int content = labelBounds(available).height();
    // Icon and spinner are kIconSize tall and must fit even beside a label with a lower line.
    if (!m_icon.isNull() || m_loading)
        content = qMax(content, kIconSize);
    return content + m.top() + m.bottom() + ledgeRoom();
}

// The width is built so that heightForWidth() gets the natural label width back and measures a
// single line. For an 80 px label with an icon, w = 80 + 28 + 48 = 156, and 156 - 48 - 28 = 80 is
// available again.
QSize GamifiedPrimaryButton::sizeHint() const
{
    const QMargins m = insets();
    const int natural = qCeil(QFontMetricsF(labelStyle().font()).horizontalAdvance(text()));
    const int w = natural + iconPart() + m.left() + m.right();
    return {w, heightForWidth(w)};
}

QSize GamifiedPrimaryButton::minimumSizeHint() const
{
    const QMargins m = insets();
    const int natural = qCeil(QFontMetricsF(labelStyle().font()).horizontalAdvance(text()));
    // The label may be squeezed to three icon widths, 60 px, and wraps from there; a shorter label
    // keeps its natural width. A 150 px label without an icon gives 60 + 48 = 108.
    const int w = qMin(natural, kIconSize * 3) + iconPart() + m.left() + m.right();
    // Only as tall as one line: a narrower button grows through heightForWidth.
    return {w, heightForWidth(sizeHint().width())};
}

// Only the face reacts to the mouse, not the ledge or the spare room above and below. An inactive
// button is hit nowhere, so no press can start on it.
bool GamifiedPrimaryButton::hitButton(const QPoint &pos) const
{
    return isActive() && faceRect().contains(pos);
}

void GamifiedPrimaryButton::keyPressEvent(QKeyEvent *event)
{
    if (!isActive()) {
        // Keys still arrive while loading, as the focus is kept; ignoring the event lets it go on
        // to the parent widget.
        event->ignore();
        return;
    }
    // Return and Enter click at once on key press, whatever the base class does with them. Other
    // keys, Space among them, go to QAbstractButton.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void GamifiedPrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face(faceRect());
    const QColor primary = AppColors::primary();
    if (m_subtle) {
        decoration::paintBox(&p, face, AppDecorations::buttonRadius, colors::scaleAlpha(primary, kSubtleFillAlpha),
                             BorderSide{colors::scaleAlpha(primary, kSubtleBorderAlpha), 1});
    } else {
        // The ledge goes first so that the face lies on top of it.
        decoration::paintLedge(&p, face, AppDecorations::buttonRadius,
                               AppDecorations::ledge(AppColors::primaryDark()).front());
        decoration::paintBox(&p, face, AppDecorations::buttonRadius, primary);
    }
    const QColor ink = foreground();
    const QColor wash = washFor(this, ink, isActive());
    if (wash.alpha() > 0)
        decoration::paintBox(&p, face, kRippleRadius, wash);
    if (kit::showsFocusRing(this))
        kit::paintFocusRing(&p, face, AppDecorations::buttonRadius);

    const QMargins m = insets();
    const QRect content = faceRect().marginsRemoved(m);
    // The spinner stands in for icon and label, so painting ends here, with face, wash and focus
    // ring already drawn.
    if (m_loading) {
        const QRectF spin(content.center().x() - kIconSize / 2.0, content.center().y() - kIconSize / 2.0 + 0.5,
                          kIconSize, kIconSize);
        kit::paintSpinner(&p, spin, kSpinnerStroke, ink, m_spinner->phase());
        return;
    }
    const QFont font = labelStyle().font();
    const int natural = qCeil(QFontMetricsF(font).horizontalAdvance(text()));
    const int room = content.width() - iconPart();
    const bool fits = natural <= room + 1;
    // A label that fits takes its natural width so that it can be centred together with the icon;
    // a wrapped one takes all the room there is.
    const int textWidth = qMax(1, fits ? natural : room);
    const int block = iconPart() + textWidth;
    // Icon and label are centred as one block. With content 200 px wide from x = 24, an 80 px
    // label and an icon, the block is 108 px, left is 24 + 46 = 70 and the label starts at 98.
    const int left = content.left() + (content.width() - block) / 2;
    QRect iconBox(left, content.center().y() - kIconSize / 2, kIconSize, kIconSize);
    QRect textBox(left + iconPart(), content.top(), textWidth, content.height());
    // Right to left, the two swap ends inside the same block: in the example above the icon moves
    // to x = 158 and the label to 70, which keeps the 8 px gap.
    if (layoutDirection() == Qt::RightToLeft) {
        iconBox.moveLeft(left + block - kIconSize);
        textBox.moveLeft(left);
    }
    if (!m_icon.isNull())
        glyph::paint(&p, QRectF(iconBox), m_icon, kIconSize, ink);
    p.setFont(font);
    p.setPen(ink);
    // Keeps a label with more lines than the height can hold from running over the insets.
    p.setClipRect(content);
    // drawText() clips to its box, so a one-line label gets a pixel more on both sides and
    // rounding does not cut its edges.
    p.drawText(textBox.adjusted(fits ? -1 : 0, 0, fits ? 1 : 0, 0),
               Qt::AlignCenter | (fits ? Qt::TextSingleLine : Qt::TextWordWrap), text());
}

// ---- FilterButton

FilterButton::FilterButton(const QString &label, bool selected, std::function<void()> onTap, std::optional<int> count,
                           QWidget *parent)
    : QAbstractButton(parent), m_selected(selected), m_count(count), m_onTap(std::move(onTap))
{
    // The selection is passed as a function that reads m_selected when called, so the shared
    // set-up sees later changes and not just the constructor's value.
    kit::setUpSelectable(
        this, label, selected, QSizePolicy::Fixed, [this] { return m_selected; },
        [this] {
            if (m_onTap)
                m_onTap();
        });
}

void FilterButton::setSelected(bool selected)
{
    // Set before setChecked(), so that a listener to the toggled() signal already reads the new
    // value from isSelected().
    m_selected = selected;
    setChecked(selected);
    update();
}

void FilterButton::setCount(std::optional<int> count)
{
    m_count = count;
    updateGeometry();
    update();
}

// A missing, zero or negative count gives an empty string. The size hint and the painting both go
// by this text, so no gap is reserved for a count that is not shown.
QString FilterButton::countText() const
{
    return m_count && *m_count > 0 ? QString::number(*m_count) : QString();
}

// The free kEndSpace lies on the right, or on the left in right-to-left layouts. At a width of 100
// the pill covers x = 0 to 93, or 6 to 99 when mirrored.
QRect FilterButton::pillRect() const
{
    return QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, width() - kEndSpace, kHeight));
}

// A 40 px label with a 12 px count gives 40 + 6 + 12 = 58, plus 28 for the padding and 6 for the
// end space: 92 px.
QSize FilterButton::sizeHint() const
{
    int w = qCeil(QFontMetricsF(TextStyleSpec{13, 700}.font()).horizontalAdvance(text()));
    if (!countText().isEmpty())
        w += kCountGap + qCeil(QFontMetricsF(TextStyleSpec{12, 700}.font()).horizontalAdvance(countText()));
    return {w + 2 * kPadding + kEndSpace, kHeight};
}

bool FilterButton::hitButton(const QPoint &pos) const
{
    // The space after the pill belongs to the widget but does not take clicks.
    return pillRect().contains(pos);
}

void FilterButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill(pillRect());
    const qreal radius = pill.height() / 2.0;
    if (m_selected) {
        const QColor tint = colors::scaleAlpha(AppColors::primary(), kFilterSelectedAlpha);
        decoration::paintBox(&p, pill, radius, tint, BorderSide{tint, 1});
    } else {
        decoration::paintBox(&p, pill, radius, AppColors::cardBackground(), BorderSide{AppColors::divider(), 1});
    }
    const QColor wash = kit::highlightFor(this);
    if (wash.alpha() > 0)
        decoration::paintBox(&p, pill, radius, wash);
    if (kit::showsFocusRing(this))
        kit::paintFocusRing(&p, pill, radius);

    const QFont labelFont = TextStyleSpec{13, 700}.font();
    const QFont countFont = TextStyleSpec{12, 700}.font();
    const int labelW = qCeil(QFontMetricsF(labelFont).horizontalAdvance(text()));
    const QString count = countText();
    const int countW = count.isEmpty() ? 0 : qCeil(QFontMetricsF(countFont).horizontalAdvance(count));
    const QRect inner = pillRect().adjusted(kPadding, 0, -kPadding, 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect labelBox(inner.left(), inner.top(), labelW, inner.height());
    QRect countBox(inner.left() + labelW + kCountGap, inner.top(), countW, inner.height());
    // Mirrored, the label ends at the right and the count sits to its left. With inner.right() at
    // 85 and a 40 px label, the label covers 46 to 85 and the count ends at 39, leaving 6 px
    // between them.
    if (rtl) {
        labelBox.moveRight(inner.right());
        countBox.moveRight(inner.right() - labelW - kCountGap);
    }
    p.setFont(labelFont);
    p.setPen(m_selected ? AppColors::onSurface() : AppColors::textSecondary());
    p.drawText(labelBox, Qt::AlignCenter, text());
    if (!count.isEmpty()) {
        p.setFont(countFont);
        p.setPen(m_selected ? AppColors::textSecondary() : AppColors::textTertiary());
        p.drawText(countBox, Qt::AlignCenter, count);
    }
}

// ---- FeaturedRow

FeaturedRow::FeaturedRow(Glyph icon, const QString &title, const QString &subtitle, std::function<void()> onTap,
                         QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_title(title), m_subtitle(subtitle), m_onTap(std::move(onTap))
{
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

// Icon, chevron, gaps and padding add up to 94 px; the longer of the two texts comes on top. The
// fonts must match those in paintEvent(), or the texts are elided at the hinted width.
QSize FeaturedRow::sizeHint() const
{
    const int titleW = qCeil(QFontMetricsF(TextStyleSpec{15, 600}.font()).horizontalAdvance(m_title));
    const int subW = qCeil(QFontMetricsF(TextStyleSpec{12, 700}.font()).horizontalAdvance(m_subtitle));
    const int w = 2 * kFeaturedPadH + kFeaturedIconLead + kIconSize + kFeaturedIconGap + qMax(titleW, subW) +
                  kFeaturedChevronGap + kChevronSize;
    return {w, kMinHeight};
}

// Leaves no width for the texts, since paintEvent() can elide both of them.
QSize FeaturedRow::minimumSizeHint() const
{
    return {2 * kFeaturedPadH + kFeaturedIconLead + kIconSize + kFeaturedIconGap + kFeaturedChevronGap + kChevronSize,
            kMinHeight};
}

void FeaturedRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const QPainterPath shape = decoration::roundedRect(box, kRadius);
    p.fillPath(shape, QBrush(AppDecorations::featuredGradient().toGradient()));
    // This row has no inactive state, so the wash follows press and hover even when no callback is
    // set.
    const QColor wash = washFor(this, Qt::white, true);
    if (wash.alpha() > 0)
        p.fillPath(shape, wash);
    if (kit::showsFocusRing(this))
        kit::paintFocusRing(&p, box, kRadius);

    const Qt::LayoutDirection dir = layoutDirection();
    const QRect inner = rect().adjusted(kFeaturedPadH, kFeaturedPadV, -kFeaturedPadH, -kFeaturedPadV);
    const int mid = inner.center().y();
    // Boxes are computed as for left to right, and visualRect() mirrors each one within the row
    // when the direction is reversed.
    const QRect iconBox = QStyle::visualRect(
        dir, rect(), QRect(inner.left() + kFeaturedIconLead, mid - kIconSize / 2, kIconSize, kIconSize));
    glyph::paintIconOrSpark(&p, QRectF(iconBox), m_icon, kIconSize, Qt::white);
    // QRect::right() is the last pixel inside, hence the + 1. In a 300 px row inner.right() is 285
    // and the chevron covers 266 to 285.
    const QRect chevronBox = QStyle::visualRect(
        dir, rect(), QRect(inner.right() - kChevronSize + 1, mid - kChevronSize / 2, kChevronSize, kChevronSize));
    glyph::paint(&p, QRectF(chevronBox), glyph::chevronToEnd(dir), kChevronSize, Qt::white);

    const int textLeft = inner.left() + kFeaturedIconLead + kIconSize + kFeaturedIconGap;
    // In that 300 px row the text starts at 52 and gets 285 - 20 - 8 - 52 = 205 px. A row narrower
    // than its fixed parts gets 0, not a negative width.
    const int textWidth = qMax(0, inner.right() - kChevronSize - kFeaturedChevronGap - textLeft);
    const QFont titleFont = TextStyleSpec{15, 600}.font();
    const QFont subFont = TextStyleSpec{12, 700}.font();
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(subFont);
    const int titleH = qCeil(tm.height());
    const int subH = qCeil(sm.height());
    // Title and subtitle are centred as one block: heights of 18 and 15 put the top 16 px above
    // the middle.
    const int top = mid - (titleH + subH) / 2;
    // Resolves the leading edge to an absolute side, so drawText() does not mirror it a second
    // time.
    const Qt::Alignment lead = QStyle::visualAlignment(dir, Qt::AlignLeading) | Qt::AlignVCenter;
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QStyle::visualRect(dir, rect(), QRect(textLeft, top, textWidth, titleH)), int(lead),
               tm.elidedText(m_title, Qt::ElideRight, textWidth));
    p.setFont(subFont);
    p.setPen(colors::scaleAlpha(Qt::white, kFeaturedSubtitleAlpha));
    p.drawText(QStyle::visualRect(dir, rect(), QRect(textLeft, top + titleH, textWidth, subH)), int(lead),
               sm.elidedText(m_subtitle, Qt::ElideRight, textWidth));
}

// ---- PasswordVisibilityToggle

PasswordVisibilityToggle::PasswordVisibilityToggle(bool visible, std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent), m_visible(visible), m_onPressed(std::move(onPressed))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(kSide, kSide);
    retranslate();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
}

void PasswordVisibilityToggle::setPasswordVisible(bool visible)
{
    m_visible = visible;
    retranslate();
    update();
}

// The icon shows what a click will do, not the present state, in line with the tip set by
// retranslate().
Glyph PasswordVisibilityToggle::icon() const
{
    return m_visible ? glyphs::visibilityOff : glyphs::visibility;
}

// The tip depends on both the state and the language, so it is set again whenever either changes.
void PasswordVisibilityToggle::retranslate()
{
    const QString tip = i18n::tr(m_visible ? QStringLiteral("hide_password") : QStringLiteral("show_password"));
    setToolTip(tip);
    setAccessibleName(tip);
}

void PasswordVisibilityToggle::changeEvent(QEvent *event)
{
    // The tip is a stored string and would stay in the old language without this.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QAbstractButton::changeEvent(event);
}

void PasswordVisibilityToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor wash = kit::highlightFor(this);
    if (wash.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawEllipse(QRectF(rect()));
    }
    glyph::paint(&p, QRectF(rect()), icon(), kIconSize, AppColors::textSecondary());
}

// ---- GifStarButton

GifStarButton::GifStarButton(bool favourite, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_favourite(favourite), m_onTap(std::move(onTap))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(kSide, kSide);
    retranslate();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

void GifStarButton::setFavourite(bool favourite)
{
    m_favourite = favourite;
    retranslate();
    update();
}

QColor GifStarButton::starColor() const
{
    return m_favourite ? kFavouriteStar : QColor(Qt::white);
}

// Names the action a click performs: a favourite offers removal, any other GIF offers adding.
void GifStarButton::retranslate()
{
    const QString tip =
        i18n::tr(m_favourite ? QStringLiteral("gif_favorite_remove") : QStringLiteral("gif_favorite_add"));
    setToolTip(tip);
    setAccessibleName(tip);
}

void GifStarButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QAbstractButton::changeEvent(event);
}

// Only the round disc is clickable. The side is 18 + 2 * 5 = 28, so the radius is 14: a click at
// (4, 4) is 10 px off the centre both ways, and 200 > 196 misses, while (5, 4) gives 181 and hits.
bool GifStarButton::hitButton(const QPoint &pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= (kSide / 2.0) * (kSide / 2.0);
}

void GifStarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The dark, translucent disc sets the star off from whatever lies behind the button.
    p.setBrush(colors::scaleAlpha(Qt::black, kStarDiscAlpha));
    p.drawEllipse(QRectF(rect()));
    const QColor wash = washFor(this, Qt::white, true);
    if (wash.alpha() > 0) {
        p.setBrush(wash);
        p.drawEllipse(QRectF(rect()));
    }
    if (kit::showsFocusRing(this)) {
        p.setPen(QPen(AppColors::primaryLight(), 1.5));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so insetting by half of its 1.5 px width keeps the ring
        // inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
    glyph::paint(&p, QRectF(rect()), icon(), kStarSize, starColor());
}
