// The server profile card: the facts in their order (members, visibility outside offgrid mode,
// created and joined dates, a date that does not parse shown as stored), tags and description
// only when there are any; pictures of the card in both palettes.
#include <QtTest>

#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "features/servers/server_profile_dialog.h"
#include "kit/controls/buttons/kit_text.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

using servers_ui::ServerProfileDialog;

// Builds the dialog from JSON through Server::fromJson and reads back the texts it made, without
// showing it in the checks themselves. The expected lines are written out in English, so they
// depend on the language the test runs in as well as on the card's labels.
class TestServerProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row lists the complete expected facts, so an extra, missing or reordered line fails.
    void facts_data()
    {
        QTest::addColumn<Json>("json");
        QTest::addColumn<QStringList>("facts");
        // Ten o'clock UTC is the same calendar day from UTC-10 up to just short of UTC+14, so "Mar
        // 4" holds there even if dates are shown in local time.
        QTest::newRow("public, dated") << Json{{"id", "s1"},
                                               {"name", "Tea Room"},
                                               {"member_count", 12},
                                               {"is_public", true},
                                               {"created_at", "2026-03-04T10:00:00Z"},
                                               {"joined_at", "2026-05-06T10:00:00Z"}}
                                       << QStringList{"Members: 12", "Public server: Public server",
                                                      "Created: Mar 4, 2026", "Joined: May 6, 2026"};
        // Leaves out member_count, is_public and joined_at: the count falls back to 0, the server
        // reads as private, and no "Joined" line appears.
        QTest::newRow("private, a date as stored") << Json{{"id", "s1"}, {"name", "Den"}, {"created_at", "last spring"}}
                                                   << QStringList{"Members: 0", "Settings: Private",
                                                                  "Created: last spring"};
    }
    void facts()
    {
        QFETCH(Json, json);
        QFETCH(QStringList, facts);
        ServerProfileDialog dialog(testsupport::app(), Server::fromJson(json), nullptr);
        QCOMPARE(dialog.facts(), facts);
    }

    void tagsAndDescriptionOnlyWhenThere()
    {
        ServerProfileDialog bare(testsupport::app(), Server::fromJson(Json{{"id", "s1"}, {"name", ""}}), nullptr);
        // The description label must not exist at all; a hidden or empty one would still be found
        // by its object name and fail.
        QVERIFY(!bare.findChild<KitText *>(QStringLiteral("server-profile-description")));
        QVERIFY(bare.tagTexts().isEmpty());
        const Json full{{"id", "s2"},
                        {"name", "Pixel Art"},
                        {"description", "  Drawing together  "},
                        {"tags", Json::array({"art", "pixel", "cozy"})},
                        {"is_public", true},
                        {"member_count", 3}};
        ServerProfileDialog dialog(testsupport::app(), Server::fromJson(full), nullptr);
        auto *description = dialog.findChild<KitText *>(QStringLiteral("server-profile-description"));
        QVERIFY(description);
        QCOMPARE(description->text(), QStringLiteral("Drawing together"));
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into more macro arguments.
        QCOMPARE(dialog.tagTexts(), (QStringList{"art", "pixel", "cozy"}));
        // The pictures come from a new dialog made by the lambda, which holds its own copy of the
        // JSON; the one on the stack is not used.
        testsupport::saveScreens(
            QStringLiteral("server-profile"),
            [full] { return new ServerProfileDialog(testsupport::app(), Server::fromJson(full), nullptr); },
            QSize(ServerProfileDialog::kMaxWidth, 420));
    }
};

VEBRIN_TEST(TestServerProfile)
#include "server_profile_test.moc"
