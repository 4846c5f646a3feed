#pragma once
// A grid of hat cards to pick a hat from, optionally led by a "No hat" card, followed by any
// cards the caller adds. Each hat card explains its hat on hover or tap (the gear panel); a tap
// reports the hat (none for "No hat").
#include <QAbstractButton>
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class FlowLayout;

namespace cosmetics {

class HatSelectCard : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr double kAspect = 0.76; // width to height
    static constexpr int kGlyph = 48;       // px, the hat's box

    HatSelectCard(std::optional<QString> hatId, int width, QWidget *parent = nullptr);

    const std::optional<QString> &hatId() const { return m_hatId; }
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    QString name() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_hatId;
    int m_width;
    bool m_marked = false;
};

class HatSelectGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kGap = 10; // px between cells

    using OnSelect = std::function<void(std::optional<QString>)>;
    struct Options
    {
        bool noHatCard = false;
        int maxCellWidth = 92;
        QHash<QString, QString> notes; // hat id → the gear panel's note
        QList<QWidget *> extra;        // cards after the hats (taken over)
    };

    // Ids outside the hat catalogue (and repeats) are left out.
    HatSelectGrid(const QStringList &hatIds, std::optional<QString> selected, OnSelect onSelect, Options options,
                  QWidget *parent = nullptr);

    void setSelected(const std::optional<QString> &hatId);
    const std::optional<QString> &selected() const { return m_selected; }
    // The hats shown, in order (the "No hat" card comes before them).
    const QStringList &hats() const { return m_hats; }
    // The card of a hat, or of "No hat"; null when not shown.
    HatSelectCard *card(const std::optional<QString> &hatId) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    void addCard(HatSelectCard *card, const std::optional<QString> &note);
    void mark();

    OnSelect m_onSelect;
    std::optional<QString> m_selected;
    QStringList m_hats;
    HatSelectCard *m_none = nullptr;
    QHash<QString, HatSelectCard *> m_cards;
    FlowLayout *m_flow;
    int m_cellWidth;
};

} // namespace cosmetics
