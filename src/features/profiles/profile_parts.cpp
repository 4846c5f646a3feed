/*
 * Draws the parts of the profile card by hand and arranges their labels with box layouts. Setters
 * such as setAccents and setArt store a value and call update(), and the next paintEvent reads it.
 * Theme colours used in painting are looked up afresh at each paint, while those in a label's
 * palette are fixed when the label is made. Layout margins, size hints and painted offsets have to
 * agree, so a change to one usually needs the matching change in the paint code. The worn hat and
 * weapon rows are ordinary info rows whose icon square is filled by a callback run during
 * painting.
 */
#include "features/profiles/profile_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "core/l10n/translations.h"
#include "core/people/profile_facts.h"
#include "core/rewards/reward_card.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "kit/cosmetics/gear_info_tooltip.h"
#include "kit/cosmetics/svg_raster.h"
#include "kit/theme/app_theme.h"

namespace profiles {

namespace {

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// `top` at `alpha` laid over `under`, opaque.
QColor blend(const QColor &top, qreal alpha, const QColor &under)
{
    // Linear mix per channel: at alpha 0.55 a channel of 1.0 over 0.2 gives 0.55 + 0.09 = 0.64.
    // The alpha of both inputs is ignored.
    const auto mix = [alpha](float a, float b) { return a * float(alpha) + b * float(1 - alpha); };
    return QColor::fromRgbF(mix(top.redF(), under.redF()), mix(top.greenF(), under.greenF()),
                            mix(top.blueF(), under.blueF()));
}

constexpr int kIconBox = 40;    // px
constexpr int kRowPadX = 16;    // px
constexpr int kRowPadY = 12;    // px
constexpr int kPillHeight = 26; // px
constexpr int kPillDot = 8;     // px

} // namespace

// ---- ProfileBand ------------------------------------------------------------------------------

ProfileBand::ProfileBand(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("profile_band"));
    // The ring painted below ends at 70 + 50 + 6 = 176 px, so it fits within the 182 px height.
    setFixedHeight(kHeaderHeight);
}

void ProfileBand::setAccents(std::optional<QColor> first, std::optional<QColor> second)
{
    m_first = first;
    m_second = second;
    // Mirrors featured() as a dynamic property, so the state can be read through the generic
    // QObject interface too.
    setProperty("featured", featured());
    update();
}

void ProfileBand::setAvatar(QWidget *avatar)
{
    m_avatar = avatar;
    // Reparenting comes first because placeChildren sets a geometry in this band's coordinates.
    avatar->setParent(this);
    placeChildren();
}

void ProfileBand::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void ProfileBand::placeChildren()
{
    // A resize can arrive before setAvatar has been called.
    if (!m_avatar)
        return;
    const QSize size = m_avatar->sizeHint();
    // The centre lies at y = 70 + 50 = 120, exactly on the band's lower edge. For a band 400 px
    // wide and a 100 x 100 hint the avatar's top left corner is (150, 70); a hint of another size
    // stays centred there, but its top is no longer at kAvatarTop.
    const QPoint centre(width() / 2, kAvatarTop + kAvatarRadius);
    m_avatar->setGeometry(QRect(centre - QPoint(size.width() / 2, size.height() / 2), size));
}

void ProfileBand::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF band(0, 0, width(), kBandHeight);
    QLinearGradient gradient;
    if (featured()) {
        gradient = AppDecorations::featuredGradient().toGradient();
        // ObjectMode reads the gradient's coordinates as fractions of the filled rectangle, so the
        // gradient follows the band's width.
        gradient.setCoordinateMode(QGradient::ObjectMode);
    } else {
        const QColor deep = AppColors::deepBackground();
        gradient = QLinearGradient(band.topLeft(), band.bottomRight());
        // At least one accent is set in this branch, and a missing one falls back to the theme
        // colour for its end. Mixing into the deep background keeps both stops opaque, with the
        // second weighted less.
        gradient.setColorAt(0, blend(m_first.value_or(AppColors::primary()), 0.55, deep));
        gradient.setColorAt(1, blend(m_second.value_or(AppColors::secondary()), 0.38, deep));
    }
    p.fillRect(band, gradient);
    // The ring of surface that lifts the avatar off the band.
    const QPointF centre(width() / 2.0, kAvatarTop + kAvatarRadius);
    // Children are painted after their parent, so the avatar covers the middle of this disc and
    // leaves the outer kRing px visible.
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::background());
    p.drawEllipse(centre, kAvatarRadius + kRing, kAvatarRadius + kRing);
}

