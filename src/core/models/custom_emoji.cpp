#include "core/models/custom_emoji.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

CustomEmoji CustomEmoji::fromJson(const Json &o)
{
    CustomEmoji e;
    e.m_id = rules::text(o, "id", QString());
    e.m_name = rules::text(o, "name", QString());
    e.m_url = rules::text(o, "url", QString());
    e.m_animated = rules::strictFlag(o, "animated", false);
    e.m_fileSize = rules::integer(o, "file_size");
    e.m_mimeType = rules::text(o, "mime_type");
    if (auto created = rules::lenientText(o, "created_at"))
        e.m_createdAt = rules::parseTime(*created);
    e.m_sourceServerId = rules::text(o, "source_server_id");
    return e;
}

CustomEmoji CustomEmoji::copyWith(const Changes &changes) const
{
    CustomEmoji e = *this;
    if (changes.sourceServerId)
        e.m_sourceServerId = changes.sourceServerId;
    e.m_url = rules::keepOr(changes.url, m_url);
    return e;
}

QString CustomEmoji::toToken(const std::optional<QString> &serverId) const
{
    QString token = QStringLiteral("<");
    if (m_animated)
        token += u'a';
    token += u':' + m_name + u':' + m_id;
    if (const auto &server = serverId ? serverId : m_sourceServerId)
        token += u'@' + *server;
    token += u'>';
    return token;
}

QString CustomEmoji::toString() const
{
    return QStringLiteral("CustomEmoji(id: %1, name: %2)").arg(m_id, m_name);
}
