#pragma once
// The forge's two questions, in the window they were asked from (under its overlay host) and
// answered through the dialog's end: the purchase confirmation and the not-enough-Sparks offer.
#include <QColor>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/rewards.h"
#include "core/sparks/sparks_records.h"

class QWidget;

namespace forge {

// What the not-enough dialog shows.
struct ShortOffer
{
    RewardItem item;
    QString name;
    qint64 gap = 0;
    qint64 balance = 0;
    qint64 price = 0;
    std::optional<SparksPack> pack; // the suggested pack
    bool canOpenSparks = false;     // the forge can switch to the Sparks tab
};

// Whether the main button should show at all: a suggested pack or the way to the Sparks tab.
inline bool offersWayOut(const ShortOffer &offer)
{
    return offer.pack || offer.canOpenSparks;
}

// True only for the buy button; cancel and any other close answer false.
QCoro::Task<bool> askConfirm(QWidget *context, QString title, QString body, qint64 price);
// True only for the main button ("forge_short_get").
QCoro::Task<bool> askShort(QWidget *context, ShortOffer offer);

} // namespace forge
