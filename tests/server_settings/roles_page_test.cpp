// The roles tab offscreen: the order and the locked rows, a drag by the handle (Esc cancels it,
// locked rows refuse it), Alt+Up and Alt+Down, a drop above a locked role refused before any
// request, creating a role by name, and the editor's saves (the name after 1.5 s or when going
// back, a refused permission turning back, no delete for the default role).
#include <QtTest>

#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/server_settings/role_editor_state.h"
#include "core/server_settings/settings_tabs.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/utils/permissions/permissions.h"
#include "dialog_fixture.h"
#include "features/cosmetics/avatar_editor_dialog.h"
#include "features/cosmetics/hat_select_grid.h"
#include "features/home/wear_hat_dialog.h"
#include "features/server_settings/role_editor_page.h"
#include "features/server_settings/role_icon_preview.h"
#include "features/server_settings/roles_page.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/settings_row.h"
#include "screens.h"
#include "test_registry.h"

using namespace server_settings;
using settingstest::Reply;

namespace {
// Shown highest first: top(12) admin(9) mod(5) helper(2) everyone(0).
const QByteArray kRoles = R"({"roles":[{"id":"everyone","name":"everyone","position":0,"is_default":true},)"
                          R"({"id":"mod","name":"Mod","position":5,"color":"#3498DB"},)"
                          R"({"id":"admin","name":"Admin","position":9,"permissions":64},)"
                          R"({"id":"helper","name":"Helper","position":2},)"
                          R"({"id":"top","name":"Top","position":12}]})";

// A members reply with one member, "me", holding one role. The locks in the tab follow from its
// two numbers: position decides which roles are out of reach, and bits which permissions "me" has.
QByteArray membersHolding(const char *roleId, qint64 position, qint64 bits)
{
    return QByteArray::fromStdString(Json{
        {"members",
         Json::array(
             {Json{{"user_id", "me"},
                   {"roles", Json::array({Json{{"id", roleId}, {"position", position}, {"permissions", bits}}})}}})}}
                                         .dump());
}

// Pictures by address, answered at once: an address with "broken" in it does not load, any
// other is a green square.
class ScriptedImages : public RemoteImages
{
public:
    // The answer is queued, so done runs from the event loop after fetch has returned and never
    // inside the call. Tests therefore have to wait for a picture with QTRY.
    void fetch(const QUrl &url, QObject *owner, std::function<void(const QImage &)> done) override
    {
        // Noted before the outcome is decided, so addresses that fail are in the list as well, and
        // repeated requests appear repeatedly.
        fetched << url.toString();
        // A null image is how a failed load is reported.
        QImage image;
        if (!url.toString().contains(QLatin1String("broken"))) {
            image = QImage(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::darkGreen);
        }
        // The call is queued on qApp and not on the owner, so it outlives the owner. The QPointer
        // then notices that the owner is gone and drops the answer.
        QPointer<QObject> alive(owner);
        QMetaObject::invokeMethod(
            qApp,
            [alive, done, image] {
                if (alive)
                    done(image);
            },
            Qt::QueuedConnection);
    }
    QByteArray animation(const QUrl &) const override { return {}; }
    QStringList fetched;
};

// The body is parsed so that tests compare values and not text: spacing and key order do not
// matter.
Json rolesSentBody(const testpeer::Request &r)
{
    return Json::parse(r.body.toStdString());
}
} // namespace

// The fixture is started before and stopped after each test function and each data row, so routes
// and request counts start anew. Most tests follow one path: openTab sets the replies and opens
// the dialog, the mouse or keyboard acts on the row view, and the requests that arrived are
// compared.
class TestRolesPage : public QObject, private settingstest::DialogFixture
{
    Q_OBJECT

    ServerSettingsDialog *dialog = nullptr;

