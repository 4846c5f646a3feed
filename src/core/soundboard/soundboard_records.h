#pragma once
// The soundboard's records: a sound, a server's soundboard as the member sees it (GET
// "/soundboard"), a played event, an entry of the now-playing map and the call as the soundboard
// sees it. Text keys must hold strings and the two times numbers (or be absent): another kind
// fails the whole record (RecordParseError), and with it the whole load. The times are held to
// 0..one day.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

struct SoundboardSound
{
    QString id;
    QString name;
    QString emoji;
    std::optional<QString> url;
    std::optional<QString> asset; // built-ins only
    qint64 startMs = 0;
    qint64 endMs = 0;
    bool isDefault = false;
    std::optional<QString> createdBy;
    double gain = 1.0;

    // The played window's length; zero or less ends at once.
    qint64 duration() const { return endMs - startMs; }
    static SoundboardSound fromJson(const Json &object);
    bool operator==(const SoundboardSound &) const = default;
};

struct SoundboardState
{
    QList<SoundboardSound> sounds; // unhidden built-ins in table order, then the server's
    QSet<QString> hiddenDefaults;
    bool canUse = false;
    bool canAdd = false;
    bool hasUse = false;
    bool blocked = false;
    QSet<QString> blockedUsers;

    // The body of GET "/soundboard" with the built-ins of the language in force.
    static SoundboardState fromJson(const Json &object);
    // A sound of this state by id; none when it holds none.
    std::optional<SoundboardSound> find(const QString &soundId) const;
};

struct SoundboardPlayed
{
    QString channelId;
    QString soundId;
    QString userId;

    static SoundboardPlayed fromJson(const Json &object);
};

struct SoundboardPlaying
{
    QString serverId;
    QString soundId;
    QString name;

    bool operator==(const SoundboardPlaying &) const = default;
};

// The call the member is in. Two calls are the same only on the same media-room object: a new
// room on the same channel is a new call.
struct SoundboardCall
{
    QString serverId;
    QString channelId;
    const void *room = nullptr;

    bool operator==(const SoundboardCall &o) const
    {
        return serverId == o.serverId && channelId == o.channelId && room == o.room;
    }
};

size_t qHash(const SoundboardCall &call, size_t seed = 0);
