#pragma once
// What the room client needs of one peer connection: make or answer a description, take the
// server's candidates, hand out its own, and carry room data on its data channel. The program
// side's peer connections stand behind it in the program; tests script it.
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/media/room/janus_frames.h"

namespace media::room {

struct IceCandidate
{
    QString candidate;
    QString sdpMid;
    int sdpMLineIndex = 0;
};

class PeerLink
{
public:
    virtual ~PeerLink() = default;

    using Described = std::function<void(std::optional<Jsep> description)>; // nullopt: it failed
    // Publisher: an offer with our tracks and a data channel labelled `dataLabel`, set as the local
    // description.
    virtual void createOffer(const QString &dataLabel, Described done) = 0;
    // Subscriber: the server's offer as remote description, then our answer as local one.
    virtual void answer(const Jsep &offer, Described done) = 0;
    // Publisher: the server's answer as remote description.
    virtual void acceptAnswer(const Jsep &answer, std::function<void(bool ok)> done) = 0;
    // Publisher, once connected: a new offer for the tracks it sends now (one added or taken off),
    // set as the local description. A link that cannot renegotiate answers nullopt.
    virtual void reoffer(Described done) { done(std::nullopt); }
    // Subscriber, once connected: the server's new offer (its publisher's tracks changed) on the
    // same connection, and our answer.
    virtual void reanswer(const Jsep &offer, Described done)
    {
        Q_UNUSED(offer)
        done(std::nullopt);
    }
    virtual void addRemoteCandidate(const IceCandidate &candidate) = 0;
    // Sends on the data channel; false when it is not open.
    virtual bool sendData(const QByteArray &bytes) = 0;
    virtual void close() = 0;

    // How the connection's media path stands, as its ICE and DTLS transports say. A closed
    // connection reports nothing more.
    enum class Connection { connecting, connected, disconnected, failed };

    // Our candidates as they are gathered; nullopt once gathering ended.
    std::function<void(std::optional<IceCandidate>)> onLocalCandidate;
    // Bytes that came on a data channel, with that channel's label (the sender).
    std::function<void(const QByteArray &bytes, const QString &label)> onData;
    // Each change of how the connection stands.
    std::function<void(Connection state)> onConnection;
};

// Whose media a link carries: our own feed (the publisher) or the other publisher's it subscribes to.
struct LinkFeed
{
    quint64 feed = 0;
    QString identity;   // the account (a share's owner)
    bool share = false; // the feed carries a screen share
};

class PeerLinkFactory
{
public:
    virtual ~PeerLinkFactory() = default;
    enum class Role { Publisher, Subscriber };
    virtual std::unique_ptr<PeerLink> make(Role role, const LinkFeed &feed) = 0;
};

} // namespace media::room
