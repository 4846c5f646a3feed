// The role editor's saves: the name 1.5 s after typing stops (at once when the editor closes),
// everything else at once, one save at a time with the next one coalesced, and a refused
// permission turning back only its own bit.
#include <QtTest>
#include <qcoro/qcorosignal.h>

#include "await.h"
#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/server_settings/role_editor_state.h"
#include "core/utils/permissions/permissions.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using namespace server_settings;
using namespace permissions;

namespace {
// Drives a RoleEditorState against a local test peer and checks both the requests it sends and the
// state it keeps. Edits change the editor at once and lead to a PATCH of the role, and the saved
// or saveFailed signal is noted in outcomes. Timers are fired by hand and replies can be held
// behind a gate, so a test decides what happens while a save is waiting or under way. Replies are
// set up before the edit or release that needs them.
constexpr auto kPath = "/roles/r1";

Json bodyOf(const testpeer::Request &r)
{
    return Json::parse(r.body.toStdString());
}
} // namespace

class TestRoleEditorState : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<RoleEditorState> editor;
    QList<bool> outcomes; // true: saved, false: failed

    QList<testpeer::Request> sent() const { return peer->requests("PATCH", kPath); }
    // Waits up to 5 s for at least n outcomes. More may have come, so tests that care about the
    // number compare it afterwards.
    bool waitOutcomes(int n)
    {
        return QTest::qWaitFor([&] { return outcomes.size() >= n; }, 5000);
    }

