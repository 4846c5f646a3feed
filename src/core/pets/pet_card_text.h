#pragma once
// The texts of the pet card and the tricks panel that follow rules: the card's subtitle (whose
// kitten, where, how old) and the toast of a refused trick.
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

#include "core/pets/pet_records.h"

// Names the card knows: the server's, a channel's of that server; none when unknown.
struct PetCardNames
{
    std::function<std::optional<QString>(const QString &serverId)> server;
    std::function<std::optional<QString>(const QString &serverId, const QString &channelId)> channel;
};

// Parts joined by " · ": "pet_card_kitten" {server} (else "_plain"); "pet_card_visiting" {place}
// with the host of the last active outgoing visit that names one while away (else
// "pet_card_away"), or "pet_card_in" with the channel's name ("#" before a text channel); and
// "pet_card_hatched" {count} whole days since hatching (or "pet_card_hatched_today"). Every name
// is isolated (U+2068 ... U+2069).
QString petCardSubtitle(const PetView &view, const QString &serverId, const PetCardNames &names, const QDateTime &now);

// The hearts shown filled: myHearts clamped to 0..5.
int petBondHearts(qint64 hearts);
// The food bar's value: food / 100 clamped to 0..1.
qreal petFoodFraction(qint64 food);

// The toast of a trick the server refused (`visiting`: asked of a visiting pet): asleep, away
// (a visiting pet gone answers 404), too fast, cannot think, else the generic failure.
QString petTrickRefusal(const std::exception_ptr &error, const QString &name, bool visiting);
