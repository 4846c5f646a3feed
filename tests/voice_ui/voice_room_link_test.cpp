// The voice room screen's ties to its media room, offscreen: the bubble chart's swings go out on
// the room's data topics and arrive from them, a new room (a rejoin) gets a new link and a room
// left none; the wave view taps each member's microphone track.
#include <QtTest>

#include "core/media/room/data_topics.h"
#include "core/voice_view/bubble_chart.h"
#include "core/voice_view/room_inputs.h"
#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_channel.h"
#include "features/voice/voice_channel_content.h"
#include "features/voice/voice_wave_view.h"
#include "session_fixture.h"
#include "test_registry.h"

using namespace voice_view;

namespace {

class RoomFakeTopics final : public QObject, public media::room::DataTopics
{
    Q_OBJECT
public:
    bool canSendData() const override { return true; }
    bool sendData(const QString &topic, const QString &payload) override
    {
        sent << topic + QLatin1Char(' ') + payload;
        return true;
    }
    QMetaObject::Connection listenData(QObject *context, Listener listener) override
    {
        return connect(this, &RoomFakeTopics::data, context, std::move(listener));
    }
    QObject *dataOwner() override { return this; }

    QStringList sent;

Q_SIGNALS:
    void data(const QString &topic, const QString &payload, const QString &sender);
};

voice::VoiceParticipant linkMember(const char *id, const char *track, bool local = false)
{
    voice::VoiceParticipant p;
    p.identity = QString::fromLatin1(id);
    p.name = p.identity;
    p.local = local;
    p.micEnabled = true;
    p.micTrackId = QString::fromLatin1(track);
    return p;
}

// The user "me" and two others in "v1"; "u3" has no microphone track yet.
RoomInputs linkedRoom()
{
    RoomInputs in;
    in.channelId = QStringLiteral("v1");
    in.channelName = QStringLiteral("Lounge");
    in.isConnected = true;
    in.currentUserId = QStringLiteral("me");
    in.members.participants = {linkMember("me", "audio-me", true), linkMember("u2", "audio-u2"),
                               linkMember("u3", "")};
    return in;
}

} // namespace

class TestVoiceRoomLinks : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    VoiceViewModes modes;
    RoomFakeTopics *room = nullptr; // the room the session is in now; none outside one

    std::unique_ptr<VoiceChannel> shown(VoiceViewMode mode)
    {
        VoiceChannelActions actions;
        actions.roomTopics = [this]() -> media::room::DataTopics * { return room; };
        auto view = std::make_unique<VoiceChannel>(fx->app(), &modes, std::move(actions));
        view->setInputs(linkedRoom());
        view->resize(900, 600);
        view->show();
        view->content()->setMode(mode);
        QApplication::processEvents();
        return view;
    }
    // A double click on `target`'s bubble, the bubbles placed apart first.
    static void swingAt(VoiceBubbleChart &chart, const QString &target)
    {
        chart.chart().setPosition(QStringLiteral("me"), {200, 300});
        chart.chart().setPosition(QStringLiteral("u2"), {450, 300});
        chart.chart().setPosition(QStringLiteral("u3"), {700, 300});
        chart.repaint(); // hit tests follow the bubbles as drawn
        const QPoint at = chart.bubbleCenter(target)->toPoint();
        QTest::mouseMove(&chart, at);
        QTest::mouseDClick(&chart, Qt::LeftButton, {}, at);
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixture::Options{.manualTimers = true});
    }
    void cleanup() { fx.reset(); }

    // Swings ride the room's bubbles topic both ways; after a rejoin (a new room, new tracks)
    // they ride the new room only, and once the room is left nowhere.
    void swingsRideTheRoomsTopics()
    {
        auto first = std::make_unique<RoomFakeTopics>();
        room = first.get();
        const auto view = shown(VoiceViewMode::bubbles);
        auto *chart = qobject_cast<VoiceBubbleChart *>(view->content()->body());
        QVERIFY(chart);
        QSignalSpy started(&chart->chart(), &BubbleChart::attackStarted);
        swingAt(*chart, QStringLiteral("u2"));
        QCOMPARE(first->sent, QStringList{QStringLiteral(R"(vebrin.bubbles.v1 {"t":"s","to":"u2","combo":1})")});
        const QString atMe = QStringLiteral(R"({"t":"s","to":"me","combo":1})");
        Q_EMIT first->data(QString::fromLatin1(kBubbleTopic), atMe, QStringLiteral("u3"));
        QCOMPARE(started.size(), 2);

        auto second = std::make_unique<RoomFakeTopics>();
        room = second.get();
        first.reset();
        RoomInputs rejoined = linkedRoom();
        rejoined.members.participants[1].micTrackId = QStringLiteral("audio-u2-again");
        view->setInputs(rejoined);
        QCOMPARE(view->content()->body(), chart);
        Q_EMIT second->data(QString::fromLatin1(kBubbleTopic), atMe, QStringLiteral("u2"));
        QCOMPARE(started.size(), 3);

        room = nullptr;
        RoomInputs left = rejoined;
        left.isConnected = false;
        view->setInputs(left);
        Q_EMIT second->data(QString::fromLatin1(kBubbleTopic), atMe, QStringLiteral("u2"));
        QCOMPARE(started.size(), 3);
    }

    // A chart made after the room joined is linked at once.
    void aNewChartIsLinked()
    {
        RoomFakeTopics topics;
        room = &topics;
        const auto view = shown(VoiceViewMode::list);
        view->content()->setMode(VoiceViewMode::bubbles);
        auto *chart = qobject_cast<VoiceBubbleChart *>(view->content()->body());
        QVERIFY(chart);
        swingAt(*chart, QStringLiteral("u2"));
        QCOMPARE(topics.sent.size(), 1);
        room = nullptr;
    }

    // Each member with a microphone track is tapped on it; a member without one is not.
    void wavesTapEachMembersTrack()
    {
        const auto view = shown(VoiceViewMode::waves);
        auto *waves = qobject_cast<VoiceWaveView *>(view->content()->body());
        QVERIFY(waves);
        QStringList tracks;
        for (const VoiceWaveMemberInput &m : waves->inputs().members)
            tracks << m.identity + u'=' + m.micTrackId.value_or(QStringLiteral("-"));
        QCOMPARE(tracks, (QStringList{"me=audio-me", "u2=audio-u2", "u3=-"}));
    }
};

VEBRIN_TEST(TestVoiceRoomLinks)
#include "voice_room_link_test.moc"