private Q_SLOTS:
    void init()
    {
        // With manual timers the typing pause ends when a test fires it, so no test sits through
        // the real delay.
        QVERIFY(startPeerSession({.manualTimers = true}));
        // The usual reply. A test that needs another sets the same route again, which takes over
        // for later requests.
        peer->route("PATCH", kPath, Reply::json(200, R"({"id":"r1","name":"Mods","permissions":8})"));
        const Role role = Role::fromJson(
            Json{{"id", "r1"}, {"name", "Mods"}, {"color", "#1ABC9C"}, {"permissions", kManageChannels}});
        editor = std::make_unique<RoleEditorState>(fx->session().roles(), CommunityTarget::atUrl(peer->baseUrl(), "s1"), role,
                                                   fx->app().timers());
        outcomes.clear();
        connect(editor.get(), &RoleEditorState::saved, this, [this] { outcomes << true; });
        connect(editor.get(), &RoleEditorState::saveFailed, this, [this] { outcomes << false; });
    }
    void cleanup()
    {
        // The editor works with the session's roles and timers, so it has to go before the session
        // is stopped.
        editor.reset();
        stopPeerSession();
    }

    void typingSavesOnceAfterThePause()
    {
        for (const char *typed : {"M", "Mo", "Mods ", " Moderators "})
            editor->setName(QString::fromLatin1(typed));
        QTest::qWait(50); // room for a save before the pause ends, which must not come
        QVERIFY(sent().isEmpty());
        // Four calls leave one timer running: typing restarts the pause and does not queue a save
        // per letter.
        QCOMPARE(fx->timers->activeCount(RoleEditorState::kNameDelay), 1);
        QVERIFY(fx->timers->fire(RoleEditorState::kNameDelay));
        QVERIFY(waitOutcomes(1));
        QCOMPARE(sent().size(), 1);
        // A save carries the whole role, not just the change. The name goes out trimmed, and a
        // role without a hat sends an empty hat_id.
        QCOMPARE(bodyOf(sent().first()), (Json{{"name", "Moderators"}, {"color", "#1ABC9C"},
                                               {"permissions", kManageChannels}, {"hat_id", ""}}));
    }

    void closingSendsThePendingNameAtOnce()
    {
        editor->setName(QStringLiteral("Helpers"));
        editor->flush();
        QVERIFY(waitOutcomes(1));
        QCOMPARE(sent().size(), 1);
        QCOMPARE(bodyOf(sent().first())["name"], Json("Helpers"));
        // The flush also takes the waiting timer away, which would otherwise send the same name a
        // second time.
        QCOMPARE(fx->timers->activeCount(RoleEditorState::kNameDelay), 0);
    }

    void theSameColourSavesAllTheSame()
    {
        // The spy has to exist before the edit, or it could miss the signal.
        QSignalSpy saved(editor.get(), &RoleEditorState::saved);
        editor->setColor(QStringLiteral("#1ABC9C"));
        QVERIFY(saved.wait());
        QCOMPARE(sent().size(), 1);
        QCOMPARE(saved.first().at(1).toBool(), true); // the list reloads after a colour
    }

    void aRefusedAdministratorToggleTurnsBack()
    {
        peer->route("PATCH", kPath, Reply::json(403, R"({"error":"no"})"));
        QSignalSpy changed(editor.get(), &RoleEditorState::changed);
        editor->setPermission(kAdministrator, true);
        // The bit is set at once, before the peer has answered, so the switch follows the click.
        QCOMPARE(editor->permissions(), kManageChannels | kAdministrator);
        QVERIFY(waitOutcomes(1));
        QCOMPARE(outcomes, QList<bool>{false});
        QCOMPARE(bodyOf(sent().first())["permissions"], Json(kManageChannels | kAdministrator));
        QCOMPARE(editor->permissions(), kManageChannels);
        // Counts over the toggle and its turning back together: one signal, not two.
        QCOMPARE(changed.size(), 1);
    }

    void aTakenToggleKeepsTheListAsItIs()
    {
        QSignalSpy saved(editor.get(), &RoleEditorState::saved);
        editor->setPermission(kAdministrator, true);
        QVERIFY(saved.wait());
        // The second argument is false for a permission, unlike a colour, so the list is not
        // reloaded.
        QCOMPARE(saved.first().at(1).toBool(), false);
    }

    void oneSaveAtATimeTheNextCoalesced()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("PATCH", kPath, Reply::json(200, R"({"id":"r1"})").heldBy(gate));
        editor->setPermission(kSendMessages, true);
        // The first save must have reached the peer before the next edits, or they could end up in
        // that same request.
        QVERIFY(peer->waitForRequests("PATCH", kPath, 1));
        editor->setPermission(kAttachFiles, true);
        editor->setColor(QStringLiteral("#E91E63"));
        QTest::qWait(50); // room for a second save, which must wait
        QCOMPARE(sent().size(), 1);
        QVERIFY(editor->isSaving());
        gate->open();
        // Three edits give two outcomes, since the two made during the first save share the second
        // one.
        QVERIFY(waitOutcomes(2));
        QCOMPARE(sent().size(), 2);
        QCOMPARE(bodyOf(sent().at(1))["permissions"], Json(kManageChannels | kSendMessages | kAttachFiles));
        QCOMPARE(bodyOf(sent().at(1))["color"], Json("#E91E63"));
    }

    void aFailedSaveTurnsBackOnlyItsOwnBits()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("PATCH", kPath, Reply::json(500, R"({"error":"down"})").heldBy(gate));
        editor->setPermission(kSendMessages, true);
        QVERIFY(peer->waitForRequests("PATCH", kPath, 1));
        editor->setPermission(kAttachFiles, true);
        // The held request keeps its 500. The new reply has to be in place before the gate opens,
        // because the second save starts once the first has failed.
        peer->route("PATCH", kPath, Reply::json(200, R"({"id":"r1"})"));
        gate->open();
        QVERIFY(waitOutcomes(2));
        QCOMPARE(outcomes, (QList<bool>{false, true}));
        // Going back to the permissions from before the first save would also drop kAttachFiles,
        // which was set while that save was under way. The second body is built after the turn
        // back and so leaves kSendMessages out.
        QCOMPARE(editor->permissions(), kManageChannels | kAttachFiles);
        QCOMPARE(bodyOf(sent().at(1))["permissions"], Json(kManageChannels | kAttachFiles));
    }

    void aHatIsSentAndTakenOff()
    {
        editor->setHat(QStringLiteral("crown"));
        // Waiting here keeps the two hat edits in separate saves. Without it they could be merged
        // and the crown might not be sent.
        QVERIFY(waitOutcomes(1));
        editor->setHat(std::nullopt);
        QVERIFY(waitOutcomes(2));
        QCOMPARE(bodyOf(sent().at(0))["hat_id"], Json("crown"));
        // Taking a hat off is sent as an empty text, so the key is there in both cases.
        QCOMPARE(bodyOf(sent().at(1))["hat_id"], Json(""));
    }
};

VEBRIN_TEST(TestRoleEditorState)
#include "role_editor_state_test.moc"
