/*
 * Holds the activity records in one constant table and hands out pointers into it, so a returned
 * record is valid for the whole run and is not the caller's to free.
 */
#include "core/activities/activity_catalogue.h"

#include <iterator>

namespace activities {

namespace {
// Two entries share one asset directory and one explicit text prefix, while "chess" has none and
// gets "chess_".
constexpr VoiceActivity kActivities[] = {
    {"quorin_kingdom", "quorin-kingdom", "quorin_view", "vebrin.quorins.v13", true, true, true, "quorin_"},
    {"quorin_world", "quorin-kingdom", "quorin_world_view", "vebrin.quorin_world.v1", false, true, false, "quorin_"},
    {"tivrodash", "tivro-dash", "tivrodash_view", "vebrin.tivrodash.v1", false, false, false, nullptr},
    {"chess", "chess", "chess_view", "vebrin.chess.v1", false, true, false, nullptr},
    {"kessotrail", "kesso-trail", "kessotrail_view", "vebrin.kessotrail.v2", true, true, true, nullptr},
};
} // namespace

const VoiceActivity *voiceActivities(int *count)
{
    if (count)
        *count = int(std::size(kActivities));
    return kActivities;
}

const VoiceActivity *voiceActivityById(const QString &id)
{
    // The match is exact and case-sensitive; an unknown or empty id gives null.
    for (const VoiceActivity &a : kActivities)
        if (id == QLatin1String(a.id))
            return &a;
    return nullptr;
}

QString activityAssetDir(const QString &dir)
{
    return QStringLiteral("assets/activities/") + dir;
}

} // namespace activities
