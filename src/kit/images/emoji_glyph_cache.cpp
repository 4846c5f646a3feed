/*
 * Draws emoji into images on one background thread and keeps the finished pixmaps in a list
 * ordered by last use. A lookup that misses returns an empty pixmap and queues a job; the worker
 * draws it and posts a call to takeResults(), which fills the cache and emits glyphsReady() so
 * that painters can try again. The two threads meet only in Shared, under its mutex. The pixmap
 * list and its index have no lock and belong to the UI thread.
 */
#include "kit/images/emoji_glyph_cache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QRunnable>

#include <cmath>

namespace {

constexpr int kBatch = 24;        // glyphs handed to the UI thread at once
constexpr int kBatchMs = 12;      // or after this long, whichever comes first

// The colour emoji font of the system (fonts-noto-color-emoji) for `text`. Only text the font lacks
// a character of is let through to the fallback fonts: with the fallback on, a sequence whose
// presentation selector comes before a joiner ("heart on fire": U+2764 U+FE0F U+200D U+1F525) is
// broken at the selector and drawn as two glyphs side by side.
QFont emojiFont(const QString &text, int pixelSize)
{
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    // Joiners and variation selectors are left out of the test, since they only steer how their
    // neighbours combine. For "heart on fire" just U+2764 and U+1F525 must be in the font.
    bool whole = true;
    for (const char32_t c : text.toUcs4())
        if (c != 0x200D && !(c >= 0xFE00 && c <= 0xFE0F) && !metrics.inFontUcs4(c)) {
            whole = false;
            break;
        }
    font.setStyleStrategy(whole ? QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging)
                                : QFont::PreferAntialias);
    return font;
}

} // namespace

// Owned jointly by the cache and the running worker. Everything but the mutex itself is read and
// written with the mutex held.
struct EmojiGlyphCache::Shared
{
    QMutex mutex;
    std::deque<Job> queue;
    QSet<QString> queued;               // keys in the queue or being drawn
    QList<QPair<QString, QImage>> done; // drawn, not yet taken by the UI thread
    // True from the moment a worker is started until it finds nothing more to do, so at most one
    // drains the queue.
    bool running = false;
    bool stopping = false;
    int renders = 0;
};

EmojiGlyphCache::EmojiGlyphCache() : m_shared(std::make_shared<Shared>())
{
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(2000);
    // The worker draws with the application's fonts, so it is stopped (and waited for) before the
    // application goes down; the context that owns the cache ends before the application object.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { stop(); });
}

EmojiGlyphCache::~EmojiGlyphCache()
{
    {
        // The worker sees the flag after the glyph it is drawing and ends. Waiting for it here,
        // before the members and the QObject base go, keeps this object valid for its last
        // hand-over.
        QMutexLocker lock(&m_shared->mutex);
        m_shared->stopping = true;
        m_shared->queue.clear();
    }
    m_worker.waitForDone();
}

void EmojiGlyphCache::stop()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->queue.clear();
        // Cleared with the queue: a key left behind without a job would make enqueue() turn that
        // glyph away from then on.
        m_shared->queued.clear();
    }
    m_worker.waitForDone();
}

bool EmojiGlyphCache::waitIdle(int timeoutMs)
{
    const bool idle = m_worker.waitForDone(timeoutMs);
    // Collects directly, because the worker's posted call has not run yet. After a timeout it
    // still takes what is drawn so far.
    takeResults();
    return idle;
}

QString EmojiGlyphCache::keyOf(const QString &text, int pixelSize, qreal dpr)
{
    return text + QLatin1Char('\x1f') + QString::number(pixelSize) + QLatin1Char('@') + QString::number(dpr, 'f', 2);
}

// Works from its arguments alone, as it runs on the worker and, through glyphNow(), on the
// caller's thread. It yields a QImage because pixmaps are left to the UI thread.
QImage EmojiGlyphCache::render(const QString &text, int pixelSize, qreal devicePixelRatio)
{
    // Room around the glyph: colour emoji are a little wider than their pixel size.
    const int edge = int(std::ceil(pixelSize * 1.4));
    // For 20 px the edge is 28; at ratio 2 the image has 56 by 56 real pixels, while the painter
    // still works in 28 by 28 logical ones.
    QImage image(QSize(edge, edge) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setFont(emojiFont(text, pixelSize));
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, edge, edge), Qt::AlignCenter, text);
    p.end();
    return image;
}

QPixmap EmojiGlyphCache::glyph(const QString &text, int pixelSize, qreal devicePixelRatio)
{
    const QString key = keyOf(text, pixelSize, devicePixelRatio);
    if (const auto it = m_index.constFind(key); it != m_index.cend()) {
        // Moves the entry to the front as the most recently used. Splicing keeps list iterators
        // valid, so the index needs no update.
        m_entries.splice(m_entries.begin(), m_entries, *it);
        return (*it)->pixmap;
    }
    enqueue({key, text, pixelSize, devicePixelRatio}, true);
    return {};
}

QPixmap EmojiGlyphCache::glyphNow(const QString &text, int pixelSize, qreal devicePixelRatio)
{
    QPixmap ready = glyph(text, pixelSize, devicePixelRatio);
    if (!ready.isNull())
        return ready;
    // Draws on the calling thread without waiting for the worker. The miss above has also queued
    // the glyph; a result arriving later just replaces this pixmap in insert().
    QPixmap pixmap = QPixmap::fromImage(render(text, pixelSize, devicePixelRatio));
    insert(keyOf(text, pixelSize, devicePixelRatio), pixmap);
    return pixmap;
}