// ---- ProfilePanel -----------------------------------------------------------------------------

ProfilePanel::ProfilePanel(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    // Content added to the column reaches the panel's edges, so it has to bring its own padding,
    // as ProfileInfoRow does.
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void ProfilePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(AppColors::cardBackground());
    // The half pixel inset centres the 1 px pen on whole pixels; on the bare rect the outer half
    // of the border would fall outside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppDecorations::cardRadius,
                      AppDecorations::cardRadius);
}

// ---- ProfileInfoRow ---------------------------------------------------------------------------

ProfileInfoRow::ProfileInfoRow(Glyph icon, const QString &label, const QString &value, std::optional<QColor> color,
                               const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_color(color), m_label(new QLabel(label)), m_value(new QLabel(value)),
      m_texts(new QVBoxLayout)
{
    auto *row = new QHBoxLayout(this);
    // The left margin, 16 + 40 + 12 = 68 px, keeps the text clear of the icon square, which is no
    // widget but is painted there by paintEvent.
    row->setContentsMargins(kRowPadX + kIconBox + 12, kRowPadY, kRowPadX, kRowPadY);
    row->setSpacing(8);
    // Plain text keeps QLabel from detecting and rendering markup in the strings it is given.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(TextStyleSpec{11, 700}.font());
    QPalette muted = m_label->palette();
    muted.setColor(QPalette::WindowText, AppColors::textTertiary());
    m_label->setPalette(muted);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setWordWrap(true);
    m_value->setFont(TextStyleSpec{14, 600}.font());
    // Caps the wrapped value at three lines; QLabel cuts off what goes beyond and adds no
    // ellipsis.
    m_value->setMaximumHeight(3 * m_value->fontMetrics().lineSpacing());
    m_texts->setSpacing(2);
    m_texts->addWidget(m_label);
    m_texts->addWidget(m_value);
    if (!subtitle.isEmpty())
        addLine(subtitle);
    // The labels were created without a parent, and adding their layout to the row's layout makes
    // them children of this widget.
    row->addLayout(m_texts, 1);
    // 40 + 2 * 12 = 64 px, so the painted square keeps its padding even beside a short text.
    setMinimumHeight(kIconBox + 2 * kRowPadY);
}

QString ProfileInfoRow::label() const
{
    return m_label->text();
}

QString ProfileInfoRow::value() const
{
    return m_value->text();
}

// Lines stack in call order under the value. The constructor uses this for the subtitle, so a
// subtitle is the first of them and carries the same object name.
void ProfileInfoRow::addLine(const QString &text)
{
    auto *line = new QLabel(text);
    line->setTextFormat(Qt::PlainText);
    line->setFont(TextStyleSpec{12, 500}.font());
    QPalette muted = line->palette();
    muted.setColor(QPalette::WindowText, AppColors::textSecondary());
    line->setPalette(muted);
    line->setObjectName(QStringLiteral("profile_row_line"));
    m_texts->addWidget(line);
}

void ProfileInfoRow::setTrailing(QWidget *trailing)
{
    // The cast relies on the constructor having installed a QHBoxLayout. With stretch 0 the
    // control keeps its own width and the text column, at stretch 1, takes the rest.
    static_cast<QHBoxLayout *>(layout())->addWidget(trailing, 0, Qt::AlignVCenter);
}

void ProfileInfoRow::setArt(std::function<QImage(int pixels)> art)
{
    // The callback is kept and run again at each paint, so whatever it captures must stay valid as
    // long as the row does. An empty function brings the glyph back.
    m_art = std::move(art);
    update();
}

void ProfileInfoRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.value_or(AppColors::primaryLight());
    const QRectF box(kRowPadX, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(color, 0.2));
    p.drawRoundedRect(box, 12, 12);
    if (m_art) {
        // Rounded up so that the picture is not asked for too small: at a scale of 1.25, 22 px
        // becomes 27.5 and 28 is requested.
        const QImage art = m_art(int(std::ceil(kArtSize * devicePixelRatioF())));
        if (!art.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF square(box.center() - QPointF(kArtSize, kArtSize) / 2.0, QSizeF(kArtSize, kArtSize));
            p.drawImage(square, art);
        }
        // Art replaces the glyph even when the callback returned a null image; the tinted square
        // then stays empty.
        return;
    }
    glyph::paint(&p, box, m_icon, 20, color);
}

