// The emoji picker on screen, clicked and typed into against scripted servers: the central
// service (personal emoji, the server list), the open community server (policy, emoji) and two
// other joined servers. Pictures of each state go to <build>/screens/.
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "kit/controls/toasts/toast_messenger.h"
#include "kit/images/emoji_glyph_cache.h"
#include "kit/images/network_image_cache.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/emoji/emoji_settings_launcher.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "features/emoji/emoji_picker_dialog.h"
#include "features/emoji/emoji_picker_grid.h"
#include "features/emoji/emoji_picker_parts.h"
#include "features/emoji/picker_custom_art.h"
#include "peer_session.h"
#include "screens.h"
#include "test_peer.h"
#include "test_registry.h"
#include "ui_caches.h"

using testpeer::Reply;
using testsupport::await;

namespace {

// The id of the open server is sent by both its own /info and the joined-server list of the
// central service, and the two must agree. The ids return in section ids ("server_" plus the id)
// and after the "@" in emoji tokens.
constexpr auto kOpenId = "1a2b3c4d-0000-4000-8000-000000000001";
constexpr auto kServerAId = "9f9f9f9f-0000-4000-8000-00000000000a";
constexpr auto kServerBId = "8e8e8e8e-0000-4000-8000-00000000000b";

// A 64 by 64 transparent picture with a 56 pixel shape inside a margin of 4: a disc, or a rounded
// square when `square` is set. It is encoded as a real PNG, since the picker has to decode it.
QByteArray picture(const QColor &color, bool square = false)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    if (square)
        p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    else
        p.drawEllipse(QRectF(4, 4, 56, 56));
    // The painter has to let go of the image before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Reply png(const QByteArray &bytes)
{
    Reply r;
    r.status = 200;
    r.body = bytes;
    r.header("Content-Type", "image/png");
    return r;
}

// The tests pass a path without a host as the url, so the picture is looked for on the server that
// listed the emoji. script() therefore gives the servers that have emoji picture routes of their
// own.
Json emojiJson(const std::string &id, const std::string &name, const std::string &url)
{
    return Json{{"id", id}, {"name", name}, {"url", url}, {"animated", false}};
}

QStringList sectionIds(const QList<EmojiSection> &sections)
{
    QStringList out;
    for (const auto &s : sections)
        out << s.id;
    return out;
}

} // namespace

