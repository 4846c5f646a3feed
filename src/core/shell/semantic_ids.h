#pragma once
// Stable identifiers that the home shell, the channel list and the member list attach to their
// rows (QWidget::setObjectName / accessible ids) for accessibility and automation tools.
#include <QString>

namespace SemanticIds {
inline QString selectedServer(const QString &id)
{
    return QStringLiteral("selected-server-") + id;
}
inline QString selectedChannel(const QString &id)
{
    return QStringLiteral("selected-channel-") + id;
}
inline QString serverTile(const QString &id)
{
    return QStringLiteral("server-tile-") + id;
}
inline QString channelRow(const QString &id)
{
    return QStringLiteral("channel-row-") + id;
}
inline QString memberRow(const QString &id)
{
    return QStringLiteral("member-row-") + id;
}
} // namespace SemanticIds
