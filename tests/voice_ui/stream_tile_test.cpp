// The share tiles and the floating window clicked offscreen: the faces of a tile (card, live
// picture, the own share's paused preview), what a tap does in the touch and the wide layout, the
// hover bar's actions, and the floating window's showing rule, snap, resize and stored record;
// pictures of both, dark and light.
#include <QPainter>
#include <QtTest>

#include "core/voice_view/share_frames.h"
#include "core/voice_view/stream_tile.h"
#include "core/voice_view/stream_watch.h"
#include "features/screen_share/share_fullscreen_viewer.h"
#include "features/voice/stream_floating_window.h"
#include "features/voice/voice_channel_content.h"
#include "features/voice/voice_share_area.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

using namespace voice_view;
namespace sw = voice_view::stream_window;

namespace {

// A double click as the window system hands it on, without QTest's pointer state (its own double
// click leaves the next widget's pointer moves unheard).
void doubleClick(QWidget *w, QPoint at)
{
    // sendEvent delivers the event before it returns, so the widget's handler has already run when
    // the caller looks at the result. No press or release goes ahead of it.
    QMouseEvent press(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
}

// A 16:9 frame whose ball sits at 400,160, that is 80 right of and 20 above the middle at 320,180.
// A picture drawn mirrored or cropped unevenly therefore shows it.
QImage ballFrame()
{
    // QImage leaves its pixels uninitialised, so the fill has to come before the painter draws the
    // ball.
    QImage frame(640, 360, QImage::Format_RGB32);
    frame.fill(QColor(0xFF203050));
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xFFFFC107));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(400, 160), 50, 50);
    return frame;
}

// A share area of two sharers, Bea (remote) and the user's own, 900 by 560.
struct Area
{
    // `watch` and `frames` are declared before `area` on purpose of lifetime: members die in
    // reverse order, so the area goes first, while the two objects it was given pointers to still
    // exist.
    StreamWatch watch;
    ShareFrames frames;
    std::unique_ptr<VoiceShareArea> area = std::make_unique<VoiceShareArea>();
    QStringList opened;
    QStringList controls;

    explicit Area(bool touch = false)
    {
        area->setTouchForTesting(touch);
        area->setFrames(&frames);
        // The ids and the names are parallel lists, matched by index. The third argument names
        // which of the ids is the user's own, here the second.
        area->setShares({QStringLiteral("bea"), QStringLiteral("me")}, {QStringLiteral("Bea"), QStringLiteral("Me (you)")},
                        QStringLiteral("me"), &watch);
        // The area is also the context object, so the connection ends with it. The lambda holds
        // `this`, so an Area has to stay where it was constructed.
        QObject::connect(area.get(), &VoiceShareArea::openRequested, area.get(),
                         [this](const QString &id) { opened << id; });
        // Kept as "id/name", so a request for Bea's controls reads "bea/Bea" in the tests'
        // comparisons.
        QObject::connect(area.get(), &VoiceShareArea::controlsRequested, area.get(),
                         [this](const QString &id, const QString &name) { controls << id + QLatin1Char('/') + name; });
        area->resize(900, 560);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area.get()));
    }
    // The pointer is moved to the spot first, so the area has seen the hover before the press
    // arrives. `at` is in the area's coordinates.
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseMove(area.get(), at);
        QTest::mouseClick(area.get(), button, {}, at);
    }
    // Asks for the tile's rectangle at the moment of the call. Focusing a tile can lay the area
    // out anew, so callers ask again after a click instead of keeping an old point.
    QPoint centre(const QString &id) const { return area->tileRect(id).center(); }
};

} // namespace

