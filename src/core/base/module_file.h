#pragma once
// A shared library the program opens on first use rather than at start: mapping and relocating a
// module that pulls in dozens of libraries (and runs their static constructors) takes tens of
// milliseconds, so the file is opened on a worker and its one entry is resolved and handed back on
// the UI thread. The library is shared with the worker, so an owner destroyed while the file opens
// drops the answer (its watcher goes with it) while the file still opens and stays mapped; a
// module is never unloaded.
#include <QFutureWatcher>
#include <QLibrary>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

// Room for a module's reason when its entry refuses to make what it is asked for.
inline constexpr std::size_t kModuleErrorBytes = 512;

class ModuleFile
{
public:
    // `entry` (the exported name), or why there is none: the file did not open or lacks it.
    using Ready = std::function<void(QFunctionPointer entry, const std::optional<QString> &failure)>;

    ModuleFile(QString path, const char *entryName, Ready ready);
    ModuleFile(const ModuleFile &) = delete;
    ModuleFile &operator=(const ModuleFile &) = delete;

    // Starts opening the file on the worker, once; `ready` runs later, on the UI thread.
    void open();
    bool started() const { return m_started; }
    const QString &path() const { return m_path; }

private:
    QString m_path;
    const char *m_entryName;
    Ready m_ready;
    std::shared_ptr<QLibrary> m_library;
    QFutureWatcher<std::optional<QString>> m_opening;
    bool m_started = false;
};
