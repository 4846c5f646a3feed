/*
 * Turns player records into the JSON a page reads. Absent cosmetics and vehicles are written as
 * null, so a player's object has the same keys whatever is worn.
 */
#include "core/activities/activity_player.h"

namespace activities {

namespace {
Json orNull(const std::optional<ActivityCosmetic> &c)
{
    return c ? c->toJson() : Json(nullptr);
}
} // namespace

Json ActivityCosmetic::toJson() const
{
    Json out{{"id", id}, {"image", image}, {"width", width}, {"height", height}};
    // Without a place both keys are left out, even if a back layer is set; with a place but no
    // back layer, "back" is null.
    if (place) {
        out["place"] = place->toJson();
        out["back"] = back ? back->toJson() : Json(nullptr);
    }
    return out;
}

Json ActivityPlayer::toJson() const
{
    return Json{{"id", id},
                {"name", name},
                {"color", color},
                {"avatar", avatar},
                {"hat", orNull(hat)},
                {"banner", orNull(banner)},
                {"weapon", orNull(weapon)},
                {"vehicle", vehicle ? Json(*vehicle) : Json(nullptr)},
                {"member", member}};
}

Json activityPlayersJson(const QList<ActivityPlayer> &players)
{
    // Starting from an array makes an empty list [] and not null.
    Json out = Json::array();
    for (const ActivityPlayer &p : players)
        out.push_back(p.toJson());
    return out;
}

} // namespace activities
