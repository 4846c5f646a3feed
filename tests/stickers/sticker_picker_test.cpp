// The sticker picker and the sticker picture offscreen against a scripted community server: the
// groups of every joined server sorted with the open one first, stickers of other servers locked
// when the open server refuses them, the search, the empty views (a failed load included), the
// sheet's result, and the missing-picture placeholder at 60 and 120 px; dark and light pictures of
// the sheet loading, listing and empty.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/motion.h"
#include "kit/images/network_image_cache.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "features/stickers/sticker_image.h"
#include "features/stickers/sticker_picker_sheet.h"
#include "peer_session.h"
#include "screens.h"
#include "test_peer.h"
#include "sticker_test_support.h"
#include "test_registry.h"
#include "ui_caches.h"

using testpeer::Reply;
using testsupport::await;
using namespace stickertest;

namespace {

// Loads the sticker picker from scripted servers and reads back its headings, cells, empty texts
// and chosen sticker. init() starts a session whose open server is /c/home, and the route helpers
// then say what the servers answer. loaded() builds a sheet, starts it and waits for the end of
// its load; routes must be in place by then. sheetResult() goes through pick() instead, to test
// the sheet over a window. One slot leaves the picker aside and tests the placeholder of a single
// picture.
QStringList titles(const StickerPickerSheet &sheet)
{
    QStringList out;
    for (const StickerGroupHeader *h : sheet.headers())
        out << h->title();
    return out;
}

// Follows the order of the cells, which is that of the groups, so the tests check sorting and
// filtering in one comparison.
QStringList cellNames(const StickerPickerSheet &sheet)
{
    QStringList out;
    for (const StickerCell *c : sheet.cells())
        out << c->sticker().name();
    return out;
}

} // namespace

// No sheet is kept in a member: each test holds its own in a local variable, so it is gone before
// cleanup() stops the session it works on.
class TestStickerPicker : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // One picture cache for the whole run, put into each test's context.

    std::shared_ptr<NetworkImageCache> m_images;

    QString url(const char *path) const { return peer->baseUrl() + QString::fromLatin1(path); }
    // Routes the member's server list, each server wrapped in an object under "server". Starting
    // from Json::array() matters for an empty list, which must be written as [] and not as null.
    void routeServers(const QList<Json> &servers)
    {
        Json list = Json::array();
        for (const Json &s : servers)
            list.push_back(Json{{"server", s}});
        peer->route("GET", "/me/servers", Reply::json(200, json::dump(Json{{"servers", list}})));
    }
    // The open server "Home" with two stickers, and two other servers answering in the wrong order.
    void routeThreeServers(bool allowExternal)
    {
        // Listed as zoo, Home, Aquarium: neither sorted nor with the open server first, so the
        // sheet has to do both itself.
        routeServers({Json{{"id", "s3"}, {"name", "zoo"}, {"api_url", url("/c/zoo")}},
                      Json{{"id", "s1"}, {"name", "Home"}, {"api_url", url("/c/home")}},
                      Json{{"id", "s2"}, {"name", "Aquarium"}, {"api_url", url("/c/aqua")}}});
        // Only the open server's settings are routed: it decides whether stickers of other servers
        // may be used in it.
        peer->route("GET", "/c/home/settings", Reply::json(200, json::dump(Json{{"allow_external_emojis", allowExternal}})));
        peer->route("GET", "/c/home/stickers",
                    Reply::json(200, listJson({sticker("h1", "happy cat", "😺"), sticker("h2", "wave", "👋")})));
        peer->route("GET", "/c/zoo/stickers", Reply::json(200, listJson({sticker("z1", "lion")})));
        // The delay makes this answer come last, so groups placed in the order of arrival would
        // put the zoo before the aquarium.
        peer->route("GET", "/c/aqua/stickers", Reply::json(200, listJson({sticker("a1", "fish")})).delay(100));
        // The pictures of all four stickers are routed under the open server's address, those from
        // other servers too.
        for (const char *id : {"h1", "h2", "z1", "a1"})
            peer->route("GET", QStringLiteral("/c/home/pictures/%1").arg(QLatin1String(id)),
                        Reply::json(200, png(64, 64, QColor(0x4FC3F7))));
    }
    // Returns a sheet whose load has ended, well or badly. The caller owns it and the sheet has no
    // parent, so it goes when the test's variable does.
    std::unique_ptr<StickerPickerSheet> loaded()
    {
        auto sheet = std::make_unique<StickerPickerSheet>(fx->session(), CommunityTarget::atUrl(url("/c/home")));
        sheet->resize(520, 480);
        sheet->show();
        // The spy has to listen before start(), or a signal sent early would be missed and the
        // wait would run out.
        QSignalSpy done(sheet.get(), &StickerPickerSheet::loadFinished);
        sheet->start();
        // QVERIFY returns without a value, which a function returning a pointer does not allow;
        // the lambda gives it something to return from. After a failed wait the sheet is still
        // returned.
        [&] { QVERIFY(done.wait(5000)); }();
        return sheet;
    }

