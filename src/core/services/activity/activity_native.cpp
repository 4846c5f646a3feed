/*
 * Answers the channel's calls from the process files under a /proc root. A request for process
 * names runs on a worker, which collects the numeric directories, reads cmdline and, if that has
 * no first argument, stat for each process, and hands the names back to the coroutine as a JSON
 * array. The rules that pick a name work on bytes alone and are kept apart from the file access.
 * Window requests go to two virtual methods that throw here, and the caller meets that exception
 * when it awaits the task.
 */
#include "core/services/activity/activity_native.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace activity {

namespace {

constexpr qsizetype kMaxCommBytes = 15;    // the kernel's limit for a task's short name
constexpr quint64 kPfKthread = 0x00200000; // PF_KTHREAD in the "flags" field of stat
constexpr std::size_t kReadBudget = 4096;  // argv[0] and the stat fields we read fit in this

// Reads at most kReadBudget bytes of a small /proc file; empty when it cannot be read.
QByteArray readSmall(const QByteArray &path)
{
    // Close-on-exec keeps the descriptor out of a program that another thread starts during the
    // read.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray out(qsizetype(kReadBudget), Qt::Uninitialized);
    qsizetype used = 0;
    // One read may return less than was asked for, so it repeats until the end of the file, an
    // error or a full buffer. Bytes read before an error are kept.
    while (used < out.size()) {
        const ssize_t n = ::read(fd, out.data() + used, std::size_t(out.size() - used));
        if (n <= 0)
            break;
        used += n;
    }
    ::close(fd);
    out.truncate(used);
    return out;
}

// The part of stat after the short name's closing parenthesis.
std::optional<QByteArrayView> statFieldsAfterName(QByteArrayView stat, QByteArrayView *name)
{
    // A short name may itself contain parentheses, so the search takes the first opening and the
    // last closing one: "12 (a) b) S 1" has the name "a) b".
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    if (name)
        *name = stat.sliced(open + 1, close - open - 1);
    return stat.sliced(close + 1);
}

} // namespace

ActivityChannelException::ActivityChannelException(QString code, const QString &message)
    : std::runtime_error(message.toStdString()), m_code(std::move(code))
{}

QCoro::Task<Json> ProcActivityNative::invokeMethod(QString method, Json arguments)
{
    // The worker gets its own copy of the root, and nothing after the co_await in this branch uses
    // a member, so the scan does not depend on this object staying alive.
    if (method == QLatin1String("getRunningProcessNames")) {
        // A scan reads a few hundred small files: a worker does it, never the UI thread.
        QFuture<QStringList> scan = QtConcurrent::run([root = m_procRoot] { return proc::runningProcessNames(root); });
        const QStringList names = co_await std::move(scan);
        Json out = Json::array();
        for (const QString &name : names)
            out.push_back(name);
        co_return out;
    }
    if (method == QLatin1String("getWindowedProcesses"))
        co_return windowedProcesses();
    if (method == QLatin1String("getWindowProcessNames"))
        co_return windowProcessNames(arguments);
    throw ActivityChannelException(QString::fromLatin1(kErrorUnknownMethod), QStringLiteral("no method ") + method);
}

Json ProcActivityNative::windowedProcesses()
{
    throw ActivityChannelException(QString::fromLatin1(kErrorUnknownMethod),
                                   QStringLiteral("no window list on this desktop"));
}

Json ProcActivityNative::windowProcessNames(const Json &)
{
    throw ActivityChannelException(QString::fromLatin1(kErrorUnknownMethod),
                                   QStringLiteral("no window list on this desktop"));
}

namespace proc {

QString baseName(const QString &path)
{
    // With no separator cut stays -1 and the whole text is returned; a path that ends in a
    // separator gives an empty name.
    qsizetype cut = -1;
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (path[i] == QLatin1Char('/') || path[i] == QLatin1Char('\\')) {
            cut = i;
            break;
        }
    return path.mid(cut + 1);
}

bool isKernelThread(QByteArrayView stat)
{
    const auto fields = statFieldsAfterName(stat, nullptr);
    if (!fields)
        return false;
    // state ppid pgrp session tty_nr tpgid flags
    int index = 0;
    qsizetype i = 0;
    const qsizetype n = fields->size();
    while (i < n) {
        while (i < n && (*fields)[i] == ' ')
            ++i;
        const qsizetype start = i;
        while (i < n && (*fields)[i] != ' ')
            ++i;
        if (start == i)
            break;
        // Counting starts after the name, so index 0 is the state and index 6 the flags. For " S 2
        // 0 0 0 -1 2129984" the flags are 0x208040, which contains the kernel thread bit.
        if (index == 6) {
            bool ok = false;
            const quint64 flags = fields->sliced(start, i - start).toULongLong(&ok);
            return ok && (flags & kPfKthread);
        }
        ++index;
    }
    return false;
}

std::optional<QString> processNameFrom(QByteArrayView cmdline, QByteArrayView stat)
{
    // The arguments in cmdline are separated by zero bytes, so argv[0] ends at the first one, or
    // at the end of the data if there is none.
    const qsizetype end = cmdline.indexOf('\0');
    const QByteArrayView argv0 = end < 0 ? cmdline : cmdline.first(end);
    if (!argv0.isEmpty()) {
        const QString name = baseName(QString::fromUtf8(argv0)).trimmed();
        if (!name.isEmpty())
            return name;
    }
    QByteArrayView comm;
    if (!statFieldsAfterName(stat, &comm) || isKernelThread(stat))
        return std::nullopt;
    // The limit counts bytes, so the cut comes before the decoding.
    const QString name = QString::fromUtf8(comm.first(std::min(comm.size(), kMaxCommBytes))).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> processName(const QString &procRoot, qint64 pid)
{
    const QByteArray dir = QFile::encodeName(procRoot) + '/' + QByteArray::number(pid);
    const QByteArray cmdline = readSmall(dir + "/cmdline");
    // stat is read only when cmdline has no first argument, as with a kernel thread, which saves a
    // second file for the others.
    if (!cmdline.isEmpty() && cmdline[0] != '\0')
        return processNameFrom(cmdline, {});
    return processNameFrom(cmdline, readSmall(dir + "/stat"));
}

QStringList runningProcessNames(const QString &procRoot)
{
    std::vector<qint64> pids;
    if (DIR *dir = ::opendir(QFile::encodeName(procRoot).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            // Process ids do not start with 0, so this passes over ".", ".." and entries such as
            // "self" at their first character; the loop below then rejects names that go on with
            // something other than digits.
            if (*name < '1' || *name > '9')
                continue;
            qint64 pid = 0;
            bool digits = true;
            for (const char *c = name; *c; ++c) {
                if (*c < '0' || *c > '9') {
                    digits = false;
                    break;
                }
                pid = pid * 10 + (*c - '0');
            }
            if (digits)
                pids.push_back(pid);
        }
        ::closedir(dir);
    }
    // readdir promises no order. Sorting makes the result repeatable, which matters to a caller
    // that takes the first match.
    std::sort(pids.begin(), pids.end());
    QStringList out;
    out.reserve(qsizetype(pids.size()));
    // A process can end between the listing and this read; it then has no name and is left out.
    for (const qint64 pid : pids)
        if (auto name = processName(procRoot, pid))
            out << *name;
    return out;
}

} // namespace proc
} // namespace activity
