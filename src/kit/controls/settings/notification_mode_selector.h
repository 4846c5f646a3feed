#pragma once
// How a server or channel notifies: a three-stop track (all, mentions only, muted) with labels.
// It shows the mode it is given and reports a choice; its owner stores the choice and gives the
// new mode back.
#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <array>
#include <functional>

class KitText;

enum class NotificationMode { all, mentionsOnly, muted };

// "NotificationMode.all", "NotificationMode.mentionsOnly", "NotificationMode.muted".
QString toString(NotificationMode mode);

class NotificationModeStop : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kDiameter = 18;   // px
    static constexpr int kTouchMargin = 6; // px around the circle
    static constexpr int kSide = kDiameter + 2 * kTouchMargin;

    NotificationModeStop(NotificationMode mode, QWidget *parent = nullptr);

    NotificationMode mode() const { return m_mode; }
    void setState(bool filled, bool selected);
    bool isFilled() const { return m_filled; }
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NotificationMode m_mode;
    bool m_filled = false;
    bool m_selected = false;
};

class NotificationModeSelector : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 280;   // px
    static constexpr int kBarHeight = 4; // px

    NotificationModeSelector(NotificationMode mode, std::function<void(NotificationMode)> onChanged = {},
                             QWidget *parent = nullptr);

    // The owner's new mode.
    void setMode(NotificationMode mode);
    NotificationMode mode() const { return m_mode; }

    NotificationModeStop *stop(NotificationMode mode) const;
    KitText *label(NotificationMode mode) const;
    // Colour of the bar between stop `index` and the next one.
    QColor barColor(int index) const;
    // The rectangle of bar `index` in this widget.
    QRect barRect(int index) const;

Q_SIGNALS:
    void modeChosen(NotificationMode mode);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void refresh();
    void chosen(NotificationMode mode);

    NotificationMode m_mode;
    std::function<void(NotificationMode)> m_onChanged;
    KitText *m_header;
    std::array<NotificationModeStop *, 3> m_stops{};
    std::array<KitText *, 3> m_labels{};
    QWidget *m_track;
};
