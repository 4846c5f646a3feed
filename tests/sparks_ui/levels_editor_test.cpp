// The supporter-levels editor: which ladders and names it accepts, which roles a level may grant,
// and the dialog driven by the keyboard: digits only, a refused ladder sends nothing, a saved one
// goes to the central service and its role sync to the edited server only, a failed save keeps
// the edits.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/sparks/level_rules.h"
#include "core/sparks/supporter_levels.h"
#include "features/sparks/levels_editor.h"
#include "kit/controls/badges/badges.h"
#include "peer_session.h"
#include "screens.h"
#include "test_registry.h"

using testpeer::Reply;

namespace {

// The "s1" in the path is the server id the editors below are built with. The two must stay equal,
// or the PUT meets no route.
const QString kLevelsPath = QStringLiteral("/billing/sparks/servers/s1/levels");
const QString kSyncPath = QStringLiteral("/sparks/level-roles/sync");

// The name is the id with an "r" before it, so the role "low" appears in a role list as "@rlow"
// and can't be confused with its id.
Role role(const char *id, qint64 position, qint64 permissions = 0, bool isDefault = false)
{
    return Role::fromJson(Json{{"id", id},
                               {"name", std::string("r") + id},
                               {"position", position},
                               {"permissions", permissions},
                               {"is_default", isDefault}});
}

// Deliberately out of order by position (1, 0, 9, 5, 3), so that a list sorted highest first can't
// come out right by chance. "admin" and "mod" both carry permissions, but 0x40 keeps a role out of
// the list and 0x8 does not.
QList<Role> someRoles()
{
    return {role("low", 1), role("everyone", 0, 0, true), role("admin", 9, 0x40), role("high", 5), role("mod", 3, 0x8)};
}

// Levels count from 1 and the ladder from 0. The editor's messages name a level by its default
// name, so the expected texts are built from this.
QString levelName(int level)
{
    return sparks::defaultLadder().at(level - 1).name();
}

} // namespace

