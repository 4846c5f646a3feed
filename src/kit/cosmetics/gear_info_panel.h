#pragma once
// The gear information of one hat, weapon or vehicle as a column of fixed width: its name and
// rarity, an optional note, where it is used, its stats and its effects. Built from the palette
// at construction; the floating panel and the dialog show it.
#include <QWidget>

#include <optional>

#include "core/services/cosmetics/cosmetics_catalog.h"

namespace cosmetics {

class GearInfoPanel : public QWidget
{
    Q_OBJECT

public:
    GearInfoPanel(const GearRef &ref, const std::optional<QString> &rarityName, const std::optional<QString> &note,
                  int width, QWidget *parent = nullptr);

    // The rarity shown: the given one, else the item's, else none.
    std::optional<QString> shownRarity() const { return m_rarity; }

private:
    std::optional<QString> m_rarity;
};

} // namespace cosmetics
