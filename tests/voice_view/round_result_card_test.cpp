// A finished round of the shared world game: the result read tolerantly from its JSON, its
// headline, and the card's lines (what the player and the clan got), offscreen and pictured.
#include <QtTest>

#include <QLabel>
#include <QPushButton>

#include "core/home/round_results.h"
#include "core/l10n/translations.h"
#include "features/voice/activities/quorin_world/round_result_card.h"
#include "screens.h"
#include "test_registry.h"

namespace {

// Dereferences the result unchecked, so it is only for JSON that fromJson accepts, an object with
// a usable gameId. Inputs that may be dropped are read with fromJson directly.
home::RoundResult resultOf(const char *json)
{
    return *home::RoundResult::fromJson(Json::parse(json));
}

// Finds the card's lines by object name, at any depth. The "_text" labels are skipped because they
// belong to a line already counted. The names are sorted, so a test says which lines exist and
// nothing about their order on the card.
QStringList lineKeys(const QDialog &card)
{
    QStringList keys;
    for (const QWidget *w : card.findChildren<QWidget *>())
        if (w->objectName().startsWith(QLatin1String("round_result_")) &&
            !w->objectName().endsWith(QLatin1String("_text")))
            keys << w->objectName();
    keys.sort();
    return keys;
}

} // namespace

