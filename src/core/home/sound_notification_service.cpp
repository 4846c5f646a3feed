#include "core/home/sound_notification_service.h"

#include <QFile>
#include <QFileInfo>
#include <QRunnable>
#include <QThreadPool>

#include <clocale>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/utils/media/mpv_library.h"
#include "core/utils/media/private_files.h"

static void initSoundResources()
{
    Q_INIT_RESOURCE(sounds);
}

namespace {

constexpr auto kNewMessageAsset = ":/assets/sounds/message-new-instant.oga";
constexpr auto kSoundFileName = "vebrin-sound-message-new";
constexpr auto kSoundFileExtension = "oga";

void soundLog(const QString &line)
{
    qCInfo(lcMedia).noquote() << QStringLiteral("[Sound] ") + line;
}

const media::MpvLibrary &mpvCalls()
{
    return media::mpvLibrary();
}

// Whether a sound could be heard at all: a sound card, or a sound server to play through. Without
// either, every sound would only fill the terminal with the audio library's complaints.
bool hasSoundOutput()
{
    QFile cards(QStringLiteral("/proc/asound/cards"));
    if (cards.open(QIODevice::ReadOnly) && !cards.readAll().contains("no soundcards"))
        return true;
    if (qEnvironmentVariableIsSet("PULSE_SERVER") || qEnvironmentVariableIsSet("PIPEWIRE_REMOTE"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && (QFileInfo::exists(runtime + QStringLiteral("/pulse/native")) ||
                                  QFileInfo::exists(runtime + QStringLiteral("/pipewire-0")));
}

// One audio-only player, made on the first sound and kept; touched only on the sink's worker.
class Player
{
public:
    ~Player()
    {
        if (m_handle)
            mpvCalls().terminateDestroy(m_handle);
    }

    void play(SoundType)
    {
        if (m_failed)
            return;
        if (!m_handle && !open())
            return;
        const QString file = soundFile();
        if (file.isEmpty())
            return;
        // Events nobody reads would pile up in the player's queue.
        while (mpvCalls().waitEvent(m_handle, 0)->event_id != MPV_EVENT_NONE) {
        }
        const QByteArray path = QFile::encodeName(file);
        const char *args[] = {"loadfile", path.constData(), "replace", nullptr};
        if (mpvCalls().command(m_handle, args) < 0)
            soundLog(QStringLiteral("the player refused the sound"));
    }

private:
    bool open()
    {
        const media::MpvLibrary &mpv = mpvCalls();
        if (!mpv.loadError.isEmpty()) {
            soundLog(mpv.loadError + QStringLiteral("; notification sounds are off"));
            m_failed = true;
            return false;
        }
        if (!hasSoundOutput()) {
            soundLog(QStringLiteral("no sound card or sound server; notification sounds are off"));
            m_failed = true;
            return false;
        }
        m_handle = mpv.create();
        if (!m_handle) {
            m_failed = true;
            return false;
        }
        for (const auto &[name, value] :
             {std::pair{"vid", "no"}, std::pair{"audio-display", "no"}, std::pair{"terminal", "no"},
              std::pair{"idle", "yes"}, std::pair{"input-default-bindings", "no"}, std::pair{"ytdl", "no"},
              std::pair{"load-scripts", "no"}, std::pair{"config", "no"}})
            mpv.setOptionString(m_handle, name, value);
        if (mpv.initialize(m_handle) < 0) {
            soundLog(QStringLiteral("the player did not start; notification sounds are off"));
            mpv.terminateDestroy(m_handle);
            m_handle = nullptr;
            m_failed = true;
            return false;
        }
        return true;
    }

    // The sound as a file of the private media folder (the player reads files, not resources),
    // written again when it went missing.
    QString soundFile()
    {
        if (!m_file.isEmpty() && QFileInfo::exists(m_file))
            return m_file;
        initSoundResources();
        QFile asset(QString::fromLatin1(kNewMessageAsset));
        if (!asset.open(QIODevice::ReadOnly))
            return {};
        try {
            m_file = media::writePrivateFile(QString::fromLatin1(kSoundFileName) + media::randomHexName(4),
                                             QString::fromLatin1(kSoundFileExtension), asset.readAll());
        } catch (const media::PrivateFileError &e) {
            soundLog(QStringLiteral("the sound could not be written: ") + QString::fromUtf8(e.what()));
            m_file.clear();
        }
        return m_file;
    }

    mpv_handle *m_handle = nullptr;
    QString m_file;
    bool m_failed = false;
};

class MediaPlayerSoundSink final : public SoundSink
{
public:
    MediaPlayerSoundSink() { m_worker.setMaxThreadCount(1); }
    ~MediaPlayerSoundSink() override
    {
        m_worker.clear();
        m_worker.waitForDone();
    }

    void play(SoundType type) override
    {
        if (!m_localeSet) {
            // The player refuses to start unless numbers are formatted the C way; the locale is
            // the process's, so it is set here on the caller's thread, never on the worker.
            std::setlocale(LC_NUMERIC, "C");
            m_localeSet = true;
        }
        Player *player = &m_player;
        m_worker.start([player, type] { player->play(type); });
    }

private:
    Player m_player;      // used only on the worker
    QThreadPool m_worker; // one thread: sounds are played in order
    bool m_localeSet = false;
};

} // namespace

std::shared_ptr<SoundSink> makeMediaPlayerSoundSink()
{
    return std::make_shared<MediaPlayerSoundSink>();
}

bool SoundNotificationService::play(SoundType type)
{
    if (m_muted)
        return false;
    const qint64 now = m_clock.nowMs();
    if (type == SoundType::newMessage && m_lastPlayedMs && now - *m_lastPlayedMs < kMinGap.count())
        return false;
    m_lastPlayedMs = now;
    if (!m_sink)
        m_sink = makeMediaPlayerSoundSink();
    m_sink->play(type);
    return true;
}

bool message_sound::take(std::optional<QString> &lastAuthor, std::optional<qint64> &lastAtMs, const QString &author,
                         bool hasAttachment, qint64 nowMs)
{
    const bool sounds = lastAuthor != author || !lastAtMs || nowMs - *lastAtMs >= kQuietWindow.count();
    if (sounds) {
        if (hasAttachment) {
            lastAuthor = author;
            lastAtMs = nowMs;
        } else {
            lastAuthor.reset();
            lastAtMs.reset();
        }
        return true;
    }
    if (hasAttachment)
        lastAtMs = nowMs;
    return false;
}
