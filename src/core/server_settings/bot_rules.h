#pragma once
// What the bots tab reads of a bot's map (its id as text, its name, the bits it asks for and the
// bits granted on the server) and who the add flow offers: the user's own bots first, then the
// public ones not among them. Pure rules.
#include <QList>
#include <QSet>
#include <QString>

#include "core/base/json.h"

namespace server_settings {

// "id" as text: a string as is, a number written out; "" when missing.
QString botId(const Json &bot);
// "name", else the id.
QString botName(const Json &bot);
qint64 botRequestedBits(const Json &bot);
qint64 botGrantedBits(const Json &bot);

struct BotCandidates
{
    QList<Json> bots;
    QSet<QString> ownIds;
};
// `publicBots`: the directory's "bots" entries; only non-empty maps are taken.
BotCandidates botCandidates(const QList<Json> &mine, const QList<Json> &publicBots);

// The bits the permissions dialog offers: the defined bits of `requested`, in catalogue order.
QList<qint64> offeredBotBits(qint64 requested, bool offgrid);

} // namespace server_settings
