#pragma once
// The menu of one member of a voice room, as a dialog titled with the member's name: watching the
// member's share, the member's volume on this device (0-200 % in 5 % steps; the slider takes no
// input for 400 ms after opening, so the click that opened the menu cannot move it) and the
// moderation the opener allows: disconnect (after a confirmation), server mute and deafen, the
// member's soundboard block, kick and ban. The menu decides nothing about rights except for the
// soundboard entry; the opener's actions carry the rest out.
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/voice_view/member_menu.h"

class AppContext;
class QLabel;
class QPushButton;
class QSlider;
class TimerHandle;

struct VoiceMemberMenuActions
{
    std::function<void(double volume)> volumeChanged; // none: no volume section
    std::function<void()> watchStream;                // none: the member does not share
    std::function<void(bool muted)> serverMute;
    std::function<void(bool deafened)> serverDeafen;
    std::function<void()> disconnect;
    std::function<void()> kick;
    std::function<void()> ban;
    // The member's soundboard block on the soundboard's server (throws ApiException when
    // refused), and the server's blocked users (none while they cannot be read).
    std::function<QCoro::Task<>(bool blocked)> setSoundboardBlocked;
    std::function<QCoro::Task<std::optional<QSet<QString>>>()> soundboardBlockedUsers;
    // Where a refused soundboard block is told (its translation key); the window's toasts
    // without one.
    std::function<void(const QString &key)> notice;
};

class VoiceMemberMenu : public QDialog
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInputDelay{400};
    static constexpr std::chrono::milliseconds kNoticeTime{4000};

    VoiceMemberMenu(AppContext &app, const voice_view::MemberMenuInputs &inputs,
                    VoiceMemberMenuActions actions, QWidget *parent = nullptr);
    ~VoiceMemberMenu() override;

    // A rebuild with another input volume replaces the slider's value.
    void setInputVolume(double volume);

    double volume() const { return m_volume; }
    bool inputReady() const { return m_ready; }
    QSlider *volumeSlider() const { return m_slider; }
    QLabel *volumeText() const { return m_value; }
    QPushButton *resetButton() const { return m_reset; }
    QLabel *moderationHeading() const { return m_heading; }
    // The button of `entry`; null when not shown.
    QPushButton *entry(voice_view::MenuEntry entry) const;
    QPushButton *watchButton() const { return m_watch; }
    // The confirmation of a disconnect, while it shows.
    QDialog *confirmation() const { return m_confirm; }
    bool soundboardBlocked() const { return m_blocked.contains(m_in.userId); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setVolume(double volume);
    void askDisconnect();
    void toggleBlock();
    QCoro::Task<> runBlock(bool blocked);
    QCoro::Task<> loadBlocked();

    QPointer<AppContext> m_app;
    voice_view::MemberMenuInputs m_in;
    VoiceMemberMenuActions m_actions;
    double m_volume = 1.0;
    double m_inputVolume = 1.0;
    bool m_ready = false;
    std::shared_ptr<TimerHandle> m_readyTimer;
    QSet<QString> m_blocked;
    QSlider *m_slider = nullptr;
    QLabel *m_value = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_watch = nullptr;
    QLabel *m_heading = nullptr;
    QHash<int, QPushButton *> m_entries;
    QPointer<QDialog> m_confirm;
};
