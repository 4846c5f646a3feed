/*
 * Gathers Qt's messages into one list shared by all captures, since a message handler is a plain
 * function and has no object to write to; the mutex lets other threads log while a test reads.
 */
#include "log_capture.h"

#include <QLoggingCategory>

namespace testsupport {
namespace {
QMutex g_mutex;
QStringList g_lines;
int g_active = 0;
} // namespace

LogCapture::LogCapture()
{
    {
        QMutexLocker lock(&g_mutex);
        g_lines.clear();
        ++g_active;
    }
    m_previous = qInstallMessageHandler(&LogCapture::handler);
    QLoggingCategory::setFilterRules(QStringLiteral("vebrin.*.debug=true"));
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    bool last = false;
    {
        QMutexLocker lock(&g_mutex);
        // With two nested captures the inner one brings the count from 2 to 1, so the debug rules
        // stay on until the outer one ends.
        last = --g_active == 0;
    }
    if (last)
        QLoggingCategory::setFilterRules(QString());
}

void LogCapture::handler(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    QMutexLocker lock(&g_mutex);
    g_lines << msg;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

bool LogCapture::contains(const QString &fragment) const
{
    for (const QString &l : lines())
        if (l.contains(fragment))
            return true;
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

} // namespace testsupport
