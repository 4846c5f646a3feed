#pragma once
// The pictures of discovery cards: fetched once per address through the app's remote images,
// no wider than the card needs in device pixels, played while a card that shows them is on
// screen, and recorded in the session's failed-picture map when they fail (such an address is
// not asked for again while its entry lives).
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class AnimatedImagePlayer;
class AppContext;
class SessionContext;

namespace discovery_ui {

class DiscoveryPictures : public QObject
{
    Q_OBJECT
public:
    DiscoveryPictures(AppContext &app, SessionContext &session, QObject *parent = nullptr);
    ~DiscoveryPictures() override;

    // The picture of `url` at `logicalWidth` (null while loading, failed or without an address);
    // asks for it the first time.
    QImage image(const QString &url, int logicalWidth, qreal devicePixelRatio);
    // A number that changes whenever the picture of `url` changes (a frame, an arrival).
    quint64 serial(const QString &url) const;
    // The animated pictures of these addresses play; the others stop.
    void setVisible(const QSet<QString> &urls);
    int playing() const;
    // Benchmarks: `url`'s picture (a frame of it) as if it had just arrived.
    void setFrameForTesting(const QString &url, const QImage &image);

Q_SIGNALS:
    void changed(const QString &url);

private:
    struct Entry
    {
        QImage image;
        int width = 0;
        bool asked = false;
        quint64 serial = 0;
        QByteArray animation;
        QPointer<AnimatedImagePlayer> player;
    };
    void arrived(const QString &url, const QImage &image);

    QPointer<AppContext> m_app;
    QPointer<SessionContext> m_session;
    QHash<QString, Entry> m_entries;
    QSet<QString> m_visible;
    qreal m_dpr = 1;
};

} // namespace discovery_ui