// False means nothing was drawn and the glyph is on its way: paint again after glyphsReady().
bool EmojiGlyphCache::paint(QPainter *painter, const QRectF &box, const QString &text, int pixelSize)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = glyph(text, pixelSize, dpr);
    if (pixmap.isNull())
        return false;
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    // Centred and rounded to whole logical pixels: a 28 wide glyph in a box from 10 to 31 starts
    // at 20.5 - 14 = 6.5, rounded to 7. The image may overhang a small box.
    const QPointF topLeft(std::round(box.center().x() - size.width() / 2),
                          std::round(box.center().y() - size.height() / 2));
    painter->drawPixmap(topLeft, pixmap);
    return true;
}

// Queued at the back, behind what painters wait for. Looking only in the index leaves the order of
// last use as it is.
void EmojiGlyphCache::prefetch(const QStringList &texts, int pixelSize, qreal devicePixelRatio)
{
    for (const QString &text : texts) {
        const QString key = keyOf(text, pixelSize, devicePixelRatio);
        if (!m_index.contains(key))
            enqueue({key, text, pixelSize, devicePixelRatio}, false);
    }
}

void EmojiGlyphCache::enqueue(Job job, bool urgent)
{
    bool start = false;
    {
        QMutexLocker lock(&m_shared->mutex);
        // A key stays in `queued` until takeResults() collects its image, so a glyph being drawn
        // or awaiting collection is not drawn twice.
        if (m_shared->queued.contains(job.key)) {
            if (!urgent)
                return;
            // Asked for by a painter: moved to the front if it still waits.
            for (auto it = m_shared->queue.begin(); it != m_shared->queue.end(); ++it)
                if (it->key == job.key) {
                    Job moved = std::move(*it);
                    m_shared->queue.erase(it);
                    m_shared->queue.push_front(std::move(moved));
                    break;
                }
            return;
        }
        m_shared->queued.insert(job.key);
        if (urgent)
            m_shared->queue.push_front(std::move(job));
        else
            m_shared->queue.push_back(std::move(job));
        // Decided under the same lock as the push: either the running worker will still see this
        // job, or it has already cleared the flag and a new one is started.
        if (!m_shared->running) {
            m_shared->running = true;
            start = true;
        }
    }
    if (!start)
        return;
    std::shared_ptr<Shared> shared = m_shared;
    QPointer<EmojiGlyphCache> self(this);
    m_worker.start([shared, self] {
        QElapsedTimer sinceHandOver;
        sinceHandOver.start();
        int inBatch = 0;
        const auto handOver = [&] {
            inBatch = 0;
            sinceHandOver.restart();
            if (self)
                QMetaObject::invokeMethod(self.data(), [self] {
                    if (self)
                        self->takeResults();
                }, Qt::QueuedConnection);
        };
        for (;;) {
            Job job;
            {
                QMutexLocker lock(&shared->mutex);
                if (shared->queue.empty() || shared->stopping) {
                    shared->running = false;
                    break;
                }
                job = std::move(shared->queue.front());
                shared->queue.pop_front();
            }
            // Drawn without the lock, so a painter queueing a glyph does not wait for this one to
            // finish.
            QImage image = render(job.text, job.pixelSize, job.dpr);
            {
                QMutexLocker lock(&shared->mutex);
                shared->done.append({job.key, std::move(image)});
                ++shared->renders;
            }
            // Time is checked after each glyph: at 5 ms apiece the third, at 15 ms, triggers the
            // hand-over. Batches spare the UI thread a repaint per glyph.
            if (++inBatch >= kBatch || sinceHandOver.elapsed() >= kBatchMs)
                handOver();
        }
        // Passes on what the last batch left over. If nothing is left, takeResults() returns
        // without a signal.
        handOver();
    });
}

void EmojiGlyphCache::takeResults()
{
    QList<QPair<QString, QImage>> done;
    {
        // Held only for the swap and the removal of keys; the conversion to pixmaps below runs
        // without blocking the worker.
        QMutexLocker lock(&m_shared->mutex);
        done.swap(m_shared->done);
        for (const auto &[key, image] : done)
            m_shared->queued.remove(key);
    }
    if (done.isEmpty())
        return;
    for (const auto &[key, image] : done)
        insert(key, QPixmap::fromImage(image));
    Q_EMIT glyphsReady();
}

void EmojiGlyphCache::insert(const QString &key, const QPixmap &pixmap)
{
    // A glyph already present gets the new pixmap but keeps its place in the order.
    if (const auto it = m_index.constFind(key); it != m_index.cend()) {
        (*it)->pixmap = pixmap;
        return;
    }
    m_entries.push_front({key, pixmap});
    m_index.insert(key, m_entries.begin());
    // Drops the least recently used entries from the back. The index goes first, since the key is
    // read from the entry about to be removed.
    while (int(m_entries.size()) > kMaxEntries) {
        m_index.remove(m_entries.back().key);
        m_entries.pop_back();
    }
}

int EmojiGlyphCache::renders() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->renders;
}

// Counts glyphs waiting, being drawn, and drawn but not yet collected.
int EmojiGlyphCache::pending() const
{
    QMutexLocker lock(&m_shared->mutex);
    return int(m_shared->queued.size());
}

// Forgets finished pixmaps only; jobs already queued go on and their glyphs enter the cache
// afterwards.
void EmojiGlyphCache::clear()
{
    m_entries.clear();
    m_index.clear();
}
