#pragma once
// The saves of a reorder (channel_reorder's placements and positions) sent through the channel
// service, all at once; true only when every one was answered.
#include <QList>

#include <qcoro/qcorotask.h>

#include "core/api/community_target.h"
#include "core/channel_list/channel_reorder.h"

class ChannelService;

namespace channel_reorder {

QCoro::Task<bool> savePlacements(ChannelService &channels, CommunityTarget target, QList<ChannelPlacement> placements);
QCoro::Task<bool> savePositions(ChannelService &channels, CommunityTarget target, QList<CategoryPosition> positions);

} // namespace channel_reorder
