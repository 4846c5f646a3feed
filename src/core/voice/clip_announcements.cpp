/*
 * Turns the two clip attributes into a JSON payload and folds the payloads of others into a table
 * keyed by sender. Both directions go through the same normalising step, so a value is "1" or
 * empty by the time it is sent, compared or stored. A payload alters the table only when it
 * differs from what is held for its sender.
 */
#include "core/voice/clip_announcements.h"

#include <algorithm>

#include "core/base/json.h"
#include "core/soundboard/clip_buffer.h"

namespace voice {

QHash<QString, QString> ClipAnnouncements::normalised(const QHash<QString, QString> &attributes)
{
    QHash<QString, QString> out;
    for (const char *key : {soundboard::kClipAttribute, soundboard::kClippingAttribute})
        out.insert(QLatin1String(key), attributes.value(QLatin1String(key)) == u"1" ? QStringLiteral("1") : QString());
    return out;
}

QString ClipAnnouncements::payloadOf(const QHash<QString, QString> &attributes)
{
    Json said = Json::object();
    const QHash<QString, QString> both = normalised(attributes);
    for (const char *key : {soundboard::kClipAttribute, soundboard::kClippingAttribute})
        said[key] = both.value(QLatin1String(key)).toStdString();
    return QString::fromStdString(said.dump());
}

bool ClipAnnouncements::take(const QString &sender, const QString &payload)
{
    if (sender.isEmpty() || payload.size() > kMostChars)
        return false;
    const std::optional<Json> said = json::parse(payload.toUtf8());
    if (!said || !said->is_object())
        return false;
    QHash<QString, QString> attributes;
    for (const char *key : {soundboard::kClipAttribute, soundboard::kClippingAttribute}) {
        // A missing key or a value that is not a string counts as empty, so a JSON number 1 does
        // not switch an attribute on.
        const Json *v = json::member(*said, key);
        attributes.insert(QLatin1String(key),
                          v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString());
    }
    attributes = normalised(attributes);
    // A sender's first payload is stored and reported even when both values are empty, because
    // having no entry differs from having an empty one.
    const auto known = m_remote.constFind(sender);
    if (known != m_remote.cend() && *known == attributes)
        return false;
    m_remote.insert(sender, attributes);
    return true;
}

bool ClipAnnouncements::announced() const
{
    return std::any_of(own.cbegin(), own.cend(), [](const QString &v) { return !v.isEmpty(); });
}

} // namespace voice
