#include "features/members/members_model.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>

#include "core/l10n/translations.h"

namespace members {

QString headingText(const member_rows::Row &row)
{
    if (row.group == member_rows::Group::pet)
        return i18n::tr(QStringLiteral("pet_section"));
    const char *key = row.group == member_rows::Group::online    ? "online"
                      : row.group == member_rows::Group::offline ? "status_offline"
                                                                 : "bots";
    return i18n::tr(QString::fromLatin1(key)).toUpper() + QStringLiteral(" \u00b7 ") + QString::number(row.count);
}

bool MembersModel::moveInPlace()
{
    const member_rows::Index &next = *m_index;
    const int oldCount = int(m_items.size());
    const int newCount = next.rowCount();
    if (oldCount == 0 || newCount == 0)
        return false;
    // The old rows by member id, and the headings by group.
    QHash<QString, int> oldMembers;
    oldMembers.reserve(oldCount);
    // (The pet's row pairs with the pet's row, as a heading with its group's.)
    int oldHeadings[4] = {-1, -1, -1, -1};
    int oldPet = -1;
    for (int i = 0; i < oldCount; ++i) {
        const Item &item = m_items[size_t(i)];
        const int entry = item.index->entryOf(item.row);
        if (entry == member_rows::Index::kPetRow) {
            oldPet = i;
            continue;
        }
        if (entry < 0) {
            oldHeadings[int(item.index->groupAt(item.row))] = i;
            continue;
        }
        const QString &id = item.index->entries().at(entry).member->userId();
        if (oldMembers.contains(id))
            return false; // someone listed twice: no key to pair rows by
        oldMembers.insert(id, i);
    }
    // Each new row's old row (-1: new), kept rows in their old order.
    std::vector<int> from(size_t(newCount), -1);
    std::vector<bool> kept(size_t(oldCount), false);
    int last = -1;
    int added = 0;
    QSet<QString> seen;
    seen.reserve(newCount);
    for (int j = 0; j < newCount; ++j) {
        const int entry = next.entryOf(j);
        const member_rows::Group group = next.groupAt(j);
        int i = -1;
        if (entry == member_rows::Index::kPetRow) {
            i = oldPet;
        } else if (entry < 0) {
            i = oldHeadings[int(group)];
        } else {
            const QString &id = next.entries().at(entry).member->userId();
            if (seen.contains(id))
                return false;
            seen.insert(id);
            const auto found = oldMembers.constFind(id);
            if (found != oldMembers.cend()) {
                const Item &item = m_items[size_t(*found)];
                if (item.index->groupAt(item.row) == group)
                    i = *found;
            }
        }
        if (i < 0) {
            ++added;
            continue;
        }
        if (i < last)
            return false; // kept rows changed their order
        last = i;
        from[size_t(j)] = i;
        kept[size_t(i)] = true;
    }
    const int removed = oldCount - (newCount - added);
    if (added + removed > std::max(8, newCount / 4))
        return false;
    // The signatures of the kept rows before (the old list is alive until update returns).
    for (int i = 0; i < oldCount; ++i)
        if (kept[size_t(i)])
            signatureOf(m_items[size_t(i)]);
    // Out, from the end, in runs.
    for (int i = oldCount - 1; i >= 0;) {
        if (kept[size_t(i)]) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !kept[size_t(first - 1)])
            --first;
        beginRemoveRows({}, first, i);
        m_items.erase(m_items.begin() + first, m_items.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }
    // In, from the top, in runs: every row above a run is in its final place.
    QList<int> touched;
    for (int j = 0; j < newCount;) {
        if (from[size_t(j)] >= 0) {
            ++j;
            continue;
        }
        int end = j;
        while (end + 1 < newCount && from[size_t(end + 1)] < 0)
            ++end;
        beginInsertRows({}, j, end);
        std::vector<Item> run(size_t(end - j + 1));
        for (int k = j; k <= end; ++k) {
            run[size_t(k - j)] = Item{m_index.get(), k, nullptr, 0, false};
            touched << k;
        }
        m_items.insert(m_items.begin() + j, std::make_move_iterator(run.begin()),
                       std::make_move_iterator(run.end()));
        endInsertRows();
        j = end + 1;
    }
    // The kept rows now read the new list; those whose look moved are built again.
    for (int j = 0; j < newCount; ++j) {
        if (from[size_t(j)] < 0)
            continue;
        Item &item = m_items[size_t(j)];
        const size_t before = item.signature;
        item.index = m_index.get();
        item.row = j;
        // From the new list: the row built so far is the old one's.
        item.signature = next.signatureAt(j);
        item.signed_ = true;
        if (item.signature == before)
            continue;
        item.built.reset();
        touched << j;
    }
    std::sort(touched.begin(), touched.end());
    if (touched.isEmpty())
        unchanged();
    else
        announce(touched);
    return true;
}

} // namespace members
