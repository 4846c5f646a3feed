#pragma once
// The dialog in which the user presses the key to bind. Every key is a candidate, Escape
// included; the caller's validator may refuse one, and its reason shows for 4 s while the dialog
// waits for another key. While it is open the global hot keys are lifted, so pressing a bound key
// does not act; when it closes (a key picked or cancelled) the stored keys are registered again.
#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "kit/hotkeys/hotkey_bindings.h"

class QKeyEvent;
class QPushButton;
class TimerHandle;
class Preferences;
class TimerSource;

namespace hotkeys {

// The reason a key is refused, or none when it is accepted.
using KeyValidator = std::function<std::optional<QString>(int logicalKeyId)>;
// The chosen key: its logical key id and the physical key's HID usage (0 when it has none).
using KeyPicked = std::function<void(int logicalKeyId, quint32 physicalKey)>;

class RebindKeyDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kErrorShownFor{4000};

    // `timers`: the context's (it outlives the dialog), for how long an error shows; `prefs`: the
    // context's, where the keys put back afterwards are read; `keys`: the context's global keys,
    // lifted while the dialog is open.
    RebindKeyDialog(TimerSource &timers, const Preferences &prefs, PttHotkeys &keys, QString title, QString cancelLabel,
                    KeyValidator validate, KeyPicked onPicked, QWidget *parent = nullptr);
    ~RebindKeyDialog() override;

    // The refusal on show, empty when none.
    const QString &errorText() const { return m_error; }
    QPushButton *cancelButton() const { return m_cancel; }
    QSize sizeHint() const override;

    // The logical key id of a key event (its Qt key), 0 for an unknown key.
    static int logicalKeyId(const QKeyEvent &event);
    // The HID usage of the physical key (from the native scan code), 0 when unknown.
    static quint32 physicalKey(const QKeyEvent &event);

    void done(int result) override;

Q_SIGNALS:
    // Emitted once, when the dialog closes or is destroyed.
    void closed();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void handleKeyPress(const QKeyEvent &event);
    void showError(const QString &text);
    void finish();
    void retranslate();
    QString unavailableNote() const;

    QString m_title;
    KeyValidator m_validate;
    KeyPicked m_onPicked;
    TimerSource &m_timers;
    const Preferences &m_prefs;
    PttHotkeys &m_keys;
    QPushButton *m_cancel = nullptr;
    QString m_error;
    std::shared_ptr<TimerHandle> m_errorTimer;
    std::optional<HotkeyPause> m_pause;
    bool m_finished = false;
};

// Shows the dialog over `context` and completes when it closes. `title` and `cancelLabel` are
// texts ready to show.
QCoro::Task<> showRebindKeyDialog(TimerSource &timers, const Preferences &prefs, PttHotkeys &keys, QWidget *context,
                                  QString cancelLabel, KeyValidator validate, KeyPicked onPicked, QString title);

// The voice settings' use of it: the action's title and "Cancel", every key accepted, the chosen
// key stored in `prefs` as the action's binding. True when a key was picked.
QCoro::Task<bool> rebindHotkey(TimerSource &timers, Preferences &prefs, PttHotkeys &keys, QWidget *context,
                               HotkeyAction action);

} // namespace hotkeys
