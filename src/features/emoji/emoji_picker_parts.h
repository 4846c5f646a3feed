#pragma once
// The emoji picker's rail of section shortcuts and its hover footer, both painted.
#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/emoji/emoji_picker_rules.h"
#include "features/emoji/emoji_picker_grid.h"

class PickerCustomArt;

// A strip 54 wide: one entry per section of the full list, with dividers after the most-used
// entry (when the next is of another kind), before the first locked entry and before the first
// Unicode entry. Locked entries are dimmed with a lock; tooltips come after 300 ms of hover.
class EmojiPickerRail : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kWidth = 54;
    static constexpr int kEntryHeight = 40;
    static constexpr int kPictureSize = 32;
    static constexpr int kDividerHeight = 9;
    static constexpr int kTooltipDelayMs = 300;

    // Section icons come through the art's picture service.
    explicit EmojiPickerRail(PickerCustomArt &art, QWidget *parent = nullptr);

    // `lockedTooltip` gives the tooltip of a locked entry from its label.
    void setSections(const QList<EmojiSection> &sections, std::function<QString(const QString &)> lockedTooltip);
    int entryCount() const { return int(m_sections.size()); }
    int dividerCount() const;
    // The entry's box in viewport coordinates (tests).
    QRect entryRect(int index) const;
    QString tooltipOf(int index) const;

    QSize sizeHint() const override { return {kWidth, 200}; }
    QSize minimumSizeHint() const override { return {kWidth, 0}; }

Q_SIGNALS:
    void entryClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Item
    {
        int section; // -1 for a divider
        int top;
        int height;
    };
    void relayout();
    int entryAt(const QPoint &pos) const;
    void paintEntry(QPainter &p, const EmojiSection &section, const QRect &box);

    QList<EmojiSection> m_sections;
    std::function<QString(const QString &)> m_lockedTooltip;
    std::vector<Item> m_items;
    int m_contentHeight = 0;
    int m_hovered = -1;
    QTimer m_tooltipTimer;
    PickerCustomArt &m_art;
    QHash<QString, QImage> m_icons; // url -> picture (first frame)
    QSet<QString> m_iconRequests;
    QSet<QString> m_failedIcons;
};

// The footer, 48 high: the hovered emoji with its name and "from <section>", or the hint; a lock
// with the policy notice at the end while the open server blocks external emoji.
class EmojiPickerFooter : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    EmojiPickerFooter(PickerCustomArt &art, bool unicodeOnly, QWidget *parent = nullptr);

    void setHover(std::optional<EmojiHoverInfo> info);
    const std::optional<EmojiHoverInfo> &hover() const { return m_hover; }
    // Empty text: no lock.
    void setLockNotice(const QString &notice);
    const QString &lockNotice() const { return m_lockNotice; }
    // The two lines as shown (tests).
    QString titleText() const;
    QString subtitleText() const;

    QSize sizeHint() const override { return {300, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect lockRect() const;

    PickerCustomArt &m_art;
    bool m_unicodeOnly;
    std::optional<EmojiHoverInfo> m_hover;
    QString m_lockNotice;
};