class TestStreamTile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A remote share starts as a card because nobody watches it yet, while the own one plays
    // without being watched. The one click on the card's button has two effects, watching and
    // focusing.
    void cardWatchesAndFocuses()
    {
        Area a;
        QCOMPARE(a.area->faceOf(QStringLiteral("bea")), TileFace::card);
        QCOMPARE(a.area->faceOf(QStringLiteral("me")), TileFace::playing);
        a.click(a.area->watchButtonRect(QStringLiteral("bea")).center());
        QVERIFY(a.watch.isWatching(QStringLiteral("bea")));
        QCOMPARE(a.watch.focused(), std::optional<QString>(QStringLiteral("bea"))); // from a large tile
        QCOMPARE(a.area->faceOf(QStringLiteral("bea")), TileFace::playing);
    }

    // The expected picture travels as an int, which a failed comparison prints as a number.
    void pictures_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("track");
        QTest::addColumn<bool>("backgrounded");
        QTest::addColumn<int>("picture");
        QTest::newRow("remote live") << false << false << true << false << int(TilePicture::video);
        QTest::newRow("remote, app paused") << false << true << true << false << int(TilePicture::video);
        // Bea is watched here as in the other rows, but no frame was set for her, and that alone
        // gives the placeholder.
        QTest::newRow("remote without a track") << false << false << false << false << int(TilePicture::placeholder);
        // A frame exists in this row; being in the background outranks it.
        QTest::newRow("remote backgrounded") << false << false << true << true << int(TilePicture::placeholder);
        QTest::newRow("own live") << true << false << true << false << int(TilePicture::video);
        // Read with the "remote, app paused" row: the same pause leaves a remote picture live and
        // changes the own one.
        QTest::newRow("own, app paused") << true << true << true << false << int(TilePicture::pausedOwn);
    }
    void pictures()
    {
        QFETCH(bool, own);
        QFETCH(bool, paused);
        QFETCH(bool, track);
        QFETCH(bool, backgrounded);
        QFETCH(int, picture);
        Area a;
        const QString id = own ? QStringLiteral("me") : QStringLiteral("bea");
        // Done in the rows about the own share too, where it has no bearing. In the remote rows it
        // takes the tile past its card, so that what is compared is the picture of a watched
        // share.
        a.watch.watch(QStringLiteral("bea"));
        if (track)
            a.frames.setFrame(id, ballFrame());
        a.area->setAppPaused(paused);
        a.area->setBackgrounded(backgrounded);
        QCOMPARE(int(a.area->pictureOf(id)), picture);
        // The preview rate depends on whose share it is and not on the row's other columns: 10 for
        // the own one, 0 for a remote one.
        QCOMPARE(tilePreviewFps(own), own ? 10 : 0);
    }

    // The own tile: no bar, no controls on a right click; a click still toggles its focus.
    void ownTileHasNoControls()
    {
        Area a;
        a.click(a.centre(QStringLiteral("me")));
        QVERIFY(!a.area->hoverBarShown(QStringLiteral("me")));
        QCOMPARE(a.watch.focused(), std::optional<QString>(QStringLiteral("me")));
        // The centre is asked for again, as the left click before has focused the tile and may
        // have moved it.
        a.click(a.centre(QStringLiteral("me")), Qt::RightButton);
        QVERIFY(a.controls.isEmpty());
    }

    // A tap on a large watched tile: in the touch layout it opens, in a wide window it toggles the
    // focus and a double click opens.
    void tapByLayout_data()
    {
        QTest::addColumn<bool>("touch");
        QTest::newRow("touch") << true;
        QTest::newRow("wide") << false;
    }
    void tapByLayout()
    {
        QFETCH(bool, touch);
        Area a(touch);
        a.watch.watch(QStringLiteral("bea"));
        // The spot lies 60 px above the tile's centre, and the later taps in this test use the
        // same offset from the centre as it then is.
        a.click(a.centre(QStringLiteral("bea")) - QPoint(0, 60));
        if (touch) {
            QCOMPARE(a.opened, QStringList{QStringLiteral("bea")});
            QVERIFY(!a.watch.focused());
            QVERIFY(a.area->hoverBarShown(QStringLiteral("bea"))); // always there in the touch layout
            return;
        }
        QVERIFY(a.opened.isEmpty());
        QCOMPARE(a.watch.focused(), std::optional<QString>(QStringLiteral("bea")));
        // Taken after the first tap, since the focused tile need not have the rectangle it had
        // before.
        const QPoint inFocus = a.centre(QStringLiteral("bea")) - QPoint(0, 60);
        a.click(inFocus); // the focused tile's tap drops the focus
        QVERIFY(!a.watch.focused());
        // doubleClick sends the double click event alone, so no single tap toggles the focus ahead
        // of it. `contains` leaves open how many times the share was reported.
        doubleClick(a.area.get(), a.centre(QStringLiteral("bea")) - QPoint(0, 60));
        QVERIFY(a.opened.contains(QStringLiteral("bea")));
    }

    // The outcome column holds the very words that hoverBar builds from the state after the click;
    // a new action needs a branch there as well as a row here.
    void hoverBar_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("mute") << int(TileAction::mute) << "muted";
        QTest::newRow("volume") << int(TileAction::volume) << "controls bea/Bea";
        QTest::newRow("pop out") << int(TileAction::popOut) << "popped out";
        QTest::newRow("full screen") << int(TileAction::fullScreen) << "opened";
        QTest::newRow("stop watching") << int(TileAction::stopWatching) << "not watched";
    }
    void hoverBar()
    {
        QFETCH(int, action);
        QFETCH(QString, outcome);
        Area a;
        a.watch.watch(QStringLiteral("bea"));
        const QString bea = QStringLiteral("bea");
        QVERIFY(!a.area->hoverBarShown(bea));
        // Two moves to different points: wherever an earlier row left the pointer, at least one of
        // them is a real change of position, which the hover needs.
        QTest::mouseMove(a.area.get(), a.centre(bea) + QPoint(3, 3));
        QTest::mouseMove(a.area.get(), a.centre(bea));
        QTRY_VERIFY(a.area->hoverBarShown(bea));
        // The action's rectangle is read once the bar is on show, and the click goes to its
        // middle.
        const QPoint at = a.area->actionRect(bea, TileAction(action)).center();
        a.click(at);
        QString got;
        // The first branch that matches names the outcome. For the volume row the share is not
        // muted and `controls` holds "bea/Bea", which gives "controls bea/Bea". If the click did
        // nothing, `got` stays empty and the comparison fails.
        if (a.watch.isMuted(bea))
            got = QStringLiteral("muted");
        else if (!a.controls.isEmpty())
            got = QStringLiteral("controls ") + a.controls.join(QLatin1Char(','));
        else if (a.watch.poppedOut() == bea)
            got = QStringLiteral("popped out");
        else if (a.opened == QStringList{bea})
            got = QStringLiteral("opened");
        else if (!a.watch.isWatching(bea))
            got = QStringLiteral("not watched");
        QCOMPARE(got, outcome);
        QVERIFY(!a.watch.focused() || a.watch.poppedOut()); // an action is not a tap on the tile
        // A right click asks for the controls too.
        if (a.watch.isWatching(bea)) {
            // The volume row has already left an entry in the list; without clearing it the
            // comparison below would meet two.
            a.controls.clear();
            a.click(a.centre(bea) - QPoint(0, 60), Qt::RightButton);
            QCOMPARE(a.controls, QStringList{QStringLiteral("bea/Bea")});
        }
    }

    // Without an opener of its own the member area opens a share in the full-screen viewer, which
    // marks it watched and goes when closed.
    void opensFullScreen()
    {
        auto root = std::make_unique<QWidget>();
        root->resize(900, 600);
        // `root` owns the content as its parent, so the unique_ptr frees both at the end of the
        // test.
        auto *content = new VoiceChannelContent(testsupport::app(), nullptr, nullptr, root.get());
        root->show();
        // A QPointer turns null when its widget is deleted. That is how the test sees the page go
        // after the close button, without touching a dangling pointer.
        QPointer<ScreenShareFullscreenScreen> page = content->openFullscreen(QStringLiteral("bea"));
        QVERIFY(page);
        QVERIFY(content->streams().isWatching(QStringLiteral("bea")));
        QVERIFY(page->isVisible());
        QCOMPARE(page->parentWidget(), root.get()); // no session root here: the window
        root->resize(1000, 640);
        QCOMPARE(page->size(), QSize(1000, 640)); // it follows its parent
        // Read after the parent was resized to 1000 by 640, because the page took that size and
        // its button's place is wanted for it.
        const QPoint close = page->buttonRect(ScreenShareFullscreenScreen::Button::close).center();
        QTest::mouseMove(page, close);
        QTest::mouseClick(page, Qt::LeftButton, {}, close);
        QTRY_VERIFY(!page);
    }

    void screens()
    {
        // Two levels: the outer call fixes `paused`, the inner one is the factory that saveScreens
        // runs, and it builds a fresh area at every run.
        const auto make = [](bool paused) {
            return [paused]() -> QWidget * {
                auto *area = new VoiceShareArea;
                // The watch state and the frames are children of the area, so whoever deletes the
                // returned widget frees them with it.
                auto *watch = new StreamWatch(area);
                auto *frames = new ShareFrames(area);
                watch->watch(QStringLiteral("bea"));
                watch->setMuted(QStringLiteral("bea"), true);
                frames->setFrame(QStringLiteral("bea"), ballFrame());
                frames->setFrame(QStringLiteral("me"), ballFrame());
                area->setTouchForTesting(true); // the bar shows without a pointer
                area->setFrames(frames);
                area->setAppPaused(paused);
                QStringList ids{QStringLiteral("bea"), QStringLiteral("me")};
                QStringList names{QStringLiteral("Bea"), QStringLiteral("Me (you)")};
                if (paused) { // the own share large, a card in the strip
                    ids << QStringLiteral("cy");
                    names << QStringLiteral("Cy");
                    watch->setFocused(QStringLiteral("me"));
                }
                area->setShares(ids, names, QStringLiteral("me"), watch);
                return area;
            };
        };
        const auto live = testsupport::saveScreens(QStringLiteral("stream_tiles"), make(false), QSize(900, 400));
        // Equal pictures would mean that the theme did not reach the tiles.
        QVERIFY(live.dark != live.light);
        testsupport::saveScreens(QStringLiteral("stream_tiles_paused"), make(true), QSize(900, 560));
    }
};

