#pragma once
// The settings that belong to this device rather than to the account (devices, volumes, key
// bindings, screen-share options, call sounds, ...): text values under "setting.<key>" in the
// preferences. A value longer than kInlineLimit UTF-16 units lives in a file of its own in the
// blob folder and the entry holds only kBlobMarker, so the preferences file stays small.
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class Preferences;
class QThreadPool;

namespace device_settings {
// Values longer than this many UTF-16 units live in a blob file.
constexpr int kInlineLimit = 8192;
// What the preference entry of a blob-backed setting holds.
inline constexpr auto kBlobMarker = "vebrin-blob:v1";
// Prefix of every device setting's preference key.
inline constexpr auto kPrefix = "setting.";

// The blob folder of this user ("device_settings" in the user's data folder).
QString defaultBlobDirectory();
// The blob file name of a key: characters outside A-Z a-z 0-9 _ . - become "_", plus ".txt".
// Two keys that differ only in such characters share a file, so keys keep to those characters.
QString blobFileName(const QString &key);
// A decimal as settings write it: the shortest text that reads back as the same double, with
// ".0" on whole numbers (1 is written "1.0").
QString formatDecimal(double value);
} // namespace device_settings

// Long values in files of their own, one per key, in a folder asked for anew on every operation.
// Every write replaces the file through a fresh temporary file that is synced and renamed over it,
// so the file always holds a complete value. The asynchronous forms run on one worker thread of
// their own, in the order they were asked for; the "Now" forms run on the calling thread.
class FileDeviceSettingsBlobs
{
public:
    explicit FileDeviceSettingsBlobs(std::function<QString()> directory);
    // Waits for the worker's queued file operations.
    ~FileDeviceSettingsBlobs();
    FileDeviceSettingsBlobs(const FileDeviceSettingsBlobs &) = delete;
    FileDeviceSettingsBlobs &operator=(const FileDeviceSettingsBlobs &) = delete;

    // The blobs of this user's blob folder.
    static std::shared_ptr<FileDeviceSettingsBlobs> create();

    QString directory() const { return m_directory(); }

    // The file's text; none when it is missing or cannot be read.
    QCoro::Task<std::optional<QString>> read(QString key);
    // True once the file holds `value`; false on any error (an old file stays as it was).
    QCoro::Task<bool> write(QString key, QString value);
    // Removes the file if there is one; errors are ignored.
    QCoro::Task<> remove(QString key);

    std::optional<QString> readNow(const QString &key) const;
    bool writeNow(const QString &key, const QString &value) const;
    void removeNow(const QString &key) const;
    // Removes the temporary files of writes that a crash interrupted; answers how many. Only
    // while nothing else writes (at start-up).
    int removeLeftoversNow() const;

private:
    std::function<QString()> m_directory;
    std::unique_ptr<QThreadPool> m_worker;
};

// The device settings (process-wide, one per application context). Every operation answers its
// fallback instead of failing; none logs. Operations interleave only where they wait for a blob
// file: callers that need two writes of one key in order await the first.
class DeviceSettingsStore : public QObject
{
    Q_OBJECT
public:
    using Entries = QList<QPair<QString, QString>>;

    // `preferences` gives the store to use, asked for at every operation (the context may replace it).
    DeviceSettingsStore(std::function<std::shared_ptr<Preferences>()> preferences,
                        std::shared_ptr<FileDeviceSettingsBlobs> blobs, QObject *parent = nullptr);
    ~DeviceSettingsStore() override;

    FileDeviceSettingsBlobs &blobs() { return *m_blobs; }
    std::shared_ptr<FileDeviceSettingsBlobs> blobsPtr() { return m_blobs; }

    // The value, read from its blob file when it lives in one; none when absent, when the blob
    // file is missing, or on any error.
    QCoro::Task<std::optional<QString>> get(QString key);
    // True when stored. A long value whose blob file cannot be written is stored inline.
    QCoro::Task<bool> set(QString key, QString value);
    // Stores every entry in order, going on after a failure; true only when every one was stored.
    QCoro::Task<bool> setMany(Entries entries);
    // True when the key has an entry (a blob-backed one counts).
    QCoro::Task<bool> has(QString key);
    // True once the entry is removed; its blob file goes with it.
    QCoro::Task<bool> remove(QString key);
    // Every setting held inline (key without the prefix, value), in file order; blob-backed
    // settings are left out.
    QCoro::Task<Entries> all();

    // Start-up: clears what interrupted blob writes left behind, then moves every setting longer
    // than kInlineLimit that is still inline into its blob file; answers how many moved. Stops
    // at an unexpected error with the count so far.
    QCoro::Task<int> moveLargeValuesOut();

private:
    QCoro::Task<bool> put(std::shared_ptr<Preferences> preferences, QString key, QString value);

    std::function<std::shared_ptr<Preferences>()> m_preferences;
    std::shared_ptr<FileDeviceSettingsBlobs> m_blobs;
};
