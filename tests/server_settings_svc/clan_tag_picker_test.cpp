// The account tab's clan tag section against the local service: the communities with a whole tag
// are offered, a choice shows at once and is worn, a failed one comes back with its reason, the
// banner switch flies and hides the clan's banner and turns back when refused; the chip's look.
#include <QAbstractButton>
#include <QtTest>

#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "features/cosmetics/clan_tag_picker.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/tips/loaders.h"
#include "kit/cosmetics/clan_tag_chip.h"
#include "pictures_fixture.h"
#include "screens.h"
#include "test_registry.h"

using namespace pictures_test;
using namespace cosmetics;

namespace {

void setTag(World &w, const QString &tag)
{
    QCOMPARE(svctest::request("PATCH", w.svc.base() + QStringLiteral("/servers/") + w.serverId, Json{{"clan_tag", tag}},
                              w.ada.access)
                 .status,
             200);
}

Json myProfile(World &w)
{
    return svctest::request("GET", w.svc.base() + QStringLiteral("/profiles/me"), std::nullopt, w.ada.access).body;
}

void tap(ClanTagPicker &picker, const QString &key)
{
    auto *option = qobject_cast<QAbstractButton *>(picker.option(key));
    QVERIFY2(option, qPrintable(key));
    option->click();
}

} // namespace

class TestClanTagPicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }

    // A choice shows at once, is worn, and brings the banner switch; a second tap while it runs
    // does nothing; the switch hides the banner on the service.
    void wearsAndFlies()
    {
        World w;
        setTag(w, QStringLiteral("TEA"));
        ClanTagPicker picker(w.session(), std::nullopt, false);
        picker.show();
        QVERIFY(picker.findChild<CustomLoader *>(QStringLiteral("clan_picker_loading"))->isVisible());
        QTRY_VERIFY(picker.candidates().has_value());
        QCOMPARE(picker.candidates()->size(), 1);
        QVERIFY(picker.option(QStringLiteral("clan_option_none")));
        const QString key = QStringLiteral("clan_option_") + w.serverId;
        QVERIFY(picker.option(key));
        QVERIFY(!picker.bannerRow()->isVisibleTo(&picker));

        tap(picker, key);
        QVERIFY(picker.busy());
        QCOMPARE(picker.shownWorn(), std::optional<QString>(w.serverId));
        tap(picker, QStringLiteral("clan_option_none")); // ignored while busy
        QTRY_VERIFY(!picker.busy());
        QCOMPARE(picker.shownWorn(), std::optional<QString>(w.serverId));
        QVERIFY(!picker.failed());
        QCOMPARE(json::text(myProfile(w)["clan_server_id"]), std::optional<QString>(w.serverId));
        QVERIFY(picker.bannerRow()->isVisibleTo(&picker));
        QVERIFY(picker.bannerShown());

        picker.bannerRow()->toggle()->click();
        QTRY_VERIFY(!picker.busy());
        QVERIFY(!picker.bannerShown());
        QVERIFY(!picker.failed());
        QCOMPARE(myProfile(w)["clan_banner_hidden"], Json(true));
        testsupport::saveLive(QStringLiteral("clan-picker-list"), &picker);
    }

    // A refused choice puts the old one back with its reason (none for a server that is gone:
    // the general line); a refused switch turns back with the general failure.
    void failuresRollBack_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("picture");
        // Off the user's list: the core refuses with 403 CLAN_NOT_REQUESTABLE.
        QTest::newRow("left the list") << QStringLiteral("/me/servers/") << QStringLiteral("clan_wear_not_requestable")
                                       << QStringLiteral("clan-picker-failed");
        // Deleted: the core knows no such server (404).
        QTest::newRow("server deleted") << QStringLiteral("/servers/") << QString() << QString();
    }
    void failuresRollBack()
    {
        QFETCH(QString, leave);
        QFETCH(QString, reason);
        QFETCH(QString, picture);
        World w;
        setTag(w, QStringLiteral("TEA"));
        ClanTagPicker picker(w.session(), std::nullopt, false);
        picker.show();
        QTRY_VERIFY(picker.candidates().has_value());
        // The server goes before the user chooses it.
        QCOMPARE(svctest::request("DELETE", w.svc.base() + leave + w.serverId, std::nullopt, w.ada.access).status, 200);
        tap(picker, QStringLiteral("clan_option_") + w.serverId);
        QTRY_VERIFY(!picker.busy());
        QVERIFY(picker.failed());
        QCOMPARE(picker.shownWorn(), std::nullopt);
        QCOMPARE(picker.errorKey(), reason.isEmpty() ? std::nullopt : std::optional<QString>(reason));
        QCOMPARE(picker.failureText()->text(), i18n::tr(reason.isEmpty() ? QStringLiteral("action_failed") : reason));
        QVERIFY(picker.option(QStringLiteral("clan_option_none"))->isEnabled());
        QVERIFY(picker.failureText()->isVisibleTo(&picker));
        if (!picture.isEmpty())
            testsupport::saveLive(picture, &picker);

        // Without a worn clan the service refuses the banner (409): the switch turns back on.
        testsupport::await(picker.setBannerShown(false));
        QVERIFY(picker.bannerShown());
        QVERIFY(picker.failed());
        QCOMPARE(picker.failureText()->text(), i18n::tr(QStringLiteral("action_failed")));
    }

    // No community with a tag: the empty line; before the list: the ring.
    void emptyAndLoading()
    {
        World w;
        ClanTagPicker picker(w.session(), QStringLiteral("gone"), true);
        picker.show();
        testsupport::saveLive(QStringLiteral("clan-picker-loading"), &picker);
        QTRY_VERIFY(picker.candidates().has_value());
        QVERIFY(picker.candidates()->isEmpty());
        QVERIFY(picker.findChild<KitText *>(QStringLiteral("clan_picker_empty"))->isVisible());
        QVERIFY(!picker.findChild<CustomLoader *>(QStringLiteral("clan_picker_loading"))->isVisible());
        QCOMPARE(picker.shownWorn(), std::nullopt); // the worn server is not offered
        QVERIFY(!picker.bannerRow()->isVisibleTo(&picker));
        testsupport::saveLive(QStringLiteral("clan-picker-empty"), &picker);
    }

    void chipLook()
    {
        ClanTagChip chip(ClanTag{QStringLiteral("TEA"), QStringLiteral("s1"), QStringLiteral("Tea House")}, 10);
        QCOMPARE(chip.padding(), QMarginsF(4, 0.5, 4, 0.5));
        QCOMPARE(chip.radius(), 3.5);
        QCOMPARE(chip.toolTip(), i18n::trArgs(QStringLiteral("clan_tag_from"), {{"server", "Tea House"}}));
        QCOMPARE(chip.accessibleName(), chip.toolTip());
        chip.setClan(ClanTag{QStringLiteral("AB1"), QString(), QString()});
        QVERIFY(chip.toolTip().isEmpty());
        QCOMPARE(chip.accessibleName(), QStringLiteral("AB1"));
        chip.setClan(std::nullopt);
        QCOMPARE(chip.sizeHint(), QSize(0, 0));
    }
};

VEBRIN_TEST(TestClanTagPicker)
#include "clan_tag_picker_test.moc"
