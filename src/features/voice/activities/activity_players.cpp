#include "features/voice/activities/activity_players.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTextBoundaryFinder>

#include <cmath>

#include "kit/controls/avatar/cosmetics/hat_art.h"

using activities::ActivityCosmetic;
using activities::ActivityHatBack;
using activities::ActivityHatPlace;
using activities::ActivityPlayer;

namespace {

QString hex6(const QColor &c)
{
    return c.name(QColor::HexRgb).mid(1).toLower();
}

QString firstCharacter(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

// A square picture of `size` pixels showing the avatar-unit square at (x, y) with edge w, the
// avatar box being (0, 0) to (1, 1).
QImage placedSquare(int size, const ActivityHatPlace &place,
                    const std::function<void(QPainter &, const QRectF &)> &paint)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double edge = size / place.w; // pixels per avatar edge
    paint(p, QRectF(-place.x * edge, -place.y * edge, edge, edge));
    return image;
}

} // namespace

HatTint defaultActivityHatTint()
{
    return HatTint{QColor::fromRgba(0xFF8445EE), QColor::fromRgba(0xFF0ABCEA)};
}

QString activityHatKey(const QString &hatId, const HatTint &tint)
{
    if (!hat_art::hatById(hatId))
        return hatId;
    return hatId + QLatin1Char('-') + hex6(tint.primary) + hex6(tint.secondary);
}

QString activityPngUrl(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QString renderActivityAvatar(const QString &name, const QColor &color)
{
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 128, 128));
    p.setClipPath(circle);
    p.fillRect(image.rect(), color);
    QFont font;
    font.setPixelSize(64);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 128, 128), Qt::AlignCenter, firstCharacter(name));
    p.end();
    return activityPngUrl(image);
}

std::optional<ActivityCosmetic> renderActivityHat(const QString &hatId, const HatTint &tint)
{
    const std::optional<hat_art::Hat> hat = hat_art::hatById(hatId);
    if (!hat)
        return std::nullopt;
    const QRectF bounds = hat_art::hatBounds(QRectF(0, 0, 1, 1), *hat);
    const ActivityHatPlace place{std::max(bounds.width(), bounds.height()), bounds.left(), bounds.top()};
    const int size = std::clamp(int(std::lround(256 * place.w)), 1, 2048);
    ActivityCosmetic out;
    out.id = activityHatKey(hatId, tint);
    out.width = out.height = size;
    out.place = place;
    out.image = activityPngUrl(
        placedSquare(size, place, [&](QPainter &p, const QRectF &box) { hat_art::paintHat(&p, box, *hat, tint); }));
    if (hat->backLayer)
        out.back = ActivityHatBack{
            activityPngUrl(placedSquare(
                size, place, [&](QPainter &p, const QRectF &box) { hat_art::paintHatBack(&p, box, *hat, tint); })),
            place};
    return out;
}

std::optional<ActivityCosmetic> renderActivityWeapon(const QString &weaponId)
{
    const ActivityHatPlace place{0.92, -0.36, 0.08719999999999994};
    bool known = false;
    const QImage image = placedSquare(
        236, place, [&](QPainter &p, const QRectF &box) { known = hat_art::paintWeapon(&p, box, weaponId, false); });
    if (!known)
        return std::nullopt;
    ActivityCosmetic out;
    out.id = weaponId;
    out.width = out.height = 236;
    out.place = place;
    out.image = activityPngUrl(image);
    return out;
}

QList<ActivityPlayer> ActivityPlayers::build(const QList<ActivityPerson> &persons)
{
    QSet<QString> present;
    for (const ActivityPerson &p : persons)
        present.insert(p.id);
    for (auto it = m_avatars.begin(); it != m_avatars.end();)
        it = present.contains(it.key()) ? std::next(it) : m_avatars.erase(it);
    QList<ActivityPlayer> out;
    for (const ActivityPerson &p : persons)
        if (auto player = this->player(p); player && !player->avatar.isEmpty())
            out.append(*player);
    return out;
}

std::optional<ActivityPlayer> ActivityPlayers::player(const ActivityPerson &person)
{
    if (person.id.isEmpty())
        return std::nullopt;
    const QString key = person.name + QLatin1Char('|') + QString::number(person.color.rgba());
    Avatar &avatar = m_avatars[person.id];
    if (avatar.key != key || avatar.url.isEmpty())
        avatar = {key, renderActivityAvatar(person.name, person.color)};
    ActivityPlayer out;
    out.id = person.id;
    out.name = person.name;
    out.color = QLatin1Char('#') + hex6(person.color);
    out.avatar = avatar.url;
    if (person.hatId) {
        const QString hatKey = activityHatKey(*person.hatId, person.tint);
        if (!m_hats.contains(hatKey))
            m_hats.insert(hatKey, renderActivityHat(*person.hatId, person.tint));
        out.hat = m_hats.value(hatKey);
    }
    if (person.weaponId) {
        if (!m_weapons.contains(*person.weaponId))
            m_weapons.insert(*person.weaponId, renderActivityWeapon(*person.weaponId));
        out.weapon = m_weapons.value(*person.weaponId);
    }
    out.vehicle = person.vehicleId;
    out.member = person.member;
    return out;
}
