// The forge's dialogs in a window: the not-enough offer with its bar, pack box and buttons, and
// the confirmation, each answering through its end.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "features/forge/forge_dialogs.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// The numbers are set by hand, not worked out: a price of 50 against a balance of 40 leaves the
// gap of 10. The pack is filled in only when packSparks has a value, so std::nullopt stands for a
// shop with no pack that covers the gap.
forge::ShortOffer offer(std::optional<qint64> packSparks, bool canOpenSparks)
{
    forge::ShortOffer o;
    o.item = RewardItem::fromJson(Json{{"id", "hat:fedora"},
                                       {"kind", "hat"},
                                       {"ref", "fedora"},
                                       {"name", "Fedora"},
                                       {"rarity", "epic"},
                                       {"price_sparks", 50}});
    o.name = QStringLiteral("Fedora");
    o.gap = 10;
    o.balance = 40;
    o.price = 50;
    if (packSparks) {
        SparksPack p;
        p.key = QStringLiteral("p");
        p.sparks = *packSparks;
        p.amount = 199;
        p.currency = QStringLiteral("usd");
        o.pack = p;
    }
    o.canOpenSparks = canOpenSparks;
    return o;
}

// Searches all descendants by object name and gives null when there is none. Tests use that null
// both to wait for a dialog and to prove that a part is absent.
template <typename T> T *findIn(QWidget *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

class TestForgeDialogs : public QObject
{
    Q_OBJECT

    QWidget *m_window = nullptr;

private slots:
    void init()
    {
        // The dialogs are looked up below this window, so each test gets a fresh one. With
        // WA_DontShowOnScreen it counts as visible and is laid out, but never appears on the
        // desktop.
        m_window = new QWidget;
        m_window->setAttribute(Qt::WA_DontShowOnScreen);
        m_window->resize(900, 700);
        m_window->show();
    }
    void cleanup()
    {
        // The window goes first, taking any dialog still parented to it along, so none of them is
        // alive while the session is renewed.
        delete m_window;
        testsupport::app().renewSession();
    }

    // Gap 10 of 50 with 40: the bar at 80 %, the 10 pack with nothing left over, and its button.
    void theShortOfferWithAPack()
    {
        bool answered = false;
        bool yes = false;
        // The window and both flags are passed as parameters because the lambda object dies at the
        // end of this statement while the coroutine may still be waiting. Captures would dangle;
        // the parameters live in the coroutine's own frame.
        auto task = [](QWidget *w, bool &done, bool &answer) -> QCoro::Task<> {
            answer = co_await forge::askShort(w, offer(10, false));
            done = true;
        }(m_window, answered, yes);
        QDialog *dialog = nullptr;
        // The lookup sits inside the condition so that it is repeated while the event loop runs,
        // until the dialog exists.
        QTRY_VERIFY((dialog = findIn<QDialog>(m_window, "forge_short_dialog")));
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->width() <= 460);
        QCOMPARE(findIn<QLabel>(dialog, "forge_short_title")->text(),
                 i18n::trArgs(QStringLiteral("forge_short_title"), {{QStringLiteral("n"), QStringLiteral("10")}}));
        // Buying 10 Sparks on top of 40 gives 50, and the price takes all of it, hence 0 left.
        QVERIFY(findIn<QLabel>(dialog, "forge_left_over")
                    ->text()
                    .contains(i18n::trArgs(QStringLiteral("forge_left_over"),
                                           {{QStringLiteral("left"), QStringLiteral("0")}})));
        QVERIFY(findIn<QWidget>(dialog, "forge_short_bar"));
        testsupport::saveLive(QStringLiteral("forge-short-dialog"), m_window);
        findIn<QPushButton>(dialog, "forge_short_get")->click();
        QTRY_VERIFY(answered);
        QVERIFY(yes);
        Q_UNUSED(task);
    }

    // No pack large enough and no way to the Sparks tab: only "Not now", which answers no.
    void theShortOfferWithoutAWayOut()
    {
        bool answered = false;
        // Starts as true, so the final no can only have come from the dialog's answer.
        bool yes = true;
        auto task = [](QWidget *w, bool &done, bool &answer) -> QCoro::Task<> {
            answer = co_await forge::askShort(w, offer(std::nullopt, false));
            done = true;
        }(m_window, answered, yes);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = findIn<QDialog>(m_window, "forge_short_dialog")));
        QVERIFY(!findIn<QWidget>(dialog, "forge_short_pack"));
        QVERIFY(!findIn<QPushButton>(dialog, "forge_short_get"));
        findIn<QPushButton>(dialog, "forge_not_now")->click();
        QTRY_VERIFY(answered);
        QVERIFY(!yes);
        Q_UNUSED(task);
    }

    // The confirmation is at most 420 wide; closing it any other way answers no.
    void theConfirmation()
    {
        bool answered = false;
        bool yes = true;
        auto task = [](QWidget *w, bool &done, bool &answer) -> QCoro::Task<> {
            answer = co_await forge::askConfirm(w, QStringLiteral("Forge Fedora?"),
                                                QStringLiteral("50 Sparks from your 80; 30 left after."), 50);
            done = true;
        }(m_window, answered, yes);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = findIn<QDialog>(m_window, "forge_confirm_dialog")));
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->width() <= 420);
        testsupport::saveLive(QStringLiteral("forge-confirm-dialog"), m_window);
        // reject() is also what Escape calls in a QDialog, so this covers leaving without pressing
        // either button.
        dialog->reject();
        QTRY_VERIFY(answered);
        QVERIFY(!yes);
        Q_UNUSED(task);
    }
};

VEBRIN_TEST(TestForgeDialogs)
#include "forge_dialogs_test.moc"
