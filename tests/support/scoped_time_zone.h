#pragma once
// The process's local time zone set for one test's scope (TZ in the POSIX form, such as "JST-9",
// nine hours ahead of UTC) and put back afterwards, so a test of local dates can fail on a machine
// whose own zone is UTC.
#include <QByteArray>
#include <QtGlobal>

#include <time.h>

namespace testsupport {

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *tz) : m_had(qEnvironmentVariableIsSet("TZ")), m_saved(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    bool m_had;
    QByteArray m_saved;
};

} // namespace testsupport
