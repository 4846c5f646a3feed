// The clan rules without a network: the tag's input filter and normalisation, the fortress and
// banner replies read whole (what is skipped, what fails the read), the panel's derived lists and
// the purchase request id.
#include <QRegularExpression>
#include <QtTest>

#include "core/base/json.h"
#include "core/services/community/clan_service.h"
#include "test_registry.h"

using namespace clans;

// Runs the tag, fortress, banner and request-id functions of the clans namespace on literal input,
// most of them table-driven: a _data slot fills rows and the slot of the same name runs once for
// each row. The reply tests send JSON text through a parser into fromJson and compare the
// resulting state, or expect an exception where the row says it does not parse. The panel test
// then derives its lists from one such state, and changes a field of it to see the lists change.
// No test leaves anything behind for the next, so their order does not matter.
class TestClanRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each text goes through two functions: the filter repairs what is typed, the normalisation
    // accepts or refuses the whole. The "-" marks a refusal, because the empty text is itself an
    // accepted result, as the "empty" row shows.
    void tagInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filtered");
        QTest::addColumn<QString>("normalized"); // "-" for none
        QTest::newRow("lower-case and a digit") << "ab1" << "AB1" << "AB1";
        QTest::newRow("hyphens") << "a-b-c" << "ABC" << "-";
        QTest::newRow("spaces around") << "  nox " << "NOX" << "NOX";
        // The two functions differ on length: the filter cuts ABCD to ABC, while the normalisation
        // refuses four characters instead of shortening them to a tag nobody typed.
        QTest::newRow("four kept to three") << "ABCD" << "ABC" << "-";
        QTest::newRow("two") << "AB" << "AB" << "-";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("letters outside A-Z") << "äöü1" << "1" << "-";
        // Spaces around a tag are forgiven by both functions, a space within it is not: the filter
        // closes the gap to TEA, but the normalisation refuses.
        QTest::newRow("a space inside") << "te a" << "TEA" << "-";
        QTest::newRow("typed a-b c9z") << "a-b c9z"
                                       << "ABC"
                                       << "-";
        // The cut comes after three kept characters, digits included, so x1y2 gives X1Y and the 2
        // is lost.
        QTest::newRow("pasted x1y2") << "x1y2"
                                     << "X1Y"
                                     << "-";
    }
    void tagInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filtered);
        QFETCH(QString, normalized);
        QCOMPARE(filterTagInput(typed), filtered);
        const std::optional<QString> tag = normalizeClanTag(typed);
        QCOMPARE(tag.value_or(QStringLiteral("-")), normalized);
    }

    void fortressStyleNames_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("name");
        QTest::newRow("roman") << "roman"
                               << "Roman";
        QTest::newRow("japanese") << "japanese"
                                  << "Japanese";
        QTest::newRow("desert") << "desert"
                                << "Desert";
        // A style without a text comes back as its lookup key, the fixed prefix plus the style, so
        // a caller gets a visible name and not an empty one.
        QTest::newRow("no text: the key") << "baroque"
                                          << "quorin_fortress_style_baroque";
    }
    void fortressStyleNames()
    {
        QFETCH(QString, style);
        QFETCH(QString, name);
        QCOMPARE(fortressStyleName(style), name);
    }

    void fortressReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QStringList>("unlocked");
        QTest::addColumn<QString>("active"); // "" for none
        QTest::addColumn<bool>("owner");
        // Two entries drop out for different reasons: baroque is well formed but is not taken as a
        // style, and "roman" is a bare text where an object with a style is expected. Neither
        // fails the read, so gothic remains.
        QTest::newRow("mixed entries")
            << R"({"active":"gothic","unlocked":[{"style":"gothic"},{"style":"baroque"},"roman"],"is_owner":true})"
            << true << QStringList{"gothic"} << "gothic" << true;
        QTest::newRow("classic is no style") << R"({"active":"classic"})" << true << QStringList{} << "" << false;
        QTest::newRow("empty active") << R"({"active":""})" << true << QStringList{} << "" << false;
        QTest::newRow("null active") << R"({"active":null,"unlocked":null})" << true << QStringList{} << "" << false;
        QTest::newRow("owner as a text") << R"({"is_owner":"true"})" << true << QStringList{} << "" << false;
        // A list of the wrong type fails the whole read, whereas null in the row for a null active
        // counts as an empty list.
        QTest::newRow("unlocked a text") << R"({"unlocked":"roman"})" << false << QStringList{} << "" << false;
        QTest::newRow("not an object") << R"([1])" << false << QStringList{} << "" << false;
    }
    void fortressReplies()
    {
        QFETCH(QString, reply);
        QFETCH(bool, parses);
        QFETCH(QStringList, unlocked);
        QFETCH(QString, active);
        QFETCH(bool, owner);
        // Parsing stays outside the throw check, so the expected exception has to come from
        // fromJson and not from malformed JSON in a row.
        const Json j = Json::parse(reply.toStdString());
        if (!parses) {
            QVERIFY_THROWS_EXCEPTION(std::exception, FortressState::fromJson(j));
            return;
        }
        const FortressState state = FortressState::fromJson(j);
        QCOMPARE(state.unlocked, unlocked);
        QCOMPARE(state.active.value_or(QString()), active);
        QCOMPARE(state.isOwner, owner);
    }

    void bannerReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<QString>("active");
        QTest::newRow("fraction truncated") << R"({"balance":12.9})" << true << qint64(12) << "";
        QTest::newRow("no balance") << R"({})" << true << qint64(0) << "";
        QTest::newRow("active outside the catalogue") << R"({"active":"plaid"})" << true << qint64(0) << "";
        QTest::newRow("active known") << R"({"active":"stars"})" << true << qint64(0) << "stars";
        QTest::newRow("skipped entries") << R"({"items":[3,{"ref":"stars","price_sparks":200}],"owned":[1,"red"]})"
                                         << true << qint64(0) << "";
        QTest::newRow("balance a text") << R"({"balance":"12"})" << false << qint64(0) << "";
        QTest::newRow("owned an object") << R"({"owned":{}})" << false << qint64(0) << "";
        QTest::newRow("clan tag a number") << R"({"clan_tag":5})" << false << qint64(0) << "";
        // A balance beyond the range of qint64 is held at 9000000000000000. Converting 1e300 to an
        // integer without such a bound is undefined in C++.
        QTest::newRow("huge balance") << R"({"balance":1e300})" << true << qint64(9000000000000000) << "";
    }
    void bannerReplies()
    {
        QFETCH(QString, reply);
        QFETCH(bool, parses);
        QFETCH(qint64, balance);
        QFETCH(QString, active);
        const std::optional<Json> j = json::parse(reply.toUtf8());
        QVERIFY(j);
        if (!parses) {
            QVERIFY_THROWS_EXCEPTION(std::exception, BannerState::fromJson(*j));
            return;
        }
        const BannerState state = BannerState::fromJson(*j);
        QCOMPARE(state.balance, balance);
        QCOMPARE(state.active.value_or(QString()), active);
        // Items and owned ids have no columns of their own, so this one row checks them by its
        // name; renaming the row would silently drop the check. Of [3,{stars}] one item stays, of
        // [1,"red"] one id.
        if (QTest::currentDataTag() == QByteArray("skipped entries")) {
            QCOMPARE(state.items.size(), 1);
            QCOMPARE(state.owned, QSet<QString>{QStringLiteral("red")});
        }
    }

    // What the banner panel lists from one state.
    void panelLists()
    {
        // Each entry stands for one case: red and teal are single colours, stars is already owned,
        // plaid is no known banner, and teal and aurora come without a price.
        const Json reply = Json::parse(R"({"items":[{"ref":"red","price_sparks":50},{"ref":"vice","price_sparks":1},
            {"ref":"stars","price_sparks":200},{"ref":"teal"},{"ref":"plaid","price_sparks":5},{"ref":"aurora"}],
            "owned":["stars","plaid","blue"],"free_available":true})");
        BannerState state = BannerState::fromJson(reply);
        // The free choices do not depend on what is offered: orange is listed though the reply has
        // no such item. Blue is missing because it is owned.
        QCOMPARE(freeBannerChoices(state),
                 (QStringList{"red", "orange", "yellow", "green", "teal", "purple", "pink", "black", "white"}));
        // Owned, "vice", unknown ids and (while the free banner waits) single colours are not sold.
        QList<BannerOffer> offers = shopOffers(state);
        QCOMPARE(offers.size(), 1);
        QCOMPARE(offers[0].bannerId, QStringLiteral("aurora"));
        // A missing price reads as 0 and does not take the offer off the list.
        QCOMPARE(offers[0].price, 0);
        // The owned ids are kept in a QSet, which has no order, so the function has to give the
        // list an order of its own. The reply names stars before blue, the result has blue first,
        // and the unknown plaid is left out.
        QCOMPARE(ownedBanners(state), (QStringList{"blue", "stars"}));
        // The lists are worked out from the state at each call, so changing the field is enough.
        // With the free banner gone, red and teal join aurora and make three offers.
        state.freeAvailable = false;
        offers = shopOffers(state);
        QCOMPARE(offers.size(), 3);
        QCOMPARE(offers[0].bannerId, QStringLiteral("red"));
        QCOMPARE(offers[1].bannerId, QStringLiteral("teal"));
    }

    void requestIds()
    {
        // Both anchors matter: without them a longer id that merely contains 16 hex digits would
        // match too.
        const QRegularExpression form(QStringLiteral("^[0-9a-f]{16}$"));
        const QString a = newRequestId();
        const QString b = newRequestId();
        QVERIFY(form.match(a).hasMatch());
        QVERIFY(form.match(b).hasMatch());
        QVERIFY(a != b);
    }
};

// The class is declared in a .cpp file, so the .moc file has to be included after it for Q_OBJECT
// to link.
VEBRIN_TEST(TestClanRules)
#include "clan_rules_test.moc"