// Two peers stand behind each test: peer, from PeerSession, plays the central service and
// m_community the edited server. Both record their requests, so a test can check where a request
// went and also where it did not go.
class TestSparksLevelsEditor : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<testpeer::TestPeer> m_community;

    // The editor is shown and activated at once because the tests drive it by focus and key
    // presses.
    std::unique_ptr<SparksLevelsEditor> editor(bool withCommunity, const QList<SparksLevelConfig> &configs = {})
    {
        auto core = ApiConfig::apiClientFor(fx->session().api(), peer->baseUrl());
        // A null client stands for a server without an API address. The editor must still work
        // then, but offers no roles and asks for no sync.
        auto community = withCommunity ? ApiConfig::apiClientFor(fx->session().api(), m_community->baseUrl()) : nullptr;
        auto e = std::make_unique<SparksLevelsEditor>(core, community, QStringLiteral("s1"), configs, someRoles());
        e->show();
        e->activateWindow();
        return e;
    }

    // Fields are found by object name, with the level counted from 1. A renamed field gives null
    // here, which the callers use without a check.
    static QLineEdit *threshold(SparksLevelsEditor &e, int level)
    {
        return e.findChild<QLineEdit *>(QStringLiteral("sparks_level_threshold_%1").arg(level));
    }
    static QComboBox *roleChoice(SparksLevelsEditor &e, int level)
    {
        return e.findChild<QComboBox *>(QStringLiteral("sparks_level_role_%1").arg(level));
    }
    // Replaces a threshold field's text the way a user does: focus, select all, type.
    static void type(QWidget *field, const QString &text)
    {
        field->setFocus();
        // With the old text selected, the first typed character replaces it. Without this step the
        // keys would be added to the threshold already in the field.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

private Q_SLOTS:
    // QtTest runs this before each test function and each data row, so recorded requests start
    // from none. Both routes answer with success; a test that needs a failure sets its own route
    // over these.
    void init()
    {
        QVERIFY(startPeerSession());
        m_community = std::make_unique<testpeer::TestPeer>();
        QVERIFY(m_community->listen());
        peer->route("PUT", kLevelsPath, Reply::json(200, "{}"));
        m_community->route("POST", kSyncPath, Reply::json(200, R"({"members_changed":0})"));
    }
    // Runs after each row too. The editors held by the test functions are locals and are already
    // destroyed here, before the peers they talk to.
    void cleanup()
    {
        m_community.reset();
        stopPeerSession();
    }

    void thresholds_data()
    {
        QTest::addColumn<QList<qint64>>("thresholds");
        QTest::addColumn<QString>("problem"); // empty: none
        // The expected messages go through the same translation keys as the editor's, so the rows
        // hold in whichever language the tests run.
        const auto tooLow = [](int level, const char *min) {
            return i18n::trArgs(QStringLiteral("sparks_levels_too_low"),
                                {{QStringLiteral("name"), levelName(level)}, {QStringLiteral("min"), min}});
        };
        const auto notRising = [](int level) {
            return i18n::trArgs(QStringLiteral("sparks_levels_not_rising"),
                                {{QStringLiteral("name"), levelName(level)}});
        };
        QTest::newRow("the defaults") << QList<qint64>{50, 100, 250, 500, 1000, 2500, 5000, 10000} << QString();
        // Each value is half of the default for its level, such as 125 for 250, and is itself
        // still allowed: the minimum is inclusive. One less, as in the next row, is refused.
        QTest::newRow("every lowest") << QList<qint64>{25, 50, 125, 250, 500, 1250, 2500, 5000} << QString();
        QTest::newRow("24 is too low") << QList<qint64>{24, 50, 125, 250, 500, 1250, 2500, 5000} << tooLow(1, "25");
        // Both values meet their minimums (25 and 50), so the equality alone causes the refusal:
        // each level must ask strictly more than the one before. The higher level of the pair is
        // the one named.
        QTest::newRow("50/50 is not rising")
            << QList<qint64>{50, 50, 250, 500, 1000, 2500, 5000, 10000} << notRising(2);
        // Two rules are broken at once, and the message is about the lowest level with a problem.
        QTest::newRow("level 1's minimum before level 2's rise")
            << QList<qint64>{0, 0, 250, 500, 1000, 2500, 5000, 10000} << tooLow(1, "25");
        // 4999 is below the minimum of 5000 and also below level 7's 5000. The expected text shows
        // that, within one level, the minimum is checked before the rise.
        QTest::newRow("a lower step after a fine one")
            << QList<qint64>{50, 100, 250, 500, 1000, 2500, 5000, 4999} << tooLow(8, "5000");
    }
    void thresholds()
    {
        QFETCH(QList<qint64>, thresholds);
        QFETCH(QString, problem);
        QCOMPARE(sparks::levelsProblem(thresholds).value_or(QString()), problem);
    }

    void thresholdText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("trimmed") << " 42 " << qint64(42);
        // Nine digits is the longest text accepted; one digit more gives 0 instead of a cut-off
        // number.
        QTest::newRow("nine digits") << "999999999" << qint64(999999999);
        QTest::newRow("ten digits") << "1000000000" << qint64(0);
        // Zero is the answer for text that can't be read as a threshold. As it is below level 1's
        // minimum of 25, an empty field ends up refused as too low, with no message of its own.
        QTest::newRow("empty") << "" << qint64(0);
        // A parser for floating-point numbers would read this as 400, so plain digits are
        // required.
        QTest::newRow("not digits") << "4e2" << qint64(0);
        QTest::newRow("a sign") << "-30" << qint64(0);
    }
    void thresholdText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(sparks::thresholdFromText(text), value);
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        // This character lies outside the basic plane and takes two UTF-16 units. Twenty-four of
        // them have a QString size of 48 and still pass, so the limit of 24 can't be checked with
        // size().
        const QString spark = QString::fromUcs4(U"\U0001F525");
        QTest::newRow("24 emoji") << spark.repeated(24) << true;
        QTest::newRow("25 emoji") << spark.repeated(25) << false;
        QTest::newRow("25 letters") << QString(25, QLatin1Char('a')) << false;
        // The text is 27 characters long with its three spaces, and passes because spaces at the
        // ends don't count towards the limit.
        QTest::newRow("24 letters padded")
            << QStringLiteral("  ") + QString(24, QLatin1Char('a')) + QStringLiteral(" ") << true;
        QTest::newRow("zero-width space") << QString::fromUtf8("Gold\u200BFan") << false;
        // The joiner U+200D is invisible like the refused characters around this row, but emoji
        // such as this one are built with it, so it must stay allowed.
        QTest::newRow("joined family") << QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467") << true;
        QTest::newRow("direction override") << QString::fromUtf8("a\u202Eb") << false;
        QTest::newRow("byte order mark") << QString::fromUtf8("a\uFEFFb") << false;
        // Trimmed, this is an empty name, and an empty name is acceptable, as the seven empty
        // entries in names() also show.
        QTest::newRow("only spaces") << QStringLiteral("   ") << true;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QCOMPARE(sparks::levelNameOk(name), ok);
        QStringList eight(8, QString());
        // Index 5 is level 6, which is why the expected message names level 6. It uses that
        // level's default name, not the refused text.
        eight[5] = name;
        const QString problem = i18n::trArgs(QStringLiteral("sparks_levels_name_bad"),
                                             {{QStringLiteral("name"), levelName(6)}, {QStringLiteral("max"), "24"}});
        QCOMPARE(sparks::levelNamesProblem(eight).value_or(QString()), ok ? QString() : problem);
    }

    void offeredRoles_data()
    {
        QTest::addColumn<bool>("withCommunity");
        QTest::addColumn<QStringList>("entries");
        // By position the order is high (5), mod (3), low (1). The default role and the one with
        // 0x40 are left out, and "no role" stays first so that index 0 means none.
        QTest::newRow("highest first, no default or administrator")
            << true << QStringList{i18n::tr(QStringLiteral("sparks_levels_no_role")), "@rhigh", "@rmod", "@rlow"};
        QTest::newRow("a server without an API address")
            << false << QStringList{i18n::tr(QStringLiteral("sparks_levels_no_role"))};
    }
    void offeredRoles()
    {
        QFETCH(bool, withCommunity);
        QFETCH(QStringList, entries);
        QList<SparksLevelConfig> configs;
        // Level 1 is configured with a role that may not be granted and the others with one that
        // may, so one editor shows both outcomes.
        for (int i = 0; i < 8; ++i)
            configs.push_back({i + 1, sparks::defaultLadder()[i].threshold, i == 0 ? "admin" : "high", {}, {}, {}});
        auto e = editor(withCommunity, configs);
        QStringList shown;
        for (int i = 0; i < roleChoice(*e, 2)->count(); ++i)
            shown << roleChoice(*e, 2)->itemText(i);
        QCOMPARE(shown, entries);
        // A configured role that may not be granted shows, and saves, as none.
        QCOMPARE(roleChoice(*e, 1)->currentIndex(), 0);
        QCOMPARE(e->editedLevels().at(0).roleId, QString());
        // Without the server's own client even a grantable role is dropped, since the list has no
        // entry to select for it.
        QCOMPARE(e->editedLevels().at(1).roleId, withCommunity ? QStringLiteral("high") : QString());
    }

    // An incomplete list is dropped as a whole and not filled up with defaults. The thresholds 30
    // to 36, the role, name, icon and colour all differ from the defaults, so a single value
    // carried over would show.
    void sevenConfigsShowTheDefaults()
    {
        QList<SparksLevelConfig> seven;
        for (int i = 0; i < 7; ++i)
            seven.push_back({i + 1, 30 + i, "high", "Name", "fire", "#FF4D6D"});
        auto e = editor(true, seven);
        for (int i = 0; i < 8; ++i) {
            const SparksLevelConfig c = e->editedLevels().at(i);
            QCOMPARE(c.threshold, sparks::defaultLadder()[i].threshold);
            QVERIFY(c.roleId.isEmpty() && c.name.isEmpty() && c.icon.isEmpty() && c.color.isEmpty());
        }
    }

    // Each row reads badge, the Sparks icon, then its threshold, in the reading direction.
    void sparkBeforeEachThreshold()
    {
        auto e = editor(true, {});
        e->show();
        for (int level = 1; level <= 8; ++level) {
            auto *badge = e->findChild<QWidget *>(QStringLiteral("sparks_level_badge_%1").arg(level));
            auto *spark = e->findChild<SparkIcon *>(QStringLiteral("sparks_level_spark_%1").arg(level));
            QVERIFY(badge && spark);
            // The three widgets may have different parents, so their positions are compared in the
            // dialog's coordinates. The comparisons below hold for a left-to-right layout.
            const int x = spark->mapTo(e.get(), QPoint()).x();
            QVERIFY(badge->mapTo(e.get(), QPoint()).x() + badge->width() <= x);
            QVERIFY(x + spark->width() <= threshold(*e, level)->mapTo(e.get(), QPoint()).x());
            // The icon must not become a stop for the Tab key between the fields.
            QCOMPARE(spark->focusPolicy(), Qt::NoFocus);
        }
    }

    void byKeyboard_data()
    {
        QTest::addColumn<bool>("withCommunity");
        QTest::newRow("with the server's own address") << true;
        QTest::newRow("without one") << false;
    }
    // One editor goes through the whole path: filtered typing, a refused save, a corrected one,
    // then what each peer received. The steps build on each other's field contents, so their order
    // matters.
    void byKeyboard()
    {
        QFETCH(bool, withCommunity);
        auto e = editor(withCommunity);
        QSignalSpy accepted(e.get(), &QDialog::accepted);

        // Only digits, at most nine, reach the field.
        type(threshold(*e, 1), QStringLiteral("2x4-"));
        // The letter and the minus are dropped and the digits stay. The result, 24, is one below
        // level 1's minimum and also sets up the refusal that follows.
        QCOMPARE(threshold(*e, 1)->text(), QStringLiteral("24"));
        type(threshold(*e, 8), QStringLiteral("12345678901"));
        // Of eleven typed digits the first nine are kept. That value is a valid top threshold and
        // comes back in the request checked below.
        QCOMPARE(threshold(*e, 8)->text(), QStringLiteral("123456789"));

        // A refused ladder shows its first problem and sends nothing.
        QTest::keyClick(threshold(*e, 1), Qt::Key_Return);
        QCOMPARE(e->errorText(), i18n::trArgs(QStringLiteral("sparks_levels_too_low"),
                                              {{QStringLiteral("name"), levelName(1)}, {QStringLiteral("min"), "25"}}));
        QVERIFY(peer->requests("PUT", kLevelsPath).isEmpty());

        // A role chosen with the arrow keys goes with the ladder.
        type(threshold(*e, 1), QStringLiteral("30"));
        roleChoice(*e, 3)->setFocus();
        // One step down from "no role" lands on the highest role, "high". Without the server's
        // client the list has a single entry, so the key changes nothing.
        QTest::keyClick(roleChoice(*e, 3), Qt::Key_Down);
        QTest::keyClick(threshold(*e, 1), Qt::Key_Return);
        // The spy was made before the first key press. wait() runs the event loop, which the
        // requests need in order to be answered.
        QVERIFY(accepted.wait());
        QVERIFY(!e->isSaving());

        const QList<testpeer::Request> puts = peer->requests("PUT", kLevelsPath);
        // Return was pressed twice but one request went out, so the refused attempt was neither
        // sent nor kept for later.
        QCOMPARE(puts.size(), 1);
        const Json sent = Json::parse(puts[0].body.toStdString());
        // Entry 0 is level 1. Comparing with a JSON number also checks that the threshold is not
        // sent as text, since "30" would not be equal.
        QCOMPARE(sent["levels"][0]["threshold"], Json(30));
        QCOMPARE(sent["levels"][7]["threshold"], Json(123456789));
        // A level without a role leaves the key out altogether instead of sending an empty id.
        if (withCommunity)
            QCOMPARE(sent["levels"][2]["role_id"], Json("high"));
        else
            QVERIFY(!sent["levels"][2].contains("role_id"));
        // Read without waiting, right after the dialog was accepted, so the sync request must have
        // reached the server by then.
        QCOMPARE(m_community->requests("POST", kSyncPath).size(), withCommunity ? 1 : 0);
        QVERIFY(peer->requests("POST", kSyncPath).isEmpty());
    }

    void failedSaveKeepsTheEdits()
    {
        // Takes the place of the success route from init(). The words in the body must not reach
        // the user; the message checked below carries the status 500 alone.
        peer->route("PUT", kLevelsPath, Reply::json(500, R"({"error":"db exploded at /var/x"})"));
        auto e = editor(true);
        QSignalSpy saving(e.get(), &SparksLevelsEditor::savingChanged);
        type(threshold(*e, 2), QStringLiteral("60"));
        QTest::keyClick(threshold(*e, 2), Qt::Key_Return);
        // savingChanged comes once when the save starts and once when it ends. A failed save
        // doesn't accept the dialog, so the second signal is how the test knows that it is over.
        QTRY_COMPARE(saving.count(), 2);
        QVERIFY(!e->isSaving());
        QVERIFY(e->isVisible());
        QCOMPARE(threshold(*e, 2)->text(), QStringLiteral("60"));
        QCOMPARE(e->errorText(), i18n::trArgs(QStringLiteral("sparks_levels_failed"),
                                              {{QStringLiteral("error"), QStringLiteral("500")}}));
        // Roles must not be synced from a ladder the central service did not store.
        QVERIFY(m_community->requests("POST", kSyncPath).isEmpty());

        // Reset brings back the defaults and keeps the chosen roles.
        roleChoice(*e, 1)->setCurrentIndex(1);
        // Index 1 is "high". After the reset the typed 60 is back at the default 100 and the error
        // has gone, while the role choice stays as it was.
        e->reset();
        QCOMPARE(threshold(*e, 2)->text(), QStringLiteral("100"));
        QCOMPARE(e->editedLevels().at(0).roleId, QStringLiteral("high"));
        QVERIFY(e->errorText().isEmpty());
    }

    void looks()
    {
        // The clients are made once, outside the function that builds the dialog, and captured by
        // reference. They live until saveScreens has returned.
        auto core = ApiConfig::apiClientFor(fx->session().api(), peer->baseUrl());
        auto community = ApiConfig::apiClientFor(fx->session().api(), m_community->baseUrl());
        testsupport::saveScreens(QStringLiteral("sparks-levels-editor"), [&] {
            QList<SparksLevelConfig> configs;
            for (int i = 0; i < 8; ++i)
                configs.push_back({i + 1,
                                   sparks::defaultLadder()[i].threshold,
                                   i == 2 ? "high" : "",
                                   i == 4 ? "Night Owl" : "",
                                   {},
                                   {}});
            auto *e = new SparksLevelsEditor(core, community, QStringLiteral("s1"), configs, someRoles());
            e->show();
            type(threshold(*e, 2), QStringLiteral("40"));
            // 40 is under level 2's minimum of 50, so Return puts the error text into the picture
            // and no request is sent.
            QTest::keyClick(threshold(*e, 2), Qt::Key_Return);
            return e;
        });
    }
};

VEBRIN_TEST(TestSparksLevelsEditor)
#include "levels_editor_test.moc"
