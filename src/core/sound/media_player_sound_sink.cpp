// The sounds' players on the media player library: one audio-only player per name, made on its
// first sound (or warmed up ahead of it) and kept, all driven on one worker thread.
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <map>
#include <memory>

#include "core/base/log.h"
#include "core/sound/sound_notification_service.h"
#include "core/utils/media/mpv_library.h"
#include "core/utils/media/private_files.h"

static void initSoundResources()
{
    Q_INIT_RESOURCE(vebrin_sounds);
}

namespace {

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

// The files the players read (they read files, not the program's resources): each asset or
// in-memory sound written once to the private media folder, written again when it went missing.
// Touched only on the worker.
class SoundFiles
{
public:
    QString fileOf(const sounds::SoundSource &source)
    {
        const QString key = source.asset.isEmpty()
                                ? QString::fromLatin1(QCryptographicHash::hash(source.bytes, QCryptographicHash::Sha256)
                                                          .toHex()
                                                          .left(16))
                                : source.asset;
        const QString known = m_files.value(key);
        if (!known.isEmpty() && QFileInfo::exists(known))
            return known;
        QByteArray bytes = source.bytes;
        if (!source.asset.isEmpty()) {
            initSoundResources();
            QFile asset(QStringLiteral(":/") + source.asset);
            if (!asset.open(QIODevice::ReadOnly)) {
                soundLog(QStringLiteral("no sound ") + source.asset);
                return {};
            }
            bytes = asset.readAll();
        }
        const QString extension = source.asset.isEmpty() ? QStringLiteral("snd") : QFileInfo(source.asset).suffix();
        try {
            const QString file = media::writePrivateFile(QStringLiteral("vebrin-sound-") + media::randomHexName(4),
                                                         extension, bytes);
            m_files.insert(key, file);
            return file;
        } catch (const media::PrivateFileError &e) {
            soundLog(QStringLiteral("the sound could not be written: ") + QString::fromUtf8(e.what()));
            return {};
        }
    }

private:
    QHash<QString, QString> m_files;
};

class Player
{
public:
    ~Player()
    {
        if (m_handle)
            mpvCalls().terminateDestroy(m_handle);
    }

    void play(const QString &file, double volume, bool loop)
    {
        if (!ready())
            return;
        drainEvents();
        const media::MpvLibrary &mpv = mpvCalls();
        mpv.setPropertyString(m_handle, "loop-file", loop ? "inf" : "no");
        // The player's volume is a curve (its level cubed); a sound's volume is its amplitude.
        const double level = std::cbrt(std::clamp(volume, 0.0, 1.0)) * 100.0;
        mpv.setPropertyString(m_handle, "volume", QByteArray::number(level, 'f', 2).constData());
        const QByteArray path = QFile::encodeName(file);
        const char *args[] = {"loadfile", path.constData(), "replace", nullptr};
        if (mpv.command(m_handle, args) < 0)
            soundLog(QStringLiteral("the player refused the sound"));
    }

    // Makes the player now, so that its first sound does not wait for it. Without a sound output
    // yet it waits: the first sound looks again.
    void warm()
    {
        if (m_handle || m_failed || !hasSoundOutput())
            return;
        ready();
    }

    void stop()
    {
        if (!m_handle)
            return;
        drainEvents();
        const char *args[] = {"stop", nullptr};
        mpvCalls().command(m_handle, args);
    }

private:
    bool ready()
    {
        if (m_failed)
            return false;
        if (m_handle)
            return true;
        const media::MpvLibrary &mpv = mpvCalls();
        if (!mpv.loadError.isEmpty()) {
            soundLog(mpv.loadError + QStringLiteral("; sounds are off"));
            m_failed = true;
            return false;
        }
        if (!hasSoundOutput()) {
            soundLog(QStringLiteral("no sound card or sound server; sounds are off"));
            m_failed = true;
            return false;
        }
        m_handle = mpv.create();
        if (!m_handle) {
            m_failed = true;
            return false;
        }
        // The player's own scripts (its on-screen controller, console, statistics and profile
        // switcher) each hold a script engine on a thread of their own for as long as the player
        // lives; a sound player shows nothing and needs none of them.
        for (const auto &[name, value] :
             {std::pair{"vid", "no"}, std::pair{"audio-display", "no"}, std::pair{"terminal", "no"},
              std::pair{"idle", "yes"}, std::pair{"input-default-bindings", "no"}, std::pair{"ytdl", "no"},
              std::pair{"load-scripts", "no"}, std::pair{"config", "no"}, std::pair{"osc", "no"},
              std::pair{"load-osd-console", "no"}, std::pair{"load-stats-overlay", "no"},
              std::pair{"load-auto-profiles", "no"}})
            mpv.setOptionString(m_handle, name, value);
        if (mpv.initialize(m_handle) < 0) {
            soundLog(QStringLiteral("the player did not start; sounds are off"));
            mpv.terminateDestroy(m_handle);
            m_handle = nullptr;
            m_failed = true;
            return false;
        }
        return true;
    }

    // Events nobody reads would pile up in the player's queue.
    void drainEvents()
    {
        while (mpvCalls().waitEvent(m_handle, 0)->event_id != MPV_EVENT_NONE) {
        }
    }

    mpv_handle *m_handle = nullptr;
    bool m_failed = false;
};

// What the worker owns: the players by name and the files they read.
struct Players
{
    std::map<QString, std::unique_ptr<Player>> byName;
    SoundFiles files;
};

class MediaPlayerSoundSink final : public SoundSink
{
public:
    MediaPlayerSoundSink() : m_players(std::make_shared<Players>()) { m_worker.setMaxThreadCount(1); }
    ~MediaPlayerSoundSink() override
    {
        m_worker.clear();
        m_worker.waitForDone();
    }

    void play(const QString &player, const sounds::SoundSource &source, double volume, bool loop) override
    {
        setLocale();
        m_worker.start([players = m_players, player, source, volume, loop] {
            const QString file = players->files.fileOf(source);
            if (file.isEmpty())
                return;
            std::unique_ptr<Player> &p = players->byName[player];
            if (!p)
                p = std::make_unique<Player>();
            p->play(file, volume, loop);
        });
    }

    void stop(const QString &player) override
    {
        m_worker.start([players = m_players, player] {
            const auto it = players->byName.find(player);
            if (it != players->byName.end())
                it->second->stop();
        });
    }

    void preload(const QStringList &assets) override
    {
        m_worker.start([players = m_players, assets] {
            for (const QString &asset : assets)
                players->files.fileOf(sounds::SoundSource{asset, {}, {}});
        });
    }

    void warmUp(const QStringList &names, const QStringList &assets) override
    {
        setLocale();
        m_worker.start([players = m_players, names, assets] {
            for (const QString &name : names) {
                std::unique_ptr<Player> &p = players->byName[name];
                if (!p)
                    p = std::make_unique<Player>();
                p->warm();
            }
            for (const QString &asset : assets)
                players->files.fileOf(sounds::SoundSource{asset, {}, {}});
        });
    }

private:
    void setLocale()
    {
        if (m_localeSet)
            return;
        // The player refuses to start unless numbers are formatted the C way; the locale is the
        // process's, so it is set here on the caller's thread, never on the worker.
        std::setlocale(LC_NUMERIC, "C");
        m_localeSet = true;
    }

    std::shared_ptr<Players> m_players; // used only on the worker
    QThreadPool m_worker;               // one thread: sounds are played in order
    bool m_localeSet = false;
};

} // namespace

std::shared_ptr<SoundSink> makeMediaPlayerSoundSink()
{
    return std::make_shared<MediaPlayerSoundSink>();
}
