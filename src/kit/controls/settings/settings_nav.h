#pragma once
// The navigation column of a settings screen: rows with an icon, a label and an optional count
// badge, under group headings.
#include <QAbstractButton>
#include <QList>

#include <functional>
#include <optional>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/settings/settings_text.h"

class SettingsNavRow : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kMinHeight = 42;     // px
    static constexpr qreal kRadius = 12;      // px
    static constexpr int kIconSize = 18;      // px
    static constexpr int kPadding = 12;       // px at both ends
    static constexpr int kGap = 12;           // px between icon and label
    static constexpr int kBadgeHeight = 22;   // px
    static constexpr int kBadgeGap = 8;       // px between label and badge
    static constexpr int kBadgePadding = 7;   // px each side of the count
    static constexpr int kBadgeMaxCount = 99; // larger counts show as "99+"

    SettingsNavRow(Glyph icon, const QString &label, bool selected, std::function<void()> onTap,
                   QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return text(); }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setAccent(bool accent);
    void setColor(const std::optional<QColor> &color);
    void setBadgeCount(const std::optional<int> &count);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

    // The text of the badge; empty when no badge shows.
    QString badgeText() const;
    // Where the label and the badge are painted (the badge rect is empty without a badge).
    QRect labelRect() const;
    QRect badgeRect() const;
    QColor iconColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    QFont badgeFont() const;
    int badgeWidth() const;

    Glyph m_icon;
    bool m_selected;
    bool m_accent = false;
    std::optional<QColor> m_color;
    std::optional<int> m_badgeCount;
    std::function<void()> m_onTap;
};

// The navigation column: a heading before each run of items of one group, then the item's row.
// Items of one group must be adjacent; a group that comes back gets a second heading.
template <typename Item, typename GroupOf, typename RowFor>
QList<QWidget *> groupedNav(const QList<Item> &items, GroupOf groupOf, RowFor rowFor)
{
    QList<QWidget *> views;
    std::optional<QString> remembered;
    for (const Item &item : items) {
        const QString label = groupOf(item);
        if (!remembered || *remembered != label) {
            views.append(new SettingsNavGroup(label, !remembered.has_value()));
            remembered = label;
        }
        views.append(rowFor(item));
    }
    return views;
}