// The floating window's rules without a widget.
class TestStreamWindowRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snap_data()
    {
        QTest::addColumn<QPointF>("topLeft");
        QTest::addColumn<QPointF>("corner");
        // 360 by 202.5 in 1000 by 800: the centre is 180, 101.25 from the top-left.
        QTest::newRow("centre on the middle line goes right") << QPointF(320, 100) << QPointF(1, 0);
        // The centre lies at 280, 601.25, left of the middle line at 500 and below the one at 400,
        // so the corner is 0, 1. In the first row the centre is exactly 500 across, and that tie
        // counts as right.
        QTest::newRow("left half, bottom half") << QPointF(100, 500) << QPointF(0, 1);
        QTest::newRow("top left") << QPointF(0, 0) << QPointF(0, 0);
    }
    void snap()
    {
        QFETCH(QPointF, topLeft);
        QFETCH(QPointF, corner);
        QCOMPARE(sw::snapCorner(topLeft, QSizeF(360, 202.5), QSizeF(1000, 800)), corner);
    }

    // The corner the window rests in decides the sign. Resting right, the free edge is the left
    // one and the width is 360 - (-100) = 460; resting left, it is 360 + (-100) = 260.
    void resize_data()
    {
        QTest::addColumn<double>("cornerX");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("result");
        QTest::newRow("right corner, 100 left widens") << 1.0 << 360.0 << -100.0 << 460.0;
        QTest::newRow("left corner, 100 left narrows") << 0.0 << 360.0 << -100.0 << 260.0;
        // 700 + 100 would be 800 and is held at 720; in the next row 260 - 100 would be 160 and is
        // held at 220.
        QTest::newRow("up to 720") << 1.0 << 700.0 << -100.0 << 720.0;
        QTest::newRow("down to 220") << 0.0 << 260.0 << -100.0 << 220.0;
    }
    void resize()
    {
        QFETCH(double, cornerX);
        QFETCH(double, width);
        QFETCH(double, dx);
        QFETCH(double, result);
        QCOMPARE(sw::resized(sw::Place{{cornerX, 1.0}, width}, dx), result);
    }

    void restore_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        QTest::newRow("written form") << R"({"x":0.0,"y":0.0,"w":480.0})" << true << 0.0 << 480.0;
        QTest::newRow("w 1000 is 720") << R"({"x":1,"y":0,"w":1000})" << true << 1.0 << 720.0;
        // An absent value takes its default, right corner and 360 wide. A value of the wrong type,
        // two rows down, discards the whole record instead.
        QTest::newRow("missing values keep defaults") << R"({})" << true << 1.0 << 360.0;
        QTest::newRow("not an object") << R"([1,2])" << false << 0.0 << 0.0;
        QTest::newRow("a text for a number") << R"({"x":"0"})" << false << 0.0 << 0.0;
        QTest::newRow("not JSON") << "{x" << false << 0.0 << 0.0;
    }
    void restore()
    {
        QFETCH(QString, record);
        QFETCH(bool, restored);
        QFETCH(double, x);
        QFETCH(double, width);
        const auto place = sw::restore(record);
        QCOMPARE(place.has_value(), restored);
        // The rows that restore nothing carry zeros for `x` and `width`. They stop here, since an
        // empty optional must not be dereferenced.
        if (!place)
            return;
        QCOMPARE(place->corner.x(), x);
        QCOMPARE(place->width, width);
        // Writing and reading back must give an equal place, also after clamping: a record with w
        // 1000 becomes 720, and 720 is what is written and read again.
        QCOMPARE(sw::restore(sw::record(*place)), place);
    }

    void narrowArea()
    {
        // A 200 px wide area shows the window 220 wide at left 0.
        const QRectF box = sw::windowBox(sw::Place{}, QSizeF(200, 600), std::nullopt);
        // The minimum width wins over the area's 200, so the box reaches 20 px past the right
        // edge, not past the left. The height follows at 16:9, 123.75.
        QCOMPARE(box.width(), 220.0);
        QCOMPARE(box.left(), 0.0);
        QCOMPARE(box.height(), 220.0 * 9 / 16);
    }
};

