#include "core/utils/links/pending_join.h"

#include <utility>

#include "core/utils/links/link_uri.h"
#include "core/utils/text/text_basics.h"

namespace links {
namespace {

std::optional<QString> nonEmpty(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? value : std::nullopt;
}

} // namespace

void PendingJoin::set(const QString &slug, const std::optional<QString> &code, const std::optional<QString> &channel,
                      const std::optional<QString> &message)
{
    m_slug = slug;
    m_code = nonEmpty(code);
    m_channel = nonEmpty(channel);
    m_message = m_channel ? nonEmpty(message) : std::nullopt;
}

void PendingJoin::clear()
{
    m_slug.reset();
    m_code.reset();
    m_channel.reset();
    m_message.reset();
}

void PendingJoin::markJoined(const QString &serverId, const std::optional<QString> &channel,
                             const std::optional<QString> &message)
{
    Joined joined{serverId, nonEmpty(channel), std::nullopt};
    joined.message = joined.channel ? nonEmpty(message) : std::nullopt;
    m_joined = joined;
}

std::optional<PendingJoin::Joined> PendingJoin::takeJoined()
{
    return std::exchange(m_joined, std::nullopt);
}

void PendingReferral::set(const std::optional<QString> &code)
{
    if (!code)
        return;
    const QString trimmed = text::trimmed(*code);
    if (uri::fits(trimmed, uri::Part::code))
        m_code = trimmed;
}

} // namespace links
