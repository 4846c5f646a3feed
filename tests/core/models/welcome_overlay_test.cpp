// Welcome overlay: validation on the way in, normalised output, copies, box geometry, rendering.
#include <QtTest>

#include <cmath>
#include <limits>

#include "core/models/welcome_overlay.h"
#include "records_check.h"
#include "test_registry.h"

using recordcheck::parse;

namespace {
QString parsedText(const QByteArray &input)
{
    const auto o = WelcomeOverlay::tryParse(parse(input));
    return o ? o->toString() : QStringLiteral("none");
}
WelcomeOverlay overlayOf(const QByteArray &input)
{
    const auto o = WelcomeOverlay::tryParse(parse(input));
    if (!o)
        qFatal("fixture overlay does not parse: %s", input.constData());
    return *o;
}
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}
} // namespace

class TestWelcomeOverlay : public QObject
{
    Q_OBJECT
private slots:
    void tryParse_data();
    void tryParse();
    void toJson_data();
    void toJson();
    void mapFrom();
    void copyWith();
    void boxes();
    void render();
    void equality();
};

void TestWelcomeOverlay::tryParse_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected"); // text form, or "none"
    const QString base = QStringLiteral("WelcomeOverlay(x: 0.5, y: 0.5, size: 0.08, width: %1, height: %2, "
                                        "align: %3, text: %4, color: %5, glow: %6)");
    QTest::newRow("minimal") << QByteArray(R"({"x":0.5,"y":0.5,"size":0.08})")
                             << base.arg("null", "null", "center", "null", "white", "false");
    QTest::newRow("all fields") << QByteArray(
                                       R"({"x":0.5,"y":0.5,"size":0.08,"width":0.4,"height":0.2,"align":"right",)"
                                       R"("text":" Hi {username} ","color":"gold","glow":true})")
                                << base.arg("0.4", "0.2", "right", " Hi {username} ", "gold", "true");
    QTest::newRow("edges allowed") << QByteArray(R"({"x":0,"y":1,"size":1})")
                                   << QStringLiteral("WelcomeOverlay(x: 0, y: 1, size: 1, width: null, height: null, "
                                                     "align: center, text: null, color: white, glow: false)");
    QTest::newRow("x above one") << QByteArray(R"({"x":1.2,"y":0.5,"size":0.08})") << "none";
    QTest::newRow("size zero") << QByteArray(R"({"x":0.5,"y":0.5,"size":0})") << "none";
    QTest::newRow("size above one") << QByteArray(R"({"x":0.5,"y":0.5,"size":1.01})") << "none";
    QTest::newRow("y text") << QByteArray(R"({"x":0.5,"y":"0.5","size":0.08})") << "none";
    QTest::newRow("x missing") << QByteArray(R"({"y":0.5,"size":0.08})") << "none";
    QTest::newRow("not an object") << QByteArray(R"([0.5,0.5,0.08])") << "none";
    QTest::newRow("height without width") << QByteArray(R"({"x":0.5,"y":0.5,"size":0.08,"height":0.3})")
                                          << base.arg("null", "null", "center", "null", "white", "false");
    QTest::newRow("width too small drops both")
        << QByteArray(R"({"x":0.5,"y":0.5,"size":0.08,"width":0.05,"height":0.3})")
        << base.arg("null", "null", "center", "null", "white", "false");
    QTest::newRow("height too small") << QByteArray(R"({"x":0.5,"y":0.5,"size":0.08,"width":0.5,"height":0.05})")
                                      << base.arg("0.5", "null", "center", "null", "white", "false");
    QTest::newRow("unknown words") << QByteArray(
                                          R"({"x":0.5,"y":0.5,"size":0.08,"align":"middle","color":"red","glow":1})")
                                   << base.arg("null", "null", "center", "null", "white", "false");
    QTest::newRow("blank text") << QByteArray(R"({"x":0.5,"y":0.5,"size":0.08,"text":"   "})")
                                << base.arg("null", "null", "center", "null", "white", "false");
    QTest::newRow("text number") << QByteArray(R"({"x":0.5,"y":0.5,"size":0.08,"text":5,"glow":"true"})")
                                 << base.arg("null", "null", "center", "null", "white", "false");
}

void TestWelcomeOverlay::tryParse()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QCOMPARE(parsedText(input), expected);
}

