// The people screens' parts: the equal-height row and the pinned footer as laid out on real
// widgets, the edge fades, the dashed suggestion outline, the facet drop-down typed into and
// clicked, the catalogue picker's debounce and its dropped older answer, a card's strips with
// their arrows, and the card's footer by relation; with pictures of the chips and a card.
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "features/people/facet_controls.h"
#include "features/people/people_chips.h"
#include "features/people/people_layouts.h"
#include "features/people/person_card.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "people_fixture.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace std::chrono_literals;
using namespace people_ui;
using testpeer::Reply;

namespace {

// A box of a fixed natural height that takes whatever height it is given.
class Box : public QWidget
{
public:
    // The natural height is what the box asks for at any width, so the expected geometry in the
    // layout tests follows from plain sums.
    explicit Box(int natural) : m_natural(natural)
    {
        // The policy flag and the override below agree that height follows width, so a layout that
        // consults either one ends up asking heightForWidth(). Preferred lets the box grow and
        // shrink from its natural height.
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return m_natural; }
    QSize sizeHint() const override { return {100, m_natural}; }

private:
    int m_natural;
};

// Numbering starts at 1, so options(57) runs from "Game 1" to "Game 57". The drop-down test relies
// on that when it counts the matches of its search.
QList<FacetOption> options(int n)
{
    QList<FacetOption> out;
    for (int i = 1; i <= n; ++i)
        out.append(FacetOption{Facet::game, QStringLiteral("g%1").arg(i), QStringLiteral("Game %1").arg(i), i});
    return out;
}

} // namespace

