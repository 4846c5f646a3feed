#pragma once
// The one editor of the screen-share options. It keeps no options of its own: it shows what it
// is given (setOptions) and reports each edit as a whole new ScreenShareOptions; its host keeps
// the working copy and decides when to save. Compact form: segmented bars (the source picker,
// the quality dialog); full form: labelled drop-downs with hints (the settings).
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/services/screen_share_options.h"

class KitText;
class QComboBox;
class SegmentedTabs;
class SettingsSwitch;
class SettingsToggleRow;
class TimerSource;

class ScreenShareOptionsPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Form { compact, full };
    using OnChanged = std::function<void(const ScreenShareOptions &)>;

    struct Config
    {
        Form form = Form::compact;
        bool showCursorToggle = true;
        bool showSoundToggle = true;
        std::optional<int> sourceMaxFps; // none: 15, 30 and 60 are offered
    };

    // `timers`: the app's (for the help tip), outlives the panel.
    ScreenShareOptionsPanel(TimerSource &timers, ScreenShareOptions options, OnChanged onChanged, Config config,
                            QWidget *parent = nullptr);

    void setOptions(const ScreenShareOptions &options);
    const ScreenShareOptions &options() const { return m_options; }
    // The settings as drawn: the frame rate moved onto an offered one.
    ScreenShareSettings shown() const;
    // kbit/s the automatic bitrate would pick for the shown settings.
    int autoKbps() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    // Makes the controls with the current language's texts (again on a change of language).
    void build();
    void buildCompact();
    void buildFull();
    QComboBox *bitrateDropdown();
    void addToggles();
    void rebuild();
    void emitSettings(const ScreenShareSettings &settings);
    void emitOptions(const ScreenShareOptions &options);

    TimerSource &m_timers;
    ScreenShareOptions m_options;
    OnChanged m_onChanged;
    Config m_config;
    QList<int> m_rates;

    QWidget *m_body = nullptr;
    SegmentedTabs *m_resolutionBar = nullptr;
    SegmentedTabs *m_fpsBar = nullptr;
    SegmentedTabs *m_optimizeBar = nullptr;
    QComboBox *m_resolutionBox = nullptr;
    QComboBox *m_fpsBox = nullptr;
    QComboBox *m_optimizeBox = nullptr;
    QComboBox *m_bitrateBox = nullptr;
    KitText *m_bitrateHint = nullptr;
    KitText *m_optimizeHint = nullptr;
    // Full form: rows of a settings group; compact form: a switch and its label in a button.
    SettingsToggleRow *m_cursorRow = nullptr;
    SettingsToggleRow *m_soundRow = nullptr;
    QWidget *m_cursorToggle = nullptr;
    QWidget *m_soundToggle = nullptr;
};
