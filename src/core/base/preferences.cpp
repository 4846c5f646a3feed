#include "core/base/preferences.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>

#include "core/base/clock.h"
#include "core/base/json_depth.h"
#include "core/base/json_reader.h"
#include "core/base/log.h"

namespace {

// Writes `bytes` through QSaveFile: a temporary file beside `path`, synced and renamed over it.
bool writeFile(const QString &path, const QByteArray &bytes, QString &error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        error = QStringLiteral("its folder could not be made");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

// What the UI thread hands the writer: the latest serialised snapshot (older ones not yet taken
// are dropped), and what the writer reports back.
struct Preferences::WriteQueue
{
    QMutex mutex;
    QWaitCondition idle;
    std::optional<QByteArray> pending;
    bool running = false;
    bool lastFailed = false;
    int writes = 0;
};

Preferences::Preferences(QString filePath, TimerSource *timers)
    : m_path(std::move(filePath)), m_ownTimers(timers ? nullptr : makeQtTimerSource()),
      m_timers(timers ? timers : m_ownTimers.get()), m_queue(std::make_shared<WriteQueue>())
{
    // One writer thread keeps the snapshots in order.
    m_writer.setMaxThreadCount(1);
    reload();
}

Preferences::~Preferences()
{
    if (m_writeTimer)
        m_writeTimer->cancel();
    waitForWrites();
    if (m_unsaved.empty() && !lastWriteFailed())
        return;
    // The last changes are written on this thread: at the end of the process the pool may be
    // going away.
    QString error;
    if (!writeFile(m_path, json::dump(m_data), error))
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] last changes could not be written: ") + error;
}

std::optional<Json> Preferences::value(const QString &key) const
{
    if (const Json *found = find(key.toStdString()))
        return *found;
    return std::nullopt;
}

std::optional<QString> Preferences::string(const QString &key) const
{
    auto v = value(key);
    return v ? json::text(*v) : std::nullopt;
}

bool Preferences::flag(const QString &key) const
{
    auto v = value(key);
    return v && v->is_boolean() && v->get<bool>();
}

bool Preferences::contains(const QString &key) const
{
    return m_index.contains(key.toStdString());
}

QStringList Preferences::keys() const
{
    QStringList out;
    for (auto it = m_data.begin(); it != m_data.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

bool Preferences::setValue(const QString &key, const Json &value)
{
    // The value sits one level below the file's object.
    if (json::nestingDepth(value, kMaxDepth) >= kMaxDepth) {
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] refused a value nested too deep for ") + key;
        return false;
    }
    std::string name = key.toStdString();
    auto &entries = static_cast<Json::object_t::Container &>(m_data.get_ref<Json::object_t &>());
    if (const auto at = m_index.find(name); at != m_index.end()) {
        entries[at->second].second = value;
    } else {
        entries.emplace_back(name, value);
        m_index.emplace(name, entries.size() - 1);
    }
    changed(std::move(name));
    return !lastWriteFailed();
}

bool Preferences::remove(const QString &key)
{
    std::string name = key.toStdString();
    if (!m_index.contains(name))
        return true;
    m_data.erase(name);
    reindex();
    changed(std::move(name));
    return !lastWriteFailed();
}

void Preferences::changed(std::string key)
{
    m_unsaved.insert(std::move(key));
    if (m_writeTimer && m_writeTimer->isActive())
        return;
    m_writeTimer = m_timers->start(this, kWriteInterval, [this] { handOver(); });
}

void Preferences::handOver()
{
    if (m_writeTimer) {
        m_writeTimer->cancel();
        m_writeTimer.reset();
    }
    // After a failed write everything in memory is still to be written.
    if (m_unsaved.empty() && !lastWriteFailed())
        return;
    QByteArray snapshot = json::dump(m_data);
    m_unsaved.clear();
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->pending = std::move(snapshot);
        if (m_queue->running)
            return; // the writer takes it after the one it is writing
        m_queue->running = true;
    }
    // The writer runs until no snapshot is left; the destructor waits for it, so `this` outlives it.
    m_writer.start([queue = m_queue, path = m_path, self = this] {
        for (;;) {
            QByteArray bytes;
            {
                QMutexLocker lock(&queue->mutex);
                if (!queue->pending) {
                    queue->running = false;
                    queue->idle.wakeAll();
                    return;
                }
                bytes = std::move(*queue->pending);
                queue->pending.reset();
            }
            QString error;
            const bool ok = writeFile(path, bytes, error);
            bool report = false;
            {
                QMutexLocker lock(&queue->mutex);
                report = !ok && !queue->lastFailed; // once per run of failures
                queue->lastFailed = !ok;
                ++queue->writes;
            }
            if (report) {
                qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] the preferences file could not be written: ") + error;
                QMetaObject::invokeMethod(
                    self, [self, error] { Q_EMIT self->writeFailed(error); }, Qt::QueuedConnection);
            }
        }
    });
}

const Json *Preferences::find(const std::string &key) const
{
    const auto at = m_index.find(key);
    if (at == m_index.end())
        return nullptr;
    const auto &entries = static_cast<const Json::object_t::Container &>(m_data.get_ref<const Json::object_t &>());
    return &entries[at->second].second;
}

void Preferences::reindex()
{
    m_index.clear();
    std::size_t at = 0;
    for (auto it = m_data.begin(); it != m_data.end(); ++it)
        m_index.emplace(it.key(), at++);
}

bool Preferences::flush()
{
    handOver();
    waitForWrites();
    return !lastWriteFailed();
}

void Preferences::waitForWrites()
{
    QMutexLocker lock(&m_queue->mutex);
    while (m_queue->running)
        m_queue->idle.wait(&m_queue->mutex);
}

bool Preferences::lastWriteFailed() const
{
    QMutexLocker lock(&m_queue->mutex);
    return m_queue->lastFailed;
}

int Preferences::writeCount() const
{
    QMutexLocker lock(&m_queue->mutex);
    return m_queue->writes;
}

bool Preferences::reload()
{
    // Snapshots already handed over land first, so the file read below holds them.
    waitForWrites();
    Json next = Json::object();
    QFile file(m_path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        auto parsed = json::parse(bytes, json::Limits{.maxDepth = kMaxDepth});
        if (!parsed || !parsed->is_object())
            return false;
        next = std::move(*parsed);
    }
    // Changes not yet handed to the writer stay on top of what the file holds.
    for (const std::string &key : m_unsaved) {
        if (auto it = m_data.find(key); it != m_data.end())
            next[key] = *it;
        else
            next.erase(key);
    }
    m_data = std::move(next);
    reindex();
    return true;
}

QString Preferences::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}
