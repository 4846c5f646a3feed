// Status pane and empty state: which actions show, the danger action behind "More options",
// text sizes with and without a title, wrapping and scrolling.
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/status/status_pane.h"
#include "core/theme/app_colors.h"
#include "kit_test_util.h"
#include "test_registry.h"

namespace {
// Each click on a button built from this action adds one to the caller's counter, which is how a
// test sees that the handler ran. The lambda keeps the raw pointer, so the int has to outlive the
// pane; the tests declare it before the window that hosts the pane.
StatusPaneAction action(const QString &label, int *runs)
{
    return StatusPaneAction{label, [runs] { ++*runs; }, glyphs::refresh};
}
} // namespace

class TestStatusPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { kittest::installStyle(); }

    // The two expected columns are never both true. A danger action on its own gets its button at
    // once, while next to a primary or a secondary action it is held back and the other button
    // stands in for it.
    void dangerSlotDependsOnCompany_data()
    {
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("secondary");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<bool>("moreShown");
        QTest::addColumn<bool>("dangerShown");
        QTest::newRow("danger alone") << false << false << true << false << true;
        QTest::newRow("primary and danger") << true << false << true << true << false;
        QTest::newRow("secondary and danger") << false << true << true << true << false;
        // Two ordinary actions do not bring up the extra button. With no danger action there is
        // nothing to hold back, so both accessors return null.
        QTest::newRow("no danger") << true << true << false << false << false;
    }
    void dangerSlotDependsOnCompany()
    {
        QFETCH(bool, primary);
        QFETCH(bool, secondary);
        QFETCH(bool, danger);
        QFETCH(bool, moreShown);
        QFETCH(bool, dangerShown);
        int runs = 0;
        auto *pane = new StatusPane(
            glyphs::cloudOff, QStringLiteral("Server offline"), QStringLiteral("Try again later."), QColor(Qt::red),
            primary ? std::optional(action(QStringLiteral("Retry"), &runs)) : std::nullopt,
            secondary ? std::optional(action(QStringLiteral("Details"), &runs)) : std::nullopt,
            danger ? std::optional(action(QStringLiteral("Remove server"), &runs)) : std::nullopt);
        auto window = kittest::host(pane, {500, 500});
        QCOMPARE(pane->moreButton() != nullptr, moreShown);
        QCOMPARE(pane->dangerButton() != nullptr, dangerShown);
        // dangerButton() is null in the rows where the action is held back, so its colour can be
        // read only under this condition. The expected colour is the one AppColors::statusText
        // derives, not the raw value.
        if (dangerShown)
            QCOMPARE(pane->dangerButton()->foreground(), AppColors::statusText(QColor(0xFFE57373)));
        if (moreShown) {
            QCOMPARE(pane->moreButton()->objectName(), QStringLiteral("status_pane_more"));
            QCOMPARE(pane->moreButton()->text(), QStringLiteral("More options"));
        }
        QCOMPARE(pane->iconView()->color(), QColor(Qt::red));
    }

    void moreOptionsRevealsTheDangerActionForGood()
    {
        int retries = 0;
        int removals = 0;
        auto *pane = new StatusPane(glyphs::cloudOff, QStringLiteral("Server offline"), std::nullopt, std::nullopt,
                                    action(QStringLiteral("Retry"), &retries), std::nullopt,
                                    action(QStringLiteral("Remove server"), &removals));
        auto window = kittest::host(pane, {500, 500});
        // No colour was passed to this pane, so the icon falls back to the tertiary text colour.
        // The test above covers a colour that is given.
        QCOMPARE(pane->iconView()->color(), AppColors::textTertiary());
        QTest::mouseClick(pane->primaryButton(), Qt::LeftButton);
        QCOMPARE(retries, 1);
        QTest::mouseClick(pane->moreButton(), Qt::LeftButton);
        // Work queued by the click runs here, before the pane is asked about its new state. The
        // clicked button is gone afterwards, so the test fetches the buttons from the pane again
        // and keeps no pointer across the click.
        QApplication::processEvents();
        QVERIFY(pane->showsMore());
        QVERIFY(pane->moreButton() == nullptr);
        QVERIFY(pane->dangerButton() != nullptr);
        QTRY_VERIFY(pane->dangerButton()->isVisible());
        QTest::mouseClick(pane->dangerButton(), Qt::LeftButton);
        QCOMPARE(removals, 1);
    }

    void actionWithoutHandlerIsDisabled()
    {
        // The empty braces stand for a missing handler. The pane still creates the button, but
        // disabled and in the dimmed colour, so an action that can do nothing does not look
        // clickable.
        auto *pane = new StatusPane(glyphs::inbox, QStringLiteral("Nothing selected"), std::nullopt, std::nullopt,
                                    StatusPaneAction{QStringLiteral("Open"), {}, glyphs::add});
        auto window = kittest::host(pane, {500, 400});
        QVERIFY(!pane->primaryButton()->isEnabled());
        QCOMPARE(pane->primaryButton()->foreground(), AppColors::onSurface38());
    }

    void emptyStateSubtitleStyleDependsOnTitle_data()
    {
        QTest::addColumn<bool>("withTitle");
        // A row value must have exactly the type of its column, which is checked at run time. That
        // is why the sizes are written 15.0 and 14.0: a plain 15 would be an int and be refused.
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("weight");
        QTest::newRow("no title") << false << 15.0 << 700;
        QTest::newRow("title") << true << 14.0 << 500;
    }
    // A subtitle without a title carries the message alone, so it is larger and bolder: 15 at
    // weight 700. Under a title it steps back to 14 at weight 500 and takes the secondary text
    // colour.
    void emptyStateSubtitleStyleDependsOnTitle()
    {
        QFETCH(bool, withTitle);
        QFETCH(qreal, size);
        QFETCH(int, weight);
        EmptyState state(glyphs::inbox, QStringLiteral("No messages yet"),
                         withTitle ? std::optional<QString>(QStringLiteral("Quiet here")) : std::nullopt);
        QCOMPARE(state.subtitleText()->spec().size, size);
        QCOMPARE(state.subtitleText()->spec().weight, weight);
        QCOMPARE(state.subtitleText()->color(), withTitle ? AppColors::textSecondary() : AppColors::onSurface70());
        QCOMPARE(state.titleText() != nullptr, withTitle);
    }

    // The requested size is held between 48 and 96: 20 is raised to 48, 80 passes unchanged and
    // 200 is cut to 96.
    void emptyStateTileIsClamped_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("side");
        QTest::newRow("small") << 20.0 << 48;
        QTest::newRow("usual") << 80.0 << 80;
        QTest::newRow("large") << 200.0 << 96;
    }
    void emptyStateTileIsClamped()
    {
        QFETCH(qreal, size);
        QFETCH(int, side);
        EmptyState state(glyphs::inbox, QStringLiteral("Empty"), std::nullopt, size);
        QCOMPARE(state.tile()->size(), QSize(side, side));
    }

    void longSubtitleWrapsAndTallContentScrolls()
    {
        const QString text = QStringLiteral("When people join this server their names will show up here. ").repeated(6);
        auto *button = new QPushButton(QStringLiteral("Invite"));
        auto *state = new EmptyState(glyphs::person, text, QStringLiteral("No members"), 80, button);
        // The 60-character sentence repeated six times gives 360 characters, too long for one line
        // of the subtitle. The low height of 260 is what makes the content overflow; in a tall
        // enough window the scroll bar's maximum would stay 0.
        auto window = kittest::host(state, {900, 260});
        QVERIFY(state->subtitleText()->width() <= EmptyState::kSubtitleMaxWidth);
        QVERIFY(state->subtitleText()->lineCount(state->subtitleText()->width()) > 1);
        QVERIFY(state->verticalScrollBar()->maximum() > 0);
        QVERIFY(state->action() == button);
    }
};

VEBRIN_TEST(TestStatusPane)
#include "status_pane_test.moc"
