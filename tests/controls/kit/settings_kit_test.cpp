// The settings layout kit: group cards, rows, toggle rows, navigation rows and headings, and the
// segmented tabs, driven by clicks and keys; the slide that brings a section into view.
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

#include "kit/controls/settings/section_slide.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/settings/settings_count.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_group_slice.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/settings/settings_tab_header.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/buttons/kit_text.h"
#include "core/theme/app_colors.h"
#include "kit_test_util.h"
#include "test_registry.h"

// These tests build settings widgets, drive them with synthetic clicks, keys and a wheel turn, and
// check what is reported, where things lie and which pixels are painted. The toggle row,
// navigation row and segmented tabs share one contract: a tap reports what was asked for and the
// shown state waits for the owner's setter, so the tests check the callback first and the
// unchanged state after it. Widgets given to kittest::host belong to the returned window, which
// has to outlive the raw pointers. Functions ending in _data fill the table that QtTest runs the
// matching test over, row by row.
class TestSettingsKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { kittest::installStyle(); }

    void groupDrawsDividersOnlyBetweenRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("dividers");
        // With n rows there are n - 1 dividers, since none stands above the first row or below the
        // last; a single row has none.
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("two") << 2 << 1;
        QTest::newRow("three") << 3 << 2;
    }
    void groupDrawsDividersOnlyBetweenRows()
    {
        QFETCH(int, rows);
        QFETCH(int, dividers);
        QList<QWidget *> children;
        for (int i = 0; i < rows; ++i)
            children.append(new SettingsRow(QStringLiteral("Row %1").arg(i)));
        auto *group = new SettingsGroup(children);
        auto window = kittest::host(group);
        QCOMPARE(group->dividerCount(), dividers);
        // Each row sits inside the spacing: 16 px from the card's sides.
        const QRect first = children.front()->geometry().translated(children.front()->parentWidget()->pos());
        // The row's geometry is relative to its parent, and the translation adds that one parent's
        // offset. The result is in the group's coordinates as long as a single widget lies between
        // row and group.
        QCOMPARE(first.left(), 1 + 16);
        // QRect::right() is the last pixel inside, hence the extra - 1: in a group 400 px wide, a
        // row ending at 382 leaves 400 - 382 - 1 = 17 px.
        QCOMPARE(group->width() - first.right() - 1, 1 + 16);
    }

    void tappableRowRunsItsActionByMouseAndKey()
    {
        int taps = 0;
        auto *row = new SettingsRow(QStringLiteral("Language"), QStringLiteral("English"), nullptr, [&] { ++taps; });
        auto window = kittest::host(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
        QCOMPARE(taps, 1);
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Space);
        QCOMPARE(taps, 2);
        QVERIFY(row->height() >= SettingsRow::kMinHeight);
        // isVisible() is true only when the ancestors are shown too, so this relies on host()
        // having shown the window.
        QVERIFY(row->subtitleText()->isVisible());
    }

    void rowWithoutActionIgnoresTapsAndFocus()
    {
        auto *row = new SettingsRow(QStringLiteral("Version"), {}, nullptr);
        auto window = kittest::host(row);
        // There is no callback to count with here, so the spy watches the button's own signal. It
        // would catch a click even though nothing is attached to run.
        QSignalSpy clicked(row, &QAbstractButton::clicked);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
        QCOMPARE(clicked.count(), 0);
        // With NoFocus the row is also left out of Tab navigation, so the keyboard does not stop
        // on something it cannot activate.
        QCOMPARE(row->focusPolicy(), Qt::NoFocus);
        QVERIFY(!row->subtitleText()->isVisible());
    }

    void toggleRowAsksForTheOppositeValue_data()
    {
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("onSwitch");
        QTest::newRow("off, tap row") << false << false;
        QTest::newRow("off, tap switch") << false << true;
        QTest::newRow("on, tap row") << true << false;
        QTest::newRow("on, tap switch") << true << true;
    }
    void toggleRowAsksForTheOppositeValue()
    {
        QFETCH(bool, value);
        QFETCH(bool, onSwitch);
        QList<bool> asked;
        auto *row = new SettingsToggleRow(QStringLiteral("Sounds"), {}, value, [&](bool v) { asked.append(v); });
        auto window = kittest::host(row);
        // The click is delivered directly to the chosen target, so its position is in that
        // widget's own coordinates: the switch's centre, or a point near the row's left edge.
        QWidget *target = onSwitch ? static_cast<QWidget *>(row->toggle()) : row;
        const QPoint at = onSwitch ? row->toggle()->rect().center() : QPoint(10, row->height() / 2);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        // Comparing the whole list also catches a double report, such as the switch and the row
        // around it both answering one tap. With value true the list must be {false}, and the
        // switch stays checked until setValue(false).
        QCOMPARE(asked, QList<bool>{!value});
        // The row never flips by itself: it shows what its owner gives it.
        QCOMPARE(row->toggle()->isChecked(), value);
        row->setValue(!value);
        QCOMPARE(row->toggle()->isChecked(), !value);
    }

    void toggleRowWithoutHandlerIgnoresRowAndSwitch()
    {
        auto *row = new SettingsToggleRow(QStringLiteral("Sounds"), QStringLiteral("Locked"), true);
        auto window = kittest::host(row);
        QSignalSpy rowClicks(row, &QAbstractButton::clicked);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
        // The spy listens on the row, so a click on the disabled switch that was passed on to the
        // row would be counted as well.
        QTest::mouseClick(row->toggle(), Qt::LeftButton, {}, row->toggle()->rect().center());
        QCOMPARE(rowClicks.count(), 0);
        QVERIFY(!row->toggle()->isEnabled());
        // Being locked does not change what is shown: the switch is disabled but still displays
        // the value it was given.
        QVERIFY(row->toggle()->isChecked());
    }

    void navBadgeShowsCountOrCap_data()
    {
        QTest::addColumn<int>("count"); // -1: none
        QTest::addColumn<QString>("badge");
        QTest::newRow("absent") << -1 << QString();
        QTest::newRow("zero") << 0 << QString();
        QTest::newRow("99") << 99 << QStringLiteral("99");
        // The cap starts above 99: 99 is written out, while 100 and 1234 both become 99+.
        QTest::newRow("100") << 100 << QStringLiteral("99+");
        QTest::newRow("1234") << 1234 << QStringLiteral("99+");
    }
    void navBadgeShowsCountOrCap()
    {
        QFETCH(int, count);
        QFETCH(QString, badge);
        auto *row = new SettingsNavRow(glyphs::person, QStringLiteral("Profile"), false, [] {});
        // For -1 the setter is not called at all, which covers a row that never had a count. The
        // zero case does call it and must look the same.
        if (count >= 0)
            row->setBadgeCount(count);
        auto window = kittest::host(row);
        QCOMPARE(row->badgeText(), badge);
        // Text and rectangle have to be empty together, so that a row without a badge reserves no
        // room for one.
        QCOMPARE(row->badgeRect().isEmpty(), badge.isEmpty());
        if (badge.isEmpty()) {
            // The label keeps its natural width.
            QVERIFY(row->labelRect().width() < row->width() / 2);
        } else {
            QCOMPARE(row->badgeRect().height(), SettingsNavRow::kBadgeHeight);
            // A badge is never narrower than it is high, so a short count does not squeeze it into
            // an upright shape.
            QVERIFY(row->badgeRect().width() >= SettingsNavRow::kBadgeHeight);
            // As right() is the last pixel inside the badge, this leaves exactly kPadding pixels
            // between the badge and the row's end.
            QCOMPARE(row->badgeRect().right(), row->width() - SettingsNavRow::kPadding - 1);
        }
    }

    void navRowColoursFollowItsState_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("accent");
        QTest::addColumn<bool>("ownColour");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("label");
        QTest::newRow("plain") << false << false << false << "onSurface60"
                               << "onSurface70";
        QTest::newRow("accent") << false << true << false << "primaryLight"
                                << "onSurface70";
        // Accent is set here too, which shows the precedence: selection beats accent, and in the
        // next case an own colour beats both. Accent by itself touches the icon and leaves the
        // label at onSurface70.
        QTest::newRow("selected") << true << true << false << "onSurface"
                                  << "onSurface";
        QTest::newRow("own colour") << true << true << true << "own"
                                    << "own";
    }
    void navRowColoursFollowItsState()
    {
        QFETCH(bool, selected);
        QFETCH(bool, accent);
        QFETCH(bool, ownColour);
        QFETCH(QString, icon);
        QFETCH(QString, label);
        const QColor own(0xFF12AB34);
        // The map is const, so looking up a name it lacks yields an invalid QColor rather than
        // adding an entry; a mistyped name in the data makes the comparison fail.
        const QMap<QString, QColor> roles{{"onSurface60", AppColors::onSurface60()},
                                          {"onSurface70", AppColors::onSurface70()},
                                          {"onSurface", AppColors::onSurface()},
                                          {"primaryLight", AppColors::primaryLight()},
                                          {"own", own}};
        SettingsNavRow row(glyphs::settings, QStringLiteral("General"), selected, {});
        row.setAccent(accent);
        if (ownColour)
            row.setColor(own);
        QCOMPARE(row.iconColor(), roles[icon]);
        QCOMPARE(row.labelColor(), roles[label]);
    }

    void navRowTapIsReportedAndSelectionStaysWithOwner()
    {
        int taps = 0;
        auto *row = new SettingsNavRow(glyphs::palette, QStringLiteral("Appearance"), false, [&] { ++taps; });
        auto window = kittest::host(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QCOMPARE(taps, 1);
        QVERIFY(!row->isSelected());
        QVERIFY(!row->isChecked());
    }

    void groupedNavHeadsEachRunOfAGroup()
    {
        const QList<QPair<QString, QString>> items{{"A", "a1"}, {"A", "a2"}, {"B", "b1"}, {"A", "a3"}};
        // The first function gives an item's group and the second builds its row. A heading is put
        // in whenever the group differs from that of the item before, so A, A, B, A gives three
        // headings and the later A is not merged into the first. Just the very first heading
        // counts as first, marked * below.
        const QList<QWidget *> views = groupedNav(
            items, [](const QPair<QString, QString> &i) { return i.first; },
            [](const QPair<QString, QString> &i) { return new SettingsNavRow(glyphs::settings, i.second, false, {}); });
        QStringList shape;
        for (QWidget *v : views) {
            if (auto *g = qobject_cast<SettingsNavGroup *>(v))
                shape << QStringLiteral("head %1%2").arg(g->label(), g->isFirst() ? "*" : "");
            else
                shape << qobject_cast<SettingsNavRow *>(v)->label();
        }
        QCOMPARE(shape, QStringList({"head A*", "a1", "a2", "head B", "b1", "head A", "a3"}));
        // The views were never put into a parent, so nothing else deletes them.
        qDeleteAll(views);
    }

    void navHeadingIsUpperCasedWithItsSpace()
    {
        SettingsNavGroup first(QStringLiteral("Général"), true);
        SettingsNavGroup later(QStringLiteral("istanbul"), false);
        QCOMPARE(first.text(), QStringLiteral("GÉNÉRAL"));
        // Language-independent mapping: no dotted capital I.
        QCOMPARE(later.text(), QStringLiteral("ISTANBUL"));
        // The space above a heading is its own top contents margin, picked by the constructor's
        // flag: true gives kFirstSpace, false gives kOtherSpace.
        QCOMPARE(first.contentsMargins().top(), SettingsNavGroup::kFirstSpace);
        QCOMPARE(later.contentsMargins().top(), SettingsNavGroup::kOtherSpace);
    }

    void segmentTapsReportTheirIndex_data()
    {
        QTest::addColumn<int>("tap");
        QTest::addColumn<QList<int>>("reported");
        QTest::newRow("other segment") << 0 << QList<int>{0};
        // A tap on the segment already selected is still reported, so an owner has to cope with
        // receiving the current index again.
        QTest::newRow("selected segment") << 1 << QList<int>{1};
        QTest::newRow("inert segment") << 2 << QList<int>{};
    }
    void segmentTapsReportTheirIndex()
    {
        QFETCH(int, tap);
        QFETCH(QList<int>, reported);
        QList<int> got;
        // Segment 1 starts selected. The last argument maps index 2 to the reason it is inert;
        // that segment reports nothing and shows the reason as a tooltip when tapped.
        auto *tabs = new SegmentedTabs(
            1, {{QStringLiteral("Text"), {}}, {QStringLiteral("Voice"), {}}, {QStringLiteral("Stage"), {}}},
            [&](int i) { got.append(i); }, 44, {{2, QStringLiteral("Needs a boost")}});
        auto window = kittest::host(tabs);
        SegmentButton *segment = tabs->segment(tap);
        QTest::mouseClick(segment, Qt::LeftButton, {}, segment->rect().center());
        QCOMPARE(got, reported);
        // Selection moves only when the owner says so.
        QCOMPARE(tabs->selectedIndex(), 1);
        // QToolTip::text() is shared by the whole application and empty while no tip is showing,
        // so it is compared just for the case that should have opened one.
        if (tap == 2)
            QCOMPARE(QToolTip::text(), QStringLiteral("Needs a boost"));
    }

    void segmentsShareTheBarAndAnswerTheKeyboard()
    {
        QList<int> got;
        auto *tabs = new SegmentedTabs(0, {{QStringLiteral("One"), {}}, {QStringLiteral("Two"), glyphs::star}},
                                       [&](int i) { got.append(i); });
        auto window = kittest::host(tabs);
        QCOMPARE(tabs->height(), SegmentedTabs::kDefaultHeight);
        // A bar of odd width cannot be halved evenly: 377 px split in two gives 188 and 189, hence
        // the tolerance of one pixel.
        QVERIFY(qAbs(tabs->segment(0)->width() - tabs->segment(1)->width()) <= 1);
        tabs->segment(1)->setFocus();
        QTest::keyClick(tabs->segment(1), Qt::Key_Space);
        QCOMPARE(got, QList<int>{1});
        tabs->setSelectedIndex(1);
        QVERIFY(tabs->segment(1)->isSelected());
        QVERIFY(!tabs->segment(0)->isSelected());
        QCOMPARE(tabs->segment(1)->foreground(), QColor(Qt::white));
    }

    void inertSelectedSegmentLooksInert()
    {
        // Index 0 is both selected and inert, the combination where the two looks compete; inert
        // has to win in the text colour and in the fill.
        auto *tabs = new SegmentedTabs(0, {{QStringLiteral("A"), {}}, {QStringLiteral("B"), {}}}, {}, 44,
                                       {{0, QStringLiteral("Not now")}});
        auto window = kittest::host(tabs);
        QCOMPARE(tabs->segment(0)->foreground(), AppColors::onSurface38());
        // No primary fill under an inert segment, even when it is the selected one.
        const QImage shot = tabs->segment(0)->grab().toImage();
        // Sampled 2 px below the top edge, to hit the segment's background and not its text.
        QVERIFY(shot.pixelColor(shot.width() / 2, 2) != AppColors::primary());
    }

    void longSegmentTextShrinksToFit()
    {
        auto *tabs = new SegmentedTabs(
            0, {{QStringLiteral("Short"), {}}, {QStringLiteral("A considerably longer segment label"), {}}}, {});
        auto window = kittest::host(tabs, {240, 80});
        // Each segment fits its own text: the long label shrinks while its neighbour in the same
        // bar stays at 14 px.
        QCOMPARE(tabs->segment(0)->textPixelSize(), 14.0);
        QVERIFY(tabs->segment(1)->textPixelSize() < 14.0);
    }

    // From 560 px one row, narrower a column with the count (or an empty cell) and the action
    // sharing the row under the intro.
    void tabHeaderLaysOutByWidth_data()
    {
        QTest::addColumn<QString>("intro");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("action");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("column");
        // The switch is inclusive at 560: that width is still one row, and 559 is already a
        // column. The last two cases show that the width alone decides, even when the header holds
        // nothing.
        QTest::newRow("all, 560") << "Intro" << "Bots: 3" << true << 560 << false;
        QTest::newRow("all, 559") << "Intro" << "Bots: 3" << true << 559 << true;
        QTest::newRow("action only, narrow") << "" << "" << true << 400 << true;
        QTest::newRow("nothing, wide") << "" << "" << false << 700 << false;
        QTest::newRow("nothing, narrow") << "" << "" << false << 300 << true;
    }
    void tabHeaderLaysOutByWidth()
    {
        QFETCH(QString, intro);
        QFETCH(QString, count);
        QFETCH(bool, action);
        QFETCH(int, width);
        QFETCH(bool, column);
        auto *button = action ? new QPushButton(QStringLiteral("Add")) : nullptr;
        SettingsTabHeader header(intro, count, button);
        header.resize(width, 200);
        header.show();
        // Lets the pending layout work finish before the geometry is read.
        QCoreApplication::processEvents();
        QCOMPARE(header.isColumn(), column);
        QCOMPARE(header.introView()->isVisible(), !intro.isEmpty());
        QCOMPARE(header.countView()->isVisible(), !count.isEmpty());
        if (button) {
            // The action sits at the end of its row.
            QVERIFY(button->geometry().right() >= width - 1);
            // With an empty intro its view is hidden and there is nothing to stand below, so the
            // vertical order is checked only when there is text. These comparisons need the
            // header's parts to share one parent, since geometry() is relative to it.
            if (column && !intro.isEmpty())
                QVERIFY(button->geometry().top() >= header.introView()->geometry().bottom());
            // In the one-row form the order is intro, count, action, without overlap between
            // neighbours.
            if (!column && !count.isEmpty()) {
                QVERIFY(header.countView()->geometry().left() > header.introView()->geometry().right());
                QVERIFY(header.countView()->geometry().right() < button->geometry().left());
            }
        }
        // 16 px stand under a row that holds a count or an action, nothing under an empty header.
        const int below = header.layout()->contentsMargins().bottom();
        // Either a count or an action is enough for the gap: the action-only case gives kGap, and
        // both cases with nothing give 0. An intro by itself would not add it.
        QCOMPARE(below, count.isEmpty() && !action ? 0 : SettingsTabHeader::kGap);
    }

    void countTakesItsColour()
    {
        SettingsTabHeader header(QString(), QStringLiteral("3 / 20"));
        QCOMPARE(header.countView()->color(), AppColors::textSecondary());
        QCOMPARE(header.countView()->spec().size, SettingsCount::kTextSize);
        QCOMPARE(header.countView()->spec().weight, 700);
        header.setCountColor(QColor(0xF4, 0x43, 0x36));
        QCOMPARE(header.countView()->color(), QColor(0xF4, 0x43, 0x36));
        // nullopt removes the override, so the text goes back to the default colour instead of
        // keeping the last one set.
        header.setCountColor(std::nullopt);
        QCOMPARE(header.countView()->color(), AppColors::textSecondary());
    }

    void groupSliceRoundsOnlyItsEnds_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("last");
        QTest::newRow("middle") << false << false;
        QTest::newRow("first") << true << false;
        QTest::newRow("last") << false << true;
        QTest::newRow("whole card") << true << true;
    }
    void groupSliceRoundsOnlyItsEnds()
    {
        QFETCH(bool, first);
        QFETCH(bool, last);
        SettingsGroupSlice slice(first, last, new QLabel(QStringLiteral("Row")));
        slice.resize(200, 60);
        QImage image(slice.size(), QImage::Format_ARGB32);
        // A new QImage has undefined contents, so it is cleared first; otherwise the alpha test at
        // the corners would read garbage.
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps render() from filling the rectangle
        // first. With the default flags the rounded corners would be covered by the window
        // background and look opaque.
        slice.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const auto opaque = [&image](int x, int y) { return qAlpha(image.pixel(x, y)) > 0; };
        // Corners: empty only where rounded.
        QCOMPARE(opaque(0, 0), !first);
        // In a 200 by 60 image the last column is 199 and the last row 59. The two upper corners
        // follow the first flag, the two lower ones the last flag.
        QCOMPARE(opaque(199, 0), !first);
        QCOMPARE(opaque(0, 59), !last);
        QCOMPARE(opaque(199, 59), !last);
        // The top edge is the outline colour only on the first slice; the sides always are.
        QCOMPARE(QColor(image.pixel(100, 0)) == AppColors::divider(), first);
        QCOMPARE(QColor(image.pixel(0, 30)), AppColors::divider());
        // The bottom line is there in all four cases: it closes the card on the last slice and
        // parts the rows on the others. That is why only the first slice draws a top line; a
        // second one would double the line where slices meet.
        QCOMPARE(QColor(image.pixel(100, 59)), AppColors::divider());
        // Counts on the short label text not reaching x = 100, so that the pixel shows the card
        // itself.
        QCOMPARE(QColor(image.pixel(100, 30)), AppColors::cardBackground());
    }
    // The section stays at its place while the content above it grows, until the person scrolls.
    void sectionSlideHoldsTheSectionUntilScrolled()
    {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *above = new QWidget;
        above->setFixedHeight(400);
        auto *section = new QWidget;
        section->setFixedHeight(60);
        auto *below = new QWidget;
        // Leaves enough content under the section for it to be scrolled up to a tenth of the
        // viewport; with little below it, the scroll range would end too early.
        below->setFixedHeight(1200);
        column->addWidget(above);
        column->addWidget(section);
        column->addWidget(below);
        area.setWidget(content);
        area.resize(300, 300);
        area.show();
        // The area has to be laid out first, because the viewport height read below is the basis
        // for the expected place.
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // The section's top edge as seen in the viewport, read anew on each call; it changes with
        // scrolling and with the layout above.
        const auto offset = [&] { return section->mapTo(area.viewport(), QPoint()).y(); };
        // Integer division rounds down, so the checks allow one pixel: a viewport of 298 px gives
        // 29 here, while 0.1 of it is 29.8.
        const int tenth = area.viewport()->height() / 10;
        // A slide can go away by itself, so it is held in a QPointer, which turns null when the
        // object is destroyed; the checks for !slide, !next and !third rely on this.
        QPointer<SectionSlide> slide = SectionSlide::start(&area, section, 0.1, 120);
        QVERIFY(slide);
        QTRY_VERIFY(qAbs(offset() - tenth) <= 1);
        above->setFixedHeight(700); // a late load above the section
        QTRY_VERIFY(qAbs(offset() - tenth) <= 1);
        QVERIFY(slide && slide->pinned());

        // A newer slide takes over; a wheel turn hands the page back.
        QPointer<SectionSlide> next = SectionSlide::start(&area, section, 0.1, 0);
        // Starting another slide on the same area ends the earlier one, so two never pull at one
        // scroll bar. The check polls, which allows for a deletion that comes through the event
        // loop.
        QTRY_VERIFY(!slide);
        // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user, which
        // scrolls down.
        QWheelEvent wheel(QPointF(10, 10), area.viewport()->mapToGlobal(QPointF(10, 10)), {}, {0, -120},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area.viewport(), &wheel);
        QTRY_VERIFY(!next);
        const int after = offset();
        // Shrinking from 700 to 200 moves the section up by 500 px. With no slide left to correct
        // the scroll position, the section drifts away from its place.
        above->setFixedHeight(200);
        QTRY_VERIFY(offset() != after);
        QVERIFY(qAbs(offset() - tenth) > 1);

        // A click on anything in the page hands it back too; one outside the area does not.
        QWidget outside;
        QPointer<SectionSlide> third = SectionSlide::start(&area, section, 0.1, 0);
        QTest::mouseClick(&outside, Qt::LeftButton);
        QVERIFY(third && third->pinned());
        // The click lands on a widget nested inside the page, not on the viewport, so a slide has
        // to notice presses on the page's descendants as well.
        QTest::mouseClick(section, Qt::LeftButton);
        QTRY_VERIFY(!third);
    }
};

VEBRIN_TEST(TestSettingsKit)
#include "settings_kit_test.moc"
