#pragma once
// A bar of equal-width segments, one of them selected. Tapping a segment reports its index (also
// for the selected one); the owner moves the selection. A segment with a reason is inert and
// shows the reason when tapped.
#include <QAbstractButton>
#include <QList>
#include <QMap>
#include <QVariantAnimation>

#include <functional>

#include "kit/controls/buttons/glyph.h"

struct Segment
{
    QString text; // shrunk to fit its segment, never enlarged
    Glyph icon;   // before the text, or alone
};

class SegmentButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr qreal kRadius = 10; // px
    static constexpr int kIconSize = 18; // px
    static constexpr int kPadding = 8;   // px each side of the content

    SegmentButton(const Segment &segment, QWidget *parent = nullptr);

    void setSelected(bool selected, bool animate);
    bool isSelected() const { return m_selected; }
    void setDisabledReason(const QString &reason);
    QString disabledReason() const { return m_reason; }
    bool isInert() const { return !m_reason.isEmpty(); }
    // 0 (transparent) .. 1 (filled with the primary colour).
    qreal fillProgress() const { return m_fill; }
    // The text's font size at the current width.
    qreal textPixelSize() const;
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int contentWidth(qreal pixelSize) const;

    Segment m_segment;
    bool m_selected = false;
    QString m_reason;
    qreal m_fill = 0;
    QVariantAnimation m_animation;
};

class SegmentedTabs : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kRadius = 13;      // px
    static constexpr int kInset = 3;          // px between the border and the segments
    static constexpr int kDefaultHeight = 44; // px
    static constexpr int kReasonShownMs = 4000;

    SegmentedTabs(int selectedIndex, const QList<Segment> &segments, std::function<void(int)> onChanged,
                  int height = kDefaultHeight, const QMap<int, QString> &disabledReasons = {},
                  QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    void setDisabledReasons(const QMap<int, QString> &reasons);
    SegmentButton *segment(int index) const { return m_buttons.value(index); }
    int count() const { return int(m_buttons.size()); }

    QSize sizeHint() const override;

Q_SIGNALS:
    void changed(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tapped(int index);

    QList<SegmentButton *> m_buttons;
    int m_selected;
    std::function<void(int)> m_onChanged;
};
