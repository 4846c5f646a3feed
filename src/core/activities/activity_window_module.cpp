/*
 * Opens the module file when a window is first asked for, then passes requests to the host that
 * the module makes. Requests that come before the outcome is known wait in m_waiting, and opened()
 * answers all of them, through the new host or with none. The outcome is kept: later requests go
 * straight to m_host, or get none because m_failure is set, and the file is not tried again.
 */
#include "core/activities/activity_window_module.h"

#include <array>

#include "core/base/log.h"

namespace activities {

ModuleWindowHost::ModuleWindowHost(QString path, QString assetsRoot)
    : m_assetsRoot(std::move(assetsRoot)),
      m_file(std::move(path), kActivityModuleEntry,
             [this](QFunctionPointer entry, const std::optional<QString> &failure) { opened(entry, failure); })
{}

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
    // Queued before the file is opened, so that opened() finds the request however soon it runs.
    m_waiting.push_back({config, std::move(opened)});
    m_file.open();
}

void ModuleWindowHost::fail(QString reason)
{
    qCWarning(lcActivity).noquote() << "[Activity] the web window module" << m_file.path() << "could not be opened:" << reason;
    m_failure = std::move(reason);
}

void ModuleWindowHost::opened(QFunctionPointer entry, const std::optional<QString> &loadError)
{
    if (loadError) {
        fail(*loadError);
    } else {
        // Zero-filled, so that it reads as an empty text if the module returns null without
        // writing a reason.
        std::array<char, kModuleErrorBytes> error{};
        if (ActivityWindowHost *made = reinterpret_cast<ActivityModuleEntry>(entry)(
                kActivityModuleAbi, m_assetsRoot.toUtf8().constData(), error.data(), error.size())) {
            m_host.reset(made);
            qCInfo(lcActivity).noquote() << "[Activity] web window module opened from" << m_file.path();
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
