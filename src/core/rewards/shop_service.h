#pragma once
// The forge's calls to the central service: read the shop and buy one item. Neither throws: a
// failed read is none, a failed purchase one BuyError. Stateless; made where needed from the
// session's clients and the app's mode (nothing is sent in offgrid mode).
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

#include "core/models/rewards.h"

class ApiClients;
class AppModeState;

namespace rewards {

class ShopService
{
public:
    ShopService(ApiClients &api, const AppModeState &mode) : m_api(api), m_mode(mode) {}

    // GET "/shop"; none on any failure (a reply that breaks the shop's rules included).
    QCoro::Task<std::optional<ShopState>> load();
    // POST "/shop/buy" {"item_id", "request_id"}: the shop after the purchase, or how it failed.
    // The caller makes the request id; sending the same one again (an answer that was lost) is
    // answered without charging twice.
    QCoro::Task<BuyResult> buy(QString itemId, QString requestId);

    // A refusal by its status alone (402, 403, 404, 409); anything else is `failed`.
    static BuyError errorOf(std::exception_ptr error);

private:
    ApiClients &m_api;
    const AppModeState &m_mode;
};

} // namespace rewards
