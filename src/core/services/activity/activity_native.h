#pragma once
// The native side of the "vebrin/activity" channel: what the desktop shell says about running
// programs and their windows.
//
// Methods and answers:
//   "getRunningProcessNames" (no argument)  -> list of process names
//   "getWindowedProcesses"   (no argument)  -> list of {"process": text, "title": text}
//   "getWindowProcessNames"  (window ids)   -> object: window id -> name of the owning process
// A method the back end does not have fails with ActivityChannelException("unknown_method").
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

#include "core/base/json.h"

namespace activity {

inline constexpr char kActivityChannel[] = "vebrin/activity";
inline constexpr char kErrorUnknownMethod[] = "unknown_method";

class ActivityChannelException : public std::runtime_error
{
public:
    ActivityChannelException(QString code, const QString &message);
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

class ActivityNative
{
public:
    virtual ~ActivityNative() = default;
    // One call on the channel; fails with ActivityChannelException (or any other failure).
    virtual QCoro::Task<Json> invokeMethod(QString method, Json arguments) = 0;
};

// Process names from /proc; no window list (the callers then use the process names alone).
class ProcActivityNative : public ActivityNative
{
public:
    explicit ProcActivityNative(QString procRoot = QStringLiteral("/proc")) : m_procRoot(std::move(procRoot)) {}
    QCoro::Task<Json> invokeMethod(QString method, Json arguments) override;

protected:
    // Back ends with a window list answer these; here they fail as unknown methods.
    virtual Json windowedProcesses();
    virtual Json windowProcessNames(const Json &windowIds);
    const QString &procRoot() const { return m_procRoot; }

private:
    QString m_procRoot;
};

namespace proc {

// The last part of a path, split at "/" and "\" (so a Windows program run through Wine reads
// "Game.exe").
QString baseName(const QString &path);
// A process's name from its /proc "cmdline" and, when that is empty, its "stat": the base name
// of argv[0]; else the kernel's short name (at most 15 bytes). None for a kernel thread or when
// neither gives a name.
std::optional<QString> processNameFrom(QByteArrayView cmdline, QByteArrayView stat);
// Whether `stat` (the text of /proc/<pid>/stat) belongs to a kernel thread.
bool isKernelThread(QByteArrayView stat);
// The name of process `pid` under `procRoot`, or none (gone, a kernel thread, unreadable).
std::optional<QString> processName(const QString &procRoot, qint64 pid);
// Every running process's name, in the order of the process ids, kernel threads left out.
QStringList runningProcessNames(const QString &procRoot = QStringLiteral("/proc"));

} // namespace proc
} // namespace activity
