/*
 * Turns swings into JSON and back, numbers combos and rations swings per sender. Decoding gives up
 * at the first part that breaks a rule, so a caller never gets a half-filled swing. The counter
 * and the limiter read no clock: callers pass the time in seconds, and each call is judged against
 * the time stored by the one before.
 */
#include "core/voice_view/bubble_packet.h"

#include <algorithm>

#include "core/base/json.h"
#include "core/base/json_reader.h"

namespace voice_view {

QString BubbleSwing::encode() const
{
    Json object = Json::object();
    object["t"] = "s";
    // No target is written as an empty string, which decode turns back into none; a packet lacking
    // the key is refused.
    object["to"] = to.value_or(QString());
    object["combo"] = combo;
    if (!area.isEmpty()) {
        Json list = Json::array();
        for (const QString &id : area)
            list.push_back(id);
        object["area"] = std::move(list);
    }
    return json::dumpText(object);
}

std::optional<BubbleSwing> BubbleSwing::decode(const QString &text)
{
    if (text.size() > kMaxChars)
        return std::nullopt;
    json::Limits limits;
    limits.maxDepth = 2;
    limits.maxMembers = 8;
    limits.maxItems = kMaxArea + 1;
    // UTF-8 needs at most three bytes per QString unit, so this bound cannot refuse a text that
    // passed the length check.
    limits.maxBytes = kMaxChars * 4;
    const auto value = json::parse(text.toUtf8(), limits);
    if (!value || !value->is_object())
        return std::nullopt;
    for (auto it = value->begin(); it != value->end(); ++it)
        if (it.key() != "t" && it.key() != "to" && it.key() != "combo" && it.key() != "area")
            return std::nullopt;
    const Json *t = json::member(*value, "t");
    if (!t || json::text(*t) != QStringLiteral("s"))
        return std::nullopt;
    const Json *to = json::member(*value, "to");
    const auto target = to ? json::text(*to) : std::nullopt;
    if (!target || target->size() > kMaxIdChars)
        return std::nullopt;
    const Json *combo = json::member(*value, "combo");
    if (!combo || !combo->is_number_integer())
        return std::nullopt;
    const auto number = combo->get<long long>();
    if (number < 1 || number > 3)
        return std::nullopt;
    BubbleSwing swing;
    swing.to = target->isEmpty() ? std::nullopt : target;
    swing.combo = int(number);
    if (const Json *area = json::member(*value, "area"); area && !area->is_null()) {
        if (!area->is_array() || area->size() > std::size_t(kMaxArea))
            return std::nullopt;
        for (const Json &entry : *area) {
            const auto id = json::text(entry);
            if (!id || id->isEmpty() || id->size() > kMaxIdChars || swing.area.contains(*id))
                return std::nullopt;
            swing.area << *id;
        }
    }
    return swing;
}

int BubbleComboCounter::expected(double now, double grace) const
{
    // With the default 1.5 s window, a swing 1.6 s after the last restarts at 1 in next, while the
    // grace in accept still continues the combo.
    if (!m_last || now - *m_last > m_window + grace)
        return 1;
    return m_combo >= 3 ? 1 : m_combo + 1;
}

int BubbleComboCounter::next(double now)
{
    m_combo = expected(now, 0);
    m_last = now;
    return m_combo;
}

int BubbleComboCounter::accept(int combo, double now)
{
    // After combo 1, a timely claim of 3 is cut to 2, while a claim of 1 stands and restarts the
    // count.
    m_combo = std::max(1, std::min(combo, expected(now, 0.35)));
    m_last = now;
    return m_combo;
}

bool BubbleEventLimiter::allow(const QString &sender, double now)
{
    const auto it = m_buckets.constFind(sender);
    // An unknown sender starts with a full bucket. One left at 0.5 tokens holds 1.5 after 0.25 s,
    // enough for one swing.
    const double tokens =
        it == m_buckets.cend() ? kCapacity : std::min(kCapacity, it->tokens + (now - it->at) * kPerSecond);
    const bool allowed = tokens >= 1;
    // A refusal is stored too: the partial refill is kept, and the new time stops it from being
    // counted twice.
    m_buckets.insert(sender, Bucket{now, allowed ? tokens - 1 : tokens});
    return allowed;
}

void BubbleEventLimiter::retain(const QSet<QString> &identities)
{
    for (auto it = m_buckets.begin(); it != m_buckets.end();)
        it = identities.contains(it.key()) ? std::next(it) : m_buckets.erase(it);
}

} // namespace voice_view
