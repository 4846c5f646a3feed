// The general tab's save: the profile body from the edited state and the record, and the slug
// sent before it.
#include <QtTest>

#include "core/base/json.h"
#include "core/models/server.h"
#include "core/server_settings/general_save.h"
#include "test_registry.h"

using namespace server_settings;

namespace {
// The saved server that the edits are compared with. The slug has capital letters on purpose, so
// the slug rows can show that letter case is ignored, and only the listing ban varies between
// tests.
Server record(bool banned = false)
{
    return Server::fromJson(Json{{"id", "s1"},
                                 {"name", "Tea House"},
                                 {"slug", "Tea-House"},
                                 {"description", "Leaves"},
                                 {"icon_url", "https://cdn.example/icon.png"},
                                 {"is_public", true},
                                 {"public_listing_banned", banned},
                                 {"tags", {"tea"}},
                                 {"category", "social"},
                                 {"name_color", "#aabbcc"},
                                 {"banner_position", 0.3}});
}

// Applies the edits a row names; a key given marks its touched flag where it has one.
void applyEdits(GeneralEdits &e, const Json &changes)
{
    // A JSON null becomes an empty optional, which stands for a removed picture or the default
    // colour. That is different from a key the row leaves out, which keeps the record's value.
    const auto text = [](const Json &v) -> std::optional<QString> {
        if (v.is_null())
            return std::nullopt;
        return QString::fromStdString(v.get<std::string>());
    };
    // A key outside this chain changes nothing, so a row has to use one of the names below.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const std::string &key = it.key();
        const Json &v = it.value();
        if (key == "name")
            e.name = QString::fromStdString(v.get<std::string>());
        else if (key == "description")
            e.description = QString::fromStdString(v.get<std::string>());
        else if (key == "icon_url")
            e.iconUrl = text(v);
        else if (key == "banner_url")
            e.bannerUrl = text(v);
        else if (key == "is_public")
            e.isPublic = v.get<bool>();
        else if (key == "search_indexing") {
            // Search indexing, name colour and banner position each have a touched flag, and the
            // save sends them only when it is set. Setting the value without the flag would leave
            // the edit out of the body.
            e.searchIndexing = v.get<bool>();
            e.searchIndexingTouched = true;
        } else if (key == "name_color") {
            e.nameColor = text(v);
            e.nameColorTouched = true;
        } else if (key == "banner_position") {
            e.bannerPosition = v.get<double>();
            e.bannerPositionTouched = true;
        } else if (key == "tags")
            for (const Json &tag : v)
                e.tags << QString::fromStdString(tag.get<std::string>());
    }
}
} // namespace

