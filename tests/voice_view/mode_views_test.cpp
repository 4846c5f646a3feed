// The member area's chart and its bodies as the room makes them: a right click on a bubble opens
// a member's menu only where the room's rule gives that member one, and the bubbles keep their
// places and sizes when the room switches to another mode and back (not into another room); the
// bubbles hold the weapons their members wear.
#include <QtTest>

#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/voice_view/bubble_chart.h"
#include "features/voice/activities/voice_activity_view.h"
#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_channel.h"
#include "features/voice/voice_channel_content.h"
#include "features/voice/voice_mode_views.h"
#include "manual_timers.h"
#include "test_context.h"
#include "test_registry.h"

using voice_view::VoiceViewMode;

namespace {

voice::VoiceParticipant modeMember(const char *id, const char *name, bool local = false)
{
    voice::VoiceParticipant p;
    p.identity = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    p.local = local;
    p.micEnabled = true;
    return p;
}

QList<voice::VoiceParticipant> modeRoom()
{
    voice::VoiceParticipant bea = modeMember("u2", "Bea");
    bea.speaking = true;
    return {modeMember("me", "Ada", true), bea, modeMember("u3", "Cy"), modeMember("u4", "Dan")};
}

// Runs the chart's slow ticks until every bubble's centre hits that bubble (the room has spread
// out from where new bubbles start); false when it never does.
bool settle(testsupport::ManualTimers &timers, VoiceBubbleChart &chart)
{
    const auto apart = [&chart] {
        for (const BubbleMember &m : chart.members()) {
            const std::optional<QPointF> c = chart.bubbleCenter(m.identity);
            if (!c || chart.bubbleAt(*c) != std::optional<QString>(m.identity))
                return false;
        }
        return true;
    };
    for (int i = 0; i < 400 && !apart(); ++i)
        if (!timers.fire(voice_view::BubbleChart::kTick))
            return false;
    return apart();
}

QHash<QString, QPointF> centres(VoiceBubbleChart &chart)
{
    QHash<QString, QPointF> out;
    for (const BubbleMember &m : chart.members())
        out.insert(m.identity, *chart.bubbleCenter(m.identity));
    return out;
}

} // namespace

class TestVoiceModeViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chartMenuFollowsTheRoomsRule_data()
    {
        QTest::addColumn<bool>("rule");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("no rule: every other member") << false << QStringList{"u2", "u3"};
        QTest::newRow("the rule refuses Cy") << true << QStringList{"u2"};
    }
    void chartMenuFollowsTheRoomsRule()
    {
        QFETCH(bool, rule);
        QFETCH(QStringList, opened);
        testsupport::ManualTimers timers;
        QStringList menus;
        VoiceModeViewContext context;
        context.app = &testsupport::app();
        context.members.participants = modeRoom();
        context.openMenu = [&menus](const QString &identity, const QPoint &) { menus << identity; };
        if (rule)
            context.hasMenu = [](const QString &identity) { return identity != QLatin1String("u3"); };
        std::unique_ptr<QWidget> body(makeVoiceModeView(VoiceViewMode::bubbles, context, nullptr));
        auto *chart = qobject_cast<VoiceBubbleChart *>(body.get());
        QVERIFY(chart);
        chart->resize(720, 420);
        chart->show();
        QVERIFY(QTest::qWaitForWindowExposed(chart));
        QVERIFY(settle(timers, *chart));
        for (const char *id : {"u2", "u3"})
            QTest::mouseClick(chart, Qt::RightButton, {}, chart->bubbleCenter(QString::fromLatin1(id))->toPoint());
        QCOMPARE(menus, opened);
    }

    // The chart draws the weapon each member wears, as the session's registry has it; a room
    // without the registry draws bare hands.
    void chartBubblesHoldTheirWornWeapons()
    {
        WornCosmetics worn;
        worn.rememberWeapon(QStringLiteral("u2"), Json("katana"));
        auto services = std::make_shared<VoiceActivityServices>();
        services->cosmetics = &worn;
        VoiceModeViewContext context;
        context.app = &testsupport::app();
        context.members.participants = modeRoom();
        context.activity = services;
        std::unique_ptr<QWidget> body(makeVoiceModeView(VoiceViewMode::bubbles, context, nullptr));
        auto *chart = qobject_cast<VoiceBubbleChart *>(body.get());
        QVERIFY(chart);
        QCOMPARE(chart->chart().weaponOf(QStringLiteral("u2")), std::optional<QString>(QStringLiteral("katana")));
        QCOMPARE(chart->chart().weaponOf(QStringLiteral("u3")), std::nullopt);
        // A weapon put on later shows too: the chart reads the registry, not a copy of its entries.
        worn.rememberWeapon(QStringLiteral("u3"), Json("katana"));
        QCOMPARE(chart->chart().weaponOf(QStringLiteral("u3")), std::optional<QString>(QStringLiteral("katana")));

        context.activity.reset();
        std::unique_ptr<QWidget> bare(makeVoiceModeView(VoiceViewMode::bubbles, context, nullptr));
        QCOMPARE(qobject_cast<VoiceBubbleChart *>(bare.get())->chart().weaponOf(QStringLiteral("u2")), std::nullopt);
    }

    // List, chart, list, chart: the second chart draws each bubble where the first left it, at
    // the size its speech gave it; a room opened afterwards starts its own.
    void bubblesKeepTheirPlacesAcrossModes()
    {
        testsupport::ManualTimers timers;
        VoiceChannel room(testsupport::app(), nullptr, {});
        voice_view::RoomInputs in;
        in.channelId = QStringLiteral("v1");
        in.isConnected = true;
        in.currentUserId = QStringLiteral("me");
        in.members.participants = modeRoom();
        room.setInputs(in);
        room.resize(900, 620);
        room.show();
        QVERIFY(QTest::qWaitForWindowExposed(&room));
        VoiceChannelContent *content = room.content();
        content->setMode(VoiceViewMode::bubbles);
        auto *first = qobject_cast<VoiceBubbleChart *>(content->body());
        QVERIFY(first);
        QVERIFY(settle(timers, *first));
        for (int i = 0; i < 20; ++i) // Bea's bubble grows while she speaks
            timers.fire(voice_view::BubbleChart::kTick);
        const QHash<QString, QPointF> places = centres(*first);
        const double beaEnergy = first->chart().energyOf(QStringLiteral("u2"));
        QVERIFY(beaEnergy > 0);

        content->setMode(VoiceViewMode::list);
        content->setMode(VoiceViewMode::bubbles);
        auto *second = qobject_cast<VoiceBubbleChart *>(content->body());
        QVERIFY(second);
        QCOMPARE(centres(*second), places);
        QCOMPARE(second->chart().energyOf(QStringLiteral("u2")), beaEnergy);

        VoiceChannel other(testsupport::app(), nullptr, {});
        other.setInputs(in);
        other.resize(900, 620);
        other.content()->setMode(VoiceViewMode::bubbles);
        auto *fresh = qobject_cast<VoiceBubbleChart *>(other.content()->body());
        QVERIFY(fresh);
        QCOMPARE(fresh->chart().energyOf(QStringLiteral("u2")), 0.0);
    }
};

VEBRIN_TEST(TestVoiceModeViews)
#include "mode_views_test.moc"
