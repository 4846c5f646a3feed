/*
 * Paints two custom widgets by hand: a level bar, and a selectable tile with an icon, a title and
 * a wrapped description. Their setters store state and schedule a repaint, and the paint handlers
 * derive colours and geometry from that state. The tile's height depends on its width through the
 * wrapped line count, so measuring and painting share one font helper and one wrapping helper. A
 * resize that changes the needed height asks the layout to query the size hint again. Both widgets
 * mirror themselves in right-to-left layouts.
 */
#include "features/settings/voice_widgets.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "core/settings/voice_values.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"

namespace {
constexpr Glyph kCheckGlyph{0xe86c};
} // namespace

LevelMeter::LevelMeter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("voice_mic_meter"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelMeter::setLevel(double level)
{
    // Out-of-range input is pinned to the ends, so 1.3 is kept as 1.0; paintEvent relies on this,
    // as a larger value would make the fill wider than the track.
    m_level = std::clamp(level, 0.0, 1.0);
    update();
}

QColor LevelMeter::fillColor() const
{
    switch (user_settings::meterTone(m_level)) {
    case user_settings::MeterTone::clipping:
        return AppColors::danger();
    case user_settings::MeterTone::loud:
        return QColor(0xFFE8C98A);
    case user_settings::MeterTone::normal:
        // Leaves the switch for the final return. With no default label, compilers that check enum
        // switches can warn when a new tone is added.
        break;
    }
    return AppColors::primary();
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    p.setBrush(AppColors::onSurface12());
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    // At zero only the empty track is drawn; without this return the minimum width below would
    // still show a dot.
    if (m_level <= 0)
        return;
    QRectF fill(rect());
    // The fill is never narrower than it is high, so its rounded ends keep their shape. On a bar
    // 200 px wide and 8 px high, level 0.01 would give 2 px and is drawn as 8, while level 0.5
    // gives 100.
    fill.setWidth(std::max(fill.height(), fill.width() * m_level));
    if (layoutDirection() == Qt::RightToLeft)
        fill.moveRight(rect().right() + 1);
    p.setBrush(fillColor());
    p.drawRoundedRect(fill, radius, radius);
}

ChoiceTile::ChoiceTile(char16_t icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChoiceTile::setTexts(const QString &title, const QString &description)
{
    setText(title);
    m_description = description;
    // The size hint depends on the description, so the layout has to ask again; a repaint alone
    // would keep the old height.
    updateGeometry();
    update();
}

// Changes only the look: it neither touches the button's checked state nor emits a signal, and it
// does not clear other tiles. Keeping a single tile chosen is up to the caller.
void ChoiceTile::setChosen(bool chosen)
{
    m_chosen = chosen;
    update();
}

namespace {
constexpr int kTilePadY = 10;       // px above the title and below the description
constexpr int kTitleBand = 22;      // px from the title's top to the description's
constexpr int kTileStartSide = 48;  // px: the icon's column
constexpr int kTileEndSide = 44;    // px: the check's column
constexpr int kTileMinHeight = 68;  // px
constexpr int kTileHintWidth = 360; // px

QFont descriptionFont(const QFont &base)
{
    // Works on a copy, so the family and style of the widget's font are kept and only the size is
    // fixed.
    QFont body = base;
    body.setPixelSize(12);
    return body;
}

// The description broken at word ends into lines of at most `width` px (a word wider than a
// line stands on its own line).
QStringList wrapped(const QString &text, const QFont &font, int width)
{
    const QFontMetrics m(font);
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString tried = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The first word of a line is accepted whatever its width, otherwise an over-wide word
        // would push an empty line before it. With a width of 100, words of 40 px and spaces of 4,
        // two words take 84 and stay together; a third would reach 128 and starts a new line.
        if (line.isEmpty() || m.horizontalAdvance(tried) <= width) {
            line = tried;
            continue;
        }
        lines << line;
        line = word;
    }
    // Stores the last line, which the loop never does. Empty or all-space text yields no lines at
    // all.
    if (!line.isEmpty())
        lines << line;
    return lines;
}
} // namespace

QSize ChoiceTile::sizeHint() const
{
    // Uses the current width once there is one, so the hint follows the wrapping at the real size;
    // 360 is only the fallback for a zero width.
    return {kTileHintWidth, heightForWidth(width() > 0 ? width() : kTileHintWidth)};
}

int ChoiceTile::heightForWidth(int width) const
{
    // Must match the text box in paintEvent: 1 px of inset on each side plus both columns, so a
    // 360 px tile leaves 266 px for text. The lower bound of 1 keeps very narrow tiles from giving
    // a zero or negative width.
    const int textWidth = std::max(1, width - 2 - kTileStartSide - kTileEndSide);
    const auto lines = int(wrapped(m_description, descriptionFont(font()), textWidth).size());
    // With a line spacing of 15, one line gives 2 + 20 + 22 + 15 = 59, raised to the minimum of
    // 68, and two lines give 74.
    const int height = 2 + 2 * kTilePadY + kTitleBand + lines * QFontMetrics(descriptionFont(font())).lineSpacing();
    return std::max(kTileMinHeight, height);
}

QStringList ChoiceTile::descriptionLines() const
{
    return wrapped(m_description, descriptionFont(font()), std::max(1, width() - 2 - kTileStartSide - kTileEndSide));
}

void ChoiceTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // A new width can change how many lines the description takes.
    if (heightForWidth(width()) != height())
        updateGeometry();
}

void ChoiceTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the 2 px border of a chosen tile, half of which lies outside the
    // box and would otherwise be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(m_chosen ? AppColors::primary() : AppColors::divider(), m_chosen ? 2 : 1));
    p.setBrush(m_chosen ? AppColors::selected() : (underMouse() ? AppColors::hover() : AppColors::cardBackground()));
    p.drawRoundedRect(box, 14, 14);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF icon =
        rtl ? QRectF(box.right() - 48, box.top(), 48, box.height()) : QRectF(box.left(), box.top(), 48, box.height());
    glyph::paint(&p, icon, Glyph{m_icon}, 22, m_chosen ? AppColors::primary() : AppColors::textSecondary());
    const QRectF check =
        rtl ? QRectF(box.left(), box.top(), 44, box.height()) : QRectF(box.right() - 44, box.top(), 44, box.height());
    if (m_chosen)
        glyph::paint(&p, check, kCheckGlyph, 20, AppColors::primary());
    // These literals repeat kTileStartSide, kTileEndSide and kTilePadY. Change them together, or
    // the lines will be wrapped for a width other than the one painted. In right-to-left layouts
    // the two side columns swap.
    QRectF text = box.adjusted(rtl ? 44 : 48, 10, rtl ? -48 : -44, -10);
    QFont title = font();
    title.setPixelSize(14);
    title.setBold(true);
    p.setFont(title);
    p.setPen(AppColors::onSurface());
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft);
    // The title stays on one line and is shortened with an ellipsis, because the height
    // calculation reserves a single fixed band for it.
    p.drawText(text, align | Qt::AlignTop,
               QFontMetrics(title).elidedText(this->text(), Qt::ElideRight, int(text.width())));
    const QFont body = descriptionFont(font());
    p.setFont(body);
    p.setPen(AppColors::textSecondary());
    const int lineHeight = QFontMetrics(body).lineSpacing();
    qreal y = text.top() + kTitleBand;
    for (const QString &line : descriptionLines()) {
        p.drawText(QRectF(text.left(), y, text.width(), lineHeight), align | Qt::AlignTop, line);
        y += lineHeight;
    }
}