namespace {

// A floating window over a 1000 by 700 host, showing Bea's share; what it asked for is kept.
struct Floating
{
    // The window refers to `watch` and `frames`, so both are declared before `host`: the host dies
    // first and takes its child window with it.
    StreamWatch watch;
    ShareFrames frames;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    // The host owns the window; this pointer merely observes it.
    QPointer<StreamFloatingWindow> window;
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();
    std::shared_ptr<QString> stored = std::make_shared<QString>();

    explicit Floating(std::optional<QString> record = std::nullopt)
    {
        host->resize(1000, 700);
        // Local copies of the shared pointers, so that the callbacks own a share of the lists and
        // need no `this`.
        auto kept = asked;
        auto saved = stored;
        StreamFloatingWindow::Inputs in;
        // Bea is the one sharer with a name. Another id gets no name, which stands for somebody
        // the room no longer has.
        in.nameOf = [](const QString &id) -> std::optional<QString> {
            if (id == QLatin1String("bea"))
                return QStringLiteral("Bea");
            return std::nullopt;
        };
        in.onBackToCall = [kept] { kept->append(QStringLiteral("back to call")); };
        in.onOpenFullscreen = [kept](const QString &id) { kept->append(QStringLiteral("full screen ") + id); };
        // The record is captured by value: what the window writes goes to `stored` and is not what
        // a later read returns.
        in.readRecord = [record] { return record; };
        in.writeRecord = [saved](const QString &r) { *saved = r; };
        frames.setFrame(QStringLiteral("bea"), ballFrame());
        window = new StreamFloatingWindow(watch, &frames, in, host.get());
        window->setTouchForTesting(false);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    void drag(QPoint from, QPoint by)
    {
        QTest::mouseMove(window, from);
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        // Moves in steps, as a pointer does; the window follows, so each step is from where it is.
        const QPoint global = window->mapToGlobal(from);
        // The way is cut into quarters: for a drag by -100 the pointer stands at -25, -50, -75 and
        // -100 from where it was pressed.
        for (int i = 1; i <= 4; ++i) {
            const QPoint to = window->mapFromGlobal(global + by * i / 4);
            // A move has no button of its own, hence NoButton, while the held left button is in
            // the list of pressed ones; that is what marks it as a drag.
            QMouseEvent move(QEvent::MouseMove, to, window->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(window, &move);
        }
        const QPoint end = window->mapFromGlobal(global + by);
        QTest::mouseRelease(window, Qt::LeftButton, {}, end);
    }
};

} // namespace

class TestStreamFloatingWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Shown when the room's tiles are not on screen, or the share is popped out.
    void whenShown_data()
    {
        // The window is hidden in just one of these combinations: the call view is on screen in
        // list mode and the share is not popped out.
        QTest::addColumn<bool>("callViewShown");
        QTest::addColumn<bool>("listMode");
        QTest::addColumn<bool>("poppedOut");
        QTest::addColumn<bool>("shown");
        QTest::newRow("in the list mode on screen") << true << true << false << false;
        QTest::newRow("popped out over the list") << true << true << true << true;
        QTest::newRow("another view mode") << true << false << false << true;
        QTest::newRow("another channel") << false << true << false << true;
    }
    void whenShown()
    {
        QFETCH(bool, callViewShown);
        QFETCH(bool, listMode);
        QFETCH(bool, poppedOut);
        QFETCH(bool, shown);
        Floating f;
        QVERIFY(!f.window->isVisible()); // nothing watched
        f.window->setRoomView(callViewShown, listMode);
        f.watch.watch(QStringLiteral("bea"));
        if (poppedOut)
            f.watch.popOut(QStringLiteral("bea"));
        QCOMPARE(f.window->isVisible(), shown);
        // A sharer the room no longer has is not shown.
        f.watch.watch(QStringLiteral("gone"));
        // Even popped out, which shows Bea's share in each view, this one stays hidden, because
        // nameOf has no name for it.
        f.watch.popOut(QStringLiteral("gone"));
        QVERIFY(!f.window->isVisible());
    }

