// The My Sparks tab on the local service: a pack bought for oneself goes to the browser, its
// payment credits the balance the tab reads after Refresh, and a give moves it to the server.
#include <QtTest>

#include <QApplication>
#include <QPushButton>

#include "core/context/session_context.h"
#include "core/sparks/sparks_credits.h"
#include "core/utils/links/open_link.h"
#include "features/sparks/my_sparks_tab.h"
#include "localsvc/localsvc_fixture.h"
#include "owned_server.h"
#include "test_registry.h"

using namespace svctest;

class TestMySparksTabOnService : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    // Holds a reference to the fixture, so it is created after `fx` and released before it.
    std::unique_ptr<Owned> owned;
    QStringList opened;

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<ServiceFixture>();
        QVERIFY(fx->started);
        owned = std::make_unique<Owned>(*fx);
        opened.clear();
        // Replaces the opening of a browser: the address is recorded and success reported, so the
        // test can complete the checkout with it.
        links::setExternalLinkLauncher([this](QUrl url) -> QCoro::Task<bool> {
            opened << url.toString();
            co_return true;
        });
    }
    void cleanup()
    {
        // The launcher captures this object, so it is taken out before the state it belongs to is
        // torn down.
        links::setExternalLinkLauncher({});
        owned.reset();
        fx.reset();
    }

    void buyThenGive()
    {
        SessionContext &session = fx->session.session();
        MySparksTab::Calls calls = MySparksTab::serviceCalls(session);
        // Answers the question for an amount with 10 straight away, so the give runs without a
        // dialog; the remaining calls stay those of the service.
        calls.askAmount = [](QWidget *, qint64) -> QCoro::Task<std::optional<qint64>> { co_return qint64(10); };
        MySparksTab tab(session, calls);
        QTRY_VERIFY(tab.loaded());
        QCOMPARE(tab.balanceText(), QStringLiteral("0"));
        // The pack is found by its key, so the order of the packs does not matter; -1 remains when
        // there is none.
        qsizetype m = -1;
        for (qsizetype i = 0; i < tab.packs().size(); ++i)
            if (tab.packs().at(i).key == u"m")
                m = i;
        QVERIFY(m >= 0);
        tab.buy(int(m));
        QTRY_COMPARE(opened.size(), 1);
        QTRY_VERIFY(!tab.buying());
        QVERIFY(fx->service->completeCheckout(opened.first()));
        QVERIFY(!fx->service->completeCheckout(opened.first())); // credited once
        // The payment is completed outside the tab, which is told to read again. A balance of 30
        // also proves the single credit, as a second would make it 60; giving 10 then leaves 20.
        tab.reload();
        QTRY_COMPARE(tab.balanceText(), QStringLiteral("30"));
        QTRY_COMPARE(tab.giveButtons().size(), 1);
        QVERIFY(tab.giveButtons().first()->isEnabled());
        QTest::mouseClick(tab.giveButtons().first(), Qt::LeftButton);
        QTRY_COMPARE(tab.balanceText(), QStringLiteral("20"));
        QVERIFY(!session.sparksCelebrations().isIdle()); // the gift's strike waits to play
    }
};

VEBRIN_TEST(TestMySparksTabOnService)
#include "my_sparks_tab_svc_test.moc"
