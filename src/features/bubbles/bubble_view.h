#pragma once
// One message row drawn from its layout: the widget keeps the bubble's input, asks the layout
// cache for the layout at its width, paints it, and turns pointer events on hit regions into the
// host's callbacks. While the pointer is over the row, the action bar floats at its top.
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/bubbles/bubble_layout.h"
#include "core/bubbles/bubble_rules.h"
#include "features/bubbles/bubble_painter.h"

namespace bubbles {

// The floating bar of a message's commands: one button per action, in order, each with the
// translated label as its tooltip.
class BubbleActionBar : public QWidget
{
    Q_OBJECT

public:
    BubbleActionBar(const ActionInputs &inputs, bool pinned, bool pinnedForMe, QWidget *parent = nullptr);

    const QList<Action> &actions() const { return m_actions; }
    QToolButton *button(Action action) const;

signals:
    void triggered(bubbles::Action action);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Action> m_actions;
    QList<QToolButton *> m_buttons;
};

struct BubbleCallbacks
{
    std::function<void(const QString &emoji)> toggleReaction;
    std::function<void(const QString &messageId)> replyTap;
    std::function<void(const QString &address, int index)> openImage;
    std::function<void(const QString &optionId)> vote;
    std::function<void(const QString &threadId)> threadTap;
    std::function<void(const QString &code)> copyCode;
    std::function<void(const QString &url)> openLink; // http and https addresses only
    std::function<void(const QString &address)> loadAttachment;
    std::function<void()> retry;
    std::function<void()> showHistory;
    std::function<void()> showAuthor;
    std::function<void(Action)> action;
};

class BubbleView : public QWidget
{
    Q_OBJECT

public:
    BubbleView(BubbleInput input, BubbleCallbacks callbacks, ActionInputs actions = {}, QWidget *parent = nullptr);
    // A system row.
    BubbleView(const QString &systemText, const QString &timeLabel, BubbleCallbacks callbacks,
               QWidget *parent = nullptr);

    // The window size the media limits follow; the widget's window when not set.
    void setWindowSizeForLayout(QSize size);
    void setPictures(PaintSources sources);
    void setSelection(TextSelection selection);

    const BubbleLayout &currentLayout();
    BubbleActionBar *actionBar() const { return m_bar; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    std::shared_ptr<const BubbleLayout> layoutAt(int width) const;
    void dispatch(const HitRegion &hit);
    void setHovered(bool hovered);

    BubbleInput m_input;
    BubbleCallbacks m_callbacks;
    ActionInputs m_actions;
    bool m_system = false;
    QString m_systemText;
    QString m_systemTime;
    QSize m_windowSize;
    PaintSources m_sources;
    PaintState m_state;
    BubbleActionBar *m_bar = nullptr;
    mutable std::shared_ptr<const BubbleLayout> m_layout;
    mutable int m_layoutWidth = -1;
};

} // namespace bubbles