class TestEmojiPicker : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    QTemporaryDir m_images;
    // One picture and one glyph cache for the whole run, put into each test's context.
    std::shared_ptr<NetworkImageCache> m_imageCache;
    // Shared over the whole run, because drawing the glyphs is the slow part: openPicker allows up
    // to a minute for it, and later pickers find them ready.
    std::shared_ptr<EmojiGlyphCache> m_glyphs;
    std::unique_ptr<testpeer::TestPeer> m_open;
    std::unique_ptr<testpeer::TestPeer> m_serverA;
    std::unique_ptr<testpeer::TestPeer> m_serverB;
    std::unique_ptr<QWidget> m_window;
    // Values handed over by pickers opened through openPicker, in the order of the clicks; init()
    // empties it.
    QStringList m_picked;

    SessionContext &session() { return fx->session(); }

    // The open server's policy and the emoji of every server. Pictures answer after `pictureDelayMs`
    // (or never, with -1).
    void script(bool allowExternal, bool allowPersonal, int pictureDelayMs = 0)
    {
        const Json settings{{"allow_external_emojis", allowExternal}, {"allow_personal_emojis", allowPersonal}};
        m_open->route("GET", "/settings", Reply::json(200, json::dump(settings)));
        m_open->route("GET", "/info", Reply::json(200, json::dump(Json{{"server_id", kOpenId}})));
        // The order matters, as the tests address cells by index: in the section "current", 0 is
        // party, 1 is smiley_cat and 2 is wave. For Server A below, 0 is blob_yes and 1 is
        // blob_no.
        m_open->route("GET", "/emojis",
                      Reply::json(200, json::dump(Json{{"emojis", Json::array({emojiJson("0a0a0a0a-1", "party", "/img/party.png"),
                                                                              emojiJson("0a0a0a0a-2", "smiley_cat", "/img/cat.png"),
                                                                              emojiJson("0a0a0a0a-3", "wave", "/img/wave.png")})},
                                                       {"limit", 50},
                                                       {"can_manage", true}})));
        m_serverA->route("GET", "/emojis",
                         Reply::json(200, json::dump(Json{{"emojis", Json::array({emojiJson("0b0b0b0b-1", "blob_yes", "/img/yes.png"),
                                                                                 emojiJson("0b0b0b0b-2", "blob_no", "/img/no.png")})}})));
        // A joined server with an empty list, there to show that it gets no section.
        m_serverB->route("GET", "/emojis", Reply::json(200, R"({"emojis":[]})"));
        peer->route("GET", "/emojis",
                    Reply::json(200, json::dump(Json{{"emojis", Json::array({emojiJson("0c0c0c0c-1", "my_face", "/img/me.png")})}})));
        const auto server = [](const char *id, const std::string &name, const QString &url, const char *icon) {
            Json s{{"id", id}, {"name", name}, {"api_url", url.toStdString()}};
            if (icon)
                s["icon_url"] = icon;
            return Json{{"server", s}, {"position", 0}};
        };
        // The central service names the joined servers, and the api_url of each entry is that test
        // server's own address, so the picker's requests for other servers' emoji end up at
        // m_serverA and m_serverB.
        peer->route("GET", "/me/servers",
                    Reply::json(200, json::dump(Json{{"servers", Json::array({
                                                                     server(kOpenId, "Open Server", m_open->baseUrl(), nullptr),
                                                                     server(kServerAId, "Server A", m_serverA->baseUrl(), nullptr),
                                                                     server(kServerBId, "Server B", m_serverB->baseUrl(), nullptr),
                                                                 })}})));
        // Server B is left out, having no emoji. The others answer all six paths, though each
        // lists only some of them.
        for (auto *p : {m_open.get(), m_serverA.get(), peer.get()}) {
            const QList<std::pair<QString, QColor>> images{
                {"/img/party.png", QColor(0xE9, 0x5D, 0x8C)}, {"/img/cat.png", QColor(0xF2, 0xA5, 0x3B)},
                {"/img/wave.png", QColor(0x4C, 0x9F, 0xE8)},  {"/img/yes.png", QColor(0x4C, 0xC3, 0x7A)},
                {"/img/no.png", QColor(0xD9, 0x4A, 0x4A)},    {"/img/me.png", QColor(0x9B, 0x6B, 0xE8)}};
            for (const auto &[path, color] : images) {
                // A negative delay leaves the request open, so the picture neither arrives nor
                // fails. Of the six paths only /img/me.png contains "me", so the personal emoji is
                // the one square among discs.
                if (pictureDelayMs < 0)
                    p->route("GET", path, Reply::noAnswer());
                else
                    p->route("GET", path, png(picture(color, path.contains(QLatin1String("me")))).delay(pictureDelayMs));
            }
        }
    }

    // The picker belongs to m_window. Null means that the sections were not loaded within 5
    // seconds or the glyphs not drawn within 60. Scripts and stored preferences have to be in
    // place before the call, since the picker reads them while loading.
    CustomEmojiPickerDialog *openPicker(CustomEmojiPickerDialog::Options options, bool waitForPictures = true,
                                        int pictures = 3)
    {
        // Overwrites an onPicked passed in by the caller; the other options, such as onClose, are
        // kept.
        options.onPicked = [this](const QString &value) { m_picked << value; };
        auto *picker = new CustomEmojiPickerDialog(session(), std::move(options), m_window.get());
        // A fixed size keeps the number of cells per row, and with it the positions of the cells,
        // the same in all tests.
        picker->setGeometry(0, 0, 440, 560);
        picker->show();
        if (!QTest::qWaitFor([&] { return !picker->state().isLoading(); }, 5000))
            return nullptr;
        // Glyphs are drawn on a worker; the first picker of the run waits for all of them.
        if (!m_glyphs->waitIdle(60000))
            return nullptr;
        // The result is dropped: a picture that is late changes the look and not the behaviour, so
        // the picker is returned either way.
        if (waitForPictures)
            (void)QTest::qWaitFor([&] { return picker->art().pictureCount() >= pictures; }, 3000);
        QCoreApplication::processEvents();
        return picker;
    }

    // Clicks a cell of the section `id` (scrolled into view first). Moving the pointer lets pending
    // events run (a scroll bar shown or hidden, a resize of the window), which lay the grid out
    // anew and move its cells: the cell is measured again once the pointer stands on it, and the
    // click goes where it is then. False when the section or the cell is missing.
    bool clickCell(CustomEmojiPickerDialog *picker, const QString &id, int index)
    {
        EmojiPickerGrid *grid = picker->grid();
        // Finds the section by its id, because its position depends on the policy and on a running
        // search. Scrolls to it and returns the cell in viewport coordinates, or an empty
        // rectangle when the section or the index does not exist.
        const auto aim = [&]() -> QRect {
            const auto &sections = grid->sections();
            int section = -1;
            for (int i = 0; i < sections.size(); ++i)
                if (sections[i].id == id)
                    section = i;
            if (section < 0 || index >= sections[section].cellCount())
                return {};
            grid->scrollToSection(id, false);
            QRect box = grid->cellRect({section, index});
            // A cell far down a long section can still lie outside after scrolling to the header.
            // Adding its top to the scroll value brings it to the upper edge; the scroll moved it,
            // so it is measured again.
            if (!grid->viewport()->rect().contains(box)) {
                grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + box.top());
                box = grid->cellRect({section, index});
            }
            return box;
        };
        QRect box;
        // Ends once two measurements in a row agree, meaning that the last pointer move shifted
        // nothing. `box` starts empty, so a cell that exists gets at least one move. Ten rounds
        // bound the loop if the layout never settles.
        for (int move = 0; move < 10; ++move) {
            const QRect now = aim();
            if (now.isEmpty() || now == box)
                break;
            box = now;
            QTest::mouseMove(grid->viewport(), box.center());
        }
        // Measured one last time before the click. A cell that vanished during the loop gives an
        // empty rectangle here, which differs from `box`, so this case returns false as well.
        if (box.isEmpty() || aim() != box)
            return false;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
        return true;
    }

    // Reads the saved preference and not the open picker's state, which keeps showing the list as
    // it was loaded.
    QStringList storedMostUsed() { return emoji_picker::readMostUsed(fx->app().preferences()); }

