#pragma once
// The soundboard's board: the header (title, this device's mute and volume), the notice that says
// why playing is off, and two sections of tiles (the server's own sounds, then the built-ins).
// A tap, or Enter on a focused tile, asks the server to play the sound for the call; the sound is
// heard when the server's broadcast comes back. Tiles of sounds playing now in this server glow.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/base/reactive.h"
#include "core/soundboard/soundboard_records.h"
#include "core/soundboard/soundboard_service.h"
#include "kit/controls/dropzone/dropped_file.h"

class DeviceSettingsStore;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class QVBoxLayout;
class CustomLoader;

// One sound of the board.
class SoundTile : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    explicit SoundTile(const SoundboardSound &sound, QWidget *parent = nullptr);
    const SoundboardSound &sound() const { return m_sound; }
    void setPlaying(bool playing);
    bool playing() const { return m_playing; }
    QSize sizeHint() const override { return {96, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SoundboardSound m_sound;
    bool m_playing = false;
};

// Tiles in rows: four columns from 480 px of width, else three, 8 px apart.
class SoundTileGrid : public QWidget
{
    Q_OBJECT
public:
    explicit SoundTileGrid(QWidget *parent = nullptr);
    void addTile(SoundTile *tile);
    const QList<SoundTile *> &tiles() const { return m_tiles; }
    int columns() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QList<SoundTile *> m_tiles;
};

class SoundboardBoard : public QWidget
{
    Q_OBJECT
public:
    struct Context
    {
        QPointer<soundboard::SoundboardService> service;
        DeviceSettingsStore *deviceSettings = nullptr; // none: the defaults, nothing stored
        QString serverId;
        QString channelId;
        QString serverName; // the own section's title; empty: "soundboard"
        bool sheet = false;
        // A short message for the user ("soundboard_not_connected").
        std::function<void(const QString &text)> notice;
        // The two ways to add a sound, shown while the member may add one (none: not shown), and
        // whether the call can be clipped now (the clip action shows only then).
        std::function<void()> upload;
        std::function<void()> clip;
        std::function<bool()> clipAvailable;
        // A file dropped on the board (none: the board takes no files).
        std::function<void(const DroppedFile &file)> drop;
    };

    explicit SoundboardBoard(Context context, QWidget *parent = nullptr);
    ~SoundboardBoard() override;

    // What the board shows now, for tests and the sheet.
    SoundTile *tile(const QString &soundId) const;
    QList<SoundTile *> tiles() const;
    QLabel *noticeLabel() const { return m_notice; }
    QPushButton *uploadButton() const { return m_upload; }
    QPushButton *clipButton() const { return m_clip; }
    // Whether a dropped file may start the add-sound dialog now.
    bool takesFiles() const { return m_takesFiles; }

    QToolButton *muteButton() const { return m_mute; }
    QSlider *volumeSlider() const { return m_volume; }
    bool loading() const;
    // The stored volume and mute switch have been read.
    bool settingsLoaded() const { return m_settingsLoaded; }

private:
    void rebuild();
    void refreshPlaying();
    void play(const QString &soundId);
    QCoro::Task<> loadSettings();
    QCoro::Task<> loadState();
    void setMuted(bool muted);
    void storeVolume();

    Context m_context;
    std::optional<SoundboardState> m_state;
    bool m_muted = false;
    bool m_settingsLoaded = false;
    QVBoxLayout *m_body = nullptr;
    QPushButton *m_upload = nullptr;
    QPushButton *m_clip = nullptr;
    bool m_takesFiles = false;
    QLabel *m_notice = nullptr;
    QToolButton *m_mute = nullptr;
    QSlider *m_volume = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_sections;
    CustomLoader *m_loader = nullptr;
    reactive::Subscription m_playingWatch;
    reactive::Subscription m_loadedWatch;
    reactive::Subscription m_timeoutWatch;
};

namespace soundboard_view {

// Opens the board for the call's server over `anchor`: a popover of `width` from a window of
// 992 px, else a bottom sheet. Completes when it closes.
QCoro::Task<> showSoundboard(QWidget *anchor, SoundboardBoard::Context context, int width);

} // namespace soundboard_view
