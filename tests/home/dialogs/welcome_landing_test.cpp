// The welcome landing's cards (click and hover) and the guest banner's two layouts either side of
// 480 px.
#include <QEnterEvent>
#include <QtTest>

#include "core/l10n/translations.h"
#include "features/home/welcome_landing.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

// Builds each widget on the stack with callbacks that count their calls, drives it with synthetic
// input and compares the counters and the widget's own accessors. The screens host is set up once,
// before any test runs. Each test ends by handing saveScreens a factory for a fresh widget with
// empty callbacks, so the saved picture does not depend on the clicks before it.
class TestWelcomeLanding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }

    void cardsCallTheirActions()
    {
        int friends = 0;
        int discover = 0;
        // The callbacks hold references to the counters, so these are declared first and outlive
        // the landing.
        WelcomeLanding landing([&friends] { ++friends; }, [&discover] { ++discover; });
        landing.setAttribute(Qt::WA_DontShowOnScreen);
        landing.resize(700, 600);
        landing.show();
        testsupport::click(landing.findFriendsCard());
        QCOMPARE(friends, 1);
        QCOMPARE(discover, 0);
        testsupport::click(landing.discoverCard());
        QCOMPARE(discover, 1);
        // Sent straight to the card, so the hover check does not depend on where the real pointer
        // is.
        QEnterEvent in(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QApplication::sendEvent(landing.discoverCard(), &in);
        QVERIFY(landing.discoverCard()->hovered());
        QEvent out(QEvent::Leave);
        QApplication::sendEvent(landing.discoverCard(), &out);
        QVERIFY(!landing.discoverCard()->hovered());
        testsupport::saveScreens(
            QStringLiteral("welcome-landing"), [] { return new WelcomeLanding({}, {}); }, QSize(700, 600));
    }

    void guestBannerByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("key");
        // 479 and 480 pin the switch to the exact pixel: 480 already gets the wide text.
        QTest::newRow("479") << 479 << "guest_badge";
        QTest::newRow("480") << 480 << "guest_post_join_prompt";
        QTest::newRow("narrow") << 200 << "guest_badge";
        QTest::newRow("wide") << 900 << "guest_post_join_prompt";
    }
    void guestBannerByWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, key);
        int upgrades = 0;
        GuestBannerContent banner([&upgrades] { ++upgrades; });
        banner.setAttribute(Qt::WA_DontShowOnScreen);
        banner.resize(width, 44);
        banner.show();
        QCOMPARE(banner.shownText(), i18n::tr(key));
        // Integer arithmetic, multiplied before dividing: 479 gives 471 * 2 / 3 = 314, and 200
        // gives 192 * 2 / 3 = 128.
        if (key == QLatin1String("guest_badge")) // the narrow layout gives the button two thirds
            QCOMPARE(banner.upgradeButton()->width(), (width - 8) * 2 / 3);
        testsupport::click(banner.upgradeButton());
        QCOMPARE(upgrades, 1);
        // The width in the name keeps the rows from sharing one picture name.
        testsupport::saveScreens(
            QStringLiteral("guest-banner-") + QString::number(width), [] { return new GuestBannerContent({}); },
            QSize(width, 44));
    }
};

VEBRIN_TEST(TestWelcomeLanding)
#include "welcome_landing_test.moc"
