#pragma once
// The room's data on one topic as an activity of the voice room uses it: text sent to everyone in
// the room, text received with the identity of the member whose feed carried it.
// `LiveKitActivityLink` stands on the media-room client's data topics; tests use a fake.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace media::room {
class DataTopics;
}

namespace voice_view {

class ActivityLink
{
public:
    using Receiver = std::function<void(const QString &sender, const QString &text)>;
    virtual ~ActivityLink() = default;
    // Publishes `text` on the link's topic while the room is connected; nothing otherwise. A
    // failure is logged, never retried.
    virtual void send(const QString &text, bool reliable) = 0;
    // Who hears what arrives; replaces the previous one.
    virtual void setReceiver(Receiver receiver) = 0;
    // Drops the receiver and stops listening.
    virtual void close() = 0;
};

class LiveKitActivityLink final : public ActivityLink
{
public:
    // `topics` must outlive the link or be a QObject the link can watch (see DataTopics).
    LiveKitActivityLink(media::room::DataTopics &topics, QString topic);
    ~LiveKitActivityLink() override;

    void send(const QString &text, bool reliable) override;
    void setReceiver(Receiver receiver) override;
    void close() override;
    const QString &topic() const { return m_topic; }

private:
    media::room::DataTopics *m_topics;
    QPointer<QObject> m_alive; // the room's object: the link does nothing once it is gone
    QString m_topic;
    Receiver m_receiver;
    QMetaObject::Connection m_listening;
};

} // namespace voice_view
