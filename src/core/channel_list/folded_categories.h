#pragma once
// The categories a user folded in one server's channel list, kept in the preferences under
// "folded_categories_<server id>" as a sorted list of ids.
#include <QSet>
#include <QString>

class Preferences;

namespace channel_list {

class FoldedCategories
{
public:
    static QString key(const QString &serverId);

    const QSet<QString> &ids() const { return m_ids; }
    // The ids stored for `serverId` (none when nothing readable is stored).
    void load(const Preferences &preferences, const QString &serverId);
    void clear() { m_ids.clear(); }
    // Folds a category that is open, opens one that is folded.
    void flip(const QString &categoryId);
    // False when the preferences could not be written (the folds then last for this run).
    bool save(Preferences &preferences, const QString &serverId) const;

private:
    QSet<QString> m_ids;
};

} // namespace channel_list
