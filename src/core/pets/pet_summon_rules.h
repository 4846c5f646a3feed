#pragma once
// Where the pet may be called to, how many talk in each voice channel, and the texts a refused
// visit ask or answer shows. No widgets, no network.
#include <QHash>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/channel.h"

namespace pet_bits {
inline constexpr qint64 viewChannels = 0x1;
inline constexpr qint64 sendMessages = 0x2;
inline constexpr qint64 administrator = 0x40;
inline constexpr qint64 connect = 0x80;
} // namespace pet_bits

// A channel the summon dialog asks permissions for: a text or voice channel that is not a thread
// and that the member is not told is closed to them.
bool petSummonCandidate(const Channel &channel);
// Whether the member may call the pet to `channel` with those channel permissions: an unknown
// answer (the lookup failed) keeps it; else Administrator, or View channels with Connect for a
// voice channel or Send messages for a text one.
bool petMayCallTo(const Channel &channel, std::optional<qint64> permissions);
// The candidates of `channels`, in their order.
QList<Channel> petSummonCandidates(const QList<Channel> &channels);
// The kept candidates: `permissions` holds one answer per candidate, in the same order.
QList<Channel> petSummonPlaces(const QList<Channel> &candidates, const QList<std::optional<qint64>> &permissions);
// The number of people in each voice channel of a presence answer (channel id -> its members);
// channels with nobody are left out.
QHash<QString, int> petVoiceCounts(const QHash<QString, QList<Json>> &presence);

// The text of a visit refused by the server (ask or answer), by its error text: "busy",
// "same_server", "visits_closed", "not_asked", "not_yours", any other 403; empty for anything else
// and for failures that are not a server's refusal.
QString petVisitRefusal(const std::exception_ptr &error, const QString &petName);
// Whether `error` is a server's refusal of that status whose error text (or code) is `text`.
bool petRefusedAs(const std::exception_ptr &error, qint64 status, const QString &text);
// The status of a server's refusal, else 0.
qint64 petRefusalStatus(const std::exception_ptr &error);
