/*
 * Loads a shared library on a pool thread, then resolves its entry and reports through one
 * callback once the watcher signals that the load has finished.
 */
#include "core/base/module_file.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {
// On the worker: maps the file and runs its libraries' constructors; the reason when it cannot.
std::optional<QString> loadOffThread(const std::shared_ptr<QLibrary> &library)
{
    if (library->load())
        return std::nullopt;
    return library->errorString();
}
} // namespace

ModuleFile::ModuleFile(QString path, const char *entryName, Ready ready)
    : m_path(std::move(path)), m_entryName(entryName), m_ready(std::move(ready)),
      m_library(std::make_shared<QLibrary>(m_path))
{
    // Connected before any future is set, so even a load that ends at once is reported.
    QObject::connect(&m_opening, &QFutureWatcherBase::finished, &m_opening, [this] {
        if (const std::optional<QString> failure = m_opening.future().result())
            m_ready(nullptr, failure);
        else if (const QFunctionPointer entry = m_library->resolve(m_entryName))
            m_ready(entry, std::nullopt);
        else
            m_ready(nullptr, QStringLiteral("%1 does not export %2").arg(m_path, QLatin1String(m_entryName)));
    });
}

void ModuleFile::open()
{
    if (m_started)
        return;
    // Never reset, so a failed load is not retried and the callback runs at most once.
    m_started = true;
    m_opening.setFuture(QtConcurrent::run(loadOffThread, m_library));
}
