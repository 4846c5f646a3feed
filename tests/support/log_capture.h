#pragma once
// Collects the console lines written while it lives, debug lines of the vebrin.* categories
// included (they are off by default).
#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString &fragment) const;
    void clear();

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg);
    QtMessageHandler m_previous;
};

} // namespace testsupport