// The tests follow one result from JSON to screen: reading with its tolerance, the lines the card
// makes of it, the headline and both buttons, and last a picture in each theme.
class TestRoundResultCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("gameId"); // "" when the result is dropped
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("items");
        // A number is accepted as the id and turned into the text "42".
        QTest::newRow("numeric game id") << R"({"gameId":42,"rewards":{"fortressStyle":"gothic"}})"
                                         << "42"
                                         << "gothic" << 0;
        // Without a usable id the whole result is dropped, while a bad detail in the rows further
        // down costs only that detail.
        QTest::newRow("empty game id") << R"({"gameId":""})"
                                       << ""
                                       << "" << 0;
        QTest::newRow("not an object") << R"([1])"
                                       << ""
                                       << "" << 0;
        // Style names must match in case. "Gothic" is left out, and the result itself survives
        // with no style.
        QTest::newRow("style capitalised") << R"({"gameId":"g","rewards":{"fortressStyle":"Gothic"}})"
                                           << "g"
                                           << "" << 0;
        // Four entries, two kept: the one without an itemId and the bare number 3 are skipped, and
        // "gift" after them is still read.
        QTest::newRow("items, invalid skipped")
            << R"({"gameId":"g","rewards":{"items":[{"itemId":"hat:crown"},{"name":"x"},3,{"itemId":"gift"}]}})"
            << "g"
            << "" << 2;
    }
    void reading()
    {
        QFETCH(QString, json);
        QFETCH(QString, gameId);
        QFETCH(QString, style);
        QFETCH(int, items);
        const auto r = home::RoundResult::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(r.has_value(), !gameId.isEmpty());
        // A dropped result has nothing more to compare, and the lines below would dereference an
        // empty optional.
        if (!r)
            return;
        QCOMPARE(r->gameId, gameId);
        QCOMPARE(r->rewards.fortressStyle.value_or(QString()), style);
        QCOMPARE(r->rewards.items.size(), items);
        if (items) {
            // An item id is split at the colon into kind and ref. "gift" has no colon, so its kind
            // is empty and the whole text becomes the ref.
            QCOMPARE(r->rewards.items[0].kind(), QStringLiteral("hat"));
            QCOMPARE(r->rewards.items[0].ref(), QStringLiteral("crown"));
            QCOMPARE(r->rewards.items[1].kind(), QString());
            QCOMPARE(r->rewards.items[1].ref(), QStringLiteral("gift"));
        }
    }

    void lines_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("keys");
        // The points line is there even with 0 points, and a line saying that the player got
        // nothing joins it.
        QTest::newRow("nothing at all") << R"({"gameId":"g","clan":{"points":0}})"
                                        << QStringList{"round_result_nothing", "round_result_points"};
        // The item's reason already tells of the victory, so no separate victor line appears. The
        // next row has no item and therefore gets one.
        QTest::newRow("victor by an item")
            << R"({"gameId":"g","rewards":{"victor":true,"items":[{"itemId":"hat:crown","reason":"victor"}]}})"
            << QStringList{"round_result_item_hat:crown", "round_result_points"};
        QTest::newRow("victor alone") << R"({"gameId":"g","rewards":{"victor":true}})"
                                      << QStringList{"round_result_points", "round_result_victor"};
        // The JSON carries no items, but the usurper line and the style count as something
        // received, so the "nothing" line is absent.
        QTest::newRow("usurper, prize and style")
            << R"({"gameId":"g","clan":{"points":5,"prize":20},"rewards":{"usurper":true,"usurperStreak":2,"fortressStyle":"roman"}})"
            << QStringList{"round_result_fortress_style", "round_result_points", "round_result_prize",
                           "round_result_usurper"};
    }
    void lines()
    {
        QFETCH(QString, json);
        QFETCH(QStringList, keys);
        const home::RoundResult result = *home::RoundResult::fromJson(Json::parse(json.toStdString()));
        // The card builds its lines in the constructor; it is never shown here and they can still
        // be found.
        quorin_world_view::RoundResultCard card(result);
        // These six parts are on the card for every result, so the rows list only what varies.
        // "round_result_rank" and "round_result_score" are among them although no row gives a rank
        // or a score.
        QStringList expected = keys + QStringList{"round_result_badge", "round_result_close", "round_result_headline",
                                                  "round_result_open",  "round_result_rank",  "round_result_score"};
        // Sorted again because the fixed names were appended after the row's own; lineKeys returns
        // a sorted list.
        expected.sort();
        QCOMPARE(lineKeys(card), expected);
        // Only the usurper row has a streak, and its 2 must arrive in the sentence.
        if (keys.contains(QStringLiteral("round_result_usurper"))) {
            auto *text = card.findChild<QLabel *>(QStringLiteral("round_result_usurper_text"));
            QCOMPARE(text->text(),
                     i18n::trArgs(QStringLiteral("qk_results_usurper_streak"), {{QStringLiteral("n"), "2"}}));
        }
        // With 0 points the line keeps its place but says so in words instead of showing a number.
        if (keys.contains(QStringLiteral("round_result_nothing"))) {
            auto *text = card.findChild<QLabel *>(QStringLiteral("round_result_points_text"));
            QCOMPARE(text->text(), i18n::tr(QStringLiteral("qk_results_no_points")));
        }
    }

    void headline_and_open()
    {
        // This clan has a tag and no name, so the headline uses "ABC". The one below has both, and
        // there the name "Owls" is preferred.
        const home::RoundResult won = resultOf(R"({"gameId":"g","clan":{"tag":"ABC","won":true}})");
        QCOMPARE(home::roundResultHeadline(won),
                 i18n::trArgs(QStringLiteral("qk_results_clan_won"), {{QStringLiteral("clan"), "ABC"}}));
        const home::RoundResult placed =
            resultOf(R"({"gameId":"g","clan":{"tag":"ABC","name":"Owls","place":2},"clans":5})");
        QCOMPARE(home::roundResultHeadline(placed),
                 i18n::trArgs(QStringLiteral("qk_results_clan_placed"), {{QStringLiteral("clan"), "Owls"},
                                                                         {QStringLiteral("place"), "2"},
                                                                         {QStringLiteral("clans"), "5"}}));
        // A new card for each button, since a click finishes the dialog and sets its result.
        for (const bool open : {true, false}) {
            quorin_world_view::RoundResultCard card(placed);
            // Lets the dialog open and take clicks without a window appearing on the screen.
            card.setAttribute(Qt::WA_DontShowOnScreen);
            // open() returns at once; exec() would block here and the click below would never be
            // sent.
            card.open();
            QTest::mouseClick(card.findChild<QPushButton *>(open ? QStringLiteral("round_result_open")
                                                                 : QStringLiteral("round_result_close")),
                              Qt::LeftButton);
            // The caller can tell the buttons apart by the dialog's result: accepted means open
            // the game, rejected means just close.
            QCOMPARE(card.result(), open ? int(QDialog::Accepted) : int(QDialog::Rejected));
        }
    }

    void pictures()
    {
        const auto shots = testsupport::saveScreens(
            QStringLiteral("round_result_card"),
            [] {
                // This result fills nearly every field, including one item won as victor and one
                // for another reason, so the picture shows a full card.
                return new quorin_world_view::RoundResultCard(resultOf(
                    R"({"gameId":"g","clan":{"tag":"OWL","name":"Owls","place":1,"won":true,"points":12,"prize":30},"clans":6,"score":480,"rank":3,"players":41,"rewards":{"usurper":true,"items":[{"itemId":"hat:crown","name":"Crown","reason":"victor"},{"itemId":"badge:x","name":"Badge","reason":"other"}],"gameWonCounted":true,"fortressStyle":"japanese"}})"));
            },
            QSize(380, 720));
        QVERIFY(!shots.dark.isNull() && !shots.light.isNull());
        // A pixel near the corner should be plain background. If it were equal in both pictures,
        // the card would not be following the theme.
        QVERIFY(shots.dark.pixel(5, 5) != shots.light.pixel(5, 5));
    }
};

VEBRIN_TEST(TestRoundResultCard)
#include "round_result_card_test.moc"
