#pragma once
// The community server a call goes to. Every community call names one: the caller (a screen, a
// queued send, a chat state) decides which server it means when the user acts, so a switch of the
// selected server while the call waits, runs or is retried never moves it to another server.
#include <QString>

class Server;

struct CommunityTarget
{
    QString serverId;
    QString baseUrl; // the server's own API base, without a trailing slash; empty: none

    static CommunityTarget of(const Server &server);
    // A target known only by its API base (a self-hosted server, a link's server).
    static CommunityTarget atUrl(QString baseUrl, QString serverId = {});

    bool isValid() const { return !baseUrl.isEmpty(); }
    friend bool operator==(const CommunityTarget &, const CommunityTarget &) = default;
};