// Builds each part directly on a bare host window, without the directory screen around it. Pure
// layout checks set the geometry by hand and never show the host, while tests that need
// visibility, scroll ranges or clicks show it first.
class TestPeopleParts : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;

    // Replaces the window of any earlier call, which destroys the parts inside it. The host comes
    // back hidden, so the caller can add and size its parts before calling show().
    QWidget *host(int width, int height)
    {
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(width, height);
        return root.get();
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startSignedIn());
        peopletest::friendsEmpty(*peer);
    }
    void cleanup()
    {
        // The parts go before the session, because the picker and the card were built on it.
        // Deletions still queued are delivered in between.
        root.reset();
        testsupport::deliverQueued();
        stopSignedIn();
    }

    void equalHeightRowLaysOutTwice()
    {
        QWidget *w = host(1000, 600);
        auto *row = new EqualHeightRow(20, 336, w);
        QList<Box *> boxes{new Box(200), new Box(400), new Box(300)};
        for (Box *b : boxes)
            row->addWidget(b);
        // Nothing is shown in this test, so no layout pass runs by itself and the geometry is set
        // by hand.
        row->setGeometry(QRect(0, 0, 1000, row->heightForWidth(1000)));
        // The tallest box, 400, beats the minimum of 336 and sets the height for all. The widths
        // are (1000 - 2 * 20) / 3 = 320, which puts the boxes at 0, 340 and 680.
        QCOMPARE(row->heightForWidth(1000), 400);
        QCOMPARE(boxes.at(0)->geometry(), QRect(0, 0, 320, 400));
        QCOMPARE(boxes.at(1)->geometry(), QRect(340, 0, 320, 400));
        QCOMPARE(boxes.at(2)->geometry(), QRect(680, 0, 320, 400));
        // The new minimum is above the tallest box, so now it decides the height, at any width.
        row->setMinHeight(500);
        QCOMPARE(row->heightForWidth(1000), 500);
        QCOMPARE(row->heightForWidth(30), 500);
        // Two gaps of 20 need 40 px and only 30 are there, so the width left for the boxes is
        // negative and has to be held at 0.
        row->setGeometry(QRect(0, 0, 30, 500));
        QCOMPARE(boxes.at(2)->width(), 0); // narrower than its gaps
    }

    void pinnedFooterKeepsTheFooterDown()
    {
        QWidget *w = host(300, 600);
        auto *card = new QWidget(w);
        auto *pinned = new PinnedFooter(card);
        auto *body = new Box(470);
        auto *footer = new Box(60);
        pinned->addWidget(body);
        pinned->addWidget(footer);
        card->setGeometry(0, 0, 300, 500);
        pinned->setGeometry(QRect(0, 0, 300, 500));
        // The footer takes the lowest 60 px of the 500, so it starts at 440. The body wants 470
        // and is masked to the 440 above the footer.
        QCOMPARE(footer->y(), 440);
        QVERIFY(pinned->bodyClipped());
        QCOMPARE(body->mask().boundingRect(), QRect(0, 0, 300, 440));
        // The wanted height is the sum of both parts, 470 + 60, whatever height the card has at
        // the moment.
        QCOMPARE(pinned->heightForWidth(300), 530);
        delete pinned->takeAt(0); // the item is the caller's once taken
        // Deleting a layout item does not delete its widget, so the body has to be deleted
        // separately.
        delete body;
        auto *shorter = new Box(300);
        // The order of adding decides the roles, body first and footer second. The footer is
        // therefore taken out and added again after the new body.
        card->layout()->removeWidget(footer);
        pinned->addWidget(shorter);
        pinned->addWidget(footer);
        pinned->setGeometry(QRect(0, 0, 300, 500));
        // The new body needs 300 of the 440 px above the footer, so it is not clipped. An empty
        // region means that no mask is set.
        QVERIFY(!pinned->bodyClipped());
        QVERIFY(shorter->mask().isEmpty());
    }

    void edgeFades()
    {
        QCOMPARE(EdgeFadeMask::fadeFraction(40), 0.5); // each fade half of a 40 px row
        // A tenth of 280 is 28 px. At width 0 the fraction has to be 0, as there is nothing to
        // divide by.
        QCOMPARE(EdgeFadeMask::fadeFraction(280), 0.1);
        QCOMPARE(EdgeFadeMask::fadeFraction(0), 0.0);
        QWidget *w = host(200, 60);
        QList<QWidget *> pills;
        for (int i = 0; i < 10; ++i)
            pills.append(new AnswerPill(Facet::game, QStringLiteral("Answer %1").arg(i), false, false));
        auto *scroller = new EdgeFadeScroller(pills, 8, w);
        scroller->setGeometry(0, 0, 200, 40);
        w->show();
        // The scroll range is known only after the scroller has been shown and laid out, hence the
        // poll. At the start only the far side has hidden pills, so only that side fades.
        QTRY_VERIFY(scroller->canScrollForward());
        QVERIFY(!scroller->canScrollBack());
        QVERIFY(!scroller->mask()->fadesLeft());
        QVERIFY(scroller->mask()->fadesRight());
        scroller->horizontalScrollBar()->setValue(scroller->horizontalScrollBar()->maximum() / 2);
        QVERIFY(scroller->mask()->fadesLeft() && scroller->mask()->fadesRight());
        scroller->setLayoutDirection(Qt::RightToLeft);
        // Right to left, value 0 is still the start of the row, but the start is now at the right
        // edge.
        scroller->horizontalScrollBar()->setValue(0);
        QVERIFY(scroller->mask()->fadesLeft()); // right to left: the hidden side is the left
        QVERIFY(!scroller->mask()->fadesRight());
    }

    void dashedOutline()
    {
        // Each pair is a start and a length. Dashes of 4 with gaps of 3 begin every 7 px, so on 20
        // px they start at 0, 7 and 14, and the next would start at 21. On 16 px the third has
        // only 2 px left.
        const auto dashes = SuggestionChip::dashesAlong(20);
        QCOMPARE(dashes.size(), 3); // 0-4, 7-11, 14-18
        QCOMPARE(dashes.at(1).first, 7.0);
        QCOMPARE(dashes.at(2).second, 4.0);
        QCOMPARE(SuggestionChip::dashesAlong(16).last().second, 2.0); // cut at the end
    }

    void sectionLabelInCapitals()
    {
        SectionLabel label(QStringLiteral("Picked"));
        QCOMPARE(label.text(), QStringLiteral("PICKED"));
    }

    void chipsPictures()
    {
        // The builder returns a new widget without a parent, so neither root nor cleanup() has a
        // part in its lifetime.
        testsupport::saveScreens(QStringLiteral("people-chips"), [] {
            auto *w = new QWidget;
            auto *wrap = new WrapLayout(8, 8, w);
            wrap->addWidget(new AnswerPill(Facet::lang, QStringLiteral("English"), false, true));
            wrap->addWidget(new AnswerPill(Facet::game, QStringLiteral("Chess"), true, false));
            wrap->addWidget(new ToggleChip(QStringLiteral("German"), true, {}));
            wrap->addWidget(new ToggleChip(QStringLiteral("French"), false, {}));
            wrap->addWidget(new RemovablePill(Facet::interest, QStringLiteral("Music"), {}));
            wrap->addWidget(new SuggestionChip(QStringLiteral("Go"), {}));
            wrap->addWidget(new CountPill(QStringLiteral("3 shared"), true));
            wrap->addWidget(new CountPill(QStringLiteral("New here"), false));
            wrap->addWidget(new SectionLabel(QStringLiteral("Picked")));
            w->setAutoFillBackground(true);
            return w;
        }, QSize(520, 110));
    }

    void dropdownSearchesAndToggles()
    {
        QWidget *w = host(600, 400);
        // The list is shared with the callback because the drop-down keeps the callback until
        // cleanup() destroys root, after this function has returned. A reference to a local
        // variable would dangle by then.
        auto toggled = std::make_shared<QStringList>();
        auto *dropdown = new FacetDropdown(Facet::game, QStringLiteral("Plays"), options(57), {},
                                           [toggled](const QString &slug) { *toggled << slug; }, w);
        dropdown->move(10, 10);
        dropdown->resize(dropdown->sizeHint());
        w->show();
        testsupport::click(dropdown);
        QTRY_VERIFY(dropdown->isOpen());
        // The panel shows at most 40 rows, and the footer tells how many options there are in all.
        QCOMPARE(dropdown->shownSlugs().size(), 40);
        QCOMPARE(dropdown->footerText(), QStringLiteral("Showing 40 of 57. Keep typing to narrow."));
        QCOMPARE(dropdown->searchField()->placeholderText(), QStringLiteral("Search 57 listed"));
        // The search ignores case and matches inside the label. "ME 1" finds "Game 1" and "Game
        // 10" to "Game 19", which makes 11.
        QTest::keyClicks(dropdown->searchField(), QStringLiteral("ME 1"));
        QTRY_COMPARE(dropdown->footerText(), QStringLiteral("11 options, drawn from listed people"));
        testsupport::saveLive(QStringLiteral("people-facet-dropdown"), w);
        testsupport::click(dropdown->rowFor(QStringLiteral("g12")));
        QTRY_COMPARE(*toggled, QStringList{QStringLiteral("g12")});
        QVERIFY(dropdown->isOpen()); // the panel stays open
        // The click only reported the slug through the callback. Here the test plays the owner and
        // hands the new selection back, which must leave the typed search as it was: the next key
        // gives "ME 1x".
        dropdown->setSelected({QStringLiteral("g12")});
        QTest::keyClicks(dropdown->searchField(), QStringLiteral("x"));
        QTRY_COMPARE(dropdown->footerText(),
                     QStringLiteral("Nobody listed matches “ME 1x”. Only things people actually carry are listed here."));
        dropdown->closePanel();
        QTRY_VERIFY(!dropdown->isOpen());
        testsupport::click(dropdown);
        QTRY_VERIFY(dropdown->isOpen());
        QCOMPARE(dropdown->searchField()->text(), QString()); // the search went with the panel
    }

    void pickerDebouncesAndDropsOlderAnswers()
    {
        auto slow = std::make_shared<testpeer::Gate>();
        // One-off replies are used in the order they were added: the picker's first load gets the
        // empty list, the search for "ol" gets the held one, and later searches get the standing
        // reply.
        peer->routeOnce("GET", "/people/catalogue", Reply::json(200, R"({"entries":[]})"));
        peer->routeOnce("GET", "/people/catalogue", Reply::json(200, R"({"entries":[{"slug":"old","label":"Old"}]})").heldBy(slow));
        Json many = Json::array();
        // One entry more than the picker shows. It asks for 41 and displays 40, so the extra entry
        // tells it that there are more matches.
        for (int i = 0; i < 41; ++i)
            many.push_back(Json{{"slug", "s" + std::to_string(i)}, {"label", "Game " + std::to_string(i)}});
        peer->route("GET", "/people/catalogue", Reply::json(200, json::dump(Json{{"entries", many}})));
        QWidget *w = host(400, 600);
        auto *picker = new CataloguePicker(fx->session(), Facet::game, {}, {}, QStringLiteral("Search games"),
                                           {Answer(QStringLiteral("go"), QStringLiteral("Go"))}, w);
        picker->resize(400, 600);
        w->show();
        QTRY_VERIFY(!picker->fetching());
        QCOMPARE(picker->emptyText(), QStringLiteral("Nothing to pick here yet."));
        QTest::keyClicks(picker->searchField(), QStringLiteral("ol"));
        QCOMPARE(peer->count("GET", "/people/catalogue"), 1);
        // The result is checked because a timer must be waiting: without the debounce, the request
        // would have gone out at once.
        QVERIFY(timers().fire(300ms));
        // The search for "ol" has to be at the gate before the "d" is typed. Otherwise both
        // keystrokes would end in one search, and there would be no older answer to drop.
        QTRY_COMPARE(slow->held(), 1);
        QTest::keyClicks(picker->searchField(), QStringLiteral("d"));
        while (timers().fire(300ms)) {
        }
        QTRY_COMPARE(picker->shownLabels().size(), 40);
        QCOMPARE(picker->footerText(), QStringLiteral("Showing 40 matches. Keep typing to narrow."));
        QCOMPARE(peer->requests("GET", QStringLiteral("/people/catalogue")).last().query,
                 QStringLiteral("facet=game&q=old&limit=41"));
        slow->open();
        QTest::qWait(100);                          // room for the older answer, which must be dropped
        // The older reply holds a single entry, so a list that is still 40 long shows that it was
        // not applied.
        QCOMPARE(picker->shownLabels().size(), 40); // the older answer is dropped
        testsupport::saveLive(QStringLiteral("people-catalogue-picker"), w);
    }

    void stripArrowsAndEmpty()
    {
        QWidget *w = host(300, 60);
        QList<Answer> many;
        for (int i = 0; i < 8; ++i)
            many.append(Answer(QStringLiteral("a%1").arg(i), QStringLiteral("Answer %1").arg(i)));
        auto *strip = new FacetStrip(Facet::game, many.mid(0, 2), many.mid(2), FacetStrip::labelColumnWidth(),
                                     AnswerPill::heightFor(), w);
        strip->setGeometry(0, 0, 300, strip->height());
        w->show();
        QTRY_VERIFY(strip->canScrollForward());
        QVERIFY(!strip->canScrollBack());
        QVERIFY(strip->endFade()->isVisible());
        QVERIFY(!strip->endArrow()->isVisible()); // arrows only while hovered
        // The host is not on the screen, so no real pointer can enter the strip and the event is
        // sent by hand.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(strip, &enter);
        QTRY_VERIFY(strip->endArrow()->isVisible());
        const int viewport = strip->scroller()->viewport()->width();
        // A page is 80 percent of the visible width, so a 200 px viewport moves by 160, but never
        // past the end of the range. Backwards from the start, the target is held at 0.
        QCOMPARE(strip->pageTarget(1), std::min(int(std::lround(0.8 * viewport)),
                                                strip->scroller()->horizontalScrollBar()->maximum()));
        QCOMPARE(strip->pageTarget(-1), 0);
        testsupport::click(strip->endArrow());
        QTRY_VERIFY(strip->canScrollBack());
        // This strip is added after the host was shown and stays hidden, which is enough because
        // only its text is read.
        auto *empty = new FacetStrip(Facet::interest, {}, {}, 40, 28, w);
        QCOMPARE(empty->findChild<QLabel *>(QStringLiteral("strip-empty"))->text(), QStringLiteral("Nothing listed"));
        QVERIFY(FacetStrip::labelColumnWidth() > 0);
    }

    void cardFooterByRelation_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("chip");
        // Each row expects either a button or a chip and leaves the other empty.
        QTest::newRow("none") << "" << "Add friend" << "";
        QTest::newRow("pending in") << "pending_in" << "Accept" << "";
        QTest::newRow("pending out") << "pending_out" << "" << "Request sent";
        QTest::newRow("friends") << "friends" << "" << "Friends";
        QTest::newRow("blocked") << "blocked" << "" << "Blocked";
    }
    void cardFooterByRelation()
    {
        QFETCH(QString, state);
        QWidget *w = host(400, 500);
        // Overrides the count of 1 that person() sets, so the card has nothing shared and says
        // "New here" without the highlight.
        Json extra{{"shared_count", 0}};
        // For the row without a relation the key is left out, rather than sent as an empty string.
        if (!state.isEmpty())
            extra["friend_state"] = state.toStdString();
        const Person p = Person::fromJson(peopletest::person(QStringLiteral("u1"), QStringLiteral("Ada"), extra));
        auto *card = new PersonCard(fx->session(), p, PersonAnswers(), {}, w);
        card->resize(372, card->heightForWidth(372));
        w->show();
        QFETCH(QString, button);
        // The button is null for relations that offer none. Those compare as an empty string,
        // which QString treats as equal to a null one.
        QCOMPARE(card->addButton() ? card->addButton()->text() : QString(), button);
        QFETCH(QString, chip);
        QCOMPARE(card->chipText(), chip);
        QCOMPARE(card->countText(), QStringLiteral("New here"));
        QVERIFY(!card->countHighlighted());
        QCOMPARE(card->presenceText(), QStringLiteral("Online now"));
    }

    void cardSharesAndNames()
    {
        QWidget *w = host(400, 500);
        // The viewer has "en" and "chess", and the person also has "music". That makes the chess
        // pill a shared one and leaves the music pill muted.
        const PersonAnswers mine = PersonAnswers::fromJson(peopletest::answers({QStringLiteral("en")}, {QStringLiteral("chess")}));
        Json extra{{"shared_count", 3},
                   {"display_name", "A name long enough that it cannot possibly fit on two lines of a card at all"}};
        const Person p = Person::fromJson(peopletest::person(QStringLiteral("u1"), QStringLiteral("Ada"), extra));
        auto *card = new PersonCard(fx->session(), p, mine, {}, w);
        card->resize(352, card->heightForWidth(352));
        w->show();
        // Only two answers are in common here, while the reply says 3, so the text shows the
        // service's figure and not a count made by the card.
        QCOMPARE(card->countText(), QStringLiteral("3 shared"));
        QVERIFY(card->countHighlighted());
        QTRY_VERIFY(card->nameHasTooltip());
        auto *games = card->findChild<FacetStrip *>(QStringLiteral("strip-game"));
        QVERIFY(games);
        const QList<AnswerPill *> pills = games->findChildren<AnswerPill *>();
        QCOMPARE(pills.size(), 1);
        QVERIFY(!pills.at(0)->muted()); // shared: accent
        auto *interests = card->findChild<FacetStrip *>(QStringLiteral("strip-interest"));
        QVERIFY(interests->findChildren<AnswerPill *>().at(0)->muted());
    }

    void cardPictures()
    {
        const PersonAnswers mine = PersonAnswers::fromJson(peopletest::answers({QStringLiteral("en")}, {QStringLiteral("chess")}));
        Json extra{{"answers", peopletest::answers({QStringLiteral("en"), QStringLiteral("de")},
                                                   {QStringLiteral("chess"), QStringLiteral("go"), QStringLiteral("poker")},
                                                   {QStringLiteral("music"), QStringLiteral("film")})},
                   {"shared_count", 2}, {"friend_state", "pending_in"}};
        const Person p = Person::fromJson(peopletest::person(QStringLiteral("u1"), QStringLiteral("Ada"), extra));
        // The builder holds the session by pointer and copies the person and the answers, so only
        // the session has to outlive the cards it makes.
        SessionContext *session = &fx->session();
        testsupport::saveScreens(QStringLiteral("people-person-card"), [session, p, mine] {
            auto *card = new PersonCard(*session, p, mine, {});
            card->resize(352, card->heightForWidth(352));
            return card;
        }, QSize(352, 360));
    }
};

// The moc output has to follow the class, as Q_OBJECT is used in a .cpp file.
VEBRIN_TEST(TestPeopleParts)
#include "people_parts_test.moc"
