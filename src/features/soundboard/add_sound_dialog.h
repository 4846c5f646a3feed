#pragma once
// The add-sound dialog: a sound from a picked or dropped file, or from a clip of the call, a
// window of 0.1 to 5 seconds chosen on the timeline, a preview, a name and an emoji, then the
// upload. A clip goes up as a WAV of exactly the window, a WAV file as its window mixed to mono,
// an MP3 file as the whole frames around it, any other file whole (at most 2 MiB) with the
// window as its offsets.
#include <QDialog>
#include <QPointer>
#include <QVector>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/reactive.h"
#include "core/soundboard/add_sound_rules.h"
#include "core/soundboard/soundboard_records.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/dropzone/dropped_file.h"

class CropWindow;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class UploadDropZone;

namespace media {
class SoundOutput;
}
namespace soundboard {
class SoundboardService;
}

namespace soundboard_view {

// A file decoded for the dialog: its length in ms, the largest magnitude of each 10 ms, and the
// samples of the window asked for (48 kHz mono).
struct DecodedFile
{
    qint64 lengthMs = 0;
    QVector<float> peaks;
    QVector<float> samples;
};

// The preview player: `play` completes when the preview ended or was stopped.
class AddSoundAudio
{
public:
    virtual ~AddSoundAudio() = default;
    virtual QCoro::Task<> play(QByteArray bytes, QString mime, qint64 startMs, qint64 endMs) = 0;
    virtual void stop() = 0;
    // The file's length in ms; none when it cannot be told.
    virtual QCoro::Task<std::optional<qint64>> duration(QByteArray bytes, QString mime) = 0;
    // The file decoded (its length, peak envelope and the window's samples); none by default,
    // when nothing here decodes it.
    virtual QCoro::Task<std::optional<DecodedFile>> decode(QByteArray bytes, QString mime, qint64 startMs,
                                                           qint64 endMs);
};

// Plays on the call's output through the routed sound output; with none, nothing plays and no
// length is known.
std::shared_ptr<AddSoundAudio> routedAddSoundAudio(media::SoundOutput *output);

class AddSoundDialog : public QDialog
{
    Q_OBJECT
public:
    struct Context
    {
        QPointer<soundboard::SoundboardService> service;
        QString serverId;
        std::optional<QString> channelId; // the call the dialog was opened from
        QString serverName;               // empty: the save button reads "save"
        std::shared_ptr<AddSoundAudio> audio;
        // The platform's file picker: the chosen file's path, none when nothing was picked.
        std::function<std::optional<QString>(QWidget *parent)> pickFile;
        // The emoji picker (standard emoji): the picked emoji, none when it closed without one.
        // Without it the emoji button is off.
        std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)> pickEmoji;
    };

    // With `clip` (48 kHz mono) the dialog starts on it; with `file` it takes that file at once.
    AddSoundDialog(Context context, std::optional<QVector<float>> clip = std::nullopt,
                   std::optional<DroppedFile> file = std::nullopt, QWidget *parent = nullptr);
    ~AddSoundDialog() override;

    // A dropped or picked file; the first checks that fail keep the current source.
    void takeFile(DroppedFile file);

    // What the dialog shows now, for tests.
    CropWindow *cropWindow() const { return m_crop; }
    QPushButton *pickButton() const { return m_pick; }
    QPushButton *saveButton() const { return m_save; }
    QToolButton *playButton() const { return m_play; }
    QToolButton *zoomInButton() const { return m_zoomIn; }
    QToolButton *zoomOutButton() const { return m_zoomOut; }
    QLineEdit *nameField() const { return m_name; }
    GlyphButton *emojiButton() const { return m_emoji; }
    QString emoji() const { return m_emojiText; }
    QLabel *errorLabel() const { return m_error; }
    UploadDropZone *dropZone() const { return m_drop; }
    qint64 totalMs() const { return m_totalMs; }
    qint64 startMs() const { return m_startMs; }
    qint64 endMs() const { return m_endMs; }
    soundboard::TimelineView view() const { return m_view; }
    bool loading() const { return m_loading; }
    bool playing() const { return m_playing; }

Q_SIGNALS:
    // The upload went through (the dialog closes).
    void uploaded();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct FileSource
    {
        QByteArray bytes;
        QString name;
        QString mime;
    };

    QCoro::Task<> measure(FileSource file, int take);
    // What goes up: for a decoded file its window decoded into a WAV, else upload().
    QCoro::Task<std::optional<soundboard::SoundWindow>> cut();
    QCoro::Task<> save();
    QCoro::Task<> preview();
    void pick();
    void zoom(qreal factor, std::optional<qint64> anchor);
    QCoro::Task<> pickEmoji();
    void setEmoji(const QString &emoji);
    void sync();
    void showError(const QString &key);
    std::optional<soundboard::SoundWindow> upload() const;
    bool canSave() const;

    Context m_context;
    std::optional<FileSource> m_file;
    std::optional<QVector<float>> m_clip;
    std::optional<QVector<float>> m_envelope; // a decoded file's peaks, one per 10 ms
    qint64 m_totalMs = 0;
    qint64 m_startMs = 0;
    qint64 m_endMs = 0;
    soundboard::TimelineView m_view;
    int m_takes = 0;
    bool m_loading = false;
    bool m_saving = false;
    bool m_playing = false;
    QString m_errorKey;
    std::optional<SoundboardCall> m_call; // the call a clip came from
    reactive::Subscription m_callWatch;

    UploadDropZone *m_drop = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_empty = nullptr;
    QPushButton *m_pick = nullptr;
    QWidget *m_timeline = nullptr;
    CropWindow *m_crop = nullptr;
    QLabel *m_left = nullptr;
    QLabel *m_selected = nullptr;
    QLabel *m_right = nullptr;
    QToolButton *m_zoomOut = nullptr;
    QToolButton *m_zoomIn = nullptr;
    QToolButton *m_play = nullptr;
    GlyphButton *m_emoji = nullptr;
    QString m_emojiText;
    QLineEdit *m_name = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_otherFile = nullptr;
    QPushButton *m_save = nullptr;
};

// Opens the dialog over `anchor`'s window; it goes when closed.
AddSoundDialog *showAddSoundDialog(QWidget *anchor, AddSoundDialog::Context context,
                                   std::optional<QVector<float>> clip = std::nullopt,
                                   std::optional<DroppedFile> file = std::nullopt);

} // namespace soundboard_view
