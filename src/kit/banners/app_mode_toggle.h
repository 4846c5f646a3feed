#pragma once
// The switch between core and offgrid mode: a compact switch for the server rail (bound to the app
// mode) and an expanded card for the sign-in screen (driven by its caller's value and handler).
//
// After a switch the whole screen stack is replaced; the root view installs how with
// AppModeToggle::setStackReplacer (core: the sign-in gate, offgrid: the offgrid gate, both without
// a transition).
#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/base/reactive.h"
#include "core/services/app_mode.h"

class QLabel;

// The mode switch: amber track and a server icon when on (offgrid), neutral with a cloud icon
// when off (core).
class ModeSwitch : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb kAmber = 0xFFD97706;

    explicit ModeSwitch(QWidget *parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    QSize sizeHint() const override { return {52, 32}; }

Q_SIGNALS:
    // The user pressed it: the value it asks for.
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_on = false;
};

class AppModeToggle : public QWidget
{
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(bool)>;
    using Switcher = std::function<QCoro::Task<>(AppMode)>;
    using StackReplacer = std::function<void(AppMode)>;

    static constexpr int kAnimationMs = 200;

    // Compact form: bound to `mode`'s notifier (the mode must outlive the toggle); switching calls
    // setMode.
    explicit AppModeToggle(AppModeState &mode, QWidget *parent = nullptr);
    // Expanded card: shows `value` (true: offgrid) and calls `onChanged` with the negated value on
    // a click anywhere.
    AppModeToggle(bool value, ChangeHandler onChanged, QWidget *parent = nullptr);

    bool isCompact() const { return m_compact; }
    bool value() const { return m_value; }
    // Expanded form: the caller's new value.
    void setValue(bool value);
    ModeSwitch *modeSwitch() const { return m_switch; }
    QString titleText() const;
    QString hintText() const;

    // Switches the mode from the user interface: nothing when `mode` is the current one of
    // `current`; to core, disconnects every pooled community socket, returns to core, then replaces
    // the stack; to offgrid, enters offgrid mode, then replaces the stack.
    static QCoro::Task<> setMode(const AppModeState &current, AppMode mode);
    static void setStackReplacer(StackReplacer replacer);
    // The switches setMode runs: main installs its context's offgrid service and socket pool, a
    // test its own (none installed: the switch does nothing but replace the stack).
    static void setSwitchers(Switcher toCore, Switcher toOffgrid, std::function<void()> disconnectPool);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    void retranslate();
    void applyValue(bool value, bool animate);
    void request(bool on);

    bool m_compact;
    bool m_value = false;
    ChangeHandler m_onChanged;
    ModeSwitch *m_switch = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_hint = nullptr;
    QVariantAnimation m_tint;
    reactive::Subscription m_sub;
};

// The rail's slot for the compact toggle: 52 px high when the mode's showsRailToggle(), else
// nothing.
class AppModeToggleBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    explicit AppModeToggleBar(AppModeState &mode, QWidget *parent = nullptr);
    AppModeToggle *toggle() const { return m_toggle; }
    QSize sizeHint() const override;

private:
    void refresh();
    AppModeState &m_mode;
    AppModeToggle *m_toggle = nullptr;
    reactive::Subscription m_hideSub;
    reactive::Subscription m_modeSub;
};