// The row is returned without a parent, so the caller takes ownership by adding it to a layout or
// parent. The empty glyph is not painted, since setArt gives the row a picture callback.
ProfileInfoRow *wornHatRow(const people::WornHatFacts &facts)
{
    auto *row = new ProfileInfoRow(Glyph{}, i18n::tr(QStringLiteral("reward_hat_label")), facts.value,
                                   rewards::rewardRarityColor(facts.rarityName), facts.reason);
    // The id is captured by value because `facts` may be gone by the time the row paints. The hat
    // is looked up at each paint, and an unknown id gives a null image.
    row->setArt([id = facts.hatId](int pixels) {
        const cosmetics::Hat *hat = cosmetics::hatById(id);
        return hat ? cosmetics::hatImage(*hat, cosmetics::HatLayer::preview, AppColors::primary(),
                                         AppColors::secondary(), pixels)
                   : QImage();
    });
    new cosmetics::GearInfoTooltip(row, cosmetics::GearRef::of(QStringLiteral("hat"), facts.hatId), std::nullopt,
                                   facts.reason.isEmpty() ? std::nullopt : std::optional<QString>(facts.reason));
    return row;
}

// Built like the hat's row and likewise returned without a parent. The variant is also copied into
// the callback and handed to weaponImage whatever the weapon is.
ProfileInfoRow *wornWeaponRow(const people::WornWeaponFacts &facts, const QString &kingsSwordVariant)
{
    auto *row = new ProfileInfoRow(Glyph{}, i18n::tr(QStringLiteral("reward_weapon_label")), facts.value,
                                   rewards::rewardRarityColor(facts.rarityName), facts.reason);
    row->setArt([id = facts.weaponId, kingsSwordVariant](int pixels) {
        const cosmetics::Weapon *weapon = cosmetics::weaponById(id);
        return weapon ? cosmetics::weaponImage(*weapon, kingsSwordVariant, pixels) : QImage();
    });
    new cosmetics::GearInfoTooltip(row, cosmetics::GearRef::of(QStringLiteral("weapon"), facts.weaponId), std::nullopt,
                                   facts.reason.isEmpty() ? std::nullopt : std::optional<QString>(facts.reason));
    return row;
}

// ---- ProfilePill ------------------------------------------------------------------------------

ProfilePill::ProfilePill(const QString &text, QColor color, qreal alpha, Glyph icon, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color), m_alpha(alpha), m_icon(icon)
{
    // Set on the widget so that sizeHint measures with the same font paintEvent draws with.
    setFont(TextStyleSpec{12, 700}.font());
    setAccessibleName(text);
}

QSize ProfilePill::sizeHint() const
{
    const int lead = m_icon.isNull() ? kPillDot : 16;
    // Adds up the steps paintEvent takes along x: padding, dot or icon, gap, text, padding. A 50
    // px text needs 12 + 8 + 6 + 50 + 12 = 88 px with a dot and 96 with an icon.
    return {12 + lead + 6 + fontMetrics().horizontalAdvance(m_text) + 12, kPillHeight};
}

// ---- ProfileAction ----------------------------------------------------------------------------

namespace {
constexpr int kActionRadius = 12; // px, the shell's corners
constexpr int kCaptionLines = 2;  // the caption wraps to at most this many lines
QFont captionFont()
{
    return TextStyleSpec{11, 600}.font();
}
} // namespace

