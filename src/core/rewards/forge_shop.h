#pragma once
// The shop as the forge shows it, and its purchases. Every answer is numbered: a load's by when it
// started, a purchase's by when its answer came; an answer older than the shop shown is dropped,
// so a load that left before a purchase answered never turns the bought item back to unowned.
// A purchase whose answer was lost keeps its request id: buying the same item again sends it
// again, and the service answers without charging twice.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/state.h"
#include "core/models/rewards.h"
#include "core/rewards/shop_service.h"

namespace rewards {

struct ShopView
{
    std::optional<ShopState> shop; // the last shop that loaded; kept while a reload runs
    bool failed = false;           // the last load shown gave nothing
    quint64 serial = 0;            // raised by every answer taken in

    friend bool operator==(const ShopView &a, const ShopView &b)
    {
        return a.serial == b.serial && a.failed == b.failed;
    }
};

class ForgeShop : public QObject
{
    Q_OBJECT
public:
    using NewRequestId = std::function<QString()>;
    // `newRequestId` makes a fresh id for each new purchase (the secure one by default).
    explicit ForgeShop(ShopService service, NewRequestId newRequestId = {}, QObject *parent = nullptr);

    state::Provider<ShopView> &shop() { return m_view; }

    // Loads the shop; its answer shows unless a newer one was shown meanwhile.
    QCoro::Task<> load();
    // Buys the item. A success shows the shop it answered at once. Too few Sparks, owned and not
    // for sale load the shop again before answering, and so does a failure (whose answer may
    // have been lost: the next purchase of this item sends the same request id); a block loads
    // nothing.
    QCoro::Task<BuyResult> buy(RewardItem item);

    // The request id the next purchase of the item will send again, if any (tests).
    std::optional<QString> keptRequestId(const QString &itemId) const;

private:
    void show(const std::optional<ShopState> &shop, quint64 number);

    ShopService m_service;
    NewRequestId m_newRequestId;
    state::Provider<ShopView> m_view;
    quint64 m_issued = 0; // numbers handed out
    quint64 m_shown = 0;  // the number of what is shown
    struct KeptRequest
    {
        QString itemId;
        QString requestId;
    };
    std::optional<KeptRequest> m_kept;
};

} // namespace rewards
