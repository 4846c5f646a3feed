#pragma once
// The gear information of one hat, weapon or vehicle as a column of fixed width: its name and
// rarity, an optional note, where it is used, its stats and its effects. Built from the palette
// at construction; the floating panel and the dialog show it.
#include <QPushButton>
#include <QWidget>

#include <optional>

#include "core/services/cosmetics/cosmetics_catalog.h"

class QDialog;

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

// "What it does": opens the gear information of one item in a dialog.
class GearInfoButton : public QPushButton
{
    Q_OBJECT

public:
    GearInfoButton(const GearRef &ref, const std::optional<QString> &rarityName = {}, QWidget *parent = nullptr);
};

// A modal dialog holding the scrolling panel and a close button; it deletes itself once closed.
QDialog *showGearInfo(QWidget *parent, const GearRef &ref, const std::optional<QString> &rarityName = {});

// The non-zero bonuses of a hat in one row: the stat's icon and its number, scaled down to fit;
// nothing for a hat without bonuses.
class HatBonusChips : public QWidget
{
    Q_OBJECT

public:
    HatBonusChips(const QString &hatId, qreal size = 13, QWidget *parent = nullptr);
    QStringList chipTexts() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal naturalWidth() const;

    QString m_hatId;
    qreal m_size;
};

} // namespace cosmetics