    void restsInTheStoredCorner()
    {
        Floating f(QStringLiteral(R"({"x":0,"y":0,"w":480})"));
        f.window->setRoomView(false, false);
        f.watch.watch(QStringLiteral("bea"));
        // Corner 0, 0 means 16 px from the left and top edges, and a width of 480 gives a height
        // of 480 * 9 / 16 = 270.
        QCOMPARE(f.window->geometry(), QRect(16, 16, 480, 270));
        Floating fresh;
        fresh.window->setRoomView(false, false);
        fresh.watch.watch(QStringLiteral("bea"));
        // Without a record the window rests bottom right, 360 wide. QRect's right edge is left +
        // width - 1, hence the extra 1. The top is 700 - 16 - 202.5 = 481.5, which becomes 482.
        QCOMPARE(fresh.window->geometry().topRight(), QPoint(1000 - 16 - 1, 482));
        QCOMPARE(fresh.window->width(), 360);
    }

    void dragSnapsAndSaves()
    {
        Floating f;
        f.window->setRoomView(false, false);
        f.watch.watch(QStringLiteral("bea"));
        // The window starts at 624, 482 and is let go at 124, 82. Its centre is then near 304,
        // 183, left of 500 and above 350, so it snaps to the top left corner.
        f.drag(QPoint(100, 100), QPoint(-500, -400));
        QCOMPARE(f.window->place().corner, QPointF(0, 0));
        QCOMPARE(f.window->geometry().topLeft(), QPoint(16, 16));
        // The saved text is the record of the place after the snap. The drag must not count as a
        // click either, so nothing was asked for.
        QCOMPARE(*f.stored, sw::record(f.window->place()));
        QVERIFY(f.asked->isEmpty());
    }

