#pragma once
// Files dragged from the desktop may be dropped anywhere on the window. The window's
// WindowDropTarget shows a full-window "Drop to upload" overlay while files are dragged over it and
// hands a drop to the view that claimed drops last (WindowDropClaim). Without an enabled claim, or
// while a dialog lies over the window, a drag shows nothing and a drop is ignored.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "core/composer/drop_claims.h"

class DropOverlay;

class WindowDropTarget : public QObject
{
    Q_OBJECT
public:
    // Watches `window` (which then accepts drops) and draws its overlay over it.
    explicit WindowDropTarget(QWidget *window);
    // The target of the window holding `widget`, if any.
    static WindowDropTarget *of(const QWidget *widget);

    DropClaimSlot &claims() { return m_claims; }
    bool isOver() const { return m_over; }
    DropOverlay *overlay() const { return m_overlay; }
    // Whether drops are taken now: no dialog is open over the window.
    bool isOn() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setOver(bool over, const QString &label = {});

    QPointer<QWidget> m_window;
    DropOverlay *m_overlay;
    DropClaimSlot m_claims;
    bool m_over = false;
};

// A view's claim on dropped files, for as long as this object lives.
class WindowDropClaim : public QObject
{
    Q_OBJECT
public:
    // Claims on `target` (nothing happens without one), owned by `parent`.
    WindowDropClaim(WindowDropTarget *target, DropClaim claim, QObject *parent = nullptr);
    ~WindowDropClaim() override;
    void setLabel(const QString &label);
    void setEnabled(bool enabled);

private:
    QPointer<WindowDropTarget> m_target;
    DropClaim m_claim;
    int m_token = 0;
};

class DropOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit DropOverlay(QWidget *window);
    void setLabel(const QString &label);
    const QString &label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
};
