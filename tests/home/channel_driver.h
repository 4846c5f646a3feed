#pragma once
// The channel chat through the program's real windows on the local service: a community made over
// the service's API with its channels and members, and one of its channels opened in the signed-in
// home window by a click on the server's tile and then on the channel's row.
//
//     class TestX : public QObject, private testsupport::ChannelDriver
//         void road()
//         {
//             const Account ada = fx->signUp("ada");
//             const auto [serverId, apiUrl] = makeCommunity(ada, "Tea Room");
//             const QString garden = makeChannel(apiUrl, ada, "garden");
//             QVERIFY(signIn(ada));
//             QVERIFY(openChannel(serverId, garden));
//             ... chat() ...
//         }
#include <utility>

#include "channel_list_probe.h"
#include "core/chat/channel_chat_state.h"
#include "features/chat/chat_view.h"
#include "home/home_driver.h"
#include "home/rail_input.h"

namespace testsupport {

class ChannelDriver : public HomeDriver
{
protected:
    ChatView *chat() const { return home() ? qobject_cast<ChatView *>(home()->centre()->view()) : nullptr; }

    // `owner`'s new community `name` on the service; its id and its API's address.
    std::pair<QString, QString> makeCommunity(const svctest::Account &owner, const QString &name)
    {
        const svctest::Raw created =
            svctest::request("POST", fx->base() + QStringLiteral("/servers"), Json{{"name", name}}, owner.access);
        return {*json::text(created.body["server"]["id"]), *json::text(created.body["server"]["api_url"])};
    }
    // A new channel `name` of the community at `apiUrl`, made by `owner`; its id.
    static QString makeChannel(const QString &apiUrl, const svctest::Account &owner, const QString &name)
    {
        const svctest::Raw made =
            svctest::request("POST", apiUrl + QStringLiteral("/channels"), Json{{"name", name}}, owner.access);
        return *json::text(made.body.contains("channel") ? made.body["channel"]["id"] : made.body["id"]);
    }
    // `member` joins the community at `apiUrl` through a new invite of `owner`'s.
    static void joinCommunity(const QString &apiUrl, const svctest::Account &owner, const svctest::Account &member)
    {
        const svctest::Raw invite =
            svctest::request("POST", apiUrl + QStringLiteral("/invites"), Json::object(), owner.access);
        svctest::request("POST", apiUrl + QStringLiteral("/members/join"),
                         Json{{"code", *json::text(invite.body["code"])}}, member.access);
    }

    // In the signed-in window: the tile of `serverId` clicked once the rail lists it, then the row
    // of `channelId`; true once the chat shows past its skeleton, with the centre's animation run
    // to its end.
    [[nodiscard]] bool openChannel(const QString &serverId, const QString &channelId)
    {
        if (!svctest::spinUntil([&] { return home()->rail()->shownOrder().contains(serverId); }) ||
            !clickTile(home(), serverId) || !svctest::spinUntil([&] { return hasChannelRow(home(), channelId); }) ||
            !clickChannelRow(home(), channelId) ||
            !svctest::spinUntil([this] { return chat() && !chat()->state().showSkeleton(); }, 10000))
            return false;
        home()->centre()->finishAnimation();
        return true;
    }
};

} // namespace testsupport