    // "me" holds "mod" (position 5, manage roles): top, admin and mod are locked.
    RolesPage *openTab(const QByteArray &members = membersHolding("mod", 5, permissions::kManageRoles),
                       const QByteArray &roles = kRoles)
    {
        // The routes come before the dialog, because opening the tab is what asks for them.
        community->route("GET", "/roles", Reply::json(200, roles));
        community->route("GET", "/members", Reply::json(200, members));
        dialog = open(server(QStringLiteral("boss")), {900, 700}, ServerSettingsOptions{.initialTab = kRolesTab});
        auto *tab = qobject_cast<RolesPage *>(dialog ? dialog->currentPage() : nullptr);
        // Both replies have to be in: the five rows come from the roles, and helper unlocks once
        // the member's own role is known. Role lists passed in therefore need five entries, with a
        // helper that "me" may manage. After 5 s without that the result is null, which callers
        // check first.
        if (tab && !QTest::qWaitFor([&] { return tab->shown().size() == 5 && !tab->isLocked("helper"); }, 5000))
            return nullptr;
        return tab;
    }
    // Ids from top to bottom as the tab shows them now, which during a move can be ahead of the
    // server.
    QStringList shownIds(RolesPage *tab) const
    {
        QStringList ids;
        for (const Role &r : tab->shown())
            ids << r.id();
        return ids;
    }
    QPoint handleOf(RolesPage *tab, const QString &id) const
    {
        // The optional is dereferenced unchecked, so the id must belong to a row that has a box.
        // The point is in viewport coordinates, at half the row's height and in the middle of the
        // handle, which starts 8 px in.
        const QRect box = *tab->rowView()->boxOf(QStringLiteral("role-row-") + id);
        return QPoint(box.left() + 8 + RolesPage::kHandleWidth / 2, box.center().y());
    }
    QPoint middleOf(RolesPage *tab, const QString &id) const
    {
        return tab->rowView()->boxOf(QStringLiteral("role-row-") + id)->center();
    }
    // One whole drag: hover, press on the handle, a single move to the middle of the target row,
    // release. With escape set, the key comes between the move and the release.
    void drag(RolesPage *tab, const QString &id, const QString &onto, bool escape = false)
    {
        QWidget *viewport = tab->rowView()->viewport();
        QTest::mouseMove(viewport, handleOf(tab, id));
        QTest::mousePress(viewport, Qt::LeftButton, {}, handleOf(tab, id));
        // The move names the left button as held, which is what makes it a step of a drag and not
        // a hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(middleOf(tab, onto)),
                         viewport->mapToGlobal(QPointF(middleOf(tab, onto))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        if (escape)
            QTest::keyClick(tab->rowView(), Qt::Key_Escape);
        // The release follows even after Escape, as it would from a real hand, so a cancelled drag
        // must not take it for a drop.
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, middleOf(tab, onto));
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(start()); }
    // Qt Test calls this after a failed test too. The pointer is cleared first, so the next row
    // cannot reach the dialog of this one.
    void cleanup()
    {
        dialog = nullptr;
        stop();
    }

    void orderAndLocks()
    {
        RolesPage *tab = openTab();
        QVERIFY(tab);
        // kRoles lists them in another order (everyone, mod, admin, helper, top), so this shows
        // the sorting by position, 12 down to 0.
        QCOMPARE(shownIds(tab), (QStringList{"top", "admin", "mod", "helper", "everyone"}));
        // top (12) and admin (9) are above "me" at 5, and mod is level with it, which locks it
        // just the same. everyone is lower at 0 but locked as the default role.
        for (const char *id : {"top", "admin", "mod", "everyone"})
            QVERIFY2(tab->isLocked(id), id);
        QVERIFY(!tab->isLocked("helper"));
        testsupport::saveLive(QStringLiteral("server-settings-roles"), dialog);
    }

    void anAdministratorLocksOnlyTheDefaultRole()
    {
        RolesPage *tab = openTab(membersHolding("admin", 9, permissions::kAdministrator));
        QVERIFY(tab);
        // "me" stands at 9 and top at 12, so by position alone top would be locked. The
        // administrator permission lifts that, yet not the lock on the default role.
        QTRY_VERIFY(!tab->isLocked("top"));
        QVERIFY(tab->isLocked("everyone"));
    }

