/*
 * Turns the persons of an activity into players whose pictures are PNG data URLs. build() and
 * player() return at once with what the caches hold and start worker jobs for the rest; a finished
 * job stores its picture and calls m_onChanged, upon which the owner can build again and get it.
 * The caches and m_drawing are touched on the UI thread alone, while the render functions work on
 * copies of their inputs. m_alive is shared with pending jobs so that late results are dropped.
 */
#include "features/voice/activities/activity_players.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include "kit/controls/avatar/cosmetics/hat_art.h"

using activities::ActivityCosmetic;
using activities::ActivityHatBack;
using activities::ActivityHatPlace;
using activities::ActivityPlayer;

namespace {

// Gives six lowercase digits without the '#'; alpha is lost. 0xFF8445EE becomes "8445ee".
QString hex6(const QColor &c)
{
    return c.name(QColor::HexRgb).mid(1).toLower();
}

QString firstCharacter(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // Cutting at a grapheme boundary keeps an emoji or a letter with combining marks whole, where
    // taking one QChar could split it.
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
    // place.w divides, so it must be above zero. For size 236 and w 0.92 an edge is about 256.5
    // px; x = -0.36 then puts the avatar box about 92 px from the left, leaving room for what
    // sticks out on that side.
    const double edge = size / place.w; // pixels per avatar edge
    paint(p, QRectF(-place.x * edge, -place.y * edge, edge, edge));
    return image;
}

} // namespace

HatTint defaultActivityHatTint()
{
    return HatTint{QColor::fromRgba(0xFF8445EE), QColor::fromRgba(0xFF0ABCEA)};
}

// The tint is part of the key because the same hat in other colours is another picture: a known
// hat "cap" in the default tint gives "cap-8445ee0abcea". An unknown id has no picture to tell
// apart and stays as it is.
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

// Runs on a worker thread, hence QImage, which can be painted outside the UI thread, and not
// QPixmap.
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
    // Painting has to be finished before the image is encoded.
    p.end();
    return activityPngUrl(image);
}

