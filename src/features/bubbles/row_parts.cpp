#include "features/bubbles/row_parts.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/row_heights.h"
#include "core/context/session_context.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"

namespace bubbles {

const ChatMessage *RowParts::messageOf(const QString &id) const
{
    // The model's index first (a hash); the state's list may have moved on since its last reset.
    const ChatListSource &state = model.source();
    const int k = model.messageIndex(model.rowOfId(id));
    if (k >= 0 && k < state.messages().size() && state.messages().at(k).id() == id)
        return &state.messages().at(k);
    const int index = state.indexOf(id);
    return index >= 0 ? &state.messages().at(index) : nullptr;
}

QString RowParts::channelServerUrl() const
{
    const ChannelChatState *state = model.source().channelState();
    return state ? state->target().baseUrl : QString();
}

QString RowParts::resolvedAddress(const QString &address) const
{
    if (!session || !address.startsWith(QLatin1Char('/')) || address.startsWith(QLatin1String("//")))
        return address;
    ApiClients &api = session->api();
    const QString base =
        model.source().isDirect() ? (api.coreApi ? api.coreApi->baseUrl() : QString()) : channelServerUrl();
    return base.isEmpty() ? address : base + address;
}

QStringList RowParts::trustedBases() const
{
    // A channel's community server and the central service (direct messages, uploads and
    // presigned addresses). Never empty, so an attachment on any other host always waits for a tap.
    QStringList bases{QStringLiteral("about:none")};
    if (!session)
        return bases;
    ApiClients &api = session->api();
    if (!model.source().isDirect())
        bases << channelServerUrl();
    if (api.coreApi)
        bases << api.coreApi->baseUrl();
    bases.removeAll(QString());
    return bases;
}

bool RowParts::isFar(const QString &id, double screens) const
{
    const int row = model.rowOfId(id);
    const RowHeights &heights = view.heights();
    if (row < 0 || row >= heights.count())
        return true;
    // Distances from the newest end: the viewport spans [offset, offset + its height].
    const double screen = std::max(1, view.viewport()->height());
    const double reach = screens * screen;
    const double near = heights.offsetOf(row);
    const double farEdge = near + heights.height(row);
    return farEdge < view.offset() - reach || near > view.offset() + screen + reach;
}

} // namespace bubbles
