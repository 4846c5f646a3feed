/*
 * Holds the folded category ids of one server in memory and copies them from and to the
 * preferences; flip() changes only the memory, so a change lasts beyond the run only after save().
 */
#include "core/channel_list/folded_categories.h"

#include <QStringList>

#include "core/base/json.h"
#include "core/base/preferences.h"

namespace channel_list {

QString FoldedCategories::key(const QString &serverId)
{
    return QStringLiteral("folded_categories_") + serverId;
}

void FoldedCategories::load(const Preferences &preferences, const QString &serverId)
{
    // Cleared before anything can return early, so another server's folds never remain when
    // nothing is stored for this one.
    m_ids.clear();
    const std::optional<Json> stored = preferences.value(key(serverId));
    if (!stored || !stored->is_array())
        return;
    for (const Json &id : *stored)
        if (id.is_string())
            m_ids.insert(QString::fromStdString(id.get<std::string>()));
}

void FoldedCategories::flip(const QString &categoryId)
{
    if (!m_ids.remove(categoryId))
        m_ids.insert(categoryId);
}

bool FoldedCategories::save(Preferences &preferences, const QString &serverId) const
{
    QStringList ids(m_ids.cbegin(), m_ids.cend());
    // A set has no fixed order; sorting makes equal folds give equal stored lists.
    ids.sort();
    Json list = Json::array();
    for (const QString &id : std::as_const(ids))
        list.push_back(id);
    return preferences.setValue(key(serverId), list);
}

} // namespace channel_list