std::optional<ActivityCosmetic> renderActivityHat(const QString &hatId, const HatTint &tint)
{
    const std::optional<hat_art::Hat> hat = hat_art::hatById(hatId);
    if (!hat)
        return std::nullopt;
    // Measured against a unit avatar box, the bounds come out in avatar edges. The place is a
    // square on the longer side, and an edge gets 256 px: bounds of 1.2 by 0.6 give w 1.2 and a
    // size of 307. The clamp takes hold from 8 edges up.
    const QRectF bounds = hat_art::hatBounds(QRectF(0, 0, 1, 1), *hat);
    const ActivityHatPlace place{std::max(bounds.width(), bounds.height()), bounds.left(), bounds.top()};
    const int size = std::clamp(int(std::lround(256 * place.w)), 1, 2048);
    ActivityCosmetic out;
    out.id = activityHatKey(hatId, tint);
    out.width = out.height = size;
    out.place = place;
    out.image = activityPngUrl(
        placedSquare(size, place, [&](QPainter &p, const QRectF &box) { hat_art::paintHat(&p, box, *hat, tint); }));
    // The back layer uses the same size and place as the front, so the two line up when stacked.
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
    // paintWeapon() reports whether it knows the id, so this is set during the drawing and can be
    // tested only afterwards.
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

ActivityPlayers::ActivityPlayers(std::function<void()> onChanged)
    : m_onChanged(std::move(onChanged)), m_context(std::make_unique<QObject>())
{}

ActivityPlayers::~ActivityPlayers()
{
    dispose();
}

// Sets the flag and leaves the caches alone. Pending jobs hold their own reference to it, so they
// can read it even after this object is gone; draw() starts nothing from here on.
void ActivityPlayers::dispose()
{
    *m_alive = false;
}

// Runs `render` on a worker thread and `store` on the UI thread. While a job of the same name is
// under way a further request is dropped, so repeated builds do not draw a picture twice at once.
template <typename Result>
void ActivityPlayers::draw(const QString &job, std::function<Result()> render, std::function<void(Result)> store)
{
    if (!*m_alive || m_drawing.contains(job))
        return;
    m_drawing.insert(job);
    // The continuation runs on the UI thread, and not at all once the cache is gone. A job done
    // before its continuation was attached would run it at once, inside the call that asked for
    // it (a build announcing changes while it builds): the result is always taken on a later turn.
    QtConcurrent::run(std::move(render))
        .then(m_context.get(), [this, alive = m_alive, job, store = std::move(store)](Result result) mutable {
            // Tested before `this` is used, and again in the queued call, as dispose() may come
            // between the two turns.
            if (!*alive)
                return;
            QMetaObject::invokeMethod(
                m_context.get(),
                [this, alive, job, store = std::move(store), result = std::move(result)]() mutable {
                    if (!*alive)
                        return;
                    // Removed before store(), which may call m_onChanged and so lead to a new
                    // request for the same job.
                    m_drawing.remove(job);
                    store(std::move(result));
                },
                Qt::QueuedConnection);
        });
}

std::optional<ActivityCosmetic> ActivityPlayers::cosmetic(Cosmetics &cache, const QString &kind, const QString &key,
                                                          std::function<std::optional<ActivityCosmetic>()> render)
{
    // A hit may hold none, which means the id could not be drawn. The caller gets the same none
    // while a drawing is still pending.
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    // The kind keeps a hat and a weapon with equal ids apart in m_drawing. `cache` is captured by
    // reference, so it must live as long as this object.
    draw<std::optional<ActivityCosmetic>>(kind + QLatin1Char(':') + key, std::move(render),
                                          [this, &cache, key](std::optional<ActivityCosmetic> drawn) {
                                              const bool some = drawn.has_value();
                                              cache.insert(key, std::move(drawn)); // none: not drawn again
                                              if (some && m_onChanged)
                                                  m_onChanged();
                                          });
    return std::nullopt;
}

QList<ActivityPlayer> ActivityPlayers::build(const QList<ActivityPerson> &persons)
{
    QSet<QString> present;
    for (const ActivityPerson &p : persons)
        present.insert(p.id);
    // Avatars of persons who left are dropped; hats and weapons stay, as their keys are not tied
    // to a person.
    for (auto it = m_avatars.begin(); it != m_avatars.end();)
        it = present.contains(it.key()) ? std::next(it) : m_avatars.erase(it);
    QList<ActivityPlayer> out;
    // A person without a finished avatar is left out for now and joins in a build after
    // m_onChanged.
    for (const ActivityPerson &p : persons)
        if (auto player = this->player(p); player && !player->avatar.isEmpty())
            out.append(*player);
    return out;
}

std::optional<ActivityPlayer> ActivityPlayers::player(const ActivityPerson &person)
{
    if (person.id.isEmpty())
        return std::nullopt;
    // Name and colour are all the avatar depends on, so a change of either asks for a new one:
    // "Ann" in opaque white has the key "Ann|4294967295". m_avatarKeys keeps the latest key,
    // against which a finished picture is checked.
    const QString key = person.name + QLatin1Char('|') + QString::number(person.color.rgba());
    m_avatarKeys.insert(person.id, key);
    if (const auto it = m_avatars.constFind(person.id); it == m_avatars.cend() || it->key != key)
        draw<QString>(
            QStringLiteral("avatar:") + person.id + QLatin1Char(':') + key,
            [name = person.name, color = person.color] { return renderActivityAvatar(name, color); },
            [this, id = person.id, key](QString url) {
                // A newer key overtook this picture: it is not kept.
                if (m_avatarKeys.value(id) != key)
                    return;
                m_avatars.insert(id, {key, std::move(url)});
                if (m_onChanged)
                    m_onChanged();
            });
    ActivityPlayer out;
    out.id = person.id;
    out.name = person.name;
    out.color = QLatin1Char('#') + hex6(person.color);
    out.avatar = m_avatars.value(person.id).url; // while a new one is drawn, the previous one
    if (person.hatId)
        out.hat = cosmetic(m_hats, QStringLiteral("hat"), activityHatKey(*person.hatId, person.tint),
                           [id = *person.hatId, tint = person.tint] { return renderActivityHat(id, tint); });
    if (person.weaponId)
        out.weapon = cosmetic(m_weapons, QStringLiteral("weapon"), *person.weaponId,
                              [id = *person.weaponId] { return renderActivityWeapon(id); });
    out.vehicle = person.vehicleId;
    out.member = person.member;
    return out;
}
