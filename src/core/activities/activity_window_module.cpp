#include "core/activities/activity_window_module.h"

#include <QtConcurrent/QtConcurrentRun>

#include <array>

#include "core/base/log.h"

namespace activities {

namespace {
// Room for the module's reason when it refuses to make its host.
constexpr std::size_t kEntryErrorBytes = 512;

// On the worker: maps the file and runs its libraries' constructors; the reason when it cannot.
std::optional<QString> loadOffThread(const std::shared_ptr<QLibrary> &library)
{
    if (library->load())
        return std::nullopt;
    return library->errorString();
}
} // namespace

ModuleWindowHost::ModuleWindowHost(QString path, QString assetsRoot)
    : m_path(std::move(path)), m_assetsRoot(std::move(assetsRoot)), m_library(std::make_shared<QLibrary>(m_path))
{
    QObject::connect(&m_opening, &QFutureWatcherBase::finished, &m_opening,
                     [this] { opened(m_opening.future().result()); });
}

ModuleWindowHost::~ModuleWindowHost() = default;

void ModuleWindowHost::open(const ActivityWindowConfig &config, Opened opened)
{
    if (m_host) {
        m_host->open(config, std::move(opened));
        return;
    }
    if (m_failure) {
        opened(nullptr);
        return;
    }
    m_waiting.push_back({config, std::move(opened)});
    if (m_started)
        return;
    m_started = true;
    m_opening.setFuture(QtConcurrent::run(loadOffThread, m_library));
}

void ModuleWindowHost::fail(QString reason)
{
    qCWarning(lcActivity).noquote() << "[Activity] the web window module" << m_path << "could not be opened:" << reason;
    m_failure = std::move(reason);
}

void ModuleWindowHost::opened(const std::optional<QString> &loadError)
{
    if (loadError) {
        fail(*loadError);
    } else if (const auto entry = reinterpret_cast<ActivityModuleEntry>(m_library->resolve(kActivityModuleEntry));
               !entry) {
        fail(QStringLiteral("%1 does not export %2").arg(m_path, QLatin1String(kActivityModuleEntry)));
    } else {
        std::array<char, kEntryErrorBytes> error{};
        if (ActivityWindowHost *made =
                entry(kActivityModuleAbi, m_assetsRoot.toUtf8().constData(), error.data(), error.size())) {
            m_host.reset(made);
            qCInfo(lcActivity).noquote() << "[Activity] web window module opened from" << m_path;
        } else {
            fail(QString::fromUtf8(error.data()));
        }
    }
    // A window's callback may ask for another or drop this host: nothing of it is read after the
    // first, and the module's host stays alive to the last.
    std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    if (const std::shared_ptr<ActivityWindowHost> host = m_host) {
        for (Waiting &window : waiting)
            host->open(window.config, std::move(window.opened));
        return;
    }
    for (Waiting &window : waiting)
        window.opened(nullptr);
}

} // namespace activities
