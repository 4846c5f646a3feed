#pragma once
// The games that run beside a voice room: a fixed set of records saying where each page lies,
// how its texts are found, on which data topic its players talk and how the host treats it.
#include <QString>

#include <optional>

namespace activities {

struct VoiceActivity
{
    const char *id;
    const char *assetDir;
    const char *titleKey;
    const char *topic;
    bool speech;
    bool claimsSwipes;
    bool pauseWhenHidden;
    const char *prefix; // nullptr: id + "_"

    QString stringPrefix() const
    {
        return prefix ? QString::fromLatin1(prefix) : QString::fromLatin1(id) + QLatin1Char('_');
    }
};

// The five activities, in catalogue order.
const VoiceActivity *voiceActivities(int *count);
const VoiceActivity *voiceActivityById(const QString &id);
// "assets/activities/" + dir.
QString activityAssetDir(const QString &dir);

} // namespace activities
