#pragma once
// The room's members as an activity's page draws them: a round avatar picture and the worn hat
// and weapon as PNG data URLs, drawn once per key (off the UI thread) and reused for every later
// player list. The render functions may run on any thread.
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/activities/activity_player.h"
#include "core/services/cosmetics/worn_cosmetics.h"

struct ActivityPerson
{
    QString id;
    QString name;
    QColor color;
    std::optional<QString> hatId;
    HatTint tint;
    std::optional<QString> weaponId;
    std::optional<QString> vehicleId;
    bool member = true;
};

// The tint of members whose own is unknown.
HatTint defaultActivityHatTint();
// A hat's cache key: the id and the tint's two colours as 12 hexadecimal digits.
QString activityHatKey(const QString &hatId, const HatTint &tint);
// A 128 x 128 circle of the colour with the name's first character, "?" for a blank name.
QString renderActivityAvatar(const QString &name, const QColor &color);
// None for an id the catalogue lacks. Hats are drawn at 256 pixels per avatar edge (1 to 2048).
std::optional<activities::ActivityCosmetic> renderActivityHat(const QString &hatId, const HatTint &tint);
std::optional<activities::ActivityCosmetic> renderActivityWeapon(const QString &weaponId);
// "data:image/png;base64," and the PNG of the image.
QString activityPngUrl(const QImage &image);

// Draws the pictures a player list needs on worker threads (never on the UI thread, which only
// reads the caches), at most one job per picture, and calls `onChanged` on the UI thread when one
// became available. A member appears in a list once their avatar is drawn; a hat or weapon still
// being drawn is null until then. Each picture is drawn once per key and then reused.
class ActivityPlayers
{
public:
    explicit ActivityPlayers(std::function<void()> onChanged = {});
    ~ActivityPlayers();
    ActivityPlayers(const ActivityPlayers &) = delete;
    ActivityPlayers &operator=(const ActivityPlayers &) = delete;

    QList<activities::ActivityPlayer> build(const QList<ActivityPerson> &persons);
    std::optional<activities::ActivityPlayer> player(const ActivityPerson &person);
    // Jobs still running finish, but what they drew is neither kept nor announced.
    void dispose();
    // Whether a picture is being drawn.
    bool drawing() const { return !m_drawing.isEmpty(); }

private:
    struct Avatar
    {
        QString key;
        QString url;
    };
    using Cosmetics = QHash<QString, std::optional<activities::ActivityCosmetic>>;
    // Runs `render` on a worker unless `job` runs; `store` gets its result on the UI thread.
    template <typename Result>
    void draw(const QString &job, std::function<Result()> render, std::function<void(Result)> store);
    std::optional<activities::ActivityCosmetic>
    cosmetic(Cosmetics &cache, const QString &kind, const QString &key,
             std::function<std::optional<activities::ActivityCosmetic>()> render);

    std::function<void()> m_onChanged;
    std::unique_ptr<QObject> m_context; // on the UI thread: where finished jobs are taken in
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QHash<QString, Avatar> m_avatars;
    QHash<QString, QString> m_avatarKeys; // the key asked for last, by identity
    Cosmetics m_hats;
    Cosmetics m_weapons;
    QSet<QString> m_drawing;
};
