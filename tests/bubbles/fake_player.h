#pragma once
// A media player for tests: opens at once (fails for addresses ending in "broken"), plays,
// pauses and seeks on request, and shows one still frame.
#include <QImage>

#include <memory>

#include "core/bubbles/media_player.h"

namespace testsupport {

// Opens at once (or fails for addresses ending in "broken"), plays and pauses on request.
class FakePlayer final : public bubbles::MediaPlayer
{
public:
    void open(const QUrl &url) override
    {
        m_status = url.path().endsWith(QLatin1String("broken")) ? Status::failed : Status::ready;
        emit changed();
    }
    void play() override { m_playing = true; }
    void pause() override { m_playing = false; }
    void seek(qint64 ms) override { m_position = ms; }
    void setVolume(double v) override { volume = v; }
    Status status() const override { return m_status; }
    bool isPlaying() const override { return m_playing; }
    qint64 positionMs() const override { return m_position; }
    qint64 durationMs() const override { return 1000; }
    QSize videoSize() const override { return {16, 9}; }
    QImage frame() const override
    {
        QImage still(16, 9, QImage::Format_RGB32);
        still.fill(Qt::darkGreen);
        return still;
    }
    QString errorText() const override { return {}; }

    double volume = -1;

private:
    Status m_status = Status::idle;
    bool m_playing = false;
    qint64 m_position = 0;
};

inline bubbles::MediaPlayerFactory fakes()
{
    return [] { return std::make_unique<FakePlayer>(); };
}

} // namespace testsupport