ProfileAction::ProfileAction(const QString &label, Glyph icon, Tone tone, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_tone(tone)
{
    setText(label);
    // The tooltip holds the whole label, which the painted caption may have to shorten.
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(captionFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::optional<QColor> ProfileAction::fill() const
{
    // An empty result means an unfilled shell: paintEvent then uses the card background and an
    // outline, and foreground() picks the colour by tone.
    switch (m_tone) {
    case Tone::primaryFill:
        return AppColors::primary();
    case Tone::successFill:
        return AppColors::success();
    case Tone::plain:
    case Tone::danger:
        break;
    }
    return std::nullopt;
}

QColor ProfileAction::foreground() const
{
    if (const std::optional<QColor> f = fill())
        return AppColors::onFill(f);
    return m_tone == Tone::danger ? AppColors::danger() : AppColors::textBright();
}

int ProfileAction::tileHeight()
{
    // Room for two caption lines is reserved even when the label needs one, so tiles in a bar
    // share one height. With a line spacing of 14 px that is 52 + 4 + 28 = 84.
    return kShell + kCaptionGap + kCaptionLines * QFontMetrics(captionFont()).lineSpacing();
}

QSize ProfileAction::sizeHint() const
{
    return {kTileWidth, tileHeight()};
}

QRect ProfileAction::shellRect() const
{
    return {(width() - kShell) / 2, 0, kShell, kShell};
}

QRect ProfileAction::captionRect() const
{
    return {0, kShell + kCaptionGap, width(), height() - kShell - kCaptionGap};
}

void ProfileAction::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ProfileAction::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ProfileAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shell = QRectF(shellRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const std::optional<QColor> f = fill();
    QColor base = f.value_or(AppColors::cardBackground());
    if (!isEnabled())
        base.setAlphaF(0.5f);
    // Filled shells have no outline; the others have a 1 px divider line that becomes 2 px in the
    // primary colour on focus.
    p.setPen(f ? QPen(Qt::NoPen) : QPen(hasFocus() ? AppColors::primary() : AppColors::divider(), hasFocus() ? 2 : 1));
    p.setBrush(base);
    p.drawRoundedRect(shell, kActionRadius, kActionRadius);
    // The hover tint goes over the fill but under the glyph, so the icon keeps its full colour.
    if (m_hovered || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::hover());
        p.drawRoundedRect(shell, kActionRadius, kActionRadius);
    }
    glyph::paint(&p, shell, m_icon, kGlyphSize, foreground());
    p.setFont(font());
    p.setPen(m_tone == Tone::danger ? AppColors::danger() : AppColors::textSecondary());
    const QRect caption = captionRect();
    const QFontMetrics m(font());
    // Wrapped at word breaks; a word longer than the tile ends in an ellipsis.
    QStringList lines;
    QString line;
    for (const QString &word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString tried = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The first word of a line is accepted at any width; otherwise an overlong word would
        // leave a blank line before it. In 68 px, words of 30, 30 and 40 px with 3 px spaces give
        // 63 px on the first line and move the third word to the next.
        if (line.isEmpty() || m.horizontalAdvance(tried) <= caption.width()) {
            line = tried;
            continue;
        }
        lines << line;
        line = word;
    }
    if (!line.isEmpty())
        lines << line;
    // Surplus lines are folded into the last one allowed: "a", "b", "c" become "a" and "b c", and
    // the elision below shortens the second where it is too wide.
    if (lines.size() > kCaptionLines) {
        const QStringList rest = lines.mid(kCaptionLines - 1);
        lines = lines.mid(0, kCaptionLines - 1) << rest.join(QLatin1Char(' '));
    }
    int y = caption.top();
    for (const QString &shown : lines) {
        p.drawText(QRect(caption.left(), y, caption.width(), m.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop,
                   m.elidedText(shown, Qt::ElideRight, caption.width()));
        y += m.lineSpacing();
    }
}

void ProfilePill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(m_color, m_alpha));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    // x moves by the same amounts that sizeHint adds up, so the two must be changed together.
    qreal x = 12;
    if (m_icon.isNull()) {
        p.setBrush(m_color);
        p.drawEllipse(QRectF(x, (height() - kPillDot) / 2.0, kPillDot, kPillDot));
        x += kPillDot;
    } else {
        glyph::paint(&p, QRectF(x, (height() - 16) / 2.0, 16, 16), m_icon, 16, AppColors::pillText(m_color));
        x += 16;
    }
    x += 6;
    p.setPen(AppColors::pillText(m_color));
    p.setFont(font());
    // The text's rectangle runs to the pill's edge, so the right padding absorbs small differences
    // in text width.
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeading, m_text);
}

} // namespace profiles
