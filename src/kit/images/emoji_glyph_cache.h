#pragma once
// Unicode emoji drawn once per size into pixmaps. The colour emoji font is a bitmap font: each
// glyph is a compressed picture that is decoded and scaled when drawn, which costs milliseconds per
// emoji. So glyphs are drawn once, on a worker thread, and painters only copy ready pixmaps:
// paint() draws a ready glyph, or asks for it first in line and draws nothing this frame;
// prefetch() queues glyphs behind those. `glyphsReady` follows each batch that arrives.
// Bounded (least recently used dropped first); use from the UI thread. Screens reach it through
// their context (AppContext::ui().glyphs(), registered by installUiServices).
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include "core/context/ui_services.h"

#include <deque>
#include <list>
#include <memory>

class QPainter;
class QRectF;

class EmojiGlyphCache : public EmojiGlyphs
{
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 6000;

    // Stops its worker when the application is about to quit.
    EmojiGlyphCache();
    ~EmojiGlyphCache() override;

    // The ready glyph, or a null pixmap (then it is asked for, first in line).
    QPixmap glyph(const QString &text, int pixelSize, qreal devicePixelRatio);
    // Draws the glyph centred in `box` when it is ready; false when it is not (yet).
    bool paint(QPainter *painter, const QRectF &box, const QString &text, int pixelSize) override;
    // Queues glyphs to be drawn behind those asked for by painters.
    void prefetch(const QStringList &texts, int pixelSize, qreal devicePixelRatio) override;
    // The glyph drawn now, on this thread, when it is not ready (tests, and a one-off footer).
    QPixmap glyphNow(const QString &text, int pixelSize, qreal devicePixelRatio);

    // Drops what waits and waits for the glyph being drawn (at quit, before the fonts go).
    void stop();
    // Blocks until the worker has drawn everything queued (tests and the benchmark); then takes
    // the results. False on time-out.
    bool waitIdle(int timeoutMs = 30000);

    int size() const { return int(m_entries.size()); }
    int renders() const;
    // Glyphs asked for and not ready yet.
    int pending() const;
    void clear();

    // A glyph drawn into an image of its own (any thread).
    static QImage render(const QString &text, int pixelSize, qreal devicePixelRatio);

private:
    struct Entry
    {
        QString key;
        QPixmap pixmap;
    };
    struct Job
    {
        QString key;
        QString text;
        int pixelSize;
        qreal dpr;
    };
    struct Shared; // the queue the worker takes from, shared with it

    static QString keyOf(const QString &text, int pixelSize, qreal dpr);
    void insert(const QString &key, const QPixmap &pixmap);
    void enqueue(Job job, bool urgent);
    void takeResults();

    std::list<Entry> m_entries; // most recent first
    QHash<QString, std::list<Entry>::iterator> m_index;
    std::shared_ptr<Shared> m_shared;
    QThreadPool m_worker;
};
