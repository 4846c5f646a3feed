#pragma once
// Channel names by channel id, for the whole process: the channel service records every channel
// it loads, and message links are labelled "#" + name from here. UI thread only.
#include <QHash>
#include <QString>

#include <optional>

namespace messages {

class KnownChannelNames
{
public:
    static void set(const QString &channelId, const QString &name);
    // The name recorded for `channelId`, or none.
    static std::optional<QString> nameOf(const QString &channelId);
    static void clear();

    // Bound on the number of names kept; beyond it the oldest half is dropped.
    static constexpr qsizetype kMaxEntries = 20000;
};

} // namespace messages
