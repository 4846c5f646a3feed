// The emoji picker's rules without widgets: the compiled Unicode table, section order, search,
// pick values, the most-used list, the policy locks, the anchored geometry and the settings hook.
#include <QtTest>

#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/emoji/emoji_picker_rules.h"
#include "core/emoji/emoji_settings_launcher.h"
#include "core/emoji/unicode_emoji.h"
#include "core/services/app_mode.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// Builds small custom emojis and sections by hand and checks what emoji_picker, the unicode_emoji
// table and EmojiSettingsLauncher make of them. QtTest runs init before and cleanup after a test
// function, once per data row where there is a table, so a row starts with a new SessionFixture.
// The app mode and the launcher's opener live outside the fixture and are put back in cleanup. A
// function ending in _data fills the table whose columns the function of the same name reads with
// QFETCH.
CustomEmoji pickerEmoji(const QString &id, const QString &name, const std::optional<QString> &server = std::nullopt,
                  bool animated = false)
{
    // Goes through CustomEmoji::fromJson, so the tests work on emojis as the parser yields them.
    // The url follows from the id: 0f9c2d4e gives /e/0f9c2d4e.png.
    Json json = {{"id", id}, {"name", name}, {"url", "/e/" + id.toStdString() + ".png"}, {"animated", animated}};
    // Without a server the key is left out, not set to null or an empty text. The personal row of
    // customPickValues relies on it: its token has no @ part.
    if (server)
        json["source_server_id"] = *server;
    return CustomEmoji::fromJson(json);
}

// Fills in custom emojis and leaves mostUsed and unicodeEmojis at their defaults. The id doubles
// as the label, since the tests tell sections apart by id.
EmojiSection customSection(const QString &id, EmojiSectionKind kind, QList<CustomEmoji> emojis, bool locked = false,
                           const std::optional<QString> &serverId = std::nullopt)
{
    EmojiSection s;
    s.id = id;
    s.label = id;
    s.kind = kind;
    s.customEmojis = std::move(emojis);
    s.locked = locked;
    s.serverId = serverId;
    return s;
}

// Reduces sections to their ids, so one comparison of string lists checks the whole order.
QStringList ids(const QList<EmojiSection> &sections)
{
    QStringList out;
    for (const auto &s : sections)
        out << s.id;
    return out;
}

// Compares the whole text exactly, code unit by code unit. A heart with its variation selector and
// one without are therefore different entries, which the table test relies on.
bool containsText(const QList<UnicodeEmoji> &list, const QString &text)
{
    return std::any_of(list.begin(), list.end(), [&](const UnicodeEmoji &e) { return e.text == text; });
}

} // namespace

class TestEmojiPickerRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    // Runs after a failed test too. QCOMPARE and QVERIFY return from the test function on failure,
    // so resets written at the end of a test may not be reached; these here are.
    void cleanup()
    {
        // Destroys the fixture now, before the mode is reset, rather than when the next init
        // replaces it.
        fx.reset();
        testsupport::app().mode().reset();
        // The openers of settingsLauncherSlot capture a local counter by reference, so none may
        // stay registered once that function has returned.
        EmojiSettingsLauncher::setOpener(nullptr);
    }

    void unicodeTableHasEightCategoriesWithoutSkinTonesOrComponents()
    {
        const auto &categories = unicode_emoji::categories();
        QStringList parts;
        for (const auto &c : categories)
            parts << c.idPart;
        // These parts follow "unicode_" in the section ids, as in unicode_smileys. The comparison
        // also guards the fixed indexes below: with a category missing the test ends here, before
        // categories[7] is read.
        QCOMPARE(parts, (QStringList{"smileys", "animals", "foods", "activities", "travel", "objects", "symbols", "flags"}));
        QCOMPARE(categories[0].emojis.first().text, QStringLiteral("😀"));
        QCOMPARE(categories[0].emojis.first().name, QStringLiteral("grinning face"));
        // People & Body went into smileys; travel keeps its place after activities.
        QVERIFY(containsText(categories[0].emojis, QStringLiteral("👋")));
        QVERIFY(containsText(categories[3].emojis, QStringLiteral("⚽")));
        QVERIFY(containsText(categories[4].emojis, QStringLiteral("🚗")));
        // A flag is a pair of regional indicator code points, so an entry's text can be longer
        // than one code point.
        QVERIFY(containsText(categories[7].emojis, QStringLiteral("🇯🇵")));
        // Fully-qualified only: the heart with its variation selector, never without.
        QVERIFY(containsText(categories[0].emojis, QStringLiteral("❤️"))); // hearts sit with the smileys
        QVERIFY(!containsText(categories[0].emojis, QStringLiteral("❤")));
        // Counted by walking the table, to be held against the count that totalCount() reports.
        int total = 0;
        for (const auto &c : categories)
            for (const UnicodeEmoji &e : c.emojis) {
                ++total;
                QVERIFY2(!e.name.isEmpty(), qPrintable(e.text));
                // Search looks for the lower-cased query in nameLower, so a name whose lower-case
                // form is out of step would be missed.
                QCOMPARE(e.nameLower, e.name.toLower());
                // Skin tones lie above U+FFFF and take two QChars each, so the range test works
                // only on UCS-4 code points. Going through the whole sequence also catches a tone
                // that follows a base emoji such as 👋.
                for (const char32_t cp : e.text.toUcs4())
                    QVERIFY2(cp < 0x1F3FB || cp > 0x1F3FF, qPrintable(e.name)); // no skin tone
            }
        // The Component group (skin tones, hair styles) is left out.
        for (const auto &c : categories)
            QVERIFY(!containsText(c.emojis, QStringLiteral("🦰")));
        QCOMPARE(total, unicode_emoji::totalCount());
        // A band instead of an exact number: it allows for small changes of the table, but fails
        // when a large group is lost or the skin tone variants get in.
        QVERIFY2(total > 1800 && total < 2000, qPrintable(QString::number(total)));
    }

    void sectionsSortByRankKeepingArrivalOrder()
    {
        QList<EmojiSection> sections = emoji_picker::initialSections();
        // The most-used section and the eight Unicode categories.
        QCOMPARE(sections.size(), 9);
        // Personal is added before current and is locked, so neither arrival nor kind alone gives
        // the order expected below.
        emoji_picker::addSections(sections, {customSection("personal", EmojiSectionKind::personal, {}, true),
                                             customSection("current", EmojiSectionKind::currentServer, {})});
        emoji_picker::addSections(sections, {customSection("server_b", EmojiSectionKind::externalServer, {}, true)});
        emoji_picker::addSections(sections, {customSection("server_a", EmojiSectionKind::externalServer, {}, false)});
        emoji_picker::addSections(sections, {customSection("server_c", EmojiSectionKind::externalServer, {}, true)});
        const QStringList order = ids(sections);
        // Unlocked sections come before locked ones: server_a arrives after server_b but overtakes
        // it. The three locked ones, personal, server_b and server_c, keep the order in which they
        // were added, even though they came in separate calls.
        QCOMPARE(order.mid(0, 6), (QStringList{"mostUsed", "current", "server_a", "personal", "server_b", "server_c"}));
        // Nine initial and five added sections make fourteen, so the Unicode categories fill
        // indexes 6 to 13 behind the locked sections.
        QCOMPARE(order.at(6), QStringLiteral("unicode_smileys"));
        QCOMPARE(order.last(), QStringLiteral("unicode_flags"));
    }

    void searchCollectsUnlockedMatchesInNameOrder()
    {
        QList<EmojiSection> sections = emoji_picker::initialSections();
        // Index 0 is the most-used section. smile_cat would match the query but appears in no
        // other section, so its absence from customNames shows that the most-used entries are not
        // searched.
        sections[0].mostUsed = {QStringLiteral("🙂"), QStringLiteral("<:smile_cat:0f9c2d4e>")};
        emoji_picker::addSections(
            sections,
            {customSection("current", EmojiSectionKind::currentServer,
                           {pickerEmoji("aaaa0001", "smiley_z"), pickerEmoji("aaaa0002", "Smile_big"), pickerEmoji("aaaa0003", "wave")}),
             customSection("server_s", EmojiSectionKind::externalServer, {pickerEmoji("aaaa0001", "smiley_z")}),
             customSection("server_l", EmojiSectionKind::externalServer, {pickerEmoji("bbbb0001", "smile_locked")}, true)});

        // The query is trimmed and lower-cased to "smil". Matches replace the whole section list
        // with a single results section.
        const QList<EmojiSection> shown = emoji_picker::effectiveSections(sections, QStringLiteral("  SMIL "));
        QCOMPARE(shown.size(), 1);
        const EmojiSection &results = shown.first();
        QCOMPARE(results.id, QStringLiteral("results"));
        // The results section is unlocked and has no server, whatever sections its emojis came
        // from. This matters for picking: without a section server customPickValue may give a
        // shortcode, as its last row shows.
        QCOMPARE(results.kind, EmojiSectionKind::personal);
        QVERIFY(!results.locked);
        QVERIFY(!results.serverId);
        QVERIFY(results.mostUsed.isEmpty());
        // A name with capitals never contains the lower-cased query; the same emoji of two
        // sections shows twice; the locked server's is left out.
        QStringList customNames;
        for (const auto &e : results.customEmojis)
            customNames << e.name();
        QCOMPARE(customNames, (QStringList{"smiley_z", "smiley_z"}));
        QVERIFY(!results.unicodeEmojis.isEmpty());
        // Starts empty, which sorts before any name, so the first emoji passes. The order is that
        // of name, not nameLower, and equal names are allowed.
        QString previous;
        for (const UnicodeEmoji &e : results.unicodeEmojis) {
            QVERIFY2(e.nameLower.contains(QStringLiteral("smil")), qPrintable(e.name));
            QVERIFY2(previous <= e.name, qPrintable(e.name));
            previous = e.name;
        }
        QVERIFY(!containsText(results.unicodeEmojis, QStringLiteral("😀"))); // "grinning face"
        QVERIFY(containsText(results.unicodeEmojis, QStringLiteral("😄")));  // "... with smiling eyes"
        QVERIFY(containsText(results.unicodeEmojis, QStringLiteral("🙂")));  // "slightly smiling face"

        // Without a match the list is empty; there is no results section with nothing in it. The
        // full name of a locked emoji finds nothing either.
        QCOMPARE(emoji_picker::effectiveSections(sections, QStringLiteral("smile_locked")).size(), 0);
        QCOMPARE(emoji_picker::effectiveSections(sections, QStringLiteral("zzqx")).size(), 0);
        // Blanks alone trim to an empty query, which leaves the sections as they are, locked ones
        // included.
        QCOMPARE(emoji_picker::effectiveSections(sections, QStringLiteral("   ")).size(), sections.size());
    }

    // A shortcode needs both preferShortcode and a section without a server; otherwise the value
    // is the full token. The emoji's own source does not decide: 9f9f9f9f gives a token when its
    // section names that server and ":wave:" when the section names none. The recorded token is
    // the same in both cases.
    void customPickValues_data()
    {
        QTest::addColumn<QString>("source");       // emoji's own server, "" for none
        QTest::addColumn<QString>("sectionServer"); // "" for none
        QTest::addColumn<bool>("preferShortcode");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("open server, shortcode") << "1a2b3c4d" << "" << true << ":wave:" << "<:wave:0f9c2d4e@1a2b3c4d>";
        QTest::newRow("open server, token") << "1a2b3c4d" << "" << false << "<:wave:0f9c2d4e@1a2b3c4d>"
                                            << "<:wave:0f9c2d4e@1a2b3c4d>";
        QTest::newRow("personal, token") << "" << "" << false << "<:wave:0f9c2d4e>" << "<:wave:0f9c2d4e>";
        QTest::newRow("other server, shortcode asked") << "9f9f9f9f" << "9f9f9f9f" << true
                                                       << "<:wave:0f9c2d4e@9f9f9f9f>" << "<:wave:0f9c2d4e@9f9f9f9f>";
        QTest::newRow("search result of another server") << "9f9f9f9f" << "" << true << ":wave:"
                                                         << "<:wave:0f9c2d4e@9f9f9f9f>";
    }
    void customPickValues()
    {
        QFETCH(QString, source);
        QFETCH(QString, sectionServer);
        QFETCH(bool, preferShortcode);
        QFETCH(QString, value);
        QFETCH(QString, recorded);
        // The table's string columns can't say "absent", so an empty text stands for it and
        // becomes nullopt here and for the section's server.
        const CustomEmoji e =
            pickerEmoji(QStringLiteral("0f9c2d4e"), QStringLiteral("wave"), source.isEmpty() ? std::nullopt : std::optional(source));
        const auto server = sectionServer.isEmpty() ? std::nullopt : std::optional(sectionServer);
        QCOMPARE(emoji_picker::customPickValue(e, server, preferShortcode), value);
        // toToken takes no preferShortcode, so the recorded form keeps id and server even where
        // the picked value is a bare shortcode.
        QCOMPARE(e.toToken(server), recorded);
    }

    // In shortcode mode only a token without a server turns into :name:, animated or not. One with
    // a server keeps its token. An entry that looks like a token but does not parse is returned as
    // it is, with record false.
    void mostUsedPickValues_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("preferShortcode");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("record");
        QTest::newRow("unicode") << "🎉" << true << "🎉" << true;
        QTest::newRow("personal token, shortcode") << "<:wave:0f9c2d4e>" << true << ":wave:" << true;
        QTest::newRow("animated personal, shortcode") << "<a:dance:0f9c2d4e>" << true << ":dance:" << true;
        QTest::newRow("server token keeps its token") << "<:wave:0f9c2d4e@1a2b3c4d>" << true
                                                      << "<:wave:0f9c2d4e@1a2b3c4d>" << true;
        QTest::newRow("token without shortcode mode") << "<:wave:0f9c2d4e>" << false << "<:wave:0f9c2d4e>" << true;
        // emoji_tokens::parse accepts this same text, so the most-used list is stricter about case
        // than the general token grammar.
        QTest::newRow("case matters: not parsed") << "<:Wave:0F9C2D4E>" << true << "<:Wave:0F9C2D4E>" << false;
        QTest::newRow("broken token") << "<nope>" << true << "<nope>" << false;
    }
    void mostUsedPickValues()
    {
        QFETCH(QString, entry);
        QFETCH(bool, preferShortcode);
        QFETCH(QString, value);
        QFETCH(bool, record);
        const auto pick = emoji_picker::mostUsedPickValue(entry, preferShortcode);
        QCOMPARE(pick.value, value);
        QCOMPARE(pick.record, record);
    }

    // The open server is 1a2b3c4d. allowPersonal decides for tokens without a server and
    // allowExternal for tokens of another one; Unicode emojis and the open server's own pass with
    // both switched off. In the personal and other-server rows the two flags are opposite, so
    // reading the wrong one fails.
    void mostUsedLocks_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("allowPersonal");
        QTest::addColumn<bool>("allowExternal");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("unicode never") << "😀" << false << false << false;
        QTest::newRow("personal allowed") << "<:wave:0f9c2d4e>" << true << false << false;
        QTest::newRow("personal forbidden") << "<:wave:0f9c2d4e>" << false << true << true;
        QTest::newRow("open server's never") << "<:wave:0f9c2d4e@1a2b3c4d>" << false << false << false;
        QTest::newRow("other server forbidden") << "<:wave:0f9c2d4e@9f9f9f9f>" << true << false << true;
        QTest::newRow("other server allowed") << "<:wave:0f9c2d4e@9f9f9f9f>" << false << true << false;
    }
    void mostUsedLocks()
    {
        QFETCH(QString, entry);
        QFETCH(bool, allowPersonal);
        QFETCH(bool, allowExternal);
        QFETCH(bool, blocked);
        QCOMPARE(emoji_picker::isMostUsedBlocked(entry, allowPersonal, allowExternal, QStringLiteral("1a2b3c4d")),
                 blocked);
    }

    void mostUsedListKeeps32NewestWithoutDuplicates()
    {
        Preferences &prefs = fx->app().preferences();
        QVERIFY(emoji_picker::readMostUsed(prefs).isEmpty());
        // 33 different entries, one more than the list holds, so the oldest has to go.
        for (int i = 0; i < 33; ++i)
            QVERIFY(emoji_picker::recordMostUsed(prefs, QStringLiteral("e%1").arg(i)));
        QStringList list = emoji_picker::readMostUsed(prefs);
        QCOMPARE(list.size(), 32);
        // Newest first: e32 down to e1.
        QCOMPARE(list.first(), QStringLiteral("e32"));
        QCOMPARE(list.last(), QStringLiteral("e1")); // e0 dropped
        // Recorded once from the middle of the list and once when already in front. Both times the
        // entry moves instead of being added, so the size stays 32 and nothing else drops out.
        QVERIFY(emoji_picker::recordMostUsed(prefs, QStringLiteral("e10")));
        QVERIFY(emoji_picker::recordMostUsed(prefs, QStringLiteral("e10")));
        list = emoji_picker::readMostUsed(prefs);
        QCOMPARE(list.size(), 32);
        QCOMPARE(list.first(), QStringLiteral("e10"));
        QCOMPARE(list.count(QStringLiteral("e10")), 1);
        // A value of the wrong shape reads as empty; stray non-texts in a list are skipped.
        QVERIFY(prefs.setValue(QStringLiteral("emoji_picker_mru"), Json("oops")));
        QVERIFY(emoji_picker::readMostUsed(prefs).isEmpty());
        // Written straight under the key that readMostUsed reads. The 3 is skipped and the texts
        // around it keep their order.
        QVERIFY(prefs.setValue(QStringLiteral("emoji_picker_mru"), Json::array({"a", 3, "b"})));
        QCOMPARE(emoji_picker::readMostUsed(prefs), (QStringList{"a", "b"}));
    }

    // The width is 440, so in the roomy row x is 400 + 20 - 220 = 200 and y is 700 - 8 - 400 =
    // 292. The centre is x plus half the width: QRect::center() would give 419 for this anchor and
    // move the panel to 199.
    void anchoredGeometry_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("panel");
        // Centred on the anchor, 400 high at most, bottom 8 above the anchor.
        QTest::newRow("roomy") << QRect(400, 700, 40, 40) << QSize(1200, 800) << QRect(200, 292, 440, 400);
        // Centring would give 1150 + 20 - 220 = 950; x is held at 1200 - 440 - 12 = 748, which
        // leaves a margin of 12.
        QTest::newRow("near the right edge") << QRect(1150, 700, 40, 40) << QSize(1200, 800) << QRect(748, 292, 440, 400);
        // Centring would give -200, so x is raised to the margin of 12.
        QTest::newRow("near the left edge") << QRect(0, 700, 40, 40) << QSize(1200, 800) << QRect(12, 292, 440, 400);
        // 200 - 20 = 180, raised to 260; the panel would start above the window and slides down.
        QTest::newRow("200 below the top") << QRect(400, 200, 40, 40) << QSize(1200, 800) << QRect(200, 12, 440, 260);
        // 320 - 20 = 300 lies between 260 and 400 and is taken as it is. The 20 is the gap of 8
        // plus the top margin of 12, so y comes out at exactly 12.
        QTest::newRow("between min and max") << QRect(400, 320, 40, 40) << QSize(1200, 800) << QRect(200, 12, 440, 300);
        // Under 284 high the maximum H - 24 wins over the minimum 260.
        QTest::newRow("short window") << QRect(400, 230, 40, 20) << QSize(1200, 250) << QRect(200, 12, 440, 226);
    }
    void anchoredGeometry()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, window);
        QFETCH(QRect, panel);
        // In the short window the height is 250 - 24 = 226. y would be 230 - 8 - 226 = -4 and
        // becomes 12, so the panel ends at 238, again 12 from the edge.
        QCOMPARE(emoji_picker::anchoredPanelGeometry(anchor, window), panel);
    }

    void settingsLauncherSlot()
    {
        // The first opener adds 1 and the second 10, so the total tells which of them ran and how
        // often.
        int opened = 0;
        QVERIFY(!EmojiSettingsLauncher::canOpen(fx->app().mode()));
        EmojiSettingsLauncher::open(fx->app().mode()); // nothing to call
        // Held by shared_ptr because std::function objects can't be compared with each other;
        // unregister recognises an opener by its pointer.
        auto first = std::make_shared<const std::function<void()>>([&] { ++opened; });
        auto second = std::make_shared<const std::function<void()>>([&] { opened += 10; });
        EmojiSettingsLauncher::setOpener(first);
        QVERIFY(EmojiSettingsLauncher::canOpen(fx->app().mode()));
        // Replaces the first opener without unregistering it. A late unregister by the former
        // owner must then leave the new one in place.
        EmojiSettingsLauncher::setOpener(second);
        EmojiSettingsLauncher::unregister(first); // not the one held: stays
        EmojiSettingsLauncher::open(fx->app().mode());
        QCOMPARE(opened, 10);
        // Off-grid mode blocks opening although an opener is still held, and open() checks this
        // itself: the total stays 10.
        fx->app().mode().enterOffgrid();
        QVERIFY(!EmojiSettingsLauncher::canOpen(fx->app().mode()));
        EmojiSettingsLauncher::open(fx->app().mode());
        QCOMPARE(opened, 10);
        // The mode goes back first, so the last canOpen is false for want of an opener and not
        // because of off-grid mode.
        testsupport::app().mode().reset();
        EmojiSettingsLauncher::unregister(second);
        QVERIFY(!EmojiSettingsLauncher::canOpen(fx->app().mode()));
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
VEBRIN_TEST(TestEmojiPickerRules)
#include "emoji_picker_rules_test.moc"