    void aDragByTheHandleSendsOneMove()
    {
        RolesPage *tab = openTab(membersHolding("admin", 9, permissions::kAdministrator));
        QVERIFY(tab);
        // openTab waits for helper alone; the drop goes next to admin, so the wider rights have to
        // be in effect before the drag starts.
        QTRY_VERIFY(!tab->isLocked("mod"));
        // The gate holds the answer back, which leaves time to look at the list between the
        // request and the reply.
        auto gate = std::make_shared<testpeer::Gate>();
        // The reply gives helper position 11, a value found nowhere in kRoles, so seeing it later
        // proves that the server's answer was taken over.
        community->route("POST", "/roles/helper/move",
                         Reply::json(200, R"({"roles":[{"id":"top","position":12},{"id":"helper","position":11},)"
                                          R"({"id":"admin","position":9},{"id":"mod","position":5},)"
                                          R"({"id":"everyone","position":0,"is_default":true}]})")
                             .heldBy(gate));
        drag(tab, "helper", "admin");
        QVERIFY(community->waitForRequests("POST", "/roles/helper/move", 1));
        QCOMPARE(shownIds(tab), (QStringList{"top", "helper", "admin", "mod", "everyone"})); // shown at once
        // The request names the role directly beneath the new place and no position number.
        // Dropped on the middle of admin, helper goes above it.
        QCOMPARE(rolesSentBody(community->requests("POST", "/roles/helper/move").first()),
                 (Json{{"below_id", "admin"}}));
        gate->open();
        QTRY_COMPARE(tab->shown().at(1).position(), qint64(11)); // the server's answer
        // Counted again after the answer: taking it over must not send another move.
        QCOMPARE(community->count("POST", "/roles/helper/move"), 1);
    }

