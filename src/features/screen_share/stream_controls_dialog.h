#pragma once
// The audio controls of one watched share: mute, the share's own volume, the volume of all
// shares, a reset, and stop watching. It edits the StreamWatch directly and follows it, so a
// change made elsewhere shows at once. In a window under 520 px high the two volumes stand side
// by side and the reset joins the actions.
#include <QDialog>
#include <QPointer>

#include <functional>

class KitText;
class QPushButton;
class QSlider;
class SettingsToggleRow;

namespace voice_view {
class StreamWatch;
}

class StreamControlsDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kShortBelow = 520; // px of window height
    static constexpr int kShortWidth = 620; // px
    static constexpr int kTallWidth = 420;  // px
    static constexpr int kSteps = 40;       // slider steps over 0..2 (5 % each)

    // `shortWindow`: the window it opens over is under kShortBelow high.
    StreamControlsDialog(voice_view::StreamWatch &watch, QString identity, QString name, bool shortWindow,
                         std::function<void()> onStopWatching = {}, QWidget *parent = nullptr);

    // Opens it over `context`'s session root; nothing without a context.
    static StreamControlsDialog *open(QWidget *context, voice_view::StreamWatch &watch, const QString &identity,
                                      const QString &name, std::function<void()> onStopWatching = {});

    bool isShortLayout() const { return m_short; }
    SettingsToggleRow *muteRow() const { return m_mute; }
    QSlider *volumeSlider() const { return m_volume; }
    QSlider *allSlider() const { return m_all; }
    QString volumeText() const;
    QString allText() const;
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *closeButton() const { return m_close; }

    // The content's size; the dialog scrolls only in a smaller window.
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void retranslate();

    QPointer<voice_view::StreamWatch> m_watch;
    QString m_identity;
    QString m_name;
    bool m_short;
    std::function<void()> m_onStopWatching;
    QWidget *m_content = nullptr;
    KitText *m_title = nullptr;
    SettingsToggleRow *m_mute = nullptr;
    KitText *m_volumeLabel = nullptr;
    KitText *m_allLabel = nullptr;
    QSlider *m_volume = nullptr;
    QSlider *m_all = nullptr;
    KitText *m_volumeValue = nullptr;
    KitText *m_allValue = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_close = nullptr;
};
