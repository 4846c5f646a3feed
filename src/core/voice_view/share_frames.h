#pragma once
// The newest picture of each share on screen, by the sharer's identity: whoever holds the share's
// video renderers puts their frames here, and the tiles, the floating window and the full-screen
// viewer draw from it. A share without a picture track has no entry.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

namespace voice_view {

class ShareFrames : public QObject
{
    Q_OBJECT
public:
    explicit ShareFrames(QObject *parent = nullptr) : QObject(parent) {}

    // A null image keeps the track but has no frame yet.
    void setFrame(const QString &identity, const QImage &frame)
    {
        m_frames.insert(identity, frame);
        Q_EMIT frameChanged(identity);
    }
    // The share's picture track went away.
    void drop(const QString &identity)
    {
        if (m_frames.remove(identity))
            Q_EMIT frameChanged(identity);
    }
    bool hasTrack(const QString &identity) const { return m_frames.contains(identity); }
    QImage frameOf(const QString &identity) const { return m_frames.value(identity); }

Q_SIGNALS:
    void frameChanged(const QString &identity);

private:
    QHash<QString, QImage> m_frames;
};

} // namespace voice_view
