#pragma once
// The room's members as an activity's page draws them: a round avatar picture and the worn hat
// and weapon as PNG data URLs, drawn once per key and reused for every later player list.
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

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

class ActivityPlayers
{
public:
    QList<activities::ActivityPlayer> build(const QList<ActivityPerson> &persons);
    std::optional<activities::ActivityPlayer> player(const ActivityPerson &person);

private:
    struct Avatar
    {
        QString key;
        QString url;
    };
    QHash<QString, Avatar> m_avatars;
    QHash<QString, std::optional<activities::ActivityCosmetic>> m_hats;
    QHash<QString, std::optional<activities::ActivityCosmetic>> m_weapons;
};