private Q_SLOTS:
    void initTestCase()
    {
        motion::setAnimationsEnabled(false);
        QVERIFY(m_dir.isValid());
        m_images = std::make_shared<NetworkImageCache>(m_dir.filePath(QStringLiteral("images")));
    }
    void cleanupTestCase() { m_images.reset(); }
    void init()
    {
        QVERIFY(startPeerSession());
        testsupport::useImageCache(fx->app(), m_images);
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        // pick() is given the session and no server, so the open one has to be stored here for it.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), url("/c/home"), false));
    }
    void cleanup() { stopPeerSession(); }

    void groupsSortedOpenFirst()
    {
        routeThreeServers(true);
        auto sheet = loaded();
        QVERIFY(!sheet->isLoading());
        QCOMPARE(sheet->view(), StickerPickerSheet::View::list);
        // The open server leads although "Home" sorts after "Aquarium"; the rest are in order of
        // name. Headings are drawn in capitals.
        QCOMPARE(titles(*sheet), (QStringList{"HOME", "AQUARIUM", "ZOO"}));
        for (const StickerGroupHeader *h : sheet->headers())
            QVERIFY(!h->lock());
        for (StickerCell *c : sheet->cells())
            QVERIFY(!c->isLocked());
    }

    // With other servers' emoji refused, their cells are dimmed, locked and cannot be picked.
    void lockedGroupsAreNotClickable()
    {
        routeThreeServers(false);
        auto sheet = loaded();
        QVERIFY(!sheet->allowsExternal());
        // value_or(true) makes an answer that was never stored fail the check too, so this shows
        // that loading saved the refusal in the session.
        QVERIFY(!fx->session().stickers().cachedAllowsExternal().value_or(true));
        const QList<StickerGroupHeader *> headers = sheet->headers();
        // Makes sure that three headers exist before they are read by index.
        QCOMPARE(headers.size(), 3);
        QVERIFY(!headers[0]->lock());
        QVERIFY(headers[1]->lock() && headers[2]->lock());
        QCOMPARE(headers[1]->lock()->toolTip(), i18n::tr(QStringLiteral("sticker_external_locked")));

        QStringList picked;
        connect(sheet.get(), &StickerPickerSheet::picked, this, [&picked](const Sticker &s) { picked << s.name(); });
        for (StickerCell *c : sheet->cells()) {
            // "s1" is the id of the open server in the routed list. A sticker without a server id
            // would count as foreign here.
            const bool other = c->sticker().serverId() != std::optional<QString>(QStringLiteral("s1"));
            QCOMPARE(c->isLocked(), other);
            if (other) {
                QCOMPARE(c->toolTip(), i18n::tr(QStringLiteral("sticker_external_locked")));
                QTest::mouseClick(c, Qt::LeftButton);
            }
        }
        // Checked after the clicks on the locked cells, so a sticker that got through would be in
        // the list.
        QVERIFY(picked.isEmpty());
        StickerCell *mine = sheet->cells()[0];
        QCOMPARE(mine->toolTip(), QStringLiteral("😺 happy cat"));
        // The same click on a cell of the open server does pick, which shows that the empty list
        // above is due to the lock.
        QTest::mouseClick(mine, Qt::LeftButton);
        QCOMPARE(picked, QStringList{QStringLiteral("happy cat")});
    }

    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("upper case finds lower case") << "CAT" << QStringList{"happy cat"};
        QTest::newRow("emoji as typed") << "👋" << QStringList{"wave"};
        // The "i" is in "fish" and "lion" but in neither sticker of the open server, so its group
        // drops out and the others keep their order.
        QTest::newRow("other groups too") << "i" << QStringList{"fish", "lion"};
        QTest::newRow("no match") << "dragon" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        routeThreeServers(true);
        auto sheet = loaded();
        // QTest types Latin-1 only; other text comes as one key event carrying it.
        if (typed.toLatin1() == typed.toUtf8())
            QTest::keyClicks(sheet->searchField(), typed);
        else
            QTest::sendKeyEvent(QTest::Click, sheet->searchField(), Qt::Key_unknown, typed, Qt::NoModifier);
        // Makes sure first that the text arrived in the field, so a wrong result below is the
        // fault of the search and not of the typing.
        QCOMPARE(sheet->searchField()->text(), typed);
        QCOMPARE(cellNames(*sheet), names);
        if (names.isEmpty()) {
            // An unsuccessful search has a title of its own and no hint, unlike the view for
            // having no stickers at all.
            QCOMPARE(sheet->view(), StickerPickerSheet::View::empty);
            QCOMPARE(sheet->emptyTitle(), i18n::tr(QStringLiteral("sticker_no_match")));
            QCOMPARE(sheet->emptyHint(), QString());
        }
        sheet->searchField()->clear();
        // Clearing the field brings back all four cells: two from Home and one from each of the
        // others.
        QCOMPARE(cellNames(*sheet).size(), 4);
        QCOMPARE(sheet->view(), StickerPickerSheet::View::list);
    }

    // No server reachable and no stickers: after loading the empty view with its hint.
    void nothingAnywhere_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("empty list") << 200;
        QTest::newRow("failed loads") << 500;
    }
    void nothingAnywhere()
    {
        QFETCH(int, status);
        // With 500 the server list, the settings and the stickers all fail. The load must still
        // report its end, or loaded() would wait in vain, and the view is the same as for empty
        // lists.
        peer->route("GET", "/me/servers", Reply::json(status, status == 200 ? R"({"servers":[]})" : R"({"error":"x"})"));
        peer->route("GET", "/c/home/settings", Reply::json(status, "{}"));
        peer->route("GET", "/c/home/stickers", Reply::json(status, status == 200 ? R"({"stickers":[]})" : "{}"));
        auto sheet = loaded();
        QVERIFY(!sheet->isLoading());
        QCOMPARE(sheet->view(), StickerPickerSheet::View::empty);
        QCOMPARE(sheet->emptyTitle(), i18n::tr(QStringLiteral("sticker_none")));
        QCOMPARE(sheet->emptyHint(), i18n::tr(QStringLiteral("sticker_none_hint")));
    }

    // With no joined servers listed, nothing gives the open server a name. Its stickers are shown
    // all the same, under the translated word for a server in capitals.
    void groupWithoutNameIsServer()
    {
        routeServers({});
        peer->route("GET", "/c/home/settings", Reply::json(200, "{}"));
        peer->route("GET", "/c/home/stickers", Reply::json(200, listJson({sticker("h1", "happy cat")})));
        auto sheet = loaded();
        QCOMPARE(titles(*sheet), QStringList{i18n::tr(QStringLiteral("emoji_tab_server")).toUpper()});
    }

    // The sheet over a window: a click ends it with the sticker; Escape, the barrier and a drag to
    // the least height end it with none.
    void sheetResult_data()
    {
        QTest::addColumn<QString>("how");
        // An empty result stands for a sheet closed without a sticker.
        QTest::addColumn<QString>("result");
        QTest::newRow("click") << "click" << "happy cat";
        QTest::newRow("escape") << "escape" << "";
        QTest::newRow("barrier") << "barrier" << "";
        QTest::newRow("drag down") << "drag" << "";
    }
    void sheetResult()
    {
        QFETCH(QString, how);
        QFETCH(QString, result);
        routeThreeServers(true);
        QWidget window;
        window.resize(600, 800);
        window.show();
        // pick() puts the sheet over the window before it first suspends, so it can be looked up
        // on the next line while the task is still waiting for the user.
        auto task = StickerPickerSheet::pick(&window, fx->session());
        BottomSheet *sheet = window.findChild<BottomSheet *>();
        QVERIFY(sheet);
        // 480 of the window's 800 px: the sheet opens at 0.6 of the height.
        QCOMPARE(sheet->panel()->height(), 480);
        auto *picker = qobject_cast<StickerPickerSheet *>(sheet->content());
        QVERIFY(picker);
        // The cells come with the loaded lists, so the click below has to wait for them.
        QTRY_VERIFY(!picker->isLoading());
        if (how == QLatin1String("click")) {
            QTest::mouseClick(picker->cells()[0], Qt::LeftButton);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(sheet, Qt::Key_Escape);
        } else if (how == QLatin1String("barrier")) {
            // The panel takes the lower 480 px and starts at y = 320, so this point hits the
            // barrier above it.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
        } else {
            QWidget *handle = sheet->handle();
            const QPoint from = handle->rect().center();
            QTest::mousePress(handle, Qt::LeftButton, {}, from);
            QTest::mouseMove(handle, from + QPoint(0, 160));
            // 160 px of 800 are 0.2 of the height, and 0.6 - 0.2 leaves 0.4.
            QCOMPARE(sheet->fraction(), 0.4);
            QTest::mouseMove(handle, from + QPoint(0, 400));
            // The second move goes far past the least height, where the fraction stops; letting go
            // there closes the sheet.
            QCOMPARE(sheet->fraction(), BottomSheet::kMinFraction);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, 400));
        }
        // Waits for the task to end, so a way of closing that left it hanging would not get as far
        // as the comparison.
        const std::optional<Sticker> chosen = await(std::move(task));
        QCOMPARE(chosen ? chosen->name() : QString(), result);
    }

    // A picture that cannot be loaded: the placeholder, with the name from 80 px up.
    void missingPicture_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::newRow("60: icon only") << 60 << "party parrot" << 0;
        // One pixel below the limit: the name is drawn from exactly 80 px on.
        QTest::newRow("79: icon only") << 79 << "cat" << 0;
        QTest::newRow("80: icon and name") << 80 << "cat" << 1;
        QTest::newRow("120: icon and name") << 120 << "party parrot" << 1;
        QTest::newRow("120: two lines at most") << 120 << "a very long sticker name that goes on and on and on" << 2;
    }
    void missingPicture()
    {
        QFETCH(int, size);
        QFETCH(QString, name);
        QFETCH(int, lines);
        peer->route("GET", "/c/home/pictures/gone", Reply::json(404, R"({"error":"gone"})"));
        // The address is relative and is joined to the open server's base, so it leads to the
        // /c/home/pictures/gone routed above.
        Sticker s = Sticker::fromJson(Json{{"id", "gone"}, {"name", name}, {"url", "/pictures/gone"}});
        StickerImage image(fx->app().ui().imagesPtr(), url("/c/home"), s, size, true);
        image.resize(size, size);
        image.show();
        QTRY_COMPARE(image.state(), StickerImage::State::missing);
        StickerMissing *missing = image.missing();
        QVERIFY(missing && missing->isVisible());
        QCOMPARE(missing->size(), QSize(size, size));
        // Integer division: 79 px give an icon of 19, 60 give 15 and 120 give 30.
        QCOMPARE(missing->iconSize(), size / 4);
        const QStringList drawn = missing->nameLines();
        QCOMPARE(drawn.size(), lines);
        if (lines == 1)
            QCOMPARE(drawn[0], name);
        if (lines == 2) {
            // The name starts on the first line; the second is cut with an ellipsis.
            QVERIFY(name.startsWith(drawn[0]));
            // U+2026 is the single ellipsis character, not three dots.
            QVERIFY(drawn[1].endsWith(QChar(0x2026)));
        }
        // The tooltip holds the full name at every size, which is where the name can be read when
        // it is cut or left out.
        QCOMPARE(image.toolTip(), name);
        const QImage shot = image.grab().toImage();
        // The saved picture is of a placeholder built directly, so it needs no failed load. The
        // sticker and the size are captured by value.
        testsupport::saveScreens(QStringLiteral("sticker_missing_%1").arg(size), [s, size] {
            auto *view = new StickerMissing(s.name(), size);
            view->resize(size, size);
            return view;
        }, QSize(size, size));
        QVERIFY(!shot.isNull());
    }

    void screens()
    {
        routeThreeServers(false);
        // Replaces the zoo's list from the line above with one that has a second sticker. No
        // picture is routed for "z2", so the list also shows a placeholder.
        peer->route("GET", "/c/zoo/stickers", Reply::json(200, listJson({sticker("z1", "lion"), sticker("z2", "gone")})));
        // Phase 0 gives the sheet before loading, 1 the loaded list and 2 a search without a
        // match.
        auto make = [this](int phase) {
            return [this, phase]() -> QWidget * {
                auto *sheet = new StickerPickerSheet(fx->session(), CommunityTarget::atUrl(url("/c/home")));
                if (phase == 0)
                    return sheet; // not started: the loader
                QSignalSpy done(sheet, &StickerPickerSheet::loadFinished);
                sheet->start();
                (void)done.wait(5000);
                // No sticker is called "dragon", so the sheet changes to its empty view.
                if (phase == 2)
                    QTest::keyClicks(sheet->searchField(), QStringLiteral("dragon"));
                sheet->resize(520, 560);
                sheet->show();
                (void)QTest::qWaitFor(
                    [sheet] {
                        // Waits until each picture is either shown or known to be missing, so that
                        // none is caught while loading.
                        for (auto *i : sheet->findChildren<StickerImage *>())
                            if (i->state() != StickerImage::State::shown && i->state() != StickerImage::State::missing)
                                return false;
                        return true;
                    },
                    5000);
                return sheet;
            };
        };
        testsupport::saveScreens(QStringLiteral("sticker_sheet_loading"), make(0), QSize(520, 560));
        const auto list = testsupport::saveScreens(QStringLiteral("sticker_sheet_list"), make(1), QSize(520, 560));
        QVERIFY(list.dark != list.light);
        testsupport::saveScreens(QStringLiteral("sticker_sheet_empty"), make(2), QSize(520, 560));
    }
};

VEBRIN_TEST(TestStickerPicker)
#include "sticker_picker_test.moc"
