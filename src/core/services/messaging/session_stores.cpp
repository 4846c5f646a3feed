#include "core/services/messaging/session_stores.h"

#include "core/base/log.h"
#include "core/base/preferences.h"

namespace {
QHash<QString, QString> &drafts()
{
    static QHash<QString, QString> held;
    return held;
}

QString keyOf(const QString &where)
{
    return QLatin1String(DraftStore::kKeyPrefix) + where;
}
} // namespace

void DraftStore::set(const QString &where, const QString &text)
{
    Preferences &prefs = Preferences::instance();
    bool stored = true;
    if (text.isEmpty()) {
        drafts().remove(where);
        stored = prefs.remove(keyOf(where));
    } else {
        drafts().insert(where, text);
        stored = prefs.setValue(keyOf(where), text);
    }
    if (!stored)
        qCInfo(lcPrefs).noquote() << QStringLiteral("[prefs] draft kept for this run only");
}

std::optional<QString> DraftStore::get(const QString &where)
{
    if (const auto it = drafts().constFind(where); it != drafts().constEnd())
        return it.value();
    return Preferences::instance().string(keyOf(where));
}

void DraftStore::clearAll()
{
    drafts().clear();
    Preferences &prefs = Preferences::instance();
    for (const QString &key : prefs.keys()) {
        if (key.startsWith(QLatin1String(kKeyPrefix)) && !prefs.remove(key))
            qCInfo(lcPrefs).noquote() << QStringLiteral("[prefs] a draft could not be removed from the file now");
    }
}

QHash<QString, DmOutbox::Pending> &DmOutbox::pending()
{
    static QHash<QString, Pending> queue;
    return queue;
}

void DmOutbox::clear()
{
    pending().clear();
}
