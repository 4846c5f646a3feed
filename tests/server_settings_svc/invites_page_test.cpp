// The invites page against the local service: what each role sees and may do, creating through
// the dialog, and a refused create or delete.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "core/models/server.h"
#include "features/server_settings/invites_page.h"
#include "kit/controls/settings/settings_tab_header.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "owned_server.h"
#include "screens.h"
#include "test_registry.h"

using namespace svctest;
using namespace server_settings;

namespace {
void pick(QComboBox *box, qint64 value)
{
    // Chooses by the stored value, not by the label. A value that is not in the list gives index
    // -1, which clears the selection.
    box->setCurrentIndex(box->findData(QVariant::fromValue(value)));
}

// Where on the shown row of `inviteId` a click lands on `zone`; none when the row has no such
// button.
std::optional<QPoint> zonePoint(InvitesPage &page, const QString &inviteId, int zone)
{
    // Rows are named after the invite's code, which is what the callers pass as `inviteId`.
    const QString id = QStringLiteral("invite-row-") + inviteId;
    const std::optional<QRect> box = page.rowView()->boxOf(id);
    if (!box)
        return std::nullopt;
    const int row = page.rowView()->rowOf(id);
    // Walks left from the right edge along the middle of the row, one pixel at a time, and asks
    // the view which zone lies there. The first hit is the rightmost point of that zone.
    for (int x = box->right(); x > box->left(); --x)
        if (page.rowView()->zoneAt(row, QPoint(x, box->center().y())) == zone)
            return QPoint(x, box->center().y());
    return std::nullopt;
}

// The code from a create reply, or an empty string when there is none, as with a refusal. Callers
// that need one check for empty.
QString codeOf(const Raw &made)
{
    return json::text(made.body.value("code", Json())).value_or(QString());
}
} // namespace

class TestInvitesPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ada's invite and Hal's own: who sees the create button and which delete buttons.
    void rightsByRole_data()
    {
        // `bits` are the permissions of Hal's extra role. With 0 he can still create invites,
        // because that right comes from the server's default role, which refusalsSayActionFailed()
        // later cuts down.
        QTest::addColumn<QString>("who");
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("deletable"); // the codes' owners whose rows offer delete
        QTest::addColumn<bool>("seesAll");      // or only the invites of their own
        QTest::newRow("owner") << "ada" << 0LL << true << "ada,hal" << true;
        QTest::newRow("administrator") << "hal" << 0x40LL << true << "ada,hal" << true;
        QTest::newRow("create invites only") << "hal" << 0LL << true << "hal" << false;
        QTest::newRow("manage members") << "hal" << 0x20LL << true << "ada,hal" << true;
    }
    void rightsByRole()
    {
        QFETCH(QString, who);
        QFETCH(qint64, bits);
        QFETCH(bool, create);
        QFETCH(QString, deletable);
        QFETCH(bool, seesAll);
        ServiceFixture fx;
        QVERIFY(fx.started);
        Owned o(fx);
        const auto [hal, role] = o.member(QStringLiteral("hal"), bits);
        const QString adaCode =
            codeOf(request("POST", o.api + QStringLiteral("/invites"), Json::object(), o.ada.access));
        const QString halCode = codeOf(request("POST", o.api + QStringLiteral("/invites"), Json::object(), hal.access));
        QVERIFY(!adaCode.isEmpty() && !halCode.isEmpty());
        if (who == u"hal")
            fx.useSession(hal);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        host.resize(700, 500);
        host.show();
        InvitesPage page({fx.session.session(), o.scope(), host}, content);
        hold(content, &page);
        // Someone who sees all gets three rows: Ada's, Hal's and one that was there before the
        // test made any. The wait also covers the member list, so that the rights are judged on
        // loaded data.
        QVERIFY(spinUntil(
            [&] {
                return page.rows().size() >= (seesAll ? 3 : 1) &&
                       fx.session.session().serverScopes().find(o.id)->members();
            },
            kPatienceMs));
        // The wait above accepts one row or more. This makes sure that Hal, without further
        // rights, gets no one else's invite.
        if (!seesAll)
            QCOMPARE(page.rows().size(), 1);
        QCOMPARE(page.createButton()->isVisibleTo(&page) || !page.createButton()->isHidden(), create);
        QStringList offered;
        for (const InviteRow &row : page.rows()) {
            if (!row.canDelete)
                continue;
            // A link ends with its code, which tells whose invite the row is. The row that was
            // there beforehand matches neither code and is passed over. The joined result is
            // compared as "ada,hal", so Ada's row has to come first.
            if (row.link.endsWith(adaCode) && !offered.contains(QStringLiteral("ada")))
                offered << QStringLiteral("ada");
            if (row.link.endsWith(halCode))
                offered << QStringLiteral("hal");
        }
        QCOMPARE(offered.join(u','), deletable);
        // The painted rows offer the same: delete only where allowed, copy everywhere.
        QCOMPARE(zonePoint(page, adaCode, InvitesPage::kDeleteZone).has_value(), deletable.contains(u"ada"));
        // Hal's own invite can be deleted in each of the four cases, so no condition is needed
        // here.
        QVERIFY(zonePoint(page, halCode, InvitesPage::kDeleteZone));
        QCOMPARE(zonePoint(page, adaCode, InvitesPage::kCopyZone).has_value(), seesAll);
    }

    void createsThroughTheDialog()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        Owned o(fx);
        // Declared before the page that is given its address, so it outlives the page.
        const Server record = Server::fromJson(
            request("GET", fx.base() + QStringLiteral("/servers/") + o.id, std::nullopt, o.ada.access).body);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        host.resize(700, 560);
        host.show();
        InvitesPage page({fx.session.session(), o.scope(), host, &record}, content);
        hold(content, &page);
        QSignalSpy settled(&page, &InvitesPage::settled);
        // Waits for the first load to finish. Counted earlier, `before` could be taken from a list
        // that is still empty.
        QVERIFY(spinUntil([&] { return !settled.isEmpty(); }, kPatienceMs));
        const qsizetype before = page.rows().size();
        page.createButton()->click();
        QDialog *dialog = settingsPageDialog(&page, QStringLiteral("create_invite_dialog"));
        QVERIFY(dialog);
        // The default expiry is checked before the test picks another one.
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("expiry"))->currentText(), QStringLiteral("24 hours"));
        testsupport::saveLive(QStringLiteral("server_settings_invite_create"), dialog);
        pick(dialog->findChild<QComboBox *>(QStringLiteral("max_uses")), 5);
        // 604800 seconds are seven days: 7 x 24 x 3600.
        pick(dialog->findChild<QComboBox *>(QStringLiteral("expiry")), 604800);
        // Drops the signals of the first load, so the wait after the click needs a new one that
        // belongs to the create.
        settled.clear();
        const QDateTime asked = QDateTime::currentDateTimeUtc();
        dialog->findChild<QPushButton *>(QStringLiteral("create"))->click();
        QVERIFY(spinUntil([&] { return !settled.isEmpty() && page.rows().size() == before + 1; }, kPatienceMs));
        // Asks the service directly, so the check covers what was stored and not just what the
        // page shows. The new invite is expected at the end of the list.
        const Json listed = request("GET", o.api + QStringLiteral("/invites"), std::nullopt, o.ada.access).body;
        const Json &made = listed["invites"].back();
        QCOMPARE(made["max_uses"], Json(5));
        const QDateTime expires = QDateTime::fromString(*json::text(made["expires_at"]), Qt::ISODateWithMs);
        // The expiry counts from the service's handling of the request, a little after `asked`, so
        // up to a minute of difference is accepted.
        QVERIFY(qAbs(asked.secsTo(expires) - 604800) <= 60);
        QCOMPARE(page.rows().last().uses, QStringLiteral("0 / 5"));
        QCOMPARE(page.rows().last().expiry, QStringLiteral("6d")); // whole days left, a moment under 7
        testsupport::saveLive(QStringLiteral("server_settings_invites"), &host);
    }

    void refusalsSayActionFailed_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("create") << "create";
        QTest::newRow("delete") << "delete";
    }
    void refusalsSayActionFailed()
    {
        QFETCH(QString, action);
        ServiceFixture fx;
        QVERIFY(fx.started);
        Owned o(fx);
        // With 0x20 Hal may delete Ada's invite, so the page offers him the button that the test
        // later clicks.
        const auto [hal, role] = o.member(QStringLiteral("hal"), 0x20);
        const QString code = codeOf(request("POST", o.api + QStringLiteral("/invites"), Json::object(), o.ada.access));
        fx.useSession(hal);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        host.resize(700, 500);
        host.show();
        InvitesPage page({fx.session.session(), o.scope(), host}, content);
        hold(content, &page);
        // Two rows: the one there beforehand and Ada's. Waiting for `canDelete` too makes sure the
        // page has worked out Hal's rights before they are taken away.
        QVERIFY(spinUntil([&] { return page.rows().size() == 2 && page.rows().first().canDelete; }, kPatienceMs));
        // The owner takes Hal's invite bits while the page is open.
        const Raw roles = request("GET", o.api + QStringLiteral("/roles"), std::nullopt, o.ada.access);
        // Hal's rights come from two places, and both have to go. The default role let him create,
        // and his own role, deleted after this loop, let him delete others' invites. With either
        // left, one of the two actions would still be accepted.
        for (const Json &r : roles.body["roles"])
            if (r.value("is_default", false))
                QCOMPARE(request("PATCH", o.api + QStringLiteral("/roles/") + *json::text(r["id"]),
                                 Json{{"permissions", 0x3}}, o.ada.access)
                             .status,
                         200);
        QCOMPARE(request("DELETE", o.api + QStringLiteral("/roles/") + role, std::nullopt, o.ada.access).status, 200);
        QSignalSpy shown(&page, &InvitesPage::messageShown);
        const qsizetype before = page.rows().size();
        if (action == u"create") {
            page.requestCreate();
            QDialog *dialog = settingsPageDialog(&page, QStringLiteral("create_invite_dialog"));
            QVERIFY(dialog);
            dialog->findChild<QPushButton *>(QStringLiteral("create"))->click();
        } else {
            // The row's delete button, as the user clicks it.
            const std::optional<QPoint> at = zonePoint(page, code, InvitesPage::kDeleteZone);
            QVERIFY(at);
            // The click goes to the viewport, the widget that receives the mouse in a scrolling
            // view, at the point found for the delete zone.
            QTest::mouseClick(page.rowView()->viewport(), Qt::LeftButton, {}, *at);
            QDialog *dialog = settingsPageDialog(&page, QStringLiteral("delete_invite_dialog"));
            QVERIFY(dialog);
            testsupport::saveLive(QStringLiteral("server_settings_invite_delete"), dialog);
            dialog->findChild<QPushButton *>(QStringLiteral("delete"))->click();
        }
        QVERIFY(spinUntil([&] { return !shown.isEmpty(); }, kPatienceMs));
        // The signal carries the key of the message, not its translated text.
        QCOMPARE(shown.first().first().toString(), QStringLiteral("action_failed"));
        // A refused action leaves the list as it was: no row is added for the create and none is
        // taken out for the delete.
        QCOMPARE(page.rows().size(), before);
        // The button must be usable again after the refusal, so that the user can try once more.
        QVERIFY(page.createButton()->isEnabled());
    }
};

VEBRIN_TEST(TestInvitesPage)
#include "invites_page_test.moc"