// The functions under test turn edits and a record into a request body without sending it, so no
// peer or session is needed.
class TestGeneralSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void body_data()
    {
        QTest::addColumn<bool>("banned");
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("body"); // empty: nothing is sent
        // The two fields without their braces, so that a row can put them in front of its own
        // keys.
        const QString base = R"("name":"Tea House","description":"Leaves")";
        // Name, description, visibility, tags and category are sent even when nothing changed. The
        // icon, colour and banner position of the record are not, since none of them was edited.
        QTest::newRow("unchanged record") << false << "{}"
                                          << "{" + base + R"(,"is_public":true,"tags":["tea"],"category":"social"})";
        QTest::newRow("name and description trimmed")
            << false << R"({"name":"  Tea Room ","description":" Cups \n"})"
            << R"({"name":"Tea Room","description":"Cups","is_public":true,"tags":["tea"],"category":"social"})";
        // The blank name stops the whole save: the change of is_public in the same row is not sent
        // either.
        QTest::newRow("blank name sends nothing") << false << R"({"name":"   ","is_public":false})" << QString();
        // The edit asks for false, yet the key is missing from the body: a listing ban leaves it
        // out whatever its value.
        QTest::newRow("banned: never is_public") << true << R"({"is_public":false})"
                                                 << "{" + base + R"(,"tags":["tea"],"category":"social"})";
        // What counts is the difference from the record, not that the field was set.
        QTest::newRow("icon set again to the record's: left out")
            << false << R"({"icon_url":"https://cdn.example/icon.png"})"
            << "{" + base + R"(,"is_public":true,"tags":["tea"],"category":"social"})";
        QTest::newRow("new icon and banner")
            << false << R"({"icon_url":"https://cdn.example/new.png","banner_url":"https://cdn.example/b.png"})"
            << "{" + base +
                   R"(,"icon_url":"https://cdn.example/new.png","banner_url":"https://cdn.example/b.png",)"
                   R"("is_public":true,"tags":["tea"],"category":"social"})";
        // A removed icon travels as an empty text. Leaving the key out would mean that the icon is
        // unchanged.
        QTest::newRow("icon removed") << false << R"({"icon_url":null})"
                                      << "{" + base +
                                             R"(,"icon_url":"","is_public":true,"tags":["tea"],"category":"social"})";
        // The tag of the row is added to the record's own, so "tea" and "cups" are both sent. The
        // null colour becomes "".
        QTest::newRow("touched flags travel, the default colour as empty text")
            << false << R"({"search_indexing":true,"name_color":null,"banner_position":0.25,"tags":["cups"]})"
            << "{" + base +
                   R"(,"is_public":true,"tags":["tea","cups"],"category":"social","search_indexing":true,)"
                   R"("name_color":"","banner_position":0.25})";
    }
    void body()
    {
        QFETCH(bool, banned);
        QFETCH(QString, changes);
        QFETCH(QString, body);
        const Server server = record(banned);
        // The edits start as a copy of the record, so whatever a row does not name counts as
        // unchanged.
        GeneralEdits edits = GeneralEdits::fromRecord(server);
        applyEdits(edits, Json::parse(changes.toStdString()));
        const std::optional<ServerProfilePatch> patch = generalSaveBody(edits, server);
        // An empty body column stands for no patch at all, which is not the same as a patch with
        // nothing in it.
        QCOMPARE(patch.has_value(), !body.isEmpty());
        // The expected text is parsed and written out again, so its spacing does not matter in the
        // comparison.
        if (patch)
            QCOMPARE(QString::fromStdString(patch->toJson().dump()),
                     QString::fromStdString(Json::parse(body.toStdString()).dump()));
    }

    void blankNameKeepsTheOtherEdits()
    {
        const Server server = record();
        GeneralEdits edits = GeneralEdits::fromRecord(server);
        edits.name = QStringLiteral(" ");
        edits.isPublic = false;
        // The refused save leaves the edits as they are; once the name is filled in, the same
        // object still carries isPublic false.
        QVERIFY(!generalSaveBody(edits, server));
        edits.name = QStringLiteral("Tea");
        const std::optional<ServerProfilePatch> patch = generalSaveBody(edits, server);
        QVERIFY(patch);
        QCOMPARE(patch->isPublic, std::optional<bool>(false));
    }

    void slug_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // empty: no slug request
        QTest::newRow("unchanged") << "Tea-House" << QString();
        // After trimming, this differs from Tea-House in letter case only, which counts as the
        // same slug.
        QTest::newRow("letter case only") << " tea-HOUSE " << QString();
        // The slug is sent in its cleaned form, not as it was typed.
        QTest::newRow("changed, trimmed and lower-cased") << " Tea-Room " << "tea-room";
        // A slug field left blank is taken as no change, so no request tries to clear the slug.
        QTest::newRow("empty") << "  " << QString();
    }
    void slug()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        const Server server = record();
        GeneralEdits edits = GeneralEdits::fromRecord(server);
        edits.slug = typed;
        // No slug and an empty one look the same here, which is what the empty column stands for.
        QCOMPARE(slugToSend(edits, server).value_or(QString()), sent);
    }

    void selfHostedBody_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon"); // "-": the record's
        QTest::addColumn<QString>("mode"); // empty: not loaded or chosen
        QTest::addColumn<QString>("body"); // empty: nothing is sent
        // As long as no registration mode is known, its key is left out, so a save made early
        // cannot overwrite the server's setting. The icon is the record's and is left out too.
        QTest::newRow("mode not known yet") << " Tea " << "-" << QString() << R"({"server_name":"Tea"})";
        QTest::newRow("mode loaded") << "Tea" << "-" << "open"
                                     << R"({"server_name":"Tea","registration_mode":"open"})";
        // The icon is sent under server_icon_url, and only because it differs from the record's.
        QTest::newRow("new icon") << "Tea" << "https://cdn.example/new.png" << QString()
                                  << R"({"server_name":"Tea","server_icon_url":"https://cdn.example/new.png"})";
        // The known mode does not help: as in the other save, a blank name stops everything.
        QTest::newRow("blank name") << "  " << "-" << "open" << QString();
    }
    void selfHostedBody()
    {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QFETCH(QString, mode);
        QFETCH(QString, body);
        const Server server = record();
        GeneralEdits edits = GeneralEdits::fromRecord(server);
        edits.name = name;
        // The dash keeps the icon that came from the record, so the row checks that an unchanged
        // icon is not sent.
        if (icon != QStringLiteral("-"))
            edits.iconUrl = icon;
        // With an empty column the mode stays as fromRecord() left it, which is not set.
        if (!mode.isEmpty())
            edits.registrationMode = mode;
        // This body has keys of its own, such as server_name, and no description, tags or
        // category, although the record has them.
        const std::optional<ServerSettingsPatch> patch = offgridSaveBody(edits, server);
        QCOMPARE(patch.has_value(), !body.isEmpty());
        if (patch)
            QCOMPARE(QString::fromStdString(patch->toJson().dump()),
                     QString::fromStdString(Json::parse(body.toStdString()).dump()));
    }

    void slugRefusal()
    {
        // Without a text from the server the message falls back to the HTTP status.
        QCOMPARE(slugRefusalText(QString(), 409), QStringLiteral("Slug rejected (HTTP 409)"));
        // A text from the server is shown as it is, and the status is not added to it.
        QCOMPARE(slugRefusalText(QStringLiteral("Slug taken"), 409), QStringLiteral("Slug taken"));
    }
};

VEBRIN_TEST(TestGeneralSave)
#include "general_save_test.moc"
