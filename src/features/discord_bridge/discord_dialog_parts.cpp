/*
 * Builds the small widgets, icons and fallback coroutines that the bridge dialogs share. Spinner
 * asks the theme for its colour at every paint, while smallLabel() and speaker() take theirs once,
 * when they are called. Labels and columns may be made without a parent; the layout they are later
 * put in gives them one.
 */
#include "features/discord_bridge/discord_dialog_parts.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"

namespace discord::parts {

Spinner::Spinner(int size, QWidget *parent) : QWidget(parent), m_animation(this)
{
    setFixedSize(size, size);
    m_animation.setWanted(true);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(AppColors::primary(), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise when positive, so the minus
    // sign makes the arc turn clockwise. A phase of 0.25 starts it at -1440, a quarter turn; the
    // span of 4320 is three quarters of a circle.
    p.drawArc(box, int(-m_animation.phase() * 360 * 16), 270 * 16);
}

// The font scaled by `factor`, whether it is sized in points or in pixels.
QFont scaled(QFont f, qreal factor)
{
    // A font sized in pixels reports a point size of -1, which is what sends it to the second
    // branch.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * factor);
    else if (f.pixelSize() > 0)
        f.setPixelSize(qRound(f.pixelSize() * factor));
    return f;
}

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *smallLabel(const QString &text, bool bold)
{
    auto *label = wrappedLabel(text);
    QFont f = scaled(label->font(), 0.85);
    f.setBold(bold);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, AppColors::textSecondary());
    label->setPalette(pal);
    return label;
}

// The role's colour: "#rrggbb" read as a hexadecimal RGB number, drawn opaque; grey otherwise.
QColor roleColor(const QString &color)
{
    bool ok = false;
    const uint rgb = color.mid(1).toUInt(&ok, 16);
    // "#ff8800" parses as 0xff8800 and gets full alpha below; an empty string, a lone "#" or
    // "#red" ends up grey.
    if (color.size() < 2 || !ok)
        return AppColors::textTertiary();
    return QColor::fromRgb(QRgb(0xFF000000u | (rgb & 0xFFFFFFu)));
}

QIcon swatch(const QColor &color)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(4, 4, 16, 16));
    return QIcon(pm);
}

QIcon speaker()
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    glyph::paint(&p, QRectF(0, 0, 24, 24), Glyph{0xe050}, 18, AppColors::textSecondary());
    return QIcon(pm);
}

// The answer of a bridge that is gone with its session: nothing.
QCoro::Task<std::optional<Json>> noStructure()
{
    co_return std::nullopt;
}

// Opens the authorisation page again; whether it opened does not matter.
QCoro::Task<> reopen(QPointer<DiscordBridgeService> bridge, QUrl url)
{
    if (bridge)
        co_await bridge->openDiscord(url);
}

QString guildTitle(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("Discord") : name;
}

QWidget *column(int width)
{
    auto *w = new QWidget;
    if (width > 0)
        w->setFixedWidth(width);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return w;
}

} // namespace discord::parts
