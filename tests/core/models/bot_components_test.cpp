// Component rows, embeds and ephemeral responses of bot messages.
#include <QtTest>

#include "core/base/json.h"
#include "core/models/ephemeral_response.h"
#include "core/models/message_components.h"
#include "core/models/record_rules.h"
#include "test_registry.h"

namespace {
Json parsedBotComponents(const QByteArray &text)
{
    return Json::parse(text.constBegin(), text.constEnd());
}

// std::get throws std::bad_variant_access when the component at that place isn't a button, so
// calling this also checks the kind.
const ButtonComponent &buttonAt(const QList<ComponentRow> &rows, int row, int index)
{
    return std::get<ButtonComponent>(rows.at(row).components().at(index));
}
} // namespace

// Most parsers here are lenient and replace or skip what they can't use. The ephemeral response
// and its modal are stricter: some keys of the wrong kind make them throw, and the FAIL rows pin
// down which.
class TestBotComponents : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowsSkipWhatTheyCannotUse()
    {
        // A lone row object is not taken as a list of one; anything but an array gives no rows.
        QVERIFY(ComponentRow::listFrom(parsedBotComponents(R"({"type":"row","components":[]})")).isEmpty());
        // Only the last of the five entries survives. The number, the row whose one component has
        // an unknown type, the row typed "ROW" and the row whose components aren't an array all
        // go. In the last row the bare text and the component with type 7 are skipped, which
        // leaves the button and the select.
        const auto rows = ComponentRow::listFrom(parsedBotComponents(R"([
            5, {"type":"row","components":[{"type":"menu"}]},
            {"type":"ROW","components":[{"type":"button","label":"x"}]},
            {"type":"row","components":{"type":"button"}},
            {"type":"row","components":["button",{"type":"button","label":"Go","custom_id":"go"},
                                        {"type":"select","custom_id":"pick"},{"type":7}]}])"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].components().size(), 2);
        QCOMPARE(buttonAt(rows, 0, 0).label(), QStringLiteral("Go"));
        QVERIFY(std::holds_alternative<SelectComponent>(rows[0].components().at(1)));
    }

    void buttons_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("isLink");
        QTest::addColumn<bool>("disabled");
        const int primary = int(ComponentButtonStyle::primary), secondary = int(ComponentButtonStyle::secondary);
        QTest::newRow("primary") << QByteArray(R"({"style":"primary","custom_id":"a"})") << primary << false << false;
        // Style names are case sensitive, and an unknown style falls back to secondary, just as a
        // missing one does.
        QTest::newRow("capitals are secondary")
            << QByteArray(R"({"style":"PRIMARY","custom_id":"a"})") << secondary << false << false;
        QTest::newRow("no style") << QByteArray(R"({"custom_id":"a","disabled":true})") << secondary << false << true;
        QTest::newRow("danger") << QByteArray(R"({"style":"danger"})") << int(ComponentButtonStyle::danger) << false
                                << false;
        // The link style alone makes a link, even with a custom id and no url.
        QTest::newRow("link style") << QByteArray(R"({"style":"link","custom_id":"a"})")
                                    << int(ComponentButtonStyle::link) << true << false;
        // A url without a custom id makes a link as well, but the style stays as it was sent.
        QTest::newRow("url without custom id")
            << QByteArray(R"({"style":"primary","url":"cdn.test/x"})") << primary << true << false;
        // Values of the wrong kind don't throw here. The number gives the default style, and the
        // text "true" doesn't disable the button because only a JSON true does.
        QTest::newRow("wrong kinds are defaults")
            << QByteArray(R"({"style":1,"label":2,"custom_id":[],"disabled":"true"})") << secondary << false << false;
    }
    void buttons()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, style);
        QFETCH(bool, isLink);
        QFETCH(bool, disabled);
        const ButtonComponent b = ButtonComponent::fromJson(parsedBotComponents(input));
        QCOMPARE(int(b.style()), style);
        QCOMPARE(b.isLink(), isLink);
        QCOMPARE(b.disabled(), disabled);
    }

    void selectOptions()
    {
        // Six options give three. The empty value, the bare text and the numeric value 3 are
        // dropped, since an option needs a non-empty text value.
        const SelectComponent s = SelectComponent::fromJson(parsedBotComponents(
            R"({"custom_id":"pick","placeholder":"Choose","min_values":"1","max_values":2,"options":[
                {"value":"a"}, {"value":""}, "b", {"label":"Bee","value":"b","description":"second"},
                {"label":"x","value":3}, {"value":"c","label":"","description":""}]})"));
        QCOMPARE(s.customId(), QStringLiteral("pick"));
        QCOMPARE(s.placeholder(), QStringLiteral("Choose"));
        QCOMPARE(s.options().size(), 3);
        // The label falls back to the value both when it is absent, as here, and when it is empty,
        // as in the third option.
        QCOMPARE(s.options()[0].label, QStringLiteral("a"));
        QCOMPARE(s.options()[1].label, QStringLiteral("Bee"));
        QCOMPARE(s.options()[1].description, std::optional<QString>(QStringLiteral("second")));
        QCOMPARE(s.options()[2].label, QStringLiteral("c"));
        // An empty description is turned into none, so callers needn't test for empty text.
        QVERIFY(!s.options()[2].description);
    }

    void embedColours_data()
    {
        QTest::addColumn<QByteArray>("color");
        // No row expects a colour of -1, so value_or(-1) can stand for none without hiding a real
        // result.
        QTest::addColumn<qint64>("expected"); // -1: none
        QTest::newRow("integer") << QByteArray("16711680") << qint64(0xFF0000);
        QTest::newRow("decimal text") << QByteArray(R"("255")") << qint64(255);
        // Colour text may be decimal or hexadecimal with 0x: "255" gives 255 and "0x00FF00" gives
        // 65280. A colour name isn't understood and gives none.
        QTest::newRow("hex text") << QByteArray(R"("0x00FF00")") << qint64(0x00FF00);
        QTest::newRow("real cut") << QByteArray("255.9") << qint64(255);
        QTest::newRow("colour name") << QByteArray(R"("red")") << qint64(-1);
        QTest::newRow("object") << QByteArray(R"({"r":1})") << qint64(-1);
    }
    void embedColours()
    {
        QFETCH(QByteArray, color);
        QFETCH(qint64, expected);
        // The row's bytes are pasted in as a raw JSON token, so rows that mean a text must bring
        // their own double quotes.
        const MessageEmbed e = MessageEmbed::fromJson(parsedBotComponents(R"({"title":"t","color":)" + color + "}"));
        QCOMPARE(e.color().value_or(-1), expected);
    }

    void embedFieldsAndVisibility()
    {
        // Of five entries only the bare text is dropped. Embeds with nothing to show stay in the
        // list, so callers have to ask isEmpty() themselves; the full embed is therefore at index
        // 3.
        const auto embeds = MessageEmbed::listFrom(parsedBotComponents(R"([
            {"url":"cdn.test/x","color":5,"footer":{"icon_url":"i"},"timestamp":"2024-01-01T00:00:00Z"},
            {"fields":[{"name":"n","value":""}]},
            {"title":"   "},
            "text",
            {"fields":[{"name":"a","value":"1","inline":true},{"name":"b","value":"2","inline":"true"},[1]],
             "author":{"name":"Bot","icon_url":"","url":"cdn.test/bot"},
             "image":{"url":"cdn.test/img"},"thumbnail":"cdn.test/thumb","footer":{"text":"f","icon_url":5},
             "timestamp":"not a time"}])"));
        QCOMPARE(embeds.size(), 4);
        // A url, a colour, a footer icon and a timestamp together still don't make an embed
        // visible.
        QVERIFY(embeds[0].isEmpty());
        QVERIFY(embeds[0].timestamp());
        QCOMPARE(embeds[0].timestamp()->timeSpec(), Qt::LocalTime);
        // The time is held as local time, so it is turned back to UTC before comparing; that way
        // the check holds in any time zone.
        QCOMPARE(embeds[0].timestamp()->toUTC(), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
        // A field with an empty value is dropped, and without it the embed has nothing left to
        // show.
        QVERIFY(embeds[1].fields().isEmpty());
        QVERIFY(embeds[1].isEmpty());
        QVERIFY(embeds[2].isEmpty());
        const MessageEmbed &full = embeds[3];
        QVERIFY(!full.isEmpty());
        // The third entry, an array, is skipped. The text "true" in the second field leaves it not
        // inline.
        QCOMPARE(full.fields().size(), 2);
        QVERIFY(full.fields()[0].isInline);
        QVERIFY(!full.fields()[1].isInline);
        QCOMPARE(full.author()->name(), QStringLiteral("Bot"));
        QVERIFY(!full.author()->iconUrl());
        QCOMPARE(full.imageUrl(), std::optional<QString>(QStringLiteral("cdn.test/img")));
        // The thumbnail was sent as plain text, and only an object with a url is read, as for the
        // image above.
        QVERIFY(!full.thumbnailUrl());
        QCOMPARE(full.footerText(), std::optional<QString>(QStringLiteral("f")));
        QVERIFY(!full.footerIconUrl());
        QVERIFY(!full.timestamp());
        QVERIFY(MessageEmbed::listFrom(parsedBotComponents(R"({"title":"t"})")).isEmpty());
        // An author alone makes an embed visible.
        QVERIFY(!MessageEmbed::fromJson(parsedBotComponents(R"({"author":{}})")).isEmpty());
    }

    void ephemeralResponses_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("outcome"); // FAIL, empty, or the number of modal fields
        QTest::newRow("nothing") << QByteArray(R"({"type":"feedback","content":"  "})") << "empty";
        QTest::newRow("content number fails") << QByteArray(R"({"content":5})") << "FAIL";
        QTest::newRow("type array fails") << QByteArray(R"({"type":[]})") << "FAIL";
        QTest::newRow("bad embeds and rows are skipped") << QByteArray(R"({"embeds":{},"components":5})") << "empty";
        QTest::newRow("modal without fields is none")
            << QByteArray(R"({"modal":{"custom_id":"m","title":"T","fields":[]}})") << "empty";
        // The modal has one usable field, so it isn't discarded for having none and the numeric
        // title is what makes the parse throw.
        QTest::newRow("modal title number fails")
            << QByteArray(R"({"modal":{"title":3,"fields":[{"custom_id":"a"}]}})") << "FAIL";
        QTest::newRow("modal field label number fails")
            << QByteArray(R"({"modal":{"fields":[{"custom_id":"a","label":1}]}})") << "FAIL";
        QTest::newRow("modal field custom_id number fails")
            << QByteArray(R"({"modal":{"fields":[{"custom_id":1}]}})") << "FAIL";
        // An empty or absent custom_id only skips the field, as does an entry that isn't an
        // object, so five entries give two. A numeric custom_id, as in the row above, throws
        // instead.
        QTest::newRow("modal fields skipped")
            << QByteArray(
                   R"({"modal":{"fields":[{"custom_id":""},{"label":"x"},"f",{"custom_id":"a"},{"custom_id":"b"}]}})")
            << "2";
    }
    void ephemeralResponses()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, outcome);
        // This has to come before the parse below, which would otherwise throw out of the slot for
        // the FAIL rows.
        if (outcome == u"FAIL") {
            QVERIFY_THROWS_EXCEPTION(RecordParseError, EphemeralResponse::fromJson(parsedBotComponents(input)));
            return;
        }
        const EphemeralResponse r = EphemeralResponse::fromJson(parsedBotComponents(input));
        if (outcome == u"empty") {
            QVERIFY(r.isEmpty());
            return;
        }
        QVERIFY(!r.isEmpty());
        QCOMPARE(r.modal()->fields().size(), outcome.toInt());
    }

    void modalFields()
    {
        const auto modal = InteractionModal::fromJson(parsedBotComponents(
            R"({"custom_id":"m","title":"Report","fields":[{"custom_id":"why","style":"paragraph","required":true,)"
            R"("placeholder":"Tell us","value":"pre"},{"custom_id":"who","label":"Who","style":"short"}]})"));
        QVERIFY(modal);
        QCOMPARE(modal->customId(), QStringLiteral("m"));
        QCOMPARE(modal->title(), QStringLiteral("Report"));
        const ModalField &why = modal->fields()[0];
        // The first field has no label, so its custom_id serves as one.
        QCOMPARE(why.label(), QStringLiteral("why"));
        QVERIFY(why.paragraph());
        QVERIFY(why.required());
        QCOMPARE(why.placeholder(), QStringLiteral("Tell us"));
        QCOMPARE(why.value(), QStringLiteral("pre"));
        QCOMPARE(modal->fields()[1].label(), QStringLiteral("Who"));
        QVERIFY(!modal->fields()[1].paragraph());
        // The argument is a valid JSON text, not an object. It gives no modal and doesn't throw.
        QVERIFY(!InteractionModal::fromJson(parsedBotComponents(R"("modal")")));
        // The button carries neither label nor custom id, yet it is kept, and so its row counts as
        // non-empty.
        const EphemeralResponse r = EphemeralResponse::fromJson(parsedBotComponents(
            R"({"content":"hi","embeds":[{"title":"t"}],"components":[{"type":"row","components":[{"type":"button"}]}]})"));
        QCOMPARE(r.embeds().size(), 1);
        QCOMPARE(r.components().size(), 1);
        QVERIFY(!r.isEmpty());
    }
};
VEBRIN_TEST(TestBotComponents)

#include "bot_components_test.moc"
