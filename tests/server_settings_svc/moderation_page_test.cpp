// The moderation page against the local service: what it shows of the stored values, what a
// choice sends, and a read that fails.
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QtTest>

#include "features/server_settings/moderation_page.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "owned_server.h"
#include "screens.h"
#include "test_registry.h"

using namespace svctest;
using namespace server_settings;

namespace {
// Gives the entries in list order, so a test can check both how often a text occurs and which one
// comes last.
QStringList labels(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}
} // namespace

// The tests share no state: each starts its own service and server, and builds the page only after
// the account and stored values it should see are in place.
class TestModerationPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsStoredValues_data()
    {
        QTest::addColumn<QString>("stored"); // the settings patch made before the page opens
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<bool>("timeoutEnabled");
        // An empty patch changes nothing, so this row holds the service's own defaults: the rate
        // is off, and the timeout picker still shows its length but cannot be used.
        QTest::newRow("defaults") << "{}" << "Off" << "5 minutes" << false;
        QTest::newRow("listed values") << R"({"spam_max_messages_per_minute":10,"spam_timeout_seconds":3600})"
                                       << "10 messages per minute" << "1 hour" << true;
        // Neither 7 nor 120 is a listed choice. The page has to add an entry for each, and 120 s
        // reads "2m", not the longer wording of the listed lengths.
        QTest::newRow("values off the lists")
            << R"({"spam_max_messages_per_minute":7,"spam_timeout_seconds":120})" << "7 messages per minute" << "2m"
            << true;
    }
    void showsStoredValues()
    {
        QFETCH(QString, stored);
        QFETCH(QString, rate);
        QFETCH(QString, timeout);
        QFETCH(bool, timeoutEnabled);
        ServiceFixture fx;
        QVERIFY(fx.started);
        Owned o(fx);
        // The patch goes in before the page is built, so the page's first read finds it. Checking
        // for 200 here stops a refused patch from showing up later as a wrong label.
        QCOMPARE(request("PATCH", o.api + QStringLiteral("/settings"), *json::parse(stored.toUtf8()), o.ada.access).status,
                 200);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        // The page is on the stack but has `content` as its parent. Declared last, it is destroyed
        // first and leaves its parent's child list, so nothing deletes it a second time.
        ModerationPage page({fx.session.session(), o.scope(), host}, content);
        hold(content, &page);
        // The values arrive from an asynchronous read; comparing before it ends would test the
        // pickers' state from before the load.
        QVERIFY(spinUntil([&] { return page.isLoaded(); }, kPatienceMs));
        QCOMPARE(page.rateBox()->currentText(), rate);
        QCOMPARE(page.timeoutBox()->currentText(), timeout);
        QCOMPARE(page.timeoutBox()->isEnabled(), timeoutEnabled);
        // The stored value is the last entry when it is not one of the choices.
        QVERIFY(labels(page.rateBox()).count(rate) == 1);
        // The QByteArray makes this a comparison of text, not of pointers. The tag must match the
        // row's name above exactly: if the row is renamed alone, these two checks are skipped
        // without a failure.
        if (QTest::currentDataTag() == QByteArray("values off the lists")) {
            QCOMPARE(labels(page.rateBox()).last(), rate);
            QCOMPARE(labels(page.timeoutBox()).last(), timeout);
        }
    }

    // Starts from 7 and 120, both off the lists, then makes three choices: Off must store 0 and
    // leave 120 alone, and 10 followed by one day must end as 10 and 86400 together.
    void choicesSendBothValues()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        Owned o(fx);
        request("PATCH", o.api + QStringLiteral("/settings"),
                Json{{"spam_max_messages_per_minute", 7}, {"spam_timeout_seconds", 120}}, o.ada.access);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        host.resize(700, 600);
        host.show();
        ModerationPage page({fx.session.session(), o.scope(), host}, content);
        hold(content, &page);
        QVERIFY(spinUntil([&] { return page.isLoaded(); }, kPatienceMs));
        testsupport::saveLive(QStringLiteral("server_settings_moderation"), &host);
        QSignalSpy shown(&page, &ModerationPage::messageShown);
        // Off keeps the stored timeout of 120 s, which is not one of the choices.
        const int off = page.rateBox()->findData(QVariant::fromValue<qint64>(0));
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
        // user, so the test emits it itself to act as one. The entry is found by its number, not
        // by its place or wording.
        page.rateBox()->setCurrentIndex(off);
        Q_EMIT page.rateBox()->activated(off);
        QVERIFY(spinUntil([&] { return !shown.isEmpty(); }, kPatienceMs));
        // Taking the message out empties the spy, so the later wait for two messages counts just
        // those of the next two choices.
        QCOMPARE(shown.takeFirst().first().toString(), QStringLiteral("saved"));
        Json stored = o.settings();
        QCOMPARE(stored["spam_max_messages_per_minute"], Json(0));
        QCOMPARE(stored["spam_timeout_seconds"], Json(120));
        QVERIFY(!page.timeoutBox()->isEnabled());
        // The effect is looked for on the box's parent widget, so whatever else that widget holds
        // is dimmed along with the picker.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(page.timeoutBox()->parentWidget()->graphicsEffect());
        QVERIFY(effect && effect->opacity() < 1.0);
        // A limit and a listed length go together.
        const int ten = page.rateBox()->findData(QVariant::fromValue<qint64>(10));
        page.rateBox()->setCurrentIndex(ten);
        Q_EMIT page.rateBox()->activated(ten);
        // One day is 24 x 3600 = 86400 s. This choice follows the rate's at once, without waiting
        // for its save, so the second save may start while the first is still under way.
        const int day = page.timeoutBox()->findData(QVariant::fromValue<qint64>(86400));
        page.timeoutBox()->setCurrentIndex(day);
        Q_EMIT page.timeoutBox()->activated(day);
        QVERIFY(spinUntil([&] { return shown.size() >= 2; }, kPatienceMs));
        // Two messages do not tell which values were stored, so the service itself is asked until
        // the day arrives. The rate must then still be 10: a save of the timeout that carried the
        // earlier 0 would fail the next check.
        QVERIFY(spinUntil([&] { return o.settings()["spam_timeout_seconds"] == Json(86400); }, kPatienceMs));
        QCOMPARE(o.settings()["spam_max_messages_per_minute"], Json(10));
    }

    void refusedSaveKeepsTheChoice()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        Owned o(fx);
        // Mia manages the server until the owner takes the bit back while her page is open.
        const auto [mia, role] = o.member(QStringLiteral("mia"), 0x800);
        // The session has to change before the page is built, because the page is handed the
        // session of that moment.
        fx.useSession(mia);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        ModerationPage page({fx.session.session(), o.scope(), host}, content);
        hold(content, &page);
        QVERIFY(spinUntil([&] { return page.isLoaded(); }, kPatienceMs));
        // The role goes after the page has loaded, so the read succeeds and the save is what gets
        // refused. The status is checked because a role left in place would let the save through.
        QCOMPARE(request("DELETE", o.api + QStringLiteral("/roles/") + role, std::nullopt, o.ada.access).status, 200);
        QSignalSpy shown(&page, &ModerationPage::messageShown);
        const int five = page.rateBox()->findData(QVariant::fromValue<qint64>(5));
        page.rateBox()->setCurrentIndex(five);
        Q_EMIT page.rateBox()->activated(five);
        QVERIFY(spinUntil([&] { return !shown.isEmpty(); }, kPatienceMs));
        QCOMPARE(shown.first().first().toString(), QStringLiteral("action_failed"));
        // The picker stays on the refused choice while the service still holds 0; the page does
        // not fall back to the stored value. Ada's own token reads the settings, so Mia's lost
        // role does not matter here.
        QCOMPARE(page.rateBox()->currentText(), QStringLiteral("5 messages per minute"));
        QCOMPARE(o.settings()["spam_max_messages_per_minute"], Json(0));
    }

    void failedReadOffersRetry()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        Owned o(fx);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        // A server that does not answer.
        ModerationPage page({fx.session.session(), o.scope(QStringLiteral("http://127.0.0.1:9")), host}, content);
        hold(content, &page);
        // A failed read leaves isLoaded() false, so the end of the load is awaited instead. The
        // spy is attached after the page is built and shown, so the failure has to be reported
        // later, from the event loop.
        QSignalSpy ended(&page, &ModerationPage::loadEnded);
        QVERIFY(spinUntil([&] { return !ended.isEmpty(); }, kPatienceMs));
        QVERIFY(!page.isLoaded());
        auto *retry = page.findChild<QPushButton *>(QStringLiteral("moderation_retry"));
        // The host is not shown in this test, so isVisible() would be false for both widgets.
        // isVisibleTo() tells whether they would appear if the page did.
        QVERIFY(retry && retry->isVisibleTo(&page));
        QVERIFY(!page.rateBox()->isVisibleTo(&page));
    }
};

VEBRIN_TEST(TestModerationPage)
#include "moderation_page_test.moc"