void TestWelcomeOverlay::toJson_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected"); // exact output
    QTest::newRow("box cut at the right edge")
        << QByteArray(R"({"x":0.95,"y":0.5,"size":0.08,"width":0.2,"height":0.1})")
        << QByteArray(R"({"x":0.925,"y":0.5,"size":0.08,"width":0.15,"height":0.1,"color":"white","glow":false})");
    QTest::newRow("box cut at the top")
        << QByteArray(R"({"x":0.5,"y":0.02,"size":0.08,"width":0.5,"height":0.2,"glow":true})")
        << QByteArray(R"({"x":0.5,"y":0.06,"size":0.08,"width":0.5,"height":0.12,"color":"white","glow":true})");
    QTest::newRow("no width rounds to four places")
        << QByteArray(R"({"x":0.123456,"y":0.5,"size":0.08,"align":"left"})")
        << QByteArray(R"({"x":0.1235,"y":0.5,"size":0.08,"align":"left","color":"white","glow":false})");
    QTest::newRow("half rounds away from zero") << QByteArray(R"({"x":0.00005,"y":0.5,"size":0.08})")
                                                << QByteArray(R"({"x":0.0001,"y":0.5,"size":0.08,"color":"white",)"
                                                              R"("glow":false})");
    QTest::newRow("width alone") << QByteArray(R"({"x":0.5,"y":0.5,"size":0.08,"width":0.333333})")
                                 << QByteArray(
                                        R"({"x":0.5,"y":0.5,"size":0.08,"width":0.3333,"color":"white","glow":false})");
    QTest::newRow("integers written as reals")
        << QByteArray(R"({"x":1,"y":0,"size":1,"color":"primary"})")
        << QByteArray(R"({"x":1.0,"y":0.0,"size":1.0,"color":"primary","glow":false})");
    QTest::newRow("plain username template left out")
        << QByteArray(R"({"x":0.5,"y":0.5,"size":0.08,"text":"  {username} "})")
        << QByteArray(R"({"x":0.5,"y":0.5,"size":0.08,"color":"white","glow":false})");
    QTest::newRow("template kept untrimmed")
        << QByteArray(R"({"x":0.5,"y":0.5,"size":0.08,"text":" Hi {username} ","align":"right"})")
        << QByteArray(R"({"x":0.5,"y":0.5,"size":0.08,"align":"right","text":" Hi {username} ","color":"white",)"
                      R"("glow":false})");
}

void TestWelcomeOverlay::toJson()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const Json out = overlayOf(input).toJson();
    QCOMPARE(recordcheck::show(out), recordcheck::show(parse(expected)));
    // What goes out reads back as the same overlay and writes the same again.
    const auto back = WelcomeOverlay::tryParse(out);
    QVERIFY(back.has_value());
    QCOMPARE(recordcheck::show(back->toJson()), recordcheck::show(out));
}

void TestWelcomeOverlay::mapFrom()
{
    const auto map = WelcomeOverlay::mapFrom(
        parse(R"({"https://cdn.example/a.png":{"x":0.5,"y":0.5,"size":0.1},"b.png":{"x":3,"y":0,"size":0.1},)"
              R"("c.png":"nope","d.png":{"x":0.1,"y":0.2,"size":0.3,"color":"gold"}})"));
    QCOMPARE(map.size(), 2);
    QVERIFY(map.contains(QStringLiteral("https://cdn.example/a.png")));
    QCOMPARE(map.constFind(QStringLiteral("d.png"))->color(), QStringLiteral("gold"));
    QVERIFY(WelcomeOverlay::mapFrom(parse(R"([{"x":0.5,"y":0.5,"size":0.1}])")).isEmpty());
    QVERIFY(WelcomeOverlay::mapFrom(Json()).isEmpty());
}

void TestWelcomeOverlay::copyWith()
{
    const WelcomeOverlay o =
        overlayOf(R"({"x":0.5,"y":0.5,"size":0.5,"width":0.4,"height":0.2,"align":"left","text":"Hi {username}"})");
    QCOMPARE(o.copyWith({}).size(), 0.25); // no argument only normalises
    QCOMPARE(o.copyWith({.size = 0.5}).size(), 0.25);
    QCOMPARE(o.copyWith({.size = 0.01}).size(), 0.03);
    QCOMPARE(o.copyWith({.size = 0.1}).size(), 0.1);
    QCOMPARE(o.copyWith({.text = QStringLiteral("  ")}).text(), std::nullopt);
    QCOMPARE(o.copyWith({.text = std::nullopt}).text(), std::nullopt);
    QCOMPARE(o.copyWith({}).text(), std::optional<QString>("Hi {username}"));
    QCOMPARE(o.copyWith({.text = QStringLiteral("Yo {server}")}).text(), std::optional<QString>("Yo {server}"));
    QCOMPARE(o.copyWith({.align = QStringLiteral("middle")}).align(), QStringLiteral("left"));
    QCOMPARE(o.copyWith({.align = QStringLiteral("right")}).align(), QStringLiteral("right"));
    QCOMPARE(o.copyWith({.color = QStringLiteral("pink")}).color(), QStringLiteral("pink"));
    QCOMPARE(o.copyWith({.glow = true}).glow(), true);
    QCOMPARE(o.copyWith({}).width(), 0.4);
    QCOMPARE(o.copyWith({}).height(), 0.2);

    // Values the editor produced out of range are clamped.
    const WelcomeOverlay wild(1.5, -0.5, 0.1, 2.0, 0.01, QStringLiteral("center"), std::nullopt,
                              QStringLiteral("white"), false);
    const WelcomeOverlay tame = wild.copyWith({});
    QCOMPARE(tame.x(), 1.0);
    QCOMPARE(tame.y(), 0.0);
    QCOMPARE(tame.width(), 1.0);
    QCOMPARE(tame.height(), 0.08);
    const WelcomeOverlay noBox(0.5, 0.5, 0.1, std::nullopt, std::nullopt, QStringLiteral("center"), std::nullopt,
                               QStringLiteral("white"), false);
    QCOMPARE(noBox.copyWith({}).width(), std::nullopt);
    QCOMPARE(noBox.copyWith({}).height(), std::nullopt);
}

