/*
 * Sets up the peers, session, window and dialog that the settings tests share, and takes them down
 * again. start() has to succeed first, since it makes the community peer that serveBits() and
 * server() use. A test then sets the routes it cares about, builds a record with server() and
 * passes it to open(). Routes set later for the same path replace the defaults, but must be there
 * before the page that reads them opens. stop() ends the test and leaves nothing to use until the
 * next start().
 */
#pragma once
// A signed-in session ("me") on manual timers, the scripted peer as the central service and a
// second peer as the community server whose settings are opened; the dialog over a window of a
// chosen size.
#include <QWidget>

#include <memory>

#include "clocked_peer_session.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/models/server.h"
#include "features/server_settings/server_settings_dialog.h"
#include "test_peer.h"

namespace settingstest {

using testpeer::Reply;

struct DialogFixture : testsupport::ClockedPeerSession
{
    std::unique_ptr<testpeer::TestPeer> community;
    std::unique_ptr<QWidget> window;

    [[nodiscard]] bool start()
    {
        if (!startSignedIn())
            return false;
        community = std::make_unique<testpeer::TestPeer>();
        if (!community->listen())
            return false;
        // With no bits by default, what "me" may do comes from owning the server unless a test
        // grants more.
        serveBits(0);
        community->route("GET", "/roles", Reply::json(200, R"({"roles":[]})"));
        community->route("GET", "/bans", Reply::json(200, R"({"bans":[]})"));
        community->route("GET", "/invites", Reply::json(200, R"({"invites":[]})"));
        community->route("GET", "/settings", Reply::json(200, "{}"));
        community->route("GET", "/emojis", Reply::json(200, "[]"));
        community->route("GET", "/stickers", Reply::json(200, R"({"stickers":[]})"));
        return true;
    }
    void stop()
    {
        // The window goes first, while the session handed to the dialog still lives, and the
        // community peer goes last, after the session that talks to it.
        window.reset();
        stopSignedIn();
        community.reset();
    }

    // "me" is a member whose one role holds `bits`.
    void serveBits(qint64 bits)
    {
        community->route("GET", "/members",
                         Reply::json(200, json::dump(Json{{"members", Json::array({Json{
                                                                          {"user_id", "me"},
                                                                          {"roles", Json::array({Json{{"id", "r"},
                                                                                                      {"permissions", bits}}})},
                                                                      }})}})));
    }

    Server server(const QString &owner, const Json &extra = Json::object()) const
    {
        Json record{{"id", "s1"},          {"name", "Tea House"}, {"slug", "tea-house"},
                    {"owner_id", owner.toStdString()}, {"is_public", true}, {"api_url", community->baseUrl().toStdString()},
                    {"description", "Leaves"}, {"tags", Json::array({"tea"})}};
        // A key in extra wins over the default of the same name: {"description", "   "} takes the
        // place of "Leaves".
        for (auto it = extra.begin(); it != extra.end(); ++it)
            record[it.key()] = it.value();
        return Server::fromJson(record);
    }

    ServerSettingsDialog *open(const Server &record, QSize size = {900, 700}, ServerSettingsOptions options = {})
    {
        // The window is made once and kept until stop(), so the size counts for the first open()
        // of a test only.
        if (!window) {
            window = std::make_unique<QWidget>();
            window->resize(size);
            window->show();
        }
        return ServerSettingsDialog::open(window.get(), fx->session(), record, std::move(options));
    }
};

} // namespace settingstest
