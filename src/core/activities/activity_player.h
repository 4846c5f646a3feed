#pragma once
// A member of the voice room as an activity's page sees it, with ready-made pictures of their
// avatar and worn cosmetics (data URLs). Value records: the controller sends a player list only
// when it differs from the last one.
#include <QString>

#include <optional>

#include "core/base/json.h"

namespace activities {

// Where a picture lies on the avatar, in avatar edges: w wide, top-left corner at (x, y).
struct ActivityHatPlace
{
    double w = 0;
    double x = 0;
    double y = 0;
    bool operator==(const ActivityHatPlace &) const = default;
    Json toJson() const { return Json{{"w", w}, {"x", x}, {"y", y}}; }
};

// The back layer of a hat, drawn behind the avatar.
struct ActivityHatBack
{
    QString image;
    ActivityHatPlace place;
    bool operator==(const ActivityHatBack &) const = default;
    Json toJson() const { return Json{{"image", image}, {"w", place.w}, {"x", place.x}, {"y", place.y}}; }
};

struct ActivityCosmetic
{
    QString id;
    QString image;
    int width = 0;
    int height = 0;
    std::optional<ActivityHatPlace> place;
    std::optional<ActivityHatBack> back; // only meaningful with a place
    bool operator==(const ActivityCosmetic &) const = default;
    Json toJson() const;
};

struct ActivityPlayer
{
    QString id;
    QString name;
    QString color = QStringLiteral("#000000");
    QString avatar;
    std::optional<ActivityCosmetic> hat;
    std::optional<ActivityCosmetic> banner;
    std::optional<ActivityCosmetic> weapon;
    std::optional<QString> vehicle;
    bool member = true;
    bool operator==(const ActivityPlayer &) const = default;
    Json toJson() const;
};

Json activityPlayersJson(const QList<ActivityPlayer> &players);

} // namespace activities