    void noDragWithoutAHandle_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<bool>("escape");
        // mod is level with the role "me" holds, so its handle must not start a drag at all.
        QTest::newRow("a locked row") << "mod"
                                      << "helper" << false;
        QTest::newRow("Esc cancels") << "helper"
                                     << "everyone" << true;
        QTest::newRow("dropped where it was") << "helper"
                                              << "helper" << false;
        // everyone stays last and helper is already right above it, so this drop changes nothing
        // either.
        QTest::newRow("below the default role") << "helper"
                                                << "everyone" << false;
    }
    void noDragWithoutAHandle()
    {
        QFETCH(QString, id);
        QFETCH(QString, onto);
        QFETCH(bool, escape);
        RolesPage *tab = openTab();
        QVERIFY(tab);
        // None of these rows may tell the user anything: they are no refusals, there is just no
        // move.
        QSignalSpy statuses(tab, &RolesPage::statusShown);
        drag(tab, id, onto, escape);
        QTest::qWait(20); // room for a move, which must not be sent
        QCOMPARE(community->count("POST", QStringLiteral("/roles/%1/move").arg(id)), 0);
        QCOMPARE(shownIds(tab), (QStringList{"top", "admin", "mod", "helper", "everyone"}));
        // -1 stands for no drag in progress, so the page must have let go of the row in each case.
        QCOMPARE(tab->dragRow(), -1);
        QVERIFY(statuses.isEmpty());
    }

    void aDropAboveALockedRoleIsRefused()
    {
        RolesPage *tab = openTab();
        QVERIFY(tab);
        QSignalSpy statuses(tab, &RolesPage::statusShown);
        // "me" holds mod at 5, and dropping helper on it would put helper above that role. Unlike
        // the silent cases before, this one explains itself with a single status.
        drag(tab, "helper", "mod");
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(statuses.first().first().toString(), i18n::tr("role_move_above_you"));
        QCOMPARE(community->count("POST", "/roles/helper/move"), 0);
    }

    void altUpAndDownMoveTheKeyboardsRow()
    {
        RolesPage *tab = openTab(membersHolding("admin", 9, permissions::kAdministrator));
        QVERIFY(tab);
        QTRY_VERIFY(!tab->isLocked("mod"));
        // The reply repeats the old order, which is enough here because the test looks at the
        // request alone.
        community->route("POST", "/roles/mod/move", Reply::json(200, kRoles));
        tab->rowView()->setFocus();
        // No row is current at first, so the first Down lands on top, the second on admin and the
        // third on mod.
        QTest::keyClick(tab->rowView(), Qt::Key_Down); // the keyboard's row: top
        QTest::keyClick(tab->rowView(), Qt::Key_Down);
        QTest::keyClick(tab->rowView(), Qt::Key_Down); // mod
        // One step up takes mod past admin, so admin is the role that ends up beneath it.
        QTest::keyClick(tab->rowView(), Qt::Key_Up, Qt::AltModifier);
        QTRY_COMPARE(community->count("POST", "/roles/mod/move"), 1);
        QCOMPARE(rolesSentBody(community->requests("POST", "/roles/mod/move").first()), (Json{{"below_id", "admin"}}));
    }

    // A name is sent as typed (an emoji from the picker included, spaces around it trimmed, at
    // most 100 characters); an empty one keeps the dialog open and says why.
    void createKeepsWhatWasTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("picked"); // committed by the emoji picker after the typing
        QTest::addColumn<QString>("sent");   // empty: nothing goes out and the dialog stays
        // The space typed after "Helpers" stands at the end until the emoji is committed behind
        // it. It has to survive, so trimming must wait until the name is sent.
        QTest::newRow("an emoji") << "Helpers " << QStringLiteral("\U0001F6E0") << QStringLiteral("Helpers \U0001F6E0");
        QTest::newRow("an emoji key") << QStringLiteral("Helpers \U0001F6E0") << ""
                                      << QStringLiteral("Helpers \U0001F6E0");
        QTest::newRow("spaces around") << "  Helpers "
                                       << ""
                                       << "Helpers";
        // 120 letters are typed and the first 100 of them go out.
        QTest::newRow("over the limit") << QString(120, QLatin1Char('a')) << "" << QString(100, QLatin1Char('a'));
        QTest::newRow("only spaces") << "   "
                                     << ""
                                     << "";
    }
    void createKeepsWhatWasTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, picked);
        QFETCH(QString, sent);
        RolesPage *tab = openTab();
        QVERIFY(tab);
        // The reply calls the role "made", unlike any name sent here; the name shown later comes
        // from the list that is loaded afterwards.
        community->route("POST", "/roles", Reply::json(201, R"({"id":"new","name":"made"})"));
        tab->requestCreate();
        // Declared outside the macro because QTRY_VERIFY evaluates its expression again and again,
        // assigning the field anew until it exists and is visible.
        QLineEdit *field = nullptr;
        QTRY_VERIFY((field = tab->window()->findChild<QLineEdit *>(QStringLiteral("create_role_name"))) &&
                    field->isVisible());
        // Key by key, as a keyboard or a typing tool sends them: a character beyond the basic
        // plane comes as one press carrying both halves.
        for (qsizetype i = 0; i < typed.size(); ++i) {
            // An emoji takes two UTF-16 units. In "Helpers " plus the emoji, index 8 is a high
            // surrogate, so two units go out as one key press, and the loop then continues at 10,
            // the end of the text.
            const qsizetype n = typed.at(i).isHighSurrogate() ? 2 : 1;
            // The text travels with the event and is what the field inserts, so the key code can
            // stay unknown.
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, typed.mid(i, n), Qt::NoModifier);
            i += n - 1;
        }
        if (!picked.isEmpty()) {
            // A picker hands its text over as an input method commit and not as key presses, which
            // is a different way into the field.
            QInputMethodEvent pick;
            pick.setCommitString(picked);
            QApplication::sendEvent(field, &pick);
        }
        // The question sits inside the settings window, not in a window of its own.
        auto *asking = qobject_cast<QDialog *>(field->parentWidget());
        // A QDialog without the window flag is an ordinary child widget, so it shares the window
        // of the tab.
        QVERIFY(asking && !asking->isWindow());
        QCOMPARE(asking->window(), tab->window());
        QPushButton *ok = asking->findChild<QPushButton *>(QStringLiteral("ok"));
        QTest::mouseClick(ok, Qt::LeftButton);
        // The refused name: the dialog must stay open with its reason, and nothing may reach the
        // server, neither now nor after cancelling.
        if (sent.isEmpty()) {
            QLabel *why = asking->findChild<QLabel *>(QStringLiteral("create_role_error"));
            QVERIFY(why);
            QTRY_VERIFY(why->isVisible());
            QCOMPARE(why->text(), i18n::tr("role_name_required"));
            testsupport::saveLive(QStringLiteral("server-settings-create-role-needs-a-name"), this->dialog);
            QVERIFY(field->isVisible());
            QCOMPARE(community->count("POST", "/roles"), 0);
            QTest::keyClicks(field, QStringLiteral("Crew"));
            QTRY_VERIFY(!why->isVisible()); // typing clears the reason
            QTest::mouseClick(asking->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
            // The lookup returns null once the field is destroyed, which is how the test sees that
            // the dialog has gone.
            QTRY_VERIFY(!tab->window()->findChild<QLineEdit *>(QStringLiteral("create_role_name")));
            QCOMPARE(community->count("POST", "/roles"), 0);
            return;
        }
        // The list then holds the role by the name the server kept.
        Json listed = Json::parse(kRoles.toStdString());
        // Position 1 puts the new role between helper (2) and everyone (0), below the role "me"
        // holds.
        listed["roles"].push_back(Json{{"id", "new"}, {"name", sent.toStdString()}, {"position", 1}});
        community->route("GET", "/roles", Reply::json(200, QByteArray::fromStdString(listed.dump())));
        QTRY_VERIFY(!tab->window()->findChild<QLineEdit *>(QStringLiteral("create_role_name")));
        QTRY_COMPARE(community->count("POST", "/roles"), 1);
        // The colour goes along as an empty string although none was chosen, and the body holds
        // nothing beyond these two.
        QCOMPARE(rolesSentBody(community->requests("POST", "/roles").first()),
                 (Json{{"name", sent.toStdString()}, {"color", ""}}));
        QTRY_VERIFY(shownIds(tab).contains(QStringLiteral("new")));
        if (!picked.isEmpty())
            testsupport::saveLive(QStringLiteral("server-settings-role-with-an-emoji"), this->dialog);
    }

    void theEditorSaves()
    {
        RolesPage *tab = openTab(membersHolding("admin", 9, permissions::kAdministrator));
        QVERIFY(tab);
        // The first save is to be refused, so that the switch can be seen turning back; the route
        // is replaced once that is done.
        community->route("PATCH", "/roles/mod", Reply::json(403, R"({"error":"no"})"));
        // A click on the middle of a row, away from its handle, opens the role's editor.
        QTest::mouseMove(tab->rowView()->viewport(), middleOf(tab, "mod"));
        QTest::mouseClick(tab->rowView()->viewport(), Qt::LeftButton, {}, middleOf(tab, "mod"));
        QTRY_VERIFY(tab->editor());
        RoleEditorPage *editor = tab->editor();
        QVERIFY(editor->deleteButton());
        QVERIFY(!editor->hatCard(QStringLiteral("crown"))); // not in offgrid mode
        QVERIFY(editor->toggleOf(permissions::kPetFeed));
        // The pet rows speak the user's language, each with its own line; other rows keep theirs.
        const QList<std::pair<qint64, QString>> petRows{
            {permissions::kPetManage, QStringLiteral("pet_perm_manage_desc")},
            {permissions::kPetFeed, QStringLiteral("pet_perm_feed_desc")},
            {permissions::kPetSummon, QStringLiteral("pet_perm_summon_desc")}};
        for (const auto &[bit, key] : petRows) {
            QVERIFY2(editor->toggleOf(bit), qPrintable(key));
            // Matching the translation would prove little if the lookup handed back the key
            // itself, so the next check rules out that the raw key is on screen.
            QCOMPARE(editor->toggleOf(bit)->subtitleText()->text(), i18n::tr(key));
            QVERIFY(editor->toggleOf(bit)->subtitleText()->text() != key);
        }
        // The administrator row must not have picked up one of the pet descriptions.
        const QString adminLine = editor->toggleOf(permissions::kAdministrator)->subtitleText()->text();
        for (const auto &row : petRows)
            QVERIFY(adminLine != i18n::tr(row.second));
        testsupport::saveLive(QStringLiteral("server-settings-role-editor"), dialog);
        SettingsToggleRow *admin = editor->toggleOf(permissions::kAdministrator);
        // mod comes without permissions in kRoles, so the switch starts off, and the save below
        // carries the administrator bit alone.
        QVERIFY(!admin->value());
        // A switch saves at once, without the delay that the name has.
        admin->toggle()->click();
        QTRY_COMPARE(community->count("PATCH", "/roles/mod"), 1);
        QCOMPARE(rolesSentBody(community->requests("PATCH", "/roles/mod").first())["permissions"],
                 Json(permissions::kAdministrator));
        QTRY_VERIFY(!admin->value()); // refused: back off
        // Replaced before typing, so the name save meets a server that accepts it.
        community->route("PATCH", "/roles/mod", Reply::json(200, R"({"id":"mod","name":"Moderators","position":5})"));
        // The keys are added to the existing "Mod", which makes "Moderators".
        QTest::keyClicks(editor->nameField(), QStringLiteral("erators"));
        QTest::qWait(20);                                     // room for a save before its timer, which must not come
        QCOMPARE(community->count("PATCH", "/roles/mod"), 1); // not before 1.5 s
        // The fixture's timers are fired by hand, chosen by their delay, so the test does not sit
        // through the 1.5 s.
        QVERIFY(timers().fire(RoleEditorState::kNameDelay));
        QTRY_COMPARE(community->count("PATCH", "/roles/mod"), 2);
        QCOMPARE(rolesSentBody(community->requests("PATCH", "/roles/mod").at(1))["name"], Json("Moderators"));
        // A save of the name also carries the hat, here as an empty string because the role has
        // none.
        QCOMPARE(rolesSentBody(community->requests("PATCH", "/roles/mod").at(1))["hat_id"], Json(""));
        QTest::keyClicks(editor->nameField(), QStringLiteral("!"));
        // No timer is fired for the added "!", so the third request can come from going back
        // alone.
        editor->backButton()->click(); // going back sends the pending name at once
        QTRY_COMPARE(community->count("PATCH", "/roles/mod"), 3);
        QTRY_VERIFY(!tab->editor());
    }

    // Typing while a save runs and going back at once: the hidden editor still sends what was
    // typed once the running save has answered, and only then goes.
    void aNameTypedWhileASaveRunsIsSentAfterGoingBack()
    {
        RolesPage *tab = openTab(membersHolding("admin", 9, permissions::kAdministrator));
        QVERIFY(tab);
        auto gate = std::make_shared<testpeer::Gate>();
        community->route("PATCH", "/roles/mod",
                         Reply::json(200, R"({"id":"mod","name":"Moderators","position":5})").heldBy(gate));
        QTest::mouseMove(tab->rowView()->viewport(), middleOf(tab, "mod"));
        QTest::mouseClick(tab->rowView()->viewport(), Qt::LeftButton, {}, middleOf(tab, "mod"));
        QTRY_VERIFY(tab->editor());
        // A QPointer turns null when the page is deleted, which lets the test tell a hidden editor
        // from a destroyed one.
        QPointer<RoleEditorPage> editor = tab->editor();
        QTest::keyClicks(editor->nameField(), QStringLiteral("erators"));
        QVERIFY(timers().fire(RoleEditorState::kNameDelay));
        // Typing has to wait until the first save is really held at the gate. Otherwise the "!"
        // could still join that save, and there would be nothing left to send.
        QTRY_COMPARE(gate->held(), 1); // the first save waits for its answer
        QTest::keyClicks(editor->nameField(), QStringLiteral("!"));
        editor->backButton()->click();
        // The tab has already let go of the editor, while the object itself lives on to finish its
        // save.
        QTRY_VERIFY(!tab->editor());
        QVERIFY(editor); // kept while its save waits
        // The second route has to be in place before the first gate opens, because the answer to
        // the first save sets off the second. Its own gate then keeps that one running while the
        // test looks at the editor.
        auto second = std::make_shared<testpeer::Gate>();
        community->route("PATCH", "/roles/mod",
                         Reply::json(200, R"({"id":"mod","name":"Moderators!","position":5})").heldBy(second));
        gate->open();
        QTRY_COMPARE(community->count("PATCH", "/roles/mod"), 2);
        QCOMPARE(rolesSentBody(community->requests("PATCH", "/roles/mod").at(1))["name"], Json("Moderators!"));
        QTRY_COMPARE(second->held(), 1);
        testsupport::deliverQueued(); // a deletion asked for too early runs here
        QVERIFY(editor);              // still kept: the queued save runs now
        second->open();
        // With the last answer in, nothing is left to send and the editor is deleted.
        QTRY_VERIFY(!editor);
    }

    // The editor's icon: the picture from its address, the image glyph without one, the broken
    // picture when it does not load; removing it sends an empty address and shows the glyph again.
    void theIconPreviewShowsThePicture_data()
    {
        QTest::addColumn<QString>("icon");
        // The enum travels as an int, which a test table can hold and print without registering
        // the type.
        QTest::addColumn<int>("shows");
        QTest::addColumn<QString>("button");
        // The button offers to choose an icon when there is none and to change it when the role
        // has an address, even one that does not load.
        QTest::newRow("no icon") << "" << int(RoleIconPreview::Shows::nothing) << "role_icon_choose";
        QTest::newRow("a picture") << "/uploads/tea.png" << int(RoleIconPreview::Shows::picture) << "role_icon_change";
        QTest::newRow("a picture that fails")
            << "/uploads/broken.png" << int(RoleIconPreview::Shows::broken) << "role_icon_change";
    }
    void theIconPreviewShowsThePicture()
    {
        QFETCH(QString, icon);
        QFETCH(int, shows);
        QFETCH(QString, button);
        // The test keeps its own share of the object to read the fetched addresses later.
        auto images = std::make_shared<ScriptedImages>();
        // Set before the tab opens, so the editor's first request for a picture already goes to
        // the scripted images.
        fx->app().ui().setImages(images);
        Json roles = Json::parse(kRoles.toStdString());
        // Index 1 is mod in the order in which kRoles is written, not in the order shown.
        roles["roles"][1]["icon_url"] = icon.toStdString(); // mod
        RolesPage *tab =
            openTab(membersHolding("admin", 9, permissions::kAdministrator), QByteArray::fromStdString(roles.dump()));
        QVERIFY(tab);
        QTest::mouseMove(tab->rowView()->viewport(), middleOf(tab, "mod"));
        QTest::mouseClick(tab->rowView()->viewport(), Qt::LeftButton, {}, middleOf(tab, "mod"));
        QTRY_VERIFY(tab->editor());
        RoleEditorPage *editor = tab->editor();
        QTRY_COMPARE(int(editor->iconPreview()->shows()), shows);
        QCOMPARE(editor->iconChooseButton()->text(), i18n::tr(button));
        QCOMPARE(editor->iconRemoveButton()->isVisibleTo(editor), !icon.isEmpty());
        if (shows == int(RoleIconPreview::Shows::picture)) {
            // The role holds a path such as /uploads/tea.png, and the request must have the
            // server's base address in front of it.
            QVERIFY(images->fetched.contains(community->baseUrl() + icon)); // on the role's own server
            const QImage drawn = editor->iconPreview()->grab().toImage();
            // The middle pixel is compared because the scripted picture is one flat colour, which
            // stays the same at whatever size it is drawn.
            QCOMPARE(drawn.pixelColor(drawn.rect().center()), QColor(Qt::darkGreen));
            testsupport::saveLive(QStringLiteral("server-settings-role-editor-icon"), dialog);
        }
        // Runs for the broken picture as well: an icon that does not load can still be removed.
        if (!icon.isEmpty()) {
            community->route("PATCH", "/roles/mod",
                             Reply::json(200, R"({"id":"mod","name":"Mod","position":5,"icon_url":""})"));
            editor->iconRemoveButton()->click();
            QTRY_COMPARE(int(editor->iconPreview()->shows()), int(RoleIconPreview::Shows::nothing));
            // The body holds the address alone, so removing the icon cannot overwrite the name or
            // the permissions.
            QCOMPARE(rolesSentBody(community->requests("PATCH", "/roles/mod").first()), (Json{{"icon_url", ""}}));
            QCOMPARE(editor->iconChooseButton()->text(), i18n::tr("role_icon_choose"));
            QVERIFY(!editor->iconRemoveButton()->isVisibleTo(editor));
        }
        fx->app().ui().setImages(nullptr);
    }

    // A picture dropped on the icon section opens the square framing at once.
    void aDroppedPictureIsFramed()
    {
        RolesPage *tab = openTab(membersHolding("admin", 9, permissions::kAdministrator));
        QVERIFY(tab);
        QTest::mouseMove(tab->rowView()->viewport(), middleOf(tab, "mod"));
        QTest::mouseClick(tab->rowView()->viewport(), Qt::LeftButton, {}, middleOf(tab, "mod"));
        QTRY_VERIFY(tab->editor());
        QImage square(64, 64, QImage::Format_ARGB32);
        square.fill(Qt::darkGreen);
        QByteArray png;
        // The buffer writes straight into png, so the picture goes to the drop zone as encoded
        // bytes, the way a file would.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        square.save(&buffer, "PNG");
        // The file is handed to the zone directly, without staging a system drag; the check starts
        // at what happens after the drop.
        tab->editor()->iconDropZone()->deliver(
            {DroppedFile{png, QStringLiteral("tea.png"), QStringLiteral("image/png")}});
        // The dialog may be deleted or just hidden when it closes. The QPointer makes the wait
        // below work in both cases.
        QPointer<cosmetics::AvatarEditorDialog> framing;
        QTRY_VERIFY((framing = tab->editor()->window()->findChild<cosmetics::AvatarEditorDialog *>()) &&
                    framing->isVisible());
        QVERIFY(framing->editor()->shape() == cosmetics::AvatarShape::square);
        framing->editor()->cancelButton()->click();
        QTRY_VERIFY(!framing || !framing->isVisible());
        // Cancelling the framing must leave the role as it was, so no save may have gone out.
        QCOMPARE(community->count("PATCH", "/roles/mod"), 0);
    }

    void theDefaultRoleHasNoDeleteAndOffgridOffersHats()
    {
        // The mode is switched before the tab opens, so the editor is built with the hat cards
        // from the start.
        fx->app().mode().enterOffgrid();
        RolesPage *tab = openTab(membersHolding("admin", 9, permissions::kAdministrator));
        QVERIFY(tab);
        QTest::mouseMove(tab->rowView()->viewport(), middleOf(tab, "everyone"));
        QTest::mouseClick(tab->rowView()->viewport(), Qt::LeftButton, {}, middleOf(tab, "everyone"));
        QTRY_VERIFY(tab->editor());
        QVERIFY(!tab->editor()->deleteButton());
        QVERIFY(tab->editor()->hatCard(QStringLiteral("crown")));
        QVERIFY(!tab->editor()->toggleOf(permissions::kPetFeed));
        // The preview names the role as typed (or "this role") and says what its hat means.
        RoleEditorPage *editor = tab->editor();
        // Looks the label up at each call, so it returns the text as it stands after the latest
        // change.
        const auto line = [editor](const char *name) {
            return editor->findChild<QLabel *>(QLatin1String(name))->text();
        };
        // The spaces around the name are left out of the sentences below, while the emoji and the
        // space before it stay.
        editor->nameField()->setText(QStringLiteral("  Helpers 🛠 "));
        QCOMPARE(line("role_hat_name"), QStringLiteral("No hat"));
        QCOMPARE(line("role_hat_desc"), QStringLiteral("Members with Helpers 🛠 wear no hat."));
        auto *wearer = editor->findChild<UserAvatar *>(QStringLiteral("role_hat_avatar"));
        QVERIFY(wearer && !wearer->spec().hatId);
        QTest::mouseClick(editor->hatCard(QStringLiteral("crown")), Qt::LeftButton);
        // The expected name is taken from the catalogue, so renaming the hat there does not break
        // the test.
        QCOMPARE(line("role_hat_name"), cosmetics::hatDisplayName(*cosmetics::hatById(QStringLiteral("crown"))));
        // The avatar beside it wears the picked hat, named as the role.
        QCOMPARE(wearer->spec().hatId, std::optional<QString>(QStringLiteral("crown")));
        QCOMPARE(wearer->spec().name, QStringLiteral("Helpers 🛠"));
        QVERIFY(line("role_hat_desc").startsWith(QStringLiteral("Every member with Helpers 🛠 wears this")));
        // A name of spaces counts as none, so the sentence falls back to "this role" while the
        // crown stays picked.
        editor->nameField()->setText(QStringLiteral("   "));
        QVERIFY(line("role_hat_desc").startsWith(QStringLiteral("Every member with this role wears this")));
        testsupport::saveLive(QStringLiteral("server-settings-role-editor-offgrid"), dialog);
    }
};

VEBRIN_TEST(TestRolesPage)
#include "roles_page_test.moc"
