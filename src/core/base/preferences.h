#ifndef VEBRIN_CORE_BASE_PREFERENCES_H
#define VEBRIN_CORE_BASE_PREFERENCES_H
// The key-value preferences store: one JSON object in a file. Changes take effect in memory at
// once; the file is rewritten at most once per short interval, by a worker thread, through
// QSaveFile (a crash loses at most the last interval's changes, never the file).
// Secrets never go here; they belong in the secret store.
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "core/base/json.h"

class TimerHandle;
class TimerSource;

class Preferences : public QObject
{
    Q_OBJECT

public:
    // How long changes gather before the file is written.
    static constexpr std::chrono::milliseconds kWriteInterval{250};
    // Deepest nesting of arrays and objects the store keeps: a file or value nested deeper is
    // refused, so that copying and writing values never recurses further.
    static constexpr int kMaxDepth = 128;

    // Opens (does not create) the store at `filePath`; a missing file is an empty store. Writes
    // are timed with `timers` (not owned; it must outlive the store), else with QTimer.
    explicit Preferences(QString filePath, TimerSource *timers = nullptr);
    // Writes what is still pending and waits for it.
    ~Preferences() override;

    const QString &filePath() const { return m_path; }

    std::optional<Json> value(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    // True only for a stored JSON true.
    bool flag(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    // The change takes effect at once for every read; the file follows within kWriteInterval.
    // False when the value nests deeper than kMaxDepth (nothing changes), and when the last write
    // of the file failed: the change is then kept for this run and written with the next write
    // that succeeds.
    [[nodiscard]] bool setValue(const QString &key, const Json &value);
    [[nodiscard]] bool remove(const QString &key);

    // Writes pending changes now and waits until they are on disk (or failed). False when the
    // write failed. Blocks the calling thread for one file write; nothing to write returns at once.
    bool flush();
    // True when the most recent write of the file failed (until one succeeds).
    bool lastWriteFailed() const;
    // File writes completed (succeeded or failed) since the store was opened.
    int writeCount() const;

    // Re-reads the file so that values another running instance wrote become visible; changes of
    // this store not yet written stay on top. False when the file exists but cannot be read, is not
    // one JSON object, or nests deeper than kMaxDepth (the values in memory are then kept).
    bool reload();

    // The store's file in the user's config folder.
    static QString defaultPath();

Q_SIGNALS:
    // A write of the file failed; `error` says why (no values).
    void writeFailed(const QString &error);

private:
    struct WriteQueue;

    void changed(std::string key);
    void scheduleWrite();
    void handOver();
    void waitForWrites();
    const Json *find(const std::string &key) const;
    void reindex();

    QString m_path;
    // QTimers, when no source was given.
    std::unique_ptr<TimerSource> m_ownTimers;
    TimerSource *m_timers;
    // The stored entries in file order (never anything but a JSON object).
    Json m_data = Json::object();
    // Where each key sits among m_data's entries, so that a read or a change finds it without
    // comparing every key.
    std::unordered_map<std::string, std::size_t> m_index;
    // Keys changed since the last snapshot was handed to the writer.
    std::set<std::string> m_unsaved;
    std::shared_ptr<TimerHandle> m_writeTimer;
    std::shared_ptr<WriteQueue> m_queue;
    QThreadPool m_writer;
};

#endif // VEBRIN_CORE_BASE_PREFERENCES_H
