/*
 * Keeps an ordered list of capture sources, unique by id, and at most one selected id. Because the
 * id is stored and not the entry, put() can replace a selected source without losing the
 * selection, while replaceAll() and remove() clear it once its entry is gone.
 */
#include "core/screen_share/source_table.h"

namespace screen_share {

qsizetype ScreenSourceTable::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_sources.size(); ++i) {
        if (m_sources[i]->id == id)
            return i;
    }
    return -1;
}

void ScreenSourceTable::replaceAll(const QList<media::DesktopSourcePtr> &sources)
{
    m_sources.clear();
    for (const media::DesktopSourcePtr &s : sources)
        put(s);
    // Checked after the refill, so a selection survives when the new list still has its id.
    if (m_selected && indexOf(*m_selected) < 0)
        m_selected.reset();
}

void ScreenSourceTable::put(const media::DesktopSourcePtr &source)
{
    // Null entries are refused here, which lets the other methods dereference without a check.
    if (!source)
        return;
    const qsizetype i = indexOf(source->id);
    if (i >= 0)
        m_sources[i] = source;
    else
        m_sources.append(source);
}

void ScreenSourceTable::remove(const QString &id)
{
    const qsizetype i = indexOf(id);
    if (i >= 0)
        m_sources.removeAt(i);
    if (m_selected == id)
        m_selected.reset();
}

void ScreenSourceTable::select(const QString &id)
{
    // An unknown id leaves the earlier selection standing.
    if (indexOf(id) >= 0)
        m_selected = id;
}

void ScreenSourceTable::preselect(const std::optional<QString> &id)
{
    if (m_selected || !id)
        return;
    const qsizetype i = indexOf(*id);
    if (i >= 0 && m_sources[i]->type == media::DesktopSourceType::screen)
        m_selected = id;
}

QList<media::DesktopSourcePtr> ScreenSourceTable::screens() const
{
    QList<media::DesktopSourcePtr> out;
    for (const media::DesktopSourcePtr &s : m_sources) {
        if (s->type == media::DesktopSourceType::screen)
            out.append(s);
    }
    return out;
}

media::DesktopSourcePtr ScreenSourceTable::selected() const
{
    if (!m_selected)
        return nullptr;
    const qsizetype i = indexOf(*m_selected);
    return i >= 0 ? m_sources[i] : nullptr;
}

} // namespace screen_share
