// The welcome settings read from a settings document and the six keys a save sends.
#include <QtTest>

#include "core/base/json.h"
#include "core/server_settings/welcome_settings.h"
#include "core/services/community/server_service.h"
#include "test_registry.h"

using namespace server_settings;

namespace {
// A complete overlay that has to parse: a row below dereferences the result of tryParse on it
// without a check.
const Json kOverlay{{"x", 0.5}, {"y", 0.4}, {"size", 0.1}, {"width", 0.5}, {"height", 0.2},
                    {"align", "left"},     {"color", "gold"}, {"glow", false}};
} // namespace

class TestWelcomeSettings : public QObject
{
    Q_OBJECT
private slots:
    // The result is checked through the patch it would send, so one comparison covers the reading
    // and the six keys written back.
    void read_data()
    {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QByteArray>("want"); // the patch body of what was read
        const auto dump = [](const Json &j) { return QByteArray::fromStdString(j.dump()); };
        // Writes the expected body with all six keys present, including those that hold only a
        // default. It passes through the same dump as the documents, so both sides are compared as
        // text.
        const auto body = [&dump](bool on, const char *channel, const char *message, const Json &urls, const char *mode,
                                  const Json &overlays) {
            return dump(Json{{"welcome_enabled", on},
                             {"welcome_channel_id", channel},
                             {"welcome_message", message},
                             {"welcome_image_urls", urls},
                             {"welcome_mode", mode},
                             {"welcome_image_overlays", overlays}});
        };
        // Must equal the address that read() puts into the held settings, as it proves the list
        // was carried over and not emptied.
        const Json held = Json::array({"https://cdn/held.png"});
        const QByteArray defaults =
            body(false, "", "Welcome to the server, {username}!", held, "default", Json::object());
        // With nothing to read, the image list comes from the held settings while the other values
        // are the defaults; nulls and documents that are not objects end the same way.
        QTest::newRow("no keys") << dump(Json::object()) << defaults;
        QTest::newRow("nulls") << dump(Json{{"welcome_enabled", nullptr},
                                            {"welcome_message", nullptr},
                                            {"welcome_image_urls", nullptr},
                                            {"welcome_mode", nullptr}})
                               << defaults;
        QTest::newRow("urls not an array keep the list") << dump(Json{{"welcome_image_urls", "x"}}) << defaults;
        QTest::newRow("not an object") << dump(Json::array({1})) << defaults;
        // A missing message gets the welcome text, but one that is present and empty is respected.
        QTest::newRow("empty message stays empty, odd mode is default")
            << dump(Json{{"welcome_message", ""}, {"welcome_mode", "fancy"}, {"welcome_enabled", true},
                         {"welcome_channel_id", "c9"}})
            << body(true, "c9", "", held, "default", Json::object());
        // The list items 7 and true become "7" and "true". Of the three overlays only "a"
        // survives: "gone" has no image in the list, and "7" has one but its overlay is not an
        // object.
        QTest::newRow("items in string form, overlays of listed images only")
            << dump(Json{{"welcome_mode", "name_on_image"},
                         {"welcome_image_urls", Json::array({"a", 7, true})},
                         {"welcome_image_overlays",
                          {{"a", kOverlay}, {"gone", {{"x", 0.5}, {"y", 0.5}, {"size", 0.1}}}, {"7", "bad"}}}})
            << body(false, "", "Welcome to the server, {username}!", Json::array({"a", "7", "true"}), "name_on_image",
                    Json{{"a", WelcomeOverlay::tryParse(kOverlay)->toJson()}});
    }
    void read()
    {
        QFETCH(QByteArray, doc);
        QFETCH(QByteArray, want);
        WelcomeSettings held;
        held.imageUrls = {QStringLiteral("https://cdn/held.png")};
        const WelcomeSettings s = WelcomeSettings::read(Json::parse(doc.toStdString()), held);
        QCOMPARE(QByteArray::fromStdString(s.patch().toJson().dump()), want);
    }

    // Overlays are keyed by image address, so removing the image at index 0 takes the entry "a"
    // with it. Index 5 lies past the one image left and changes nothing.
    void removeImageDropsItsOverlay()
    {
        WelcomeSettings s = WelcomeSettings::read(Json{{"welcome_image_urls", {"a", "b"}},
                                                       {"welcome_image_overlays", {{"a", kOverlay}, {"b", kOverlay}}}});
        s.removeImage(0);
        s.removeImage(5);
        QCOMPARE(s.imageUrls, QStringList{QStringLiteral("b")});
        QCOMPARE(s.overlays.keys(), QStringList{QStringLiteral("b")});
        // The patch must follow the removal too, or a save would send an overlay for an image that
        // is gone.
        QCOMPARE(s.patch().welcomeImageOverlays->size(), 1);
    }

    // Extensions match in either case, as "JPG" and "Gif" show.
    void mime_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("mime");
        QTest::newRow("jpg") << "JPG" << "image/jpeg";
        QTest::newRow("jpeg") << "jpeg" << "image/jpeg";
        QTest::newRow("png") << "png" << "image/png";
        QTest::newRow("gif") << "Gif" << "image/gif";
        QTest::newRow("webp") << "webp" << "image/webp";
        QTest::newRow("bmp") << "bmp" << "";
        QTest::newRow("empty") << "" << "";
    }
    void mime()
    {
        QFETCH(QString, ext);
        QFETCH(QString, mime);
        // An extension that is not supported gives no value, which the rows write as an empty
        // string.
        QCOMPARE(imageMimeFromExt(ext).value_or(QString()), mime);
    }
};

VEBRIN_TEST(TestWelcomeSettings)
#include "welcome_settings_test.moc"
