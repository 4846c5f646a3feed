#pragma once
// The forge's pinned block: the preview panel (the user's avatar trying on the selected item,
// its name, rarity and the buy or wear action) over the shelf tabs. The forge lays it over its
// scroll view's viewport so it stays at the top while the grid scrolls under it.
#include <QWidget>

#include <optional>

#include "core/models/rewards.h"
#include "features/forge/forge_items.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace forge {

struct Preview
{
    std::optional<RewardItem> selected;
    QString myName;
    std::optional<QString> hatId;    // the hat the figure wears
    std::optional<QString> weaponId; // the weapon it holds
    bool owned = false;
    bool worn = false;
    bool busy = false;
    bool blocked = false;
    qint64 balance = 0;
};

// The figure of the preview: the avatar with the previewed hat and weapon, or a vehicle.
class PreviewFigure : public QWidget
{
public:
    explicit PreviewFigure(QWidget *parent);
    void setPreview(const Preview &preview);
    QSize sizeHint() const override { return {200, 200}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Preview m_preview;
};

class PinnedBlock : public QWidget
{
    Q_OBJECT

public:
    explicit PinnedBlock(QWidget *parent);
    void setPreview(const Preview &preview);
    void setShelves(Shelf current, bool vehicles);

    QPushButton *buyButton() const { return m_buy; }
    QPushButton *wearButton() const { return m_wear; }
    QLabel *noteLabel() const { return m_note; }

signals:
    void buyPressed();
    void wearPressed();
    void shelfPicked(forge::Shelf shelf);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_panel = nullptr;
    QBoxLayout *m_panelLayout = nullptr;
    PreviewFigure *m_figure = nullptr;
    QLabel *m_pick = nullptr;
    QLabel *m_rarity = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_wearing = nullptr;
    QPushButton *m_buy = nullptr;
    QPushButton *m_wear = nullptr;
    QLabel *m_note = nullptr;
    QBoxLayout *m_actionRow = nullptr;
    QHBoxLayout *m_tabs = nullptr;
    QPushButton *m_shelfButtons[3] = {};
    Preview m_preview;
};

} // namespace forge
