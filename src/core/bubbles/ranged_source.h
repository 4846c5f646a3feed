#pragma once
// The bytes of one media address for a player that reads them on its own thread: each read that
// is not in the chunk at hand becomes a ranged GET ("Range: bytes=a-b") of an HTTP client of the
// program (so its certificate check and pins apply). The client lives on the UI thread; the
// reading thread only posts a request there and waits for its answer.
//
// RangedSourceHub is shared by a player's readers; its close() ends every wait at once (a read
// then fails), so a player can be torn down while its reader is stuck on a slow server.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QNetworkAccessManager;

namespace bubbles {

inline constexpr qint64 kRangeChunkBytes = 512 * 1024;
inline constexpr std::chrono::seconds kRangeTimeout{30};

class RangedSourceHub;

// One open stream of one address. read(), seek() and size() are for one reading thread;
// cancel() may come from any thread.
class RangedReader
{
public:
    RangedReader(std::shared_ptr<RangedSourceHub> hub, QUrl url);

    // Fetches the first chunk, which tells the size. False when the address does not answer
    // with its bytes (a missing upload, a refused certificate, a time-out).
    bool open();
    // Up to `max` bytes at the position; 0 at the end, -1 on failure.
    qint64 read(char *into, qint64 max);
    // The new position, or -1 outside the stream.
    qint64 seek(qint64 offset);
    // -1 while unknown.
    qint64 size() const { return m_size; }
    void cancel();

private:
    bool fill(qint64 from);

    std::shared_ptr<RangedSourceHub> m_hub;
    QUrl m_url;
    qint64 m_position = 0;
    qint64 m_size = -1;
    qint64 m_chunkStart = 0;
    QByteArray m_chunk;
    std::atomic<bool> m_cancelled{false};
};

// What the readers of one player share: the way to the UI thread and whether it is still open.
class RangedSourceHub : public std::enable_shared_from_this<RangedSourceHub>
{
public:
    // Requests run as tasks of `context` (the player, on the UI thread) over `client` (an HTTP
    // client of the program on the same thread). Neither is owned; close() before either goes.
    RangedSourceHub(QObject *context, QNetworkAccessManager *client);

    // Ends every wait and fails later reads; requests under way are aborted. UI thread.
    void close();
    bool closed() const;

    // One answer of one ranged request.
    struct Answer
    {
        bool done = false;
        bool failed = false; // transport failure or time-out
        int status = 0;
        QByteArray body;
        QByteArray contentRange;
    };

private:
    friend class RangedReader;
    // From the reading thread: posts the request to the UI thread and waits for its answer (or
    // close() or the reader's cancel()).
    Answer request(const QUrl &url, qint64 from, qint64 to, const std::atomic<bool> &cancelled);
    void wake();

    QObject *m_context;
    QPointer<QNetworkAccessManager> m_client;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
};

} // namespace bubbles