    void handleResizes()
    {
        Floating f;
        f.window->setRoomView(false, false);
        f.watch.watch(QStringLiteral("bea"));
        const QRect before = f.window->geometry();
        // The window rests on the right, so pulling the handle 100 to the left widens it from 360
        // to 460.
        f.drag(f.window->handleRect().center(), QPoint(-100, 0));
        QCOMPARE(f.window->place().width, 460.0);
        QCOMPARE(f.window->geometry().right(), before.right()); // the right edge stays
        QCOMPARE(*f.stored, sw::record(f.window->place()));
    }

    // The outcome is the state joined in a fixed order: watching or not, popped in, muted, then
    // what the window asked for.
    void controls_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<bool>("listShown");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("close over the tiles pops in") << int(StreamFloatingWindow::Control::close) << true
                                                     << "watching, popped in";
        QTest::newRow("close elsewhere stops watching") << int(StreamFloatingWindow::Control::close) << false
                                                       << "not watching";
        // Going back to the call is a callback of the window, while the popping in is done on the
        // shared watch state; the row expects both.
        QTest::newRow("expand over the tiles") << int(StreamFloatingWindow::Control::expand) << true
                                               << "watching, popped in, back to call";
        QTest::newRow("mute") << int(StreamFloatingWindow::Control::mute) << true << "watching, muted";
    }
    void controls()
    {
        QFETCH(int, control);
        QFETCH(bool, listShown);
        QFETCH(QString, outcome);
        Floating f;
        f.window->setRoomView(true, listShown);
        // There is no separate call to watch the share: popping it out is enough for it to count
        // as watched, as the expected outcomes show.
        f.watch.popOut(QStringLiteral("bea"));
        QVERIFY(f.window->isVisible());
        QTest::mouseMove(f.window, QPoint(20, 20));
        // A control has an empty rectangle until the pointer over the window brings it up, so its
        // place can be asked for only after this wait.
        QTRY_VERIFY(!f.window->controlRect(StreamFloatingWindow::Control(control)).isEmpty());
        const QPoint at = f.window->controlRect(StreamFloatingWindow::Control(control)).center();
        QTest::mouseMove(f.window, at);
        QTest::mouseClick(f.window, Qt::LeftButton, {}, at);
        QStringList got;
        got << (f.watch.isWatching(QStringLiteral("bea")) ? QStringLiteral("watching") : QStringLiteral("not watching"));
        // Told for a watched share alone: one that is no longer watched is not popped out either,
        // and "popped in" would say nothing.
        if (f.watch.isWatching(QStringLiteral("bea")) && !f.watch.poppedOut())
            got << QStringLiteral("popped in");
        if (f.watch.isMuted(QStringLiteral("bea")))
            got << QStringLiteral("muted");
        got << *f.asked;
        QCOMPARE(got.join(QStringLiteral(", ")), outcome);
    }

