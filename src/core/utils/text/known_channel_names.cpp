/*
 * Keeps a bounded, process-wide map of names, with a list of ids beside it that decides which
 * entries go first; both must always hold the same ids.
 */
#include "core/utils/text/known_channel_names.h"

#include <QList>

namespace messages {
namespace {

struct Store
{
    QHash<QString, QString> names;
    QList<QString> order; // ids in the order they were first recorded
};

Store &store()
{
    static Store s;
    return s;
}

} // namespace

void KnownChannelNames::set(const QString &channelId, const QString &name)
{
    Store &s = store();
    if (!s.names.contains(channelId)) {
        if (s.names.size() >= kMaxEntries) {
            // With 20000 names kept, the 10000 recorded first go, and the new one makes 10001.
            const qsizetype drop = s.order.size() / 2;
            for (qsizetype i = 0; i < drop; ++i)
                s.names.remove(s.order.at(i));
            s.order.remove(0, drop);
        }
        s.order.append(channelId);
    }
    // Renaming a known id replaces its name but not its place in the order.
    s.names.insert(channelId, name);
}

std::optional<QString> KnownChannelNames::nameOf(const QString &channelId)
{
    const Store &s = store();
    const auto it = s.names.constFind(channelId);
    if (it == s.names.constEnd())
        return std::nullopt;
    return *it;
}

void KnownChannelNames::clear()
{
    store().names.clear();
    store().order.clear();
}

} // namespace messages
