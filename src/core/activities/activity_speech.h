#pragma once
// How loud each member of the call is for a game's page: bots are no players; a member who
// speaks is at least 0.35 (three times the audio level, at most 1), a silent one 0.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "core/voice_view/room_speaking.h"

namespace activities {

QHash<QString, double> activitySpeechLevels(const QList<QPair<QString, voice_view::SpeechSignals>> &members,
                                            bool localVadActive);

} // namespace activities