    // A double click in another view mode opens the share full screen.
    void doubleClickInAnotherMode()
    {
        Floating f;
        f.window->setRoomView(true, false);
        f.watch.watch(QStringLiteral("bea"));
        doubleClick(f.window, QPoint(120, 100));
        // The whole list is compared, so the double click must not have asked for the way back to
        // the call as well.
        QCOMPARE(*f.asked, QStringList{QStringLiteral("full screen bea")});
    }

    void screens()
    {
        const auto make = [] {
            // The host is the parent of the watch state, the frames and the window, so deleting
            // the returned widget frees them all.
            auto *host = new QWidget;
            auto *watch = new StreamWatch(host);
            auto *frames = new ShareFrames(host);
            frames->setFrame(QStringLiteral("bea"), ballFrame());
            StreamFloatingWindow::Inputs in;
            in.nameOf = [](const QString &) -> std::optional<QString> { return QStringLiteral("Bea"); };
            auto *w = new StreamFloatingWindow(*watch, frames, in, host);
            w->setTouchForTesting(true);
            w->setRoomView(false, false);
            watch->watch(QStringLiteral("bea"));
            return host;
        };
        const auto shots = testsupport::saveScreens(QStringLiteral("stream_floating_window"), make, QSize(800, 500));
        QVERIFY(!shots.dark.isNull());
    }
};

// These classes carry Q_OBJECT inside a source file, so the include of its moc output has to stay
// below their definitions.
VEBRIN_TEST(TestStreamTile)
VEBRIN_TEST(TestStreamWindowRules)
VEBRIN_TEST(TestStreamFloatingWindow)
#include "stream_tile_test.moc"