private Q_SLOTS:
    void initTestCase()
    {
        testsupport::screensHost();
        m_glyphs = std::make_shared<EmojiGlyphCache>();
    }
    void cleanupTestCase()
    {
        // The glyphs are drawn on a worker, so it is stopped before the last reference held here
        // is dropped.
        m_glyphs->stop();
        m_glyphs.reset();
    }

    void init()
    {
        QVERIFY(startPeerSession());
        // A cache per test over one disk folder: a picture still loading when its server goes away
        // ends with its cache, never reaching whatever listens on that port next.
        m_imageCache = std::make_shared<NetworkImageCache>(m_images.path());
        // Both caches go into the context before a picker is created, so no picker starts with
        // others.
        testsupport::useImageCache(fx->app(), m_imageCache);
        fx->app().ui().setGlyphs(m_glyphs);
        m_open = std::make_unique<testpeer::TestPeer>();
        m_serverA = std::make_unique<testpeer::TestPeer>();
        m_serverB = std::make_unique<testpeer::TestPeer>();
        QVERIFY(m_open->listen() && m_serverA->listen() && m_serverB->listen());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), m_open->baseUrl()));
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_window->show();
        // The tests work with real mouse events and cell positions, so the window has to be on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_picked.clear();
    }
    void cleanup()
    {
        // The window goes first and takes the pickers still open with it. What that leaves in the
        // event queue is delivered while the session still exists, and again after the session and
        // the image cache are gone.
        m_window.reset();
        m_open.reset();
        m_serverA.reset();
        m_serverB.reset();
        testsupport::deliverQueued();
        // The opener is static and would otherwise carry over into the next test, where it decides
        // whether the add button appears.
        EmojiSettingsLauncher::setOpener(nullptr);
        stopPeerSession();
        m_imageCache.reset();
        testsupport::deliverQueued();
    }

    void sectionsLoadInRankOrder()
    {
        script(true, true);
        CustomEmojiPickerDialog *picker = openPicker({});
        QVERIFY(picker);
        // Only the first four are compared; the eight Unicode categories follow them.
        QCOMPARE(sectionIds(picker->state().sections()).mid(0, 4),
                 (QStringList{"mostUsed", "personal", "current", QStringLiteral("server_") + kServerAId}));
        // A server without emoji gets no section; the open server's takes its name.
        QVERIFY(!sectionIds(picker->state().sections()).contains(QStringLiteral("server_") + kServerBId));
        QCOMPARE(picker->state().sections().at(2).label, QStringLiteral("Open Server"));
        // Most used, personal, the open server and Server A make four entries, and the Unicode
        // categories add eight.
        QCOMPARE(picker->rail()->entryCount(), 4 + 8);
        // One divider after most used, one before the first Unicode category.
        QCOMPARE(picker->rail()->dividerCount(), 2);
        QVERIFY(picker->footer()->lockNotice().isEmpty());
        // The other server's emoji are known to the service, so tokens and shortcodes find them.
        QVERIFY(session().customEmojis().fromCache(QStringLiteral("0b0b0b0b-1")).has_value());
        QCOMPARE(m_open->count("GET", "/settings"), 1 + 1); // the picker's read and the service's list
    }

    // `value` is what the caller receives, `recorded` what goes into the most-used list. A token
    // reads <:name:id@server>, and without the "@" part for a personal emoji. Shortcode mode
    // changes the value for the open server and for personal emoji, but the list keeps the token,
    // which still says which emoji was meant.
    void pickedValues_data()
    {
        QTest::addColumn<bool>("preferShortcode");
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("recorded");
        const QString a = QStringLiteral("server_") + kServerAId;
        const QString openToken = QStringLiteral("<:party:0a0a0a0a-1@%1>").arg(kOpenId);
        const QString aToken = QStringLiteral("<:blob_no:0b0b0b0b-2@%1>").arg(kServerAId);
        QTest::newRow("unicode") << false << "unicode_smileys" << 0 << "😀" << "😀";
        QTest::newRow("unicode, shortcode mode") << true << "unicode_animals" << 0 << "🐵" << "🐵";
        QTest::newRow("open server, token") << false << "current" << 0 << openToken << openToken;
        QTest::newRow("open server, shortcode") << true << "current" << 0 << ":party:" << openToken;
        QTest::newRow("personal, token") << false << "personal" << 0 << "<:my_face:0c0c0c0c-1>"
                                         << "<:my_face:0c0c0c0c-1>";
        QTest::newRow("personal, shortcode") << true << "personal" << 0 << ":my_face:" << "<:my_face:0c0c0c0c-1>";
        // Other servers' emoji stay tokens even in shortcode mode; index 1 of Server A is blob_no.
        QTest::newRow("other server always a token") << true << a << 1 << aToken << aToken;
        QTest::newRow("other server, token mode") << false << a << 1 << aToken << aToken;
    }
    void pickedValues()
    {
        QFETCH(bool, preferShortcode);
        QFETCH(QString, section);
        QFETCH(int, index);
        QFETCH(QString, value);
        QFETCH(QString, recorded);
        script(true, true);
        CustomEmojiPickerDialog *picker = openPicker({.preferShortcode = preferShortcode});
        QVERIFY(picker);
        QVERIFY(clickCell(picker, section, index));
        QCOMPARE(m_picked, QStringList{value});
        // Exactly one entry: nothing was stored before, so the pick is the whole list.
        QCOMPARE(storedMostUsed(), QStringList{recorded});
    }

    void searchResultPickedWithAndWithoutShortcode_data()
    {
        QTest::addColumn<bool>("preferShortcode");
        QTest::addColumn<QString>("value");
        // Differs from pickedValues, where the same emoji picked from its server's section stays a
        // token in this mode.
        QTest::newRow("shortcode: the results name no server") << true << ":blob_no:";
        QTest::newRow("token with its server") << false << QStringLiteral("<:blob_no:0b0b0b0b-2@%1>").arg(kServerAId);
    }
    void searchResultPickedWithAndWithoutShortcode()
    {
        QFETCH(bool, preferShortcode);
        QFETCH(QString, value);
        script(true, true);
        CustomEmojiPickerDialog *picker = openPicker({.preferShortcode = preferShortcode});
        QVERIFY(picker);
        // The last letter matters: "blob_" would match blob_yes as well, while "blob_n" leaves
        // blob_no as the first result.
        QTest::keyClicks(picker->searchField(), QStringLiteral("blob_n"));
        QCOMPARE(sectionIds(picker->grid()->sections()), QStringList{"results"});
        QVERIFY(clickCell(picker, QStringLiteral("results"), 0));
        QCOMPARE(m_picked, QStringList{value});
    }

    void mostUsedMovesToFrontAndKeeps32()
    {
        script(true, true);
        // 31 symbols from U+2600 upwards plus one custom token at index 3 make 32 entries, so the
        // list is exactly full before the first pick.
        QStringList stored;
        for (int i = 0; i < 31; ++i)
            stored << QString(QChar(0x2600 + i)); // ☀ ☁ ...
        stored.insert(3, QStringLiteral("<:wave:0a0a0a0a-3@%1>").arg(kOpenId));
        QCOMPARE(stored.size(), 32);
        // Stored before the picker opens, because an open picker does not follow later changes.
        QVERIFY(fx->app().preferences().setValue(QStringLiteral("emoji_picker_mru"), [&] {
            Json a = Json::array();
            for (const QString &s : stored)
                a.push_back(s.toStdString());
            return a;
        }()));
        CustomEmojiPickerDialog *picker = openPicker({.preferShortcode = true});
        QVERIFY(picker);
        QCOMPARE(picker->state().sections().first().mostUsed, stored);

        // A new pick goes to the front and pushes the oldest out.
        QVERIFY(clickCell(picker, QStringLiteral("unicode_smileys"), 0));
        QStringList now = storedMostUsed();
        QCOMPARE(now.size(), 32);
        QCOMPARE(now.first(), QStringLiteral("😀"));
        QVERIFY(!now.contains(stored.last()));
        // Picking a stored entry moves it to the front, once; the open list keeps showing the
        // list as it was loaded.
        QVERIFY(clickCell(picker, QStringLiteral("mostUsed"), 3));
        QCOMPARE(m_picked.last(), QStringLiteral("<:wave:0a0a0a0a-3@%1>").arg(kOpenId)); // has a server: stays a token
        // Both indexes refer to the list as it was loaded, where 3 is the wave token and 5 is
        // U+2604. In the saved list the first pick has already moved everything down by one. After
        // the two picks the saved list starts with stored[5], then stored[3].
        QVERIFY(clickCell(picker, QStringLiteral("mostUsed"), 5));
        now = storedMostUsed();
        QCOMPARE(now.first(), stored.at(5));
        QCOMPARE(now.at(1), stored.at(3));
        QCOMPARE(now.count(stored.at(3)), 1);
        QCOMPARE(now.size(), 32);
        QCOMPARE(picker->state().sections().first().mostUsed, stored);
    }

    void policyLocksAndRanks()
    {
        script(false, false);
        // Three kinds of stored entry: a token of another server, which the policy blocks, a token
        // of the open server, which it does not, and a plain Unicode emoji.
        QVERIFY(fx->app().preferences().setValue(
            QStringLiteral("emoji_picker_mru"),
            Json::array({QStringLiteral("<:blob_yes:0b0b0b0b-1@%1>").arg(kServerAId).toStdString(),
                         QStringLiteral("<:wave:0a0a0a0a-3@%1>").arg(kOpenId).toStdString(), "🎉"})));
        CustomEmojiPickerDialog *picker = openPicker({});
        QVERIFY(picker);
        const QString a = QStringLiteral("server_") + kServerAId;
        // Locked sections after the unlocked custom ones: locked personal (rank 4), then the
        // locked other server (rank 5).
        QCOMPARE(sectionIds(picker->state().sections()).mid(0, 4), (QStringList{"mostUsed", "current", "personal", a}));
        QVERIFY(picker->state().sections().at(2).locked);
        QVERIFY(picker->state().sections().at(3).locked);
        QVERIFY(!session().customEmojis().serverAllowsExternal());
        // Dividers: after most used, before the first locked entry, before the first category.
        QCOMPARE(picker->rail()->dividerCount(), 3);
        // The footer gives the reason alone. Tooltips and click notices add the name of the
        // section, such as "Server A" or "Most used".
        QCOMPARE(picker->footer()->lockNotice(), QStringLiteral("External emojis are blocked on Open Server"));
        QCOMPARE(picker->rail()->tooltipOf(3), QStringLiteral("External emojis are blocked on Open Server · Server A"));

        QSignalSpy notices(picker, &CustomEmojiPickerDialog::lockedNoticeShown);
        // Both clicks land on cells that exist, so clickCell returns true; the refusal shows in
        // the notices and in m_picked staying empty.
        QVERIFY(clickCell(picker, a, 0));
        QVERIFY(clickCell(picker, QStringLiteral("mostUsed"), 0)); // another server's token
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("External emojis are blocked on Open Server · Server A"));
        QCOMPARE(notices.at(1).at(0).toString(), QStringLiteral("External emojis are blocked on Open Server · Most used"));
        QVERIFY(m_picked.isEmpty());
        QCOMPARE(ToastMessenger::of(picker)->current() != nullptr, true);
        // The open server's own token is not blocked.
        QVERIFY(clickCell(picker, QStringLiteral("mostUsed"), 1));
        QCOMPARE(m_picked, QStringList{QStringLiteral("<:wave:0a0a0a0a-3@%1>").arg(kOpenId)});
        // The rail's locked entry shows the notice instead of scrolling.
        const int before = picker->grid()->verticalScrollBar()->value();
        // Entry 3 is Server A, behind most used, the open server and personal. The scroll value is
        // taken before the click and compared after the events have run, so a queued scroll would
        // be noticed.
        QTest::mouseClick(picker->rail()->viewport(), Qt::LeftButton, {}, picker->rail()->entryRect(3).center());
        QCOMPARE(notices.size(), 3);
        QCoreApplication::processEvents();
        QCOMPARE(picker->grid()->verticalScrollBar()->value(), before);
        // A search never shows emoji of locked sections.
        QTest::keyClicks(picker->searchField(), QStringLiteral("blob"));
        QVERIFY(picker->grid()->sections().isEmpty());

        testsupport::saveScreens(QStringLiteral("emoji-picker-locked"), [&]() -> QWidget * {
            CustomEmojiPickerDialog *shot = openPicker({});
            // Taken out of m_window, the picker becomes a window of its own for the picture and is
            // no longer deleted along with m_window.
            shot->setParent(nullptr);
            return shot;
        }, QSize(440, 520));
    }

    void searchSmilShowsResultsInNameOrder()
    {
        script(true, true);
        CustomEmojiPickerDialog *picker = openPicker({});
        QVERIFY(picker);
        QTest::keyClicks(picker->searchField(), QStringLiteral("smil"));
        const QList<EmojiSection> shown = picker->grid()->sections();
        QCOMPARE(sectionIds(shown), QStringList{"results"});
        QCOMPARE(shown.first().label, QStringLiteral("Results"));
        // Custom emoji match by name as well; of those scripted, only smiley_cat contains "smil".
        // It comes before the Unicode results, which are sorted by name among themselves.
        QCOMPARE(shown.first().customEmojis.size(), 1);
        QCOMPARE(shown.first().customEmojis.first().name(), QStringLiteral("smiley_cat"));
        QVERIFY(shown.first().unicodeEmojis.size() > 10);
        for (int i = 1; i < shown.first().unicodeEmojis.size(); ++i)
            QVERIFY(shown.first().unicodeEmojis[i - 1].name <= shown.first().unicodeEmojis[i].name);
        // The rail keeps every section; tapping one that is not in the list leaves it alone.
        QCOMPARE(picker->rail()->entryCount(), 12);
        // Entries 0 to 3 are the custom sections, so 5 is the second Unicode category. During a
        // search the grid holds the single section "results", so there is nothing to scroll to.
        QTest::mouseClick(picker->rail()->viewport(), Qt::LeftButton, {}, picker->rail()->entryRect(5).center());
        QCoreApplication::processEvents();
        QCOMPARE(picker->grid()->verticalScrollBar()->value(), 0);
        // Hovering the first result describes it in the footer.
        const QRect first = picker->grid()->cellRect({0, 1});
        QTest::mouseMove(picker->grid()->viewport(), first.center());
        QCOMPARE(picker->footer()->titleText(), shown.first().unicodeEmojis.first().name);
        QCOMPARE(picker->footer()->subtitleText(), QStringLiteral("from Results"));
        // Nothing matches: no section, the no-match text.
        QTest::keyClicks(picker->searchField(), QStringLiteral("zzq"));
        QVERIFY(picker->grid()->sections().isEmpty());
        // Clearing brings everything back.
        picker->searchField()->clear();
        QCOMPARE(picker->grid()->sections().size(), picker->state().sections().size());
    }

    // A joined sequence found by search is drawn as the one emoji it stands for, not as its parts
    // side by side (those would fill the whole cell).
    void joinedSequencesDrawAsOneGlyph_data()
    {
        // Each row searches for an emoji's full name, including the colon and comma of "kiss:
        // woman, man". The last row is a single emoji and shows that the width check also holds
        // for an ordinary glyph.
        QTest::addColumn<QString>("search");
        QTest::newRow("heart on fire") << QStringLiteral("heart on fire");
        QTest::newRow("mending heart") << QStringLiteral("mending heart");
        QTest::newRow("eye in speech bubble") << QStringLiteral("eye in speech bubble");
        QTest::newRow("man detective") << QStringLiteral("man detective");
        QTest::newRow("kiss: woman, man") << QStringLiteral("kiss: woman, man");
        QTest::newRow("a single emoji") << QStringLiteral("fire engine");
    }
    void joinedSequencesDrawAsOneGlyph()
    {
        QFETCH(QString, search);
        script(true, true);
        CustomEmojiPickerDialog *picker = openPicker({});
        QVERIFY(picker);
        QTest::keyClicks(picker->searchField(), search);
        const QList<EmojiSection> shown = picker->grid()->sections();
        QVERIFY(!shown.isEmpty() && !shown.first().unicodeEmojis.isEmpty());
        // A reference into `shown`, the local copy, which stays valid whatever the grid does
        // afterwards.
        const UnicodeEmoji &found = shown.first().unicodeEmojis.first();
        QCOMPARE(found.name, search);
        constexpr int kSize = 32;
        // Drawn directly and not through the cache, at a scale of 1.0, so that one pixel of the
        // image is one unit of kSize.
        const QImage glyph = EmojiGlyphCache::render(found.text, kSize, 1.0);
        // Start values from the opposite ends: if no pixel has any opacity, right stays below left
        // and the check after the loop reports it.
        int left = glyph.width();
        int right = -1;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                if (qAlpha(glyph.pixel(x, y)) > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY2(right >= left, "nothing drawn");
        // Allows 15 percent over the size: 32 * 115 / 100 is 36 in whole numbers. Two full glyphs
        // side by side would need about 64.
        QVERIFY2(right - left + 1 <= kSize * 115 / 100, qPrintable(QString::number(right - left + 1)));
    }

    void hoverRepaintsTwoCellsAndDescribesTheEmoji()
    {
        script(true, true);
        CustomEmojiPickerDialog *picker = openPicker({});
        QVERIFY(picker);
        EmojiPickerGrid *grid = picker->grid();
        grid->scrollToSection(QStringLiteral("current"), false);
        QCoreApplication::processEvents();
        // Section 2 is the open server, after most used and personal, and its cell 0 is party.
        const QRect party = grid->cellRect({2, 0});
        QTest::mouseMove(grid->viewport(), party.center());
        QCOMPARE(picker->footer()->titleText(), QStringLiteral(":party:"));
        QCOMPARE(picker->footer()->subtitleText(), QStringLiteral("from Open Server"));
        QCOMPARE(grid->hovered(), (EmojiCellRef{2, 0}));
        // Leaving the grid clears the description and the hint comes back.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(grid->viewport(), &leave);
        QVERIFY(!picker->footer()->hover());
        QCOMPARE(picker->footer()->titleText(), QStringLiteral("Pick an emoji, or upload your own"));
    }

    void unicodeOnlyAsksNothing()
    {
        script(true, true);
        // One custom token and one Unicode emoji. The picker shows just the second, yet must not
        // delete the first from storage.
        QVERIFY(fx->app().preferences().setValue(QStringLiteral("emoji_picker_mru"),
                                                 Json::array({"<:wave:0a0a0a0a-3>", "🎉"})));
        // With an opener set, the missing add button below is due to the Unicode-only mode and not
        // to the lack of a settings page to open.
        EmojiSettingsLauncher::setOpener(std::make_shared<const std::function<void()>>([] {}));
        CustomEmojiPickerDialog *picker = openPicker({.unicodeOnly = true}, false);
        QVERIFY(picker);
        // Counted after loading has finished, so zero means that neither the open server nor the
        // central service was asked, and not that the request was still to come.
        QCOMPARE(m_open->count("GET", "/settings"), 0);
        QCOMPARE(peer->count("GET", "/emojis"), 0);
        QVERIFY(!picker->addButton());
        QCOMPARE(picker->state().sections().first().mostUsed, QStringList{"🎉"});
        QCOMPARE(storedMostUsed().size(), 2); // the custom entry stays stored
        QCOMPARE(picker->rail()->dividerCount(), 2);
        QCOMPARE(picker->footer()->titleText(), QStringLiteral("Pick an emoji"));

        testsupport::saveScreens(QStringLiteral("emoji-picker-unicode"), [&]() -> QWidget * {
            CustomEmojiPickerDialog *shot = openPicker({.unicodeOnly = true}, false);
            shot->setParent(nullptr);
            return shot;
        }, QSize(440, 520));
    }

    void addButtonOpensSettings()
    {
        script(true, true);
        int opened = 0;
        int closed = 0;
        EmojiSettingsLauncher::setOpener(std::make_shared<const std::function<void()>>([&] { ++opened; }));
        // onClose survives openPicker, which replaces onPicked alone. The add button has to close
        // the picker and open the settings, once each.
        CustomEmojiPickerDialog *picker = openPicker({.onClose = [&] { ++closed; }});
        QVERIFY(picker);
        QVERIFY(picker->addButton());
        QCOMPARE(picker->addButton()->text(), QStringLiteral("Add emoji"));
        QTest::mouseClick(picker->addButton(), Qt::LeftButton);
        QCOMPARE(closed, 1);
        QCOMPARE(opened, 1);
    }

    void emptySectionsSayWhy()
    {
        script(true, true);
        // Replaces the route set by script(), so this has to come after it.
        m_open->route("GET", "/emojis", Reply::json(200, R"({"emojis":[]})"));
        CustomEmojiPickerDialog *picker = openPicker({}, false);
        QVERIFY(picker);
        const auto &sections = picker->state().sections();
        QCOMPARE(sections.at(0).cellCount(), 0);             // most used: "Pick an emoji..."
        // Unlike other servers, which lose their section when they have no emoji, the open one
        // keeps its place.
        QCOMPARE(sectionIds(sections).at(2), QStringLiteral("current")); // shown even empty
        QCOMPARE(sections.at(2).cellCount(), 0);
    }

    void failedLoadsAreSilent()
    {
        script(true, true);
        // Four requests fail in different ways: two with 500, one by a dropped connection and one
        // with 503. None of them may keep the picker from finishing its load.
        m_open->route("GET", "/settings", Reply::json(500, R"({"error":"down"})"));
        m_open->route("GET", "/emojis", Reply::json(500, R"({"error":"down"})"));
        m_serverA->route("GET", "/emojis", Reply::drop());
        peer->route("GET", "/emojis", Reply::json(503, "{}"));
        CustomEmojiPickerDialog *picker = openPicker({}, false);
        QVERIFY(picker);
        // Without a readable policy, external emoji count as allowed.
        QVERIFY(picker->state().allowExternalEmojis());
        // Personal and Server A are missing, since nothing came for them. The open server keeps
        // its empty section, and the Unicode categories follow directly.
        QCOMPARE(sectionIds(picker->state().sections()).mid(0, 3), (QStringList{"mostUsed", "current", "unicode_smileys"}));
    }

    void directMessageLocksNothing()
    {
        script(false, false);
        // The scripted policy forbids both kinds, so sections without a lock show that the open
        // server's policy is not applied in a direct message; its settings are not even requested.
        CustomEmojiPickerDialog *picker = openPicker({.isDm = true});
        QVERIFY(picker);
        QCOMPARE(m_open->count("GET", "/settings"), 0);
        const QStringList order = sectionIds(picker->state().sections());
        QVERIFY(!order.contains(QStringLiteral("current")));
        // Every joined server with emoji is an other-server section, the open one too.
        QVERIFY(order.contains(QStringLiteral("server_") + kOpenId));
        QVERIFY(order.contains(QStringLiteral("server_") + kServerAId));
        for (const auto &s : picker->state().sections())
            QVERIFY(!s.locked);
    }

    void anchoredPanel_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("panel");
        // Centred on the button the panel would start at 976 - 220 = 756 and pass the right edge,
        // so it moves left to 1000 - 12 - 440 = 548. Its lower edge is 8 above the button: 640 - 8
        // - 400 = 232.
        QTest::newRow("near the right edge") << QSize(1000, 700) << QRect(960, 640, 32, 32) << QRect(548, 232, 440, 400);
        // Above the button there is room for 200 - 8 - 12 = 180, less than the smallest height of
        // 260. The panel keeps 260 and starts at the margin of 12, so it reaches down to 272 and
        // covers the button. Centred, its left side is 316 - 220 = 96.
        QTest::newRow("200 below the top") << QSize(1000, 700) << QRect(300, 200, 32, 32) << QRect(96, 12, 440, 260);
        // 284 is the smallest height of 260 plus two margins of 12. A window of 250 cannot hold
        // that, so the panel shrinks to 250 - 24 = 226.
        QTest::newRow("window under 284 high") << QSize(800, 250) << QRect(300, 220, 32, 24) << QRect(96, 12, 440, 226);
    }
    void anchoredPanel()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, anchor);
        QFETCH(QRect, panel);
        script(true, true);
        // The panel is placed from the sizes of the window and the button, so both are set before
        // it is shown.
        m_window->resize(window);
        auto *button = new QPushButton(m_window.get());
        button->setGeometry(anchor);
        button->show();
        QStringList picked;
        QWidget *layer = CustomEmojiPickerDialog::showAnchored(m_window.get(), session(), button, false,
                                                              [&](const QString &v) { picked << v; });
        QVERIFY(layer);
        auto *picker = layer->findChild<CustomEmojiPickerDialog *>();
        QVERIFY(picker);
        QCOMPARE(picker->geometry(), panel);
        QCOMPARE(layer->geometry(), m_window->rect());
        QVERIFY(QTest::qWaitFor([&] { return !picker->state().isLoading(); }, 5000));
        // Shortcode mode: the open server's emoji comes back as its shortcode; the panel goes first.
        QPointer<QWidget> layerGuard(layer);
        QVERIFY(clickCell(picker, QStringLiteral("current"), 2));
        QCOMPARE(picked, QStringList{":wave:"});
        QVERIFY(QTest::qWaitFor([&] { return layerGuard.isNull(); }, 2000));
    }

    void anchoredPanelClosesOnOutsideClick()
    {
        script(true, true);
        auto *button = new QPushButton(m_window.get());
        button->setGeometry(500, 600, 32, 32);
        button->show();
        QPointer<QWidget> layer = CustomEmojiPickerDialog::showAnchored(m_window.get(), session(), button, false, {});
        QVERIFY(layer);
        // The layer covers the whole window, so it receives the click. The point lies outside the
        // panel, which starts at x = 516 - 220 = 296 for this button.
        QTest::mouseClick(layer.data(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(QTest::qWaitFor([&] { return layer.isNull(); }, 2000));
    }

    void dialogAndSheetCloseBeforeHandingOver_data()
    {
        QTest::addColumn<bool>("sheet");
        QTest::newRow("modal dialog") << false;
        QTest::newRow("sheet") << true;
    }
    void dialogAndSheetCloseBeforeHandingOver()
    {
        QFETCH(bool, sheet);
        script(true, true);
        // What the pick and the end of the wait saw. Shared, not on this frame: after a failed check
        // the dialog lives on until cleanup, and its end must not write into a returned function.
        struct Seen
        {
            QPointer<QWidget> host;
            bool hostGoneAtPick = false;
            QStringList picked;
            bool finished = false;
        };
        const auto seen = std::make_shared<Seen>();
        const auto onPicked = [seen](const QString &value) {
            // Written at the moment of the pick: the host counts as gone when it is destroyed or
            // merely hidden, as its deletion may follow later.
            seen->hostGoneAtPick = !seen->host || !seen->host->isVisible();
            seen->picked << value;
        };
        // Captures nothing and takes what it needs as parameters, which are copied into the
        // coroutine's frame. They stay valid while it is suspended, even after the lambda itself
        // is gone.
        auto task = [](std::shared_ptr<Seen> done, QCoro::Task<> t) -> QCoro::Task<> {
            co_await std::move(t);
            done->finished = true;
        };
        auto opened = sheet ? CustomEmojiPickerDialog::showMobileSheet(m_window.get(), session(), onPicked)
                            : CustomEmojiPickerDialog::show(m_window.get(), session(), onPicked, false, true);
        // Kept in a variable so that the coroutine has an owner while the test goes on. It is
        // suspended until the dialog or sheet has ended.
        auto running = task(seen, std::move(opened));
        CustomEmojiPickerDialog *picker = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            // show() and showMobileSheet() return a task and not the widget, so the visible picker
            // is looked for among all widgets.
            for (auto *p : QApplication::allWidgets())
                if (auto *d = qobject_cast<CustomEmojiPickerDialog *>(p); d && d->isVisible())
                    picker = d;
            return picker != nullptr;
        }, 5000));
        // Filled in before the click, as the pick callback would treat a null host as one that has
        // gone.
        seen->host = picker->parentWidget();
        QCOMPARE(seen->host->objectName(), sheet ? QStringLiteral("emojiPickerSheet") : QStringLiteral("emojiPickerDialog"));
        if (sheet)
            QCOMPARE(seen->host->geometry(), m_window->rect());
        QVERIFY(QTest::qWaitFor([&] { return !picker->state().isLoading(); }, 5000));
        QVERIFY(clickCell(picker, QStringLiteral("current"), 0));
        // The sheet never uses shortcodes; the dialog was asked for them.
        QCOMPARE(seen->picked,
                 QStringList{sheet ? QStringLiteral("<:party:0a0a0a0a-1@%1>").arg(kOpenId) : QStringLiteral(":party:")});
        QVERIFY(seen->hostGoneAtPick);
        // The awaited task must end too, not just deliver the pick, or a caller waiting on it
        // would hang.
        QVERIFY(QTest::qWaitFor([&] { return seen->finished; }, 5000));
    }

    void screens()
    {
        script(true, true);
        const QSize size(440, 520);
        testsupport::saveScreens(QStringLiteral("emoji-picker-custom"), [&]() -> QWidget * {
            // Six is the number of custom emoji scripted: three on the open server, two on Server
            // A and one personal. The picture is meant to show them all loaded.
            CustomEmojiPickerDialog *shot = openPicker({}, true, 6);
            shot->setParent(nullptr);
            return shot;
        }, size);
        testsupport::saveScreens(QStringLiteral("emoji-picker-search"), [&]() -> QWidget * {
            CustomEmojiPickerDialog *shot = openPicker({});
            QTest::keyClicks(shot->searchField(), QStringLiteral("smil"));
            shot->setParent(nullptr);
            return shot;
        }, size);
        testsupport::saveScreens(QStringLiteral("emoji-picker-no-match"), [&]() -> QWidget * {
            CustomEmojiPickerDialog *shot = openPicker({});
            QTest::keyClicks(shot->searchField(), QStringLiteral("qqqzz"));
            shot->setParent(nullptr);
            return shot;
        }, size);
        // Pictures that never answer (and a cache that has never seen them): the custom cells stay
        // faint squares.
        script(true, true, -1);
        // A separate empty folder, because the one shared by the tests already holds these
        // pictures on disk and could serve them without a request.
        QTemporaryDir coldImages;
        testsupport::useImageCache(fx->app(), std::make_shared<NetworkImageCache>(coldImages.path()));
        const auto shots = testsupport::saveScreens(QStringLiteral("emoji-picker-loading"), [&]() -> QWidget * {
            // Does not wait for pictures, as none will come.
            CustomEmojiPickerDialog *shot = openPicker({}, false);
            shot->setParent(nullptr);
            return shot;
        }, size);
        // Puts the usual cache back before the temporary folder is removed at the end of this
        // method.
        testsupport::useImageCache(fx->app(), m_imageCache);
        QVERIFY(!shots.dark.isNull() && !shots.light.isNull());
        // Identical images would mean that the theme had no effect on the picker.
        QVERIFY(shots.dark != shots.light);
    }
};

VEBRIN_TEST(TestEmojiPicker)
#include "emoji_picker_test.moc"
