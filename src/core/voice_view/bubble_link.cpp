/*
 * Carries text on one topic between the room's data topics and a single receiver. The constructor
 * subscribes at once, but packets are dropped until setReceiver supplies a handler; send goes the
 * other way, and only while the room's object lives and can take data. close ends the listening,
 * and the destructor runs it because the subscribed lambda captures this.
 */
#include "core/voice_view/bubble_link.h"

#include <QLoggingCategory>

#include "core/media/room/data_topics.h"

Q_LOGGING_CATEGORY(lcActivityLink, "vebrin.activity")

namespace voice_view {

LiveKitActivityLink::LiveKitActivityLink(media::room::DataTopics &topics, QString topic)
    : m_topics(&topics), m_alive(topics.dataOwner()), m_topic(std::move(topic))
{
    m_listening = topics.listenData(topics.dataOwner(), [this](const QString &t, const QString &payload,
                                                               const QString &sender) {
        // The handler compares the topic itself, and a packet without a sender is dropped since it
        // could not be credited to a member.
        if (t != m_topic || sender.isEmpty() || !m_receiver)
            return;
        // Whatever the receiver does wrong stays with this packet.
        try {
            m_receiver(sender, payload);
        } catch (const std::exception &e) {
            qCDebug(lcActivityLink).noquote() << "[Activity] receiver on" << m_topic << "failed:" << e.what();
        }
    });
}

LiveKitActivityLink::~LiveKitActivityLink()
{
    close();
}

void LiveKitActivityLink::send(const QString &text, bool reliable)
{
    Q_UNUSED(reliable) // the room's data channel is reliable and ordered
    if (!m_alive || !m_topics->canSendData())
        return;
    if (!m_topics->sendData(m_topic, text))
        qCWarning(lcActivityLink).noquote() << "[Activity] send on " + m_topic + " failed: the message was not taken";
}

void LiveKitActivityLink::setReceiver(Receiver receiver)
{
    m_receiver = std::move(receiver);
}

void LiveKitActivityLink::close()
{
    m_receiver = nullptr;
    if (m_listening)
        QObject::disconnect(m_listening);
    m_listening = {};
}

} // namespace voice_view
