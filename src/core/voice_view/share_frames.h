#pragma once
// The newest picture of each share on screen, by the sharer's identity: whoever holds the share's
// video renderers puts their frames here, and the tiles, the floating window and the full-screen
// viewer draw from it. A share without a picture track has no entry.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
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
        ++m_frameCount[identity];
        Q_EMIT frameChanged(identity);
        settleViewSize(identity);
    }
    // The share's picture track went away.
    void drop(const QString &identity)
    {
        m_views.remove(identity);
        m_frameCount.remove(identity);
        m_viewSize.remove(identity);
        if (m_frames.remove(identity))
            Q_EMIT frameChanged(identity);
    }

    // How large the share is drawn: each view says, as it paints a frame of `identity`, the size it
    // draws it at (device pixels). The share's view size is the largest of the views that drew it
    // within its last kFreshFrames frames, or of no view: empty.
    static constexpr qint64 kFreshFrames = 60;
    void showAt(const QString &identity, QObject *view, QSize size)
    {
        if (!view || !m_frames.contains(identity))
            return;
        if (!m_watchedViews.contains(view)) {
            m_watchedViews.insert(view);
            connect(view, &QObject::destroyed, this, [this, view] { forgetView(view); });
        }
        m_views[identity].insert(view, {size, m_frameCount.value(identity)});
        settleViewSize(identity);
    }
    QSize viewSize(const QString &identity) const { return m_viewSize.value(identity); }
    bool hasTrack(const QString &identity) const { return m_frames.contains(identity); }
    QImage frameOf(const QString &identity) const { return m_frames.value(identity); }

Q_SIGNALS:
    void frameChanged(const QString &identity);
    void viewSizeChanged(const QString &identity, QSize size);

private:
    struct Shown
    {
        QSize size;
        qint64 atFrame = 0;
    };
    void forgetView(QObject *view)
    {
        m_watchedViews.remove(view);
        for (auto it = m_views.begin(); it != m_views.end(); ++it)
            if (it->remove(view))
                settleViewSize(it.key());
    }
    void settleViewSize(const QString &identity)
    {
        QSize most;
        const qint64 now = m_frameCount.value(identity);
        for (const Shown &shown : m_views.value(identity))
            if (now - shown.atFrame <= kFreshFrames)
                most = most.expandedTo(shown.size);
        if (m_viewSize.value(identity) == most)
            return;
        m_viewSize.insert(identity, most);
        Q_EMIT viewSizeChanged(identity, most);
    }

    QHash<QString, QImage> m_frames;
    QHash<QString, qint64> m_frameCount;
    QHash<QString, QHash<QObject *, Shown>> m_views;
    QHash<QString, QSize> m_viewSize;
    QSet<QObject *> m_watchedViews;
};

} // namespace voice_view
