#pragma once
// The quality of the running share: the compact options panel over a working copy, applied only
// when it differs from the options the share runs with. It closes through its callback with the
// new options (apply) or nothing (cancel, the close icon, dismissing).
#include <QDialog>

#include <functional>
#include <optional>

#include "core/services/screen_share_options.h"

class KitText;
class QAbstractButton;
class QPushButton;
class ScreenShareOptionsPanel;
class TimerSource;

class ShareQualityDialog : public QDialog
{
    Q_OBJECT

public:
    using OnDone = std::function<void(std::optional<ScreenShareOptions>)>;
    static constexpr int kMaxWidth = 440;    // px
    static constexpr int kWindowMargin = 32; // px the dialog leaves of the window's width

    struct Inputs
    {
        ScreenShareOptions options; // what the share runs with
        bool showRecaptureNote = true;
        bool showCursorToggle = true;
        bool showSoundToggle = true;
    };

    ShareQualityDialog(TimerSource &timers, Inputs inputs, OnDone onDone, QWidget *parent = nullptr);

    // Opens it over `context`'s session root, at most min(440, window width - 32) wide.
    static ShareQualityDialog *open(QWidget *context, TimerSource &timers, Inputs inputs, OnDone onDone);

    const ScreenShareOptions &workingOptions() const { return m_options; }
    ScreenShareOptionsPanel *panel() const { return m_panel; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    QAbstractButton *closeButton() const { return m_close; }
    bool hasRecaptureNote() const { return m_note != nullptr; }

    void reject() override; // dismissing is a cancel

protected:
    void changeEvent(QEvent *event) override;

private:
    void finish(std::optional<ScreenShareOptions> options);
    void retranslate();

    Inputs m_inputs;
    OnDone m_onDone;
    ScreenShareOptions m_options;
    bool m_closed = false;
    KitText *m_title = nullptr;
    KitText *m_note = nullptr;
    QAbstractButton *m_close = nullptr;
    ScreenShareOptionsPanel *m_panel = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_apply = nullptr;
};
