/*
 * Turns the server's JSON into the soundboard's records. The board is put together from two
 * sources, the built-ins that are not hidden and then the server's own sounds, and its permission
 * flags fall back on each other where the server leaves them out. Lists and optional flags of the
 * wrong kind count as absent.
 */
#include "core/soundboard/soundboard_records.h"

#include <algorithm>

#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/soundboard/default_sounds.h"

namespace {

// 86,400,000 ms; with both times held to 0..this, their difference cannot overflow.
constexpr qint64 kMostSoundTimeMs = 24LL * 60 * 60 * 1000;

QSet<QString> textSet(const Json &object, const char *key)
{
    QSet<QString> out;
    const Json *list = rules::value(object, key);
    if (!list || !list->is_array())
        return out;
    for (const Json &v : *list) {
        // An id sent as a number is kept as its text, 42 as "42"; nulls are skipped.
        if (v.is_string())
            out.insert(QString::fromStdString(v.get<std::string>()));
        else if (!v.is_null())
            out.insert(QString::fromStdString(v.dump()));
    }
    return out;
}

std::optional<bool> boolOf(const Json &object, const char *key)
{
    const Json *v = rules::value(object, key);
    // No value, rather than false, lets the caller tell an absent flag from a refused one.
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

} // namespace

SoundboardSound SoundboardSound::fromJson(const Json &object)
{
    SoundboardSound s;
    s.id = rules::text(object, "id", QString());
    s.name = rules::text(object, "name", QString());
    s.emoji = rules::text(object, "emoji", QString());
    s.url = rules::text(object, "url");
    // Held to a day: the window's length of a server's extreme times overflowed.
    s.startMs = std::clamp<qint64>(rules::numberAsInteger(object, "start_ms", 0), 0, kMostSoundTimeMs);
    // Clamped apart from the start, so the end may still lie before it and duration() be negative.
    s.endMs = std::clamp<qint64>(rules::numberAsInteger(object, "end_ms", 0), 0, kMostSoundTimeMs);
    s.createdBy = rules::text(object, "created_by");
    const Json *gain = rules::value(object, "gain");
    // A gain that is zero, negative or not a number leaves the default of 1.0.
    if (gain && gain->is_number() && gain->get<double>() > 0)
        s.gain = gain->get<double>();
    return s;
}

SoundboardState SoundboardState::fromJson(const Json &object)
{
    SoundboardState state;
    // Must be read before the loop below, which filters the built-ins by it.
    state.hiddenDefaults = textSet(object, "hidden_defaults");
    for (SoundboardSound &s : soundboard::defaultSounds()) {
        if (!state.hiddenDefaults.contains(s.id))
            state.sounds.push_back(std::move(s));
    }
    const Json *sounds = rules::value(object, "sounds");
    if (sounds && sounds->is_array()) {
        for (const Json &entry : *sounds) {
            // Entries that are not objects are skipped, but an object that fails to parse ends the
            // whole load.
            if (entry.is_object())
                state.sounds.push_back(SoundboardSound::fromJson(entry));
        }
    }
    state.canUse = rules::flag(object, "can_use");
    state.blocked = rules::flag(object, "blocked");
    // `canUse` and `blocked` must be set by now. With can_use false, blocked true and the other
    // two absent, canAdd is false and hasUse true.
    state.canAdd = boolOf(object, "can_add").value_or(state.canUse);
    state.hasUse = boolOf(object, "has_use").value_or(state.canUse || state.blocked);
    state.blockedUsers = textSet(object, "blocked_users");
    return state;
}

std::optional<SoundboardSound> SoundboardState::find(const QString &soundId) const
{
    // The first match wins, so a built-in goes before a server sound of the same id. Hidden
    // built-ins are not found here.
    for (const SoundboardSound &s : sounds) {
        if (s.id == soundId)
            return s;
    }
    return std::nullopt;
}

SoundboardPlayed SoundboardPlayed::fromJson(const Json &object)
{
    // Filled by position: channel, sound, user. The fields share one type, so a swap would still
    // compile.
    return {rules::lenientText(object, "channel_id", QString()), rules::lenientText(object, "sound_id", QString()),
            rules::lenientText(object, "user_id", QString())};
}

size_t qHash(const SoundboardCall &call, size_t seed)
{
    // Hashes the same fields that operator== compares, the room by its address; the two must
    // change together.
    return ::qHashMulti(seed, call.serverId, call.channelId, quintptr(call.room));
}