void TestWelcomeOverlay::boxes()
{
    // Height from the letter size: two lines at 1.15 spacing plus a tenth, in image heights.
    const QRectF box = overlayOf(R"({"x":0.5,"y":0.5,"size":0.08})").boxFor(QSizeF(1000, 500));
    QVERIFY(near(box.height(), 0.4048));
    QVERIFY(near(box.width(), 0.6));
    QVERIFY(near(box.center().x(), 0.5));
    QVERIFY(near(box.center().y(), 0.5));
    const QRectF square = overlayOf(R"({"x":0.5,"y":0.5,"size":0.08})").boxFor(QSizeF(1000, 0));
    QVERIFY(near(square.height(), 0.2024)); // no height: aspect 1
    const QRectF given = overlayOf(R"({"x":0.9,"y":0.5,"size":0.08,"width":0.4,"height":0.2})").boxFor(QSizeF(10, 10));
    QVERIFY(near(given.left(), 0.6)); // pushed back inside
    QVERIFY(near(given.right(), 1.0));

    const QRectF wide = WelcomeOverlay::clampBox(QRectF(-0.5, 0.1, 3, 0.2));
    QVERIFY(near(wide.width(), 1));
    QVERIFY(near(wide.left(), 0));
    const double inf = std::numeric_limits<double>::infinity();
    const QRectF tall = WelcomeOverlay::clampBox(QRectF(QPointF(0.2, 0.1), QPointF(0.4, inf)));
    QVERIFY(near(tall.height(), 0.25));
    QVERIFY(near(tall.top(), 0.375)); // centre was infinite: 0.5
    const QRectF tiny = WelcomeOverlay::clampBox(QRectF(0.5, 0.5, 0.01, 0.01));
    QVERIFY(near(tiny.width(), 0.1));
    QVERIFY(near(tiny.height(), 0.08));
    const QRectF nan = WelcomeOverlay::clampBox(QRectF(std::nan(""), 0.2, 0.3, 0.2));
    QVERIFY(near(nan.width(), 0.6));
    QVERIFY(near(nan.center().x(), 0.5));

    const WelcomeOverlay moved =
        overlayOf(R"({"x":0.5,"y":0.5,"size":0.08,"color":"gold"})").withBox(QRectF(0.8, 0.8, 0.4, 0.3));
    QVERIFY(near(*moved.width(), 0.4));
    QVERIFY(near(*moved.height(), 0.3));
    QVERIFY(near(moved.x(), 0.8));
    QVERIFY(near(moved.y(), 0.85));
    QCOMPARE(moved.color(), QStringLiteral("gold"));
}

void TestWelcomeOverlay::render()
{
    const QString server = QStringLiteral("Den");
    QCOMPARE(
        WelcomeOverlay::render(QStringLiteral("Hi {username}, welcome to {server}"), QStringLiteral("ana"), server),
        QStringLiteral("Hi ana, welcome to Den"));
    QCOMPARE(WelcomeOverlay::render(QStringLiteral("{username}!"), QStringLiteral("{server}"), server),
             QStringLiteral("{server}!"));
    QCOMPARE(WelcomeOverlay::render(QStringLiteral("{user{server}"), QStringLiteral("ana"), server),
             QStringLiteral("{userDen"));
    QCOMPARE(WelcomeOverlay::render(std::nullopt, QStringLiteral("ana"), server), QStringLiteral("ana"));
    QCOMPARE(WelcomeOverlay::render(QStringLiteral("  "), QStringLiteral("ana"), server), QStringLiteral("ana"));
    const auto blank = overlayOf(R"({"x":0.5,"y":0.5,"size":0.08,"text":"  "})");
    QCOMPARE(WelcomeOverlay::render(blank.text(), QStringLiteral("ana"), server), QStringLiteral("ana"));
}

void TestWelcomeOverlay::equality()
{
    const auto a = overlayOf(R"({"x":0.5,"y":0.5,"size":0.08,"width":0.5,"glow":true})");
    const auto b = overlayOf(R"({"x":0.5,"y":0.5,"size":0.08,"width":0.5,"glow":true})");
    const auto c = overlayOf(R"({"x":0.5,"y":0.5,"size":0.08,"width":0.5})");
    const auto d = overlayOf(R"({"x":0.5,"y":0.5,"size":0.08,"glow":true})");
    QVERIFY(a == b);
    QCOMPARE(qHash(a), qHash(b));
    QVERIFY(!(a == c)); // only glow differs
    QVERIFY(!(a == d)); // width against none
    QVERIFY(WelcomeOverlay::editorDefault() ==
            overlayOf(R"({"x":0.5,"y":0.5,"size":0.08,"width":0.6,"height":0.25,"glow":true})"));
}

VEBRIN_TEST(TestWelcomeOverlay)
#include "welcome_overlay_test.moc"
