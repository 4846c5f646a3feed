#pragma once
// The member pane's model: the rows of a member_rows::Index, each built the first time it is
// asked for, and a new list taken in place (the rows of people who moved removed and inserted,
// the changed ones repainted) rather than reset.
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

#include "core/members/member_rows.h"
#include "kit/controls/painted_list/painted_list_model.h"

namespace members {

// "ONLINE · 3" and the like; "PET" over the pet.
QString headingText(const member_rows::Row &row);

class MembersModel : public painted_list::ListModel
{
public:
    using ListModel::ListModel;

    const member_rows::Index &list() const { return *m_index; }
    // Built the first time it is asked for (painted, read, hit): a list of thousands builds
    // about a screen of rows.
    const member_rows::Row &rowAt(int i) const
    {
        Item &item = m_items[size_t(i)];
        if (!item.built)
            item.built = std::make_unique<member_rows::Row>(item.index->rowAt(item.row));
        return *item.built;
    }
    size_t shapeAt(int i) const { return m_items[size_t(i)].index->shapeAt(m_items[size_t(i)].row); }

    // Takes the rows of a new list. The rows of people who moved (between groups, in or out)
    // are removed and inserted in place, the rows whose signature moved repaint, the rest stay
    // as they are; a list that mostly changed is taken whole. The members `next` points into
    // must outlive it; those of the list before must live until this returns.
    void update(std::unique_ptr<member_rows::Index> next)
    {
        std::unique_ptr<member_rows::Index> old = std::exchange(m_index, std::move(next));
        if (!moveInPlace())
            resetWith([&] { fill(); });
    }

protected:
    int rowTotal() const override { return int(m_items.size()); }
    QString accessibleTextAt(int i) const override
    {
        const Item &item = m_items[size_t(i)];
        const int entry = item.index->entryOf(item.row);
        if (entry == member_rows::Index::kPetRow)
            return QStringLiteral("member-pet");
        return entry < 0 ? QStringLiteral("member-heading-") + item.index->keyAt(item.row)
                         : QStringLiteral("member-row-") + item.index->entries().at(entry).member->userId();
    }
    QVariant displayTextAt(int i) const override
    {
        const member_rows::Row &r = rowAt(i);
        return r.kind == member_rows::Row::Kind::heading ? headingText(r) : r.name;
    }

private:
    struct Item
    {
        const member_rows::Index *index = nullptr; // the list the row comes from
        int row = 0;                               // its row there
        std::unique_ptr<member_rows::Row> built;
        size_t signature = 0;
        bool signed_ = false;
    };

    static size_t signatureOf(Item &item)
    {
        if (!item.signed_) {
            item.signature = item.built ? item.built->signature : item.index->signatureAt(item.row);
            item.signed_ = true;
        }
        return item.signature;
    }

    void fill()
    {
        m_items.clear();
        m_items.resize(size_t(m_index->rowCount()));
        for (size_t i = 0; i < m_items.size(); ++i)
            m_items[i] = Item{m_index.get(), int(i), nullptr, 0, false};
    }

    // False when the new list should be taken whole instead.
    bool moveInPlace();

    std::unique_ptr<member_rows::Index> m_index = std::make_unique<member_rows::Index>();
    mutable std::vector<Item> m_items;
};


} // namespace members
