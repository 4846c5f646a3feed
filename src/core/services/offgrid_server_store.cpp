#include "core/services/offgrid_server_store.h"

#include "core/base/preferences.h"

QCoro::Task<std::optional<QString>> OffgridServerStore::lastSelectedUrl()
{
    auto &prefs = Preferences::instance();
    if (const auto last = prefs.string(QStringLiteral("offgrid_last_selected")); last && !last->isEmpty())
        co_return last;
    const auto servers = prefs.value(QStringLiteral("offgrid_servers"));
    if (servers && servers->is_array() && !servers->empty()) {
        const Json &first = servers->front();
        if (const Json *url = json::member(first, "url"); url && url->is_string())
            co_return json::text(*url);
    }
    co_return std::nullopt;
}
