#include "core/services/device_settings_store.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "core/base/async.h"
#include "core/base/file_replace.h"
#include "core/base/json.h"
#include "core/base/preferences.h"

namespace {

const QString kPrefix = QString::fromLatin1(device_settings::kPrefix);
const QString kMarker = QString::fromLatin1(device_settings::kBlobMarker);
const QString kBlobSuffix = QStringLiteral(".txt");

std::optional<QString> readBlob(const QString &directory, const QString &key)
{
    QFile file(QDir(directory).filePath(device_settings::blobFileName(key)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

bool writeBlob(const QString &directory, const QString &key, const QString &value)
{
    if (directory.isEmpty() || !QDir().mkpath(directory))
        return false;
    return file_replace::replace(QDir(directory).filePath(device_settings::blobFileName(key)), value.toUtf8());
}

void removeBlob(const QString &directory, const QString &key)
{
    if (!directory.isEmpty())
        QFile::remove(QDir(directory).filePath(device_settings::blobFileName(key)));
}

} // namespace

QString device_settings::defaultBlobDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/device_settings");
}

QString device_settings::blobFileName(const QString &key)
{
    QString name = key;
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                          u == '.' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return name + kBlobSuffix;
}

QString device_settings::formatDecimal(double value)
{
    // The JSON writer prints the shortest round-trip form and keeps ".0" on whole numbers.
    return QString::fromStdString(Json(value).dump());
}

// ---- FileDeviceSettingsBlobs ----------------------------------------------------------------

FileDeviceSettingsBlobs::FileDeviceSettingsBlobs(std::function<QString()> directory)
    : m_directory(std::move(directory)), m_worker(std::make_unique<QThreadPool>())
{
    // One thread: file operations happen in the order they were asked for.
    m_worker->setMaxThreadCount(1);
}

FileDeviceSettingsBlobs::~FileDeviceSettingsBlobs()
{
    m_worker->waitForDone();
}

std::shared_ptr<FileDeviceSettingsBlobs> FileDeviceSettingsBlobs::create()
{
    return std::make_shared<FileDeviceSettingsBlobs>([] { return device_settings::defaultBlobDirectory(); });
}

QCoro::Task<std::optional<QString>> FileDeviceSettingsBlobs::read(QString key)
{
    QFuture<std::optional<QString>> future = QtConcurrent::run(m_worker.get(), readBlob, directory(), key);
    co_return co_await std::move(future);
}

QCoro::Task<bool> FileDeviceSettingsBlobs::write(QString key, QString value)
{
    QFuture<bool> future = QtConcurrent::run(m_worker.get(), writeBlob, directory(), key, value);
    co_return co_await std::move(future);
}

QCoro::Task<> FileDeviceSettingsBlobs::remove(QString key)
{
    QFuture<void> future = QtConcurrent::run(m_worker.get(), removeBlob, directory(), key);
    co_await std::move(future);
}

std::optional<QString> FileDeviceSettingsBlobs::readNow(const QString &key) const
{
    return readBlob(directory(), key);
}

bool FileDeviceSettingsBlobs::writeNow(const QString &key, const QString &value) const
{
    return writeBlob(directory(), key, value);
}

void FileDeviceSettingsBlobs::removeNow(const QString &key) const
{
    removeBlob(directory(), key);
}

int FileDeviceSettingsBlobs::removeLeftoversNow() const
{
    const QString folder = directory();
    if (folder.isEmpty())
        return 0;
    QDir dir(folder);
    int removed = 0;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (file_replace::isLeftoverOf(name, kBlobSuffix) && dir.remove(name))
            ++removed;
    }
    return removed;
}

// ---- DeviceSettingsStore --------------------------------------------------------------------

DeviceSettingsStore::DeviceSettingsStore(std::function<std::shared_ptr<Preferences>()> preferences,
                                         std::shared_ptr<FileDeviceSettingsBlobs> blobs, QObject *parent)
    : QObject(parent), m_preferences(std::move(preferences)), m_blobs(std::move(blobs))
{}

DeviceSettingsStore::~DeviceSettingsStore() = default;

QCoro::Task<bool> DeviceSettingsStore::put(std::shared_ptr<Preferences> preferences, QString key, QString value)
{
    const QString entry = kPrefix + key;
    const bool wasBlob = preferences->string(entry) == kMarker;
    if (value.size() > device_settings::kInlineLimit) {
        async::OwnerGuard guard(this);
        auto blobs = m_blobs;
        auto write = blobs->write(key, value);
        const bool written = co_await std::move(write);
        if (!guard)
            co_return false;
        if (written) {
            if (wasBlob)
                co_return true;
            co_return preferences->setValue(entry, Json(kMarker.toStdString()));
        }
        // The file could not be written: the value is kept inline rather than lost.
    }
    const bool stored = preferences->setValue(entry, Json(value.toStdString()));
    if (stored && wasBlob) {
        auto blobs = m_blobs;
        co_await blobs->remove(key);
    }
    co_return stored;
}

QCoro::Task<std::optional<QString>> DeviceSettingsStore::get(QString key)
{
    // Only the plain steps go in try blocks: a local kept across a co_await inside one is
    // destroyed twice by GCC 12.
    std::optional<QString> value;
    try {
        value = m_preferences()->string(kPrefix + key);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!value || *value != kMarker)
        co_return value;
    auto blobs = m_blobs;
    auto read = blobs->read(key);
    co_return co_await std::move(read);
}

QCoro::Task<bool> DeviceSettingsStore::set(QString key, QString value)
{
    auto write = put(m_preferences(), std::move(key), std::move(value));
    const bool stored = co_await std::move(write);
    co_return stored;
}

QCoro::Task<bool> DeviceSettingsStore::setMany(Entries entries)
{
    async::OwnerGuard guard(this);
    auto preferences = m_preferences();
    bool all = true;
    for (const auto &[key, value] : entries) {
        if (!guard)
            co_return false;
        auto write = put(preferences, key, value);
        const bool stored = co_await std::move(write);
        if (!stored)
            all = false;
    }
    co_return all;
}

QCoro::Task<bool> DeviceSettingsStore::has(QString key)
{
    try {
        co_return m_preferences()->contains(kPrefix + key);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> DeviceSettingsStore::remove(QString key)
{
    auto preferences = m_preferences();
    const QString entry = kPrefix + key;
    const bool wasBlob = preferences->string(entry) == kMarker;
    const bool removed = preferences->remove(entry);
    // A removal that could not be written keeps the file, as a failed short write does.
    if (removed && wasBlob) {
        auto blobs = m_blobs;
        co_await blobs->remove(key);
    }
    co_return removed;
}

QCoro::Task<DeviceSettingsStore::Entries> DeviceSettingsStore::all()
{
    Entries result;
    try {
        auto preferences = m_preferences();
        for (const QString &key : preferences->keys()) {
            if (!key.startsWith(kPrefix))
                continue;
            const auto value = preferences->string(key);
            if (value && *value != kMarker)
                result.append({key.mid(kPrefix.size()), *value});
        }
    } catch (...) {
        result.clear();
    }
    co_return result;
}

QCoro::Task<int> DeviceSettingsStore::moveLargeValuesOut()
{
    async::OwnerGuard guard(this);
    auto preferences = m_preferences();
    auto blobs = m_blobs;
    blobs->removeLeftoversNow();
    int moved = 0;
    const QStringList keys = preferences->keys();
    for (const QString &key : keys) {
        if (!key.startsWith(kPrefix))
            continue;
        const QString value = preferences->string(key).value_or(QString());
        if (value == kMarker || value.size() <= device_settings::kInlineLimit)
            continue;
        auto write = blobs->write(key.mid(kPrefix.size()), value);
        const bool written = co_await std::move(write);
        if (!guard)
            co_return moved;
        if (written && preferences->setValue(key, Json(kMarker.toStdString())))
            ++moved;
    }
    co_return moved;
}
