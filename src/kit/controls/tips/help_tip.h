#pragma once
// A small help icon that opens an explanatory panel beside itself: while the pointer is on the
// icon or the panel, or pinned open by a tap. The panel may carry one action button.
#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <memory>

#include "kit/theme/app_theme.h"

class KitText;
class TimerHandle;
class TimerSource;
class HelpTipPanel;

// Where the panel goes in an overlay of `overlay` size for an icon at `anchor`: below the icon
// starting at its left edge, kept 8 px inside the overlay, flipped above when it does not fit.
QPoint helpTipPanelPosition(QSize overlay, QRect anchor, QSize panel);
// The largest panel the overlay allows: min(W - 16, maxWidth) wide, H - 16 high.
QSize helpTipPanelLimit(QSize overlay, int maxWidth);

class HelpTip : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 280;    // px
    static constexpr int kMinTarget = 24;    // px
    static constexpr int kHideGraceMs = 250; // with an action: time to reach the panel

    // `timers`: the context's (it outlives the tip), for the grace before the panel hides.
    HelpTip(TimerSource &timers, const QString &message, int size = 18, int maxWidth = kMaxWidth,
            const QString &actionLabel = {}, std::function<void()> onAction = {}, QWidget *parent = nullptr);
    ~HelpTip() override;

    QString message() const { return m_message; }
    bool hasAction() const { return !m_actionLabel.isEmpty() && bool(m_onAction); }
    bool isPinned() const { return m_pinned; }
    bool isHovering() const { return m_hovering; }
    bool isPanelHovered() const { return m_panelHovered; }
    bool isPanelShown() const;
    // The panel while it is shown, else nullptr.
    HelpTipPanel *panel() const;
    QColor iconColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTap();
    void panelHover(bool hovered);
    void outsideTap();
    void runAction();
    void hideUnlessHeld();
    void showPanel();
    void hidePanel();
    void cancelHideTimer();
    void place();

    TimerSource &m_timers;
    QString m_message;
    int m_size;
    int m_maxWidth;
    QString m_actionLabel;
    std::function<void()> m_onAction;
    bool m_hovering = false;
    bool m_pinned = false;
    bool m_panelHovered = false;
    std::shared_ptr<TimerHandle> m_hideTimer;
    QPointer<HelpTipPanel> m_panel;
    QPointer<QWidget> m_shadow;
    QPointer<QWidget> m_overlay;
};

class HelpTipPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kRadius = 10; // px

    HelpTipPanel(const QString &message, const QString &actionLabel, QWidget *parent);

    // As narrow as the message allows within `limit`.
    QSize sizeFor(QSize limit) const;
    QAbstractButton *actionButton() const { return m_action; }
    KitText *messageText() const { return m_text; }

Q_SIGNALS:
    void hovered(bool on);
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    KitText *m_text;
    QAbstractButton *m_action = nullptr;
};

// A label followed by a help tip (15 px), hugging its content.
class LabelWithHelp : public QWidget
{
    Q_OBJECT

public:
    LabelWithHelp(TimerSource &timers, const QString &text, const QString &help,
                  const TextStyleSpec &style = TextStyleSpec{14, 500}, QWidget *parent = nullptr);

    KitText *label() const { return m_label; }
    HelpTip *tip() const { return m_tip; }

private:
    KitText *m_label;
    HelpTip *m_tip;
};
