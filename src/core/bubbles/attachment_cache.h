#pragma once
// The process-wide cache of attachment bytes that views open in place (sealed direct-message
// files and the media decoded from them), and the cache of presigned addresses of video posters.
//
// AttachmentCache: loads of one key share one fetch; a key that failed to open is remembered and
// fails at once afterwards; a fetch that fails is retried once through a fresh presigned address
// when the reference has a storage key. Bytes are kept in memory within 64 MiB (oldest dropped
// first; a single item over 32 MiB is handed out but not kept).
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/base/async.h"
#include "core/models/dm_message.h"

class ApiClient;
class Clock;
class QNetworkAccessManager;

namespace bubbles {

// Why an attachment cannot be shown ("previously failed", "presign failed", "fetch failed",
// "fetch failed after refresh", "decrypt failed").
class AttachmentUnavailable : public std::runtime_error
{
public:
    explicit AttachmentUnavailable(const QString &reason) : std::runtime_error(reason.toStdString()), m_reason(reason)
    {}
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// Opens a sealed file with its file key (base64 of 32 bytes, the reference's "fk").
class FileKeyOpener
{
public:
    virtual ~FileKeyOpener() = default;
    // The plain bytes, or none when the key does not open the envelope.
    virtual std::optional<QByteArray> open(const QByteArray &envelope, const QString &fileKey) = 0;
};

// Placeholder until the encryption side installs its opener: refuses every sealed file, so a
// sealed attachment shows its failure panel instead of undecrypted bytes.
class RefusingFileKeyOpener final : public FileKeyOpener
{
public:
    std::optional<QByteArray> open(const QByteArray &, const QString &) override { return std::nullopt; }
};

// A presigned address and, when the server said, how long it stays valid.
struct PresignedUrl
{
    QString url;
    std::optional<std::chrono::seconds> validFor;
};

// The "url" (non-empty text) and "expires_in" (whole seconds above 0) of a presign answer.
std::optional<PresignedUrl> presignFromReply(const Json &reply);

class AttachmentCache : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;     // kept in all
    static constexpr qint64 kMaxItemBytes = 32LL * 1024 * 1024; // largest item kept

    // Fetches the bytes of an address; none on any failure.
    using Fetch = std::function<QCoro::Task<std::optional<QByteArray>>(QUrl)>;
    // A fresh presigned address for a storage key; none on any failure.
    using Presign = std::function<QCoro::Task<std::optional<PresignedUrl>>(QString)>;

    AttachmentCache(Fetch fetch, Presign presign, std::unique_ptr<FileKeyOpener> opener = nullptr,
                    QObject *parent = nullptr);
    ~AttachmentCache() override;

    // A fetch through the program's HTTP client (its certificate pins apply), bounded by
    // kMaxItemBytes and a whole-reply time-out.
    static Fetch httpFetch(QNetworkAccessManager *client);
    // GET "/uploads/presign?key=" on the central service's client; failures give none.
    static Presign apiPresign(ApiClient *client);

    // The reference's storage key, else its "url", else the address.
    static QString keyFor(const AttachmentRef &ref, const QString &address);

    // The plain bytes; throws AttachmentUnavailable.
    QCoro::Task<QByteArray> load(AttachmentRef ref, QString address);
    // The bytes held in memory for that key, never fetching.
    std::optional<QByteArray> peek(const AttachmentRef &ref, const QString &address) const;

    bool hasFailed(const QString &key) const { return m_failed.contains(key); }
    qint64 bytesHeld() const { return m_bytesHeld; }
    int itemsHeld() const { return int(m_entries.size()); }
    void setOpener(std::unique_ptr<FileKeyOpener> opener);
    // Drops every held item and the failed set (loads still running finish but keep nothing).
    void clear();

private:
    QCoro::Task<QByteArray> loadOnce(AttachmentRef ref, QString address, QString key);
    void keep(const QString &key, const QByteArray &bytes);

    Fetch m_fetch;
    Presign m_presign;
    std::unique_ptr<FileKeyOpener> m_opener;
    QSet<QString> m_failed;
    QHash<QString, async::SharedTask<QByteArray>> m_inflight;
    // Most recently stored last.
    std::list<std::pair<QString, QByteArray>> m_entries;
    QHash<QString, std::list<std::pair<QString, QByteArray>>::iterator> m_index;
    qint64 m_bytesHeld = 0;
    quint64 m_generation = 0; // counts clear()
};

// Presigned addresses of direct-message video posters, shared by every view of the process.
// An address is kept for less than its validity, so a view never gets one about to expire; a
// poster that fails to load with a kept address gets one fresh address before it counts as
// missing. Time comes from Clock.
class PresignCache
{
public:
    static constexpr std::chrono::seconds kAssumedValidity{300}; // when the server gives none
    static constexpr std::chrono::seconds kSafetyMargin{60};

    // Keeps addresses by `clock` (not owned; it outlives the cache).
    PresignCache(AttachmentCache::Presign presign, const Clock &clock);

    // A kept address that is still fresh, else a new lookup (one per key at a time).
    QCoro::Task<std::optional<QString>> address(QString key);
    // The kept address failed to load: a fresh lookup the first time for this key, none after.
    QCoro::Task<std::optional<QString>> refresh(QString key);

    bool holds(const QString &key) const;
    // The kept address while it is still fresh, never looking one up.
    std::optional<QString> peek(const QString &key) const;
    // Whether the one refresh of `key` was used.
    bool refreshed(const QString &key) const { return m_refreshed.contains(key); }
    // How long an address valid for `validFor` is kept.
    static std::chrono::seconds keepFor(std::optional<std::chrono::seconds> validFor);

private:
    QCoro::Task<std::optional<QString>> lookup(QString key);

    struct Entry
    {
        QString url;
        qint64 keptUntilMs = 0;
    };
    AttachmentCache::Presign m_presign;
    const Clock &m_clock;
    QHash<QString, Entry> m_entries;
    QHash<QString, async::SharedTask<std::optional<QString>>> m_inflight;
    QSet<QString> m_refreshed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~PresignCache() { *m_alive = false; }
};

} // namespace bubbles
