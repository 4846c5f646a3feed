/*
 * Turns blocking reads on a player's thread into ranged HTTP requests on the thread of the hub's
 * context. A read outside the current chunk goes through fill() to the hub's request(), which
 * queues a task there and sleeps until the answer is stored, the hub closes or the reader is
 * cancelled. The hub's mutex guards the closed flag and the answers, while a reader's position,
 * size and chunk have no lock and belong to its one thread. Reading on the context's own thread
 * would block the very loop that has to deliver the answer.
 */
#include "core/bubbles/ranged_source.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/api/http.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/bubbles/media_safety.h"

namespace bubbles {
namespace {

struct ContentRange
{
    qint64 first = -1;
    qint64 last = -1;
    qint64 total = -1; // -1 for "*"
};

// "bytes 0-99/1234", "bytes 0-99/*" or, on a 416, "bytes */1234".
std::optional<ContentRange> parseContentRange(const QByteArray &header)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes (?:(\\d+)-(\\d+)|\\*)/(\\d+|\\*)$"));
    const auto match = pattern.match(QString::fromLatin1(header.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    ContentRange out;
    // The "*" form has no first and last, which then stay -1.
    if (match.capturedLength(1) > 0) {
        out.first = match.captured(1).toLongLong();
        out.last = match.captured(2).toLongLong();
        if (out.last < out.first)
            return std::nullopt;
    }
    if (match.captured(3) != QLatin1String("*"))
        out.total = match.captured(3).toLongLong();
    return out;
}

QCoro::Task<> fetchRange(std::shared_ptr<RangedSourceHub> hub, QPointer<QNetworkAccessManager> client,
                         const QObject *owner, QUrl url, qint64 from, qint64 to,
                         std::function<void(const http::Result *)> finish)
{
    // The client may have gone or the hub closed while the task was queued. `finish` is called
    // even so, with null marking the failure.
    if (!client || hub->closed()) {
        finish(nullptr);
        co_return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Both ends are inclusive: the first chunk asks for bytes 0-524287.
    request.setRawHeader("Range", "bytes=" + QByteArray::number(from) + '-' + QByteArray::number(to));
    auto send = http::send(client, request, "GET", {}, kRangeTimeout, nullptr, http::kMaxReplyBytes, owner);
    const http::Result result = co_await std::move(send);
    // A 416 is not logged as a failure, since fill() can learn the size from it.
    if (!result.ok() || (result.status != 206 && result.status != 200 && result.status != 416))
        qCInfo(lcAttachments).noquote() << "[video] range request failed" << urlForLog(url.toString()) << "status"
                                        << result.status;
    finish(&result);
}

} // namespace

// ---- RangedSourceHub ------------------------------------------------------------------------------

RangedSourceHub::RangedSourceHub(QObject *context, QNetworkAccessManager *client) : m_context(context), m_client(client)
{}

void RangedSourceHub::close()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_closed = true;
    }
    m_changed.notify_all();
    http::abortAll(m_context);
}

bool RangedSourceHub::closed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void RangedSourceHub::wake()
{
    {
        std::lock_guard lock(m_mutex); // a waiter between its check and its wait sees the change
    }
    m_changed.notify_all();
}

RangedSourceHub::Answer RangedSourceHub::request(const QUrl &url, qint64 from, qint64 to,
                                                 const std::atomic<bool> &cancelled)
{
    // Shared with the task, which may still write its answer after this wait has ended through a
    // close or a cancel.
    auto answer = std::make_shared<Answer>();
    std::shared_ptr<RangedSourceHub> self = shared_from_this();
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return Answer{true, true};
    // Posted while the hub is open: the context is alive until close(), and an event still
    // queued when it goes is dropped with it.
    QMetaObject::invokeMethod(
        m_context,
        [self, url, from, to, answer] {
            const auto finish = [self, answer](const http::Result *result) {
                {
                    std::lock_guard done(self->m_mutex);
                    answer->done = true;
                    answer->failed = !result || !result->ok();
                    if (result) {
                        answer->status = result->status;
                        answer->body = result->body;
                        answer->contentRange = result->header("Content-Range");
                    }
                }
                self->m_changed.notify_all();
            };
            async::detach(fetchRange(self, self->m_client, self->m_context, url, from, to, finish),
                          "fetching a media range");
        },
        Qt::QueuedConnection);
    // Waiting releases the mutex, which `finish` needs to store the answer. The condition is
    // tested again at each wake-up, since one notification reaches the waits of all readers.
    m_changed.wait(lock, [&] { return answer->done || m_closed || cancelled.load(); });
    if (!answer->done)
        return Answer{true, true};
    return *answer;
}

// ---- RangedReader ---------------------------------------------------------------------------------

RangedReader::RangedReader(std::shared_ptr<RangedSourceHub> hub, QUrl url)
    : m_hub(std::move(hub)), m_url(std::move(url))
{}

bool RangedReader::open()
{
    return fill(0);
}

bool RangedReader::fill(qint64 from)
{
    if (m_cancelled.load() || (m_size >= 0 && from >= m_size))
        return false;
    // With a size of 600000, the chunk from 524288 would end at 1048575 and is cut to 599999.
    qint64 to = from + kRangeChunkBytes - 1;
    if (m_size >= 0)
        to = std::min(to, m_size - 1);
    const RangedSourceHub::Answer answer = m_hub->request(m_url, from, to, m_cancelled);
    if (answer.failed)
        return false;
    if (answer.status == 206) {
        const auto range = parseContentRange(answer.contentRange);
        // Bytes from another offset would be handed out as if they stood at `from`.
        if (!range || range->first != from || answer.body.isEmpty())
            return false;
        if (range->total >= 0)
            m_size = range->total;
        m_chunkStart = from;
        m_chunk = answer.body.left(range->last - range->first + 1);
        return true;
    }
    if (answer.status == 200) {
        // A server that ignores ranges sends the whole file (within the reply bound).
        m_size = answer.body.size();
        // The whole file becomes the chunk, so later reads need no further request.
        m_chunkStart = 0;
        m_chunk = answer.body;
        return from < m_size;
    }
    if (answer.status == 416) {
        // The size learned here lets read() tell the end of the stream from a failure.
        if (const auto range = parseContentRange(answer.contentRange); range && range->total >= 0)
            m_size = range->total;
        return false;
    }
    return false;
}

qint64 RangedReader::read(char *into, qint64 max)
{
    if (m_cancelled.load() || m_hub->closed())
        return -1;
    if (max <= 0 || (m_size >= 0 && m_position >= m_size))
        return 0;
    const bool inChunk = m_position >= m_chunkStart && m_position < m_chunkStart + m_chunk.size();
    if (!inChunk && !fill(m_position))
        return m_size >= 0 && m_position >= m_size ? 0 : -1;
    const qint64 offset = m_position - m_chunkStart;
    // A read stops at the chunk's end: at position 524000 of the first full chunk, a request for
    // 1000 bytes gets 288, and the next call fetches more.
    const qint64 n = std::min(max, qint64(m_chunk.size()) - offset);
    std::memcpy(into, m_chunk.constData() + offset, size_t(n));
    m_position += n;
    return n;
}

qint64 RangedReader::seek(qint64 offset)
{
    // The end itself is a valid position, where read() returns 0. While the size is unknown, any
    // offset from 0 up is accepted, and nothing is fetched until the next read.
    if (offset < 0 || (m_size >= 0 && offset > m_size))
        return -1;
    m_position = offset;
    return offset;
}

void RangedReader::cancel()
{
    // Set before the wake-up, or the waiter would find the flag still false and sleep on. It is
    // never reset, so a cancelled reader stays unusable.
    m_cancelled.store(true);
    m_hub->wake();
}

} // namespace bubbles
