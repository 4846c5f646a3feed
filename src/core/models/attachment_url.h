#pragma once
// Where a picture or file a record names lives: a full http(s) address as it is, a path on the
// server the record came from joined to that server's address (`base`; kept as given when empty).
#include <QString>

namespace models {

inline QString resolveAttachmentUrl(const QString &path, const QString &base)
{
    const QString p = path.trimmed();
    if (p.startsWith(QLatin1String("http://")) || p.startsWith(QLatin1String("https://")))
        return p;
    if (base.isEmpty())
        return p;
    return p.startsWith(QLatin1Char('/')) ? base + p : base + QLatin1Char('/') + p;
}

} // namespace models
