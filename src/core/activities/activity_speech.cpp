/*
 * Builds the level table by identity, leaving out those that start with "bot:"; an identity listed
 * twice keeps its last level, since insert() replaces the earlier one.
 */
#include "core/activities/activity_speech.h"

namespace activities {

QHash<QString, double> activitySpeechLevels(const QList<QPair<QString, voice_view::SpeechSignals>> &members,
                                            bool localVadActive)
{
    QHash<QString, double> levels;
    for (const auto &[identity, speech] : members)
        if (!identity.startsWith(QLatin1String("bot:")))
            levels.insert(identity, voice_view::speechLevel(speech, false, localVadActive));
    return levels;
}

} // namespace activities
