// The home window's frame offscreen over the scripted server: the width class at 991 and 992 px,
// the start drawer and its kept left panel, the voice side chat's width, the end pane's toggles,
// and the global voice keys that must not outlive voice.
#include <QAbstractButton>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "channel_list_probe.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/toasts/toast_messenger.h"
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/cache/cache_manager.h"
#include "core/home/voice_session.h"
#include "core/models/user.h"
#include "core/shell/core_health.h"
#include "core/theme/app_colors.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/bubble_view.h"
#include "features/bubbles/reaction_popup.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "features/home/centre_switcher.h"
#include "features/home/connection_band.h"
#include "features/home/global_voice_keys.h"
#include "features/home/home_channel_header.h"
#include "features/home/home_end_panes.h"
#include "features/home/home_panes.h"
#include "features/home/home_screen.h"
#include "features/home/home_skeletons.h"
#include "features/home/kept_drawer_panel.h"
#include "features/home/server_status_panes.h"
#include "features/home/side_drawer.h"
#include "features/home/user_panel.h"
#include "features/shell/shell_hooks.h"
#include "features/voice/voice_chat_bar.h"
#include "home/home_fixture.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/hotkeys/fake_ptt_hook.h"
#include "kit/hotkeys/hotkey_bindings.h"
#include "kit/hotkeys/ptt_hotkeys.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::await;
using testsupport::click;

using testpeer::Reply;

namespace {
// Counts the paint events a widget and its children receive.
class PaintCounter : public QObject
{
public:
    // A running total. A test that wants the paints from some moment on sets it back to 0 first,
    // as shutPanelGetsNoPaintAndNoFocus does after shutting the drawer.
    int paints = 0;

protected:
    // Returning false lets the event go on to its receiver, so counting does not change what is
    // painted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Stored together with Qt::Key_F1 in noKeyAfterLeavingVoice. The hook must later report this same
// value for the mute action, not the Qt key.
constexpr quint32 kMuteUsage = 0x7003A;   // F1
constexpr quint32 kDeafenUsage = 0x7003B; // F2
} // namespace

// Drives a real HomeScreen against the scripted peer. Before each test init() scripts one server
// with 40 text channels and one voice channel; the test then calls openWindow, mostly followed by
// openServer, and calls settle() before it reads geometry or visibility that an animation may
// still be changing.
class TestHomeFrame : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

    std::unique_ptr<HomeScreen> window;
    // Shared with the application's global hotkeys, so the test can read which keys are being
    // watched while the window's voice keys set them.
    std::shared_ptr<hotkeys::FakePttHook> hook;

    // Searches the whole window by object name and type, and gives null when no child has both.
    // The default type fits push buttons; other widgets need the type spelled out, as in
    // find<QWidget>(...).
    template <typename T = QPushButton> T *find(const QString &name) const { return window->findChild<T *>(name); }

    // `onScreen`: a window that can be active (its shortcuts work).
    void openWindow(int width, bool onScreen = false)
    {
        window = std::make_unique<HomeScreen>(fx->session());
        // The attribute has to be set before show(), which is when Qt decides whether a native
        // window appears on the screen.
        window->setAttribute(Qt::WA_DontShowOnScreen, !onScreen);
        window->resize(width, 700);
        window->show();
        // The window loads its server list by itself once it is built. openServer takes the first
        // entry of that list, so nobody may go on before the load has ended.
        QTRY_VERIFY(!window->controller().state().loadingServers);
    }
    void openServer()
    {
        // Held as a copy, so the server stays valid however the controller's state changes while
        // openServer runs. The list must not be empty here, which openWindow's wait and init()'s
        // one scripted server provide.
        const Server server = window->controller().state().servers.first();
        await(window->controller().openServer(server));
        // t0 is the first scripted channel. Its row shows that the channel list has arrived and
        // been built, which can be later than the end of openServer.
        QTRY_VERIFY(testsupport::hasChannelRow(window.get(), QStringLiteral("t0")));
    }
    // Takes the centre's switch and both drawers to their end state at once, then lets pending
    // layout and other posted events run. Without it a check could read a half-open drawer or a
    // view still sliding in.
    void settle()
    {
        window->centre()->finishAnimation();
        window->startDrawer()->finishAnimation();
        window->endDrawer()->finishAnimation();
        QApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startHome());
        home.reset(); // the window holds its own
        // The fake takes the place of the native hook before a window exists, so joining voice in
        // a test registers its keys here and not with the system.
        hook = std::make_shared<hotkeys::FakePttHook>();
        hotkeys::globalHotkeys(fx->app()).setNative(hook);
        peer->route("GET", "/health", Reply::json(200, R"({"status":"ok"})"));
        // The server's own API points back at the same peer under /c/s1. Requests to the core
        // (/me/servers, /servers/s1) and to the server (/c/s1/...) can thus be scripted and
        // counted apart on one port.
        const QString api = peer->baseUrl() + QStringLiteral("/c/s1");
        const Json server{{"id", "s1"}, {"name", "Tea Room"}, {"api_url", api.toStdString()}, {"online", true}};
        peer->route(
            "GET", "/me/servers",
            Reply::json(200, QByteArray::fromStdString(
                                 Json{{"servers", Json::array({Json{{"server", server}, {"position", 0}}})}}.dump())));
        peer->route("GET", "/servers/s1", Reply::json(200, QByteArray::fromStdString(server.dump())));
        // Forty text channels, t0 to t39, make the list longer than a window 700 px high, which
        // the scroll test needs. With the voice channel v1 there are 41, the number endPaneToggles
        // expects among the search channels.
        Json channels = Json::array();
        for (int i = 0; i < 40; ++i)
            channels.push_back(
                Json{{"id", "t" + std::to_string(i)}, {"name", "room " + std::to_string(i)}, {"type", "text"}});
        // The line break is there on purpose: the channel header must show the topic on one line,
        // with a space in its place.
        channels[0]["topic"] = "Tea, biscuits and\nthe news";
        channels.push_back(Json{{"id", "v1"}, {"name", "Lounge"}, {"type", "voice"}});
        peer->route("GET", "/c/s1/categories", Reply::json(200, R"({"categories":[]})"));
        peer->route("GET", "/c/s1/threads", Reply::json(200, R"({"threads":[]})"));
        peer->route("GET", "/c/s1/channels",
                    Reply::json(200, QByteArray::fromStdString(Json{{"channels", channels}}.dump())));
        // Two members: an empty channel greets with its first steps.
        peer->route("GET", "/c/s1/members",
                    Reply::json(200, R"({"members":[{"id":"m1","user_id":"u1","username":"ada"},)"
                                     R"({"id":"m2","user_id":"u2","username":"bea"}]})"));
    }
    void cleanup()
    {
        // The window goes first, because it was built on the fixture's session and must not
        // outlive it.
        window.reset();
        hook.reset();
        stopHome();
    }

    void widthClass_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("narrow");
        QTest::newRow("991: phone layout") << 991 << true;
        QTest::newRow("992: three columns") << 992 << false;
    }
    void widthClass()
    {
        QFETCH(int, width);
        QFETCH(bool, narrow);
        openWindow(width);
        // With no server open the title has no second line; it appears once a channel is shown
        // over its server's name.
        QVERIFY(!window->appBarTitleView()->subtitleText());
        openServer();
        // No channel was clicked: opening a server also selects a channel, here the first one.
        QTRY_COMPARE(window->controller().state().selectedChannel->id(), QStringLiteral("t0"));
        settle();
        // The app bar names the channel over its server.
        QTRY_COMPARE(window->appBarTitleView()->titleText()->text(), QStringLiteral("# room 0"));
        QVERIFY(window->appBarTitleView()->subtitleText());
        QCOMPARE(window->appBarTitleView()->subtitleText()->text(), QStringLiteral("Tea Room"));
        QCOMPARE(window->isNarrow(), narrow);
        QCOMPARE(window->appBar()->isVisible(), narrow);
        QCOMPARE(window->leftPanel()->isVisible(), !narrow);
        QTRY_VERIFY(window->endPaneView());
        // Wide: the member list stands in its column; narrow: it waits in the end drawer.
        QCOMPARE(window->endPaneView()->isVisible(), !narrow);
        QCOMPARE(find<QWidget>("app_bar_search")->isVisible(), narrow);

        // Crossing 992 switches the layout both ways.
        window->resize(narrow ? 992 : 991, 700);
        settle();
        // After the resize each expectation is turned round: the row that began at 991 is now
        // wide, and the one that began at 992 is now narrow.
        QCOMPARE(window->isNarrow(), !narrow);
        QCOMPARE(window->leftPanel()->isVisible(), narrow);
        QCOMPARE(window->appBar()->isVisible(), !narrow);
    }

    // In the wide layout the message field takes the composer's width; its buttons keep their size.
    void composerFieldTakesTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1024") << 1024;
        QTest::newRow("1280") << 1280;
    }
    void composerFieldTakesTheWidth()
    {
        QFETCH(int, width);
        openWindow(width);
        window->resize(width, 700);
        openServer();
        settle();
        MessageInput *input = nullptr;
        // The lookup sits inside the condition, so it is repeated until the composer has been
        // built. Taken once before the wait, the pointer could stay null.
        QTRY_VERIFY((input = window->findChild<MessageInput *>()) && input->isVisible());
        QApplication::processEvents();
        QWidget *box = input->findChild<QWidget *>(QStringLiteral("composer_box"));
        QVERIFY(box);
        // Every button is an icon button, about as wide as it is high...
        int buttons = 0;
        int count = 0;
        for (QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
            if (!button->isVisible())
                continue;
            // The 8 px leave some play for padding; a button stretched by the layout would be far
            // wider than it is high.
            QVERIFY2(button->width() <= button->height() + 8, qPrintable(button->objectName()));
            buttons += button->width();
            ++count;
        }
        // Guards the loop above: with no visible button it would have checked nothing and the test
        // would pass for the wrong reason.
        QVERIFY(count >= 3);
        // ...and the field has the rest of the row but its gaps.
        const QMargins margins = box->layout()->contentsMargins();
        // What is left of the row after margins, buttons and field. For example, a box of 600 with
        // margins of 10, four buttons of 36 and a field of 412 leaves 580 - 144 - 412 = 24, within
        // the 32 allowed for four buttons.
        const int gaps = box->width() - margins.left() - margins.right() - buttons - input->field()->width();
        QVERIFY2(gaps <= 8 * count, qPrintable(QString::number(gaps)));
    }

    // The channel header: in a wide window the channel's name and topic over the chat with the
    // toggles of its end column; Ctrl+F opens the search in both layouts, its field takes the caret.
    void channelHeader_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1024") << 1024;
        QTest::newRow("1280") << 1280;
        QTest::newRow("narrow") << 800;
    }
    void channelHeader()
    {
        QFETCH(int, width);
        const bool narrow = width < 992;
        // This test needs a window that can become active, since a shortcut such as Ctrl+F works
        // in the active window.
        openWindow(width, true);
        openServer();
        QTRY_COMPARE(window->controller().state().selectedChannel->id(), QStringLiteral("t0"));
        settle();
        HomeChannelHeader *header = window->channelHeader();
        QCOMPARE(header->isVisible(), !narrow);
        if (!narrow) {
            QCOMPARE(header->nameText()->text(), QStringLiteral("# room 0"));
            QCOMPARE(header->topicText()->text(), QStringLiteral("Tea, biscuits and the news"));
            // The centre's top edge is mapped into the coordinates of the header's parent, so that
            // both values count from the same origin.
            QVERIFY(header->geometry().bottom() < window->centre()->mapTo(header->parentWidget(), QPoint()).y());
            QTRY_COMPARE(window->endPane(), home::EndPane::members);
            QVERIFY(header->membersButton()->isChecked());
            // The member list goes away and comes back.
            click(header->membersButton());
            QTRY_COMPARE(window->endPane(), home::EndPane::none);
            QVERIFY(!window->findChild<QWidget *>(QStringLiteral("home-end-column"))->isVisible());
            QVERIFY(!header->membersButton()->isChecked());
            // The member list is still hidden at this point. Opening the pinned messages brings
            // the column back all the same, as the rule tested in hiddenMemberList says.
            click(header->pinnedButton());
            QTRY_COMPARE(window->endPane(), home::EndPane::pinned);
            QVERIFY(header->pinnedButton()->isChecked());
            // From the pinned pane this button does not hide anything: it brings the member list
            // back and closes the pinned messages, which the state below must show too.
            click(header->membersButton());
            QTRY_COMPARE(window->endPane(), home::EndPane::members);
            QVERIFY(!window->controller().state().pinnedPanelOpen);
        }
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The key goes to the widget that has the focus, as typed keys do, and to the window
        // itself when nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_F,
                        Qt::ControlModifier);
        QTRY_COMPARE(window->endPane(), home::EndPane::search);
        settle();
        QVERIFY(window->endPaneView()->isVisible());
        // In a narrow window the search is in the end drawer, which must have opened; in a wide
        // one it stands in the column and the drawer must stay shut.
        QVERIFY(narrow == window->endDrawer()->isOpen());
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->inherits("QLineEdit"));
        QVERIFY(window->endPaneView()->isAncestorOf(QApplication::focusWidget()));
        if (!narrow)
            QVERIFY(header->searchButton()->isChecked());
    }

    // The window with a channel open at the two common sizes, in both palettes (pictures in the
    // screens folder): the header, the chat and its composer stand side by side with the end column
    // and all inside the window.
    void windowPictures_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x700") << QSize(1024, 700);
        QTest::newRow("1280x800") << QSize(1280, 800);
    }
    void windowPictures()
    {
        QFETCH(QSize, size);
        QList<Json> page;
        const QStringList lines{QStringLiteral("Morning! Who is bringing the biscuits today?"),
                                QStringLiteral("I can, the ginger ones."),
                                QStringLiteral("Lovely. The kettle is on and the news is on the board."),
                                QStringLiteral("See you at four.")};
        // Even messages are Ada's (u2) and odd ones Bea's (u3), one minute apart, so the last one,
        // p3, comes 3 x 60000 ms after the base time.
        for (int i = 0; i < lines.size(); ++i)
            page << Json{{"id", "p" + std::to_string(i)},
                         {"channel_id", "t0"},
                         {"author_id", i % 2 ? "u3" : "u2"},
                         {"content", lines.at(i).toStdString()},
                         {"created_at", testsupport::isoAt(testsupport::kBaseMs + i * 60000)},
                         {"profiles", Json{{"display_name", i % 2 ? "Bea" : "Ada"}}}};
        // Messages and permissions are scripted before the window opens, because openServer
        // selects t0 by itself and the chat then asks for them.
        peer->route("GET", "/c/s1/channels/t0/messages", Reply::json(200, testsupport::messagePage(page, false)));
        peer->route("GET", "/c/s1/channels/t0/my-permissions", Reply::json(200, R"({"permissions":3})"));
        for (const auto &[id, name] : {std::pair{"u2", "Ada"}, std::pair{"u3", "Bea"}})
            fx->session().caches().users.put(
                QString::fromLatin1(id), User::fromJson(Json{{"id", id}, {"username", id}, {"display_name", name}}));
        openWindow(size.width());
        // openWindow uses a fixed height of 700, so the 1280x800 row needs this second resize to
        // get its full size.
        window->resize(size);
        openServer();
        settle();
        MessageInput *input = nullptr;
        QTRY_VERIFY((input = window->findChild<MessageInput *>()) && input->isVisible());
        QTRY_VERIFY(window->endPaneView() && window->endPaneView()->isVisible());
        auto *chat = window->findChild<ChatView *>();
        // Until the first page has arrived the chat shows a skeleton. Going on earlier would put
        // that into the pictures and leave no row p3 to hover.
        QTRY_VERIFY(chat && !chat->state().showSkeleton());
        chat->list()->finishAnimation();
        QApplication::processEvents();
        const QRect inside = window->rect();
        // Gives a widget's rectangle in window coordinates. The header, the composer and the end
        // pane have different parents, so their own geometry could not be compared.
        const auto placed = [this](QWidget *w) { return QRect(w->mapTo(window.get(), QPoint()), w->size()); };
        const QRect header = placed(window->channelHeader());
        const QRect composer = placed(input);
        const QRect end = placed(window->endPaneView());
        for (const QRect &r : {header, composer, end})
            QVERIFY(inside.contains(r));
        // QRect::right() is the last column inside the rectangle, so "less than left()" allows two
        // neighbours to touch but not to share a pixel.
        QVERIFY(header.right() < end.left() && composer.right() < end.left());
        QVERIFY(header.bottom() < composer.top());
        const QString name = QStringLiteral("home-window-%1x%2").arg(size.width()).arg(size.height());
        testsupport::saveLive(name, window.get());
        // The pictures are read back from the files, so this also checks that they were written.
        // Two equal pictures would mean that the palette change did not reach the window.
        const QImage dark(QDir(testsupport::screensDir()).filePath(name + QStringLiteral("-dark.png")));
        const QImage light(QDir(testsupport::screensDir()).filePath(name + QStringLiteral("-light.png")));
        QCOMPARE(dark.size(), size);
        QVERIFY(dark != light);

        // The quick reactions over a message, and the notice of a lost connection.
        ChatListView *list = chat->list();
        const QPoint over = list->rowRect(QStringLiteral("p3")).center().toPoint();
        // A move with no button held is a hover, which brings up the action bar over the message.
        // The point is in the viewport's coordinates, as rowRect gives them, and is mapped for the
        // global position.
        QMouseEvent move(QEvent::MouseMove, over, list->viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        auto *bubbleList = list->findChild<bubbles::BubbleList *>();
        QVERIFY(bubbleList && bubbleList->actionBar() && bubbleList->actionBar()->isVisible());
        QTest::mouseClick(bubbleList->actionBar()->button(bubbles::Action::react), Qt::LeftButton);
        ReactionPopup *popup = nullptr;
        QTRY_VERIFY((popup = list->viewport()->findChild<ReactionPopup *>()) && popup->isVisible());
        testsupport::saveLive(name + QStringLiteral("-reactions"), window.get());
        // The popup is closed before the next picture, which should show the connection notice
        // alone.
        popup->close();
        ConnectionBand *band = window->connectionBand();
        QVERIFY(band);
        // The band is shown by hand; the connection itself stays up. It is hidden again after the
        // picture.
        band->show();
        QApplication::processEvents();
        testsupport::saveLive(name + QStringLiteral("-connection-lost"), window.get());
        band->hide();
    }

    // A toast, however long its text, covers neither the composer nor the account's controls at
    // the foot of the side column (Sign out among them): it sits above what it would overlap.
    void toastsSitClearOfControls_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("chat"); // a channel open, with its composer
        QTest::newRow("1024, a short toast") << 1024 << "Copied" << true;
        QTest::newRow("1280, a long toast")
            << 1280 << QStringLiteral("A long notice that fills the card ").repeated(6) << true;
        QTest::newRow("narrow") << 800 << "Copied" << true;
        QTest::newRow("1024, no conversation open") << 1024 << "Copied" << false;
    }
    void toastsSitClearOfControls()
    {
        QFETCH(int, width);
        QFETCH(QString, text);
        QFETCH(bool, chat);
        openWindow(width);
        // Stays null in the row without a channel. The loop over the controls skips null entries,
        // so the same list serves both cases.
        MessageInput *input = nullptr;
        if (chat) {
            openServer();
            settle();
            QTRY_VERIFY((input = window->findChild<MessageInput *>()) && input->isVisible());
        } else {
            settle();
            QVERIFY(window->signOutButton()->isVisible());
        }
        ToastMessenger *toasts = ToastMessenger::of(window.get());
        QVERIFY(toasts);
        toasts->show(Toast{text});
        QTRY_VERIFY(toasts->current() && toasts->current()->isVisible());
        QApplication::processEvents();
        const int shadow = ToastView::kShadowMargin;
        // The toast's widget is larger than its card by the shadow on each side. The shadow may
        // lie over a control, the card may not, so the margin is taken off before comparing.
        const QRect card = toasts->current()->geometry().marginsRemoved(QMargins(shadow, shadow, shadow, shadow));
        QList<QWidget *> controls{input, window->signOutButton(), window->userPanel()};
        for (QWidget *control : controls) {
            // The sign-out button and the user panel are not on show in each layout. A hidden
            // control cannot be covered and its geometry may be stale, so it is left out.
            if (!control || !control->isVisibleTo(window.get()))
                continue;
            const QRect at(control->mapTo(window.get(), QPoint(0, 0)), control->size());
            QVERIFY2(!at.intersects(card), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 under the toast at %6,%7 %8x%9")
                                                          .arg(control->objectName())
                                                          .arg(at.x())
                                                          .arg(at.y())
                                                          .arg(at.width())
                                                          .arg(at.height())
                                                          .arg(card.x())
                                                          .arg(card.y())
                                                          .arg(card.width())
                                                          .arg(card.height())));
        }
        // A long text makes the card taller and it has to sit above the controls, so it could grow
        // out of the window at the top.
        QVERIFY(card.top() >= 0);
        if (width == 1280)
            testsupport::saveLive(QStringLiteral("home-toast-clear"), window.get());
    }

    // A guest's badge in the user panel records the prompt, then opens the account creation.
    void guestBadgeRecordsThePrompt()
    {
        // The v4-mapped address is not a local host by the analytics' silence rule.
        EnvFile::setForTesting(
            {{QStringLiteral("CORE_SERVER_URL"), QStringLiteral("http://[::ffff:127.0.0.1]:%1").arg(peer->port())},
             {QStringLiteral("POSTHOG_API_KEY"), QStringLiteral("phc_test")},
             {QStringLiteral("ANALYTICS_HOST"), peer->baseUrl() + QLatin1Char('/')}});
        // The clients are set up again after the environment has changed, so that they take the
        // new address; both must happen before the window is opened.
        await(ApiConfig::initApiClients(fx->app()));
        // The guest claim in the token is what makes the user a guest. It has to be stored before
        // the window is built, since the panel's badge is looked up right after.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}, {"guest", true}}),
                                     QStringLiteral("refresh")));
        peer->route("POST", "/capture/", Reply::json(200, R"({"status":1})"));
        int opened = 0;
        // Stands in for the real account creation and counts the calls. It holds a reference to a
        // local variable, which is why the hook is emptied at the end of the test.
        shellHooks(fx->app()).guestUpgradeOpener = [&opened](QWidget *) { ++opened; };
        openWindow(1280);
        auto *panel = window->findChild<UserPanel *>();
        QVERIFY(panel && panel->guestBadge()->isVisible());
        QTest::mouseClick(panel->guestBadge(), Qt::LeftButton);
        QCOMPARE(opened, 1);
        // The event is sent in the background, so the test waits for it to reach the peer, while
        // the opener was already called within the click.
        QVERIFY(peer->waitForRequests("POST", "/capture/", 1));
        const Json body = json::parse(peer->requests("POST", "/capture/").first().body).value_or(Json());
        QCOMPARE(body.value("event", std::string()), std::string("upgrade_prompt_shown"));
        QCOMPARE(body["properties"].value("trigger", std::string()), std::string("panel"));
        shellHooks(fx->app()).guestUpgradeOpener = {};
    }

    // The window hands its unread dot to the program's hook (the tray icon's): what it holds now,
    // and nothing again until that changes.
    void unreadDotReachesTheShellHook()
    {
        QList<bool> dots;
        shellHooks(fx->app()).unreadDot = [&dots](bool unread) { dots << unread; };
        openWindow(1280);
        window->controller().updateTaskbarBadge();
        QVERIFY(!dots.isEmpty());
        QCOMPARE(dots.last(), window->controller().hasAnyUnread());
        // The second call finds the same unread state, so the number of reports must not grow.
        // Comparing the last value alone would miss a repeated report.
        const qsizetype told = dots.size();
        window->controller().updateTaskbarBadge();
        QCOMPARE(dots.size(), told);
        // The hook writes into dots, a local list. The window is destroyed while that list still
        // exists, and then the hook is emptied.
        window.reset();
        shellHooks(fx->app()).unreadDot = {};
    }

    // The end column is a panel in either brightness: below the member rows it shows the panel
    // colour, never the window's background or a list's own fill.
    void endColumnIsAPanelInBothPalettes_data()
    {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark") << false;
        QTest::newRow("light") << true;
    }
    void endColumnIsAPanelInBothPalettes()
    {
        QFETCH(bool, light);
        // The palette belongs to the shared host and outlives this test, so it is set before the
        // window opens and put back to dark at the end for the tests that follow.
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, light));
        openWindow(1280);
        openServer();
        QTRY_VERIFY(window->endPaneView() && window->endPaneView()->isVisible());
        settle();
        // If both colours were equal, the pixel check below would pass whichever of them was
        // painted.
        QVERIFY(AppColors::panelBackground() != AppColors::background());
        auto *column = find<QWidget>("home-end-column");
        const QImage image = window->grab().toImage();
        // Half the column's width and 8 px above its foot: with two members in the list, this
        // point lies well below the last row.
        const QPoint probe = column->mapTo(window.get(), QPoint(column->width() / 2, column->height() - 8));
        QCOMPARE(image.pixelColor(probe), AppColors::panelBackground());
        QVERIFY(image.save(QDir(testsupport::screensDir())
                               .filePath(light ? QStringLiteral("home-frame-end-column-light.png")
                                               : QStringLiteral("home-frame-end-column-dark.png"))));
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, false));
    }

    void reopenedDrawerKeepsItsScroll()
    {
        openWindow(800);
        openServer();
        // t39 is the last text channel, so the list has its full length before the scroll range is
        // read.
        QTRY_VERIFY(testsupport::hasChannelRow(window.get(), QStringLiteral("t39")));
        // A QPointer turns null when its widget is destroyed. If the panel were rebuilt instead of
        // kept, the checks below would notice.
        QPointer<QAbstractScrollArea> list = window->channelList();
        QVERIFY(list);

        click(find("app_bar_menu"));
        settle();
        QVERIFY(window->startDrawer()->isOpen());
        QVERIFY(window->keptPanel()->inDrawer());
        QVERIFY(list->isVisible());
        QScrollBar *bar = list->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 100);
        // A little short of the end, so the value differs from both 0 and the maximum. A new list,
        // or one that jumped to its end, could not match it by chance.
        bar->setValue(bar->maximum() - 20);
        const int scrolled = bar->value();

        QTest::keyClick(window->startDrawer(), Qt::Key_Escape);
        settle();
        QVERIFY(!window->startDrawer()->isVisible());
        QVERIFY(!window->keptPanel()->inDrawer());
        QVERIFY(!list->isVisible());

        click(find("app_bar_menu"));
        settle();
        // The same list, where it was.
        QCOMPARE(window->channelList(), list.data());
        QVERIFY(list->isVisible());
        QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    }

    void shutPanelGetsNoPaintAndNoFocus()
    {
        openWindow(800);
        openServer();
        QTRY_VERIFY(testsupport::hasChannelRow(window.get(), QStringLiteral("t0")));
        // In a scroll area the content is painted on the viewport, so that is the widget to watch
        // and not the list around it.
        QWidget *row = window->channelList()->viewport();
        PaintCounter counter;
        row->installEventFilter(&counter);

        // Open, the panel paints (so the counter sees paints at all).
        click(find("app_bar_menu"));
        settle();
        window->repaint();
        row->repaint();
        QTRY_VERIFY(counter.paints > 0);

        QTest::keyClick(window->startDrawer(), Qt::Key_Escape);
        settle();
        QVERIFY(window->keptPanel()->kept());
        // The shut panel is still part of this window. Hiding it must not turn it into a window of
        // its own.
        QCOMPARE(row->window(), window.get());
        counter.paints = 0;
        window->repaint();
        // update() only posts a request to paint, so the events are processed before the count is
        // read. A shut panel must drop the request.
        row->update();
        QApplication::processEvents();
        QCOMPARE(counter.paints, 0);

        // Asks for the focus directly: even an explicit request must not move the caret into a
        // panel that nobody can see.
        row->setFocus();
        QVERIFY(!row->hasFocus());
        QVERIFY(window->keptPanel()->slot()->focusPolicy() == Qt::NoFocus);
        // Clicks on the place where it would be reach the centre, not the panel.
        QVERIFY(!row->isVisible());
    }

    void sideChatStaysWithinLimits_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<double>("width");
        QTest::newRow("drag towards the start: 30 px wider") << -30 << 450.0;
        QTest::newRow("far towards the start: 640") << -2000 << 640.0;
        QTest::newRow("far towards the end: 320") << 2000 << 320.0;
    }
    void sideChatStaysWithinLimits()
    {
        QFETCH(int, dx);
        QFETCH(double, width);
        openWindow(1400);
        openServer();
        // The voice channel's chat beside its room.
        QVERIFY(testsupport::clickChannelRow(window.get(), QStringLiteral("v1")));
        QTRY_COMPARE(window->centrePane(), home::CentrePane::voiceRoom);
        settle();
        QTRY_VERIFY(find("voice_chat_button"));
        click(find("voice_chat_button"));
        QTRY_COMPARE(window->endPane(), home::EndPane::voiceSideChat);
        QWidget *handle = window->sideChatHandle();
        QVERIFY(handle);
        QTRY_VERIFY(handle->isVisible());
        // The column is the chat plus its drag handle. 420 is the chat's width before a drag, the
        // number the rows' results start from.
        QCOMPARE(window->findChild<QWidget *>("home-end-column")->width(), 420 + HomeEndPanes::kSideChatHandle);

        const QPoint start(3, 100);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // The move is built by hand so that it carries the held left button in its button state,
        // as a real drag does; the button that caused the event is none.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
                         QPointF(handle->mapToGlobal(start + QPoint(dx, 0))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
        // 420 + 30 gives 450, 420 + 2000 is cut to 640 and 420 - 2000 is raised to 320. The column
        // must then follow the stored width, again with the handle added.
        QCOMPARE(window->controller().state().voiceSideChatWidth, width);
        QCOMPARE(window->findChild<QWidget *>("home-end-column")->width(), int(width) + HomeEndPanes::kSideChatHandle);

        click(find("voice_side_chat_close"));
        QTRY_COMPARE(window->endPane(), home::EndPane::members);
    }

    // A voice channel goes by its own name, never "#name": in the room, its chat's field and the
    // start of its chat.
    void voiceChannelCalledByItsName()
    {
        openWindow(1400);
        openServer();
        QVERIFY(testsupport::clickChannelRow(window.get(), QStringLiteral("v1")));
        QTRY_COMPARE(window->centrePane(), home::CentrePane::voiceRoom);
        settle();
        QCOMPARE(window->centreText(), QStringLiteral("Lounge in Tea Room"));
        QTRY_VERIFY(find("voice_chat_button"));
        click(find("voice_chat_button"));
        QTRY_VERIFY(find<QWidget>(QStringLiteral("voice_side_chat_v1")));
        QWidget *chat = find<QWidget>(QStringLiteral("voice_side_chat_v1"));
        QTRY_VERIFY(chat->findChild<ComposerField *>());
        QCOMPARE(chat->findChild<ComposerField *>()->placeholderText(), QStringLiteral("Message Lounge"));
        QStringList texts;
        // Collects the texts anew on each call, because the wait below repeats it until the
        // greeting is there. The last collection stays in texts for the check that follows.
        const auto labels = [&] {
            texts.clear();
            for (const QLabel *label : window->findChildren<QLabel *>())
                texts << label->text();
            return texts.join(u' ');
        };
        // The greeting follows the member count's load.
        QTRY_VERIFY(labels().contains(QStringLiteral("<b>Lounge</b>")));
        QVERIFY2(!texts.join(u' ').contains(QStringLiteral("#Lounge")), qPrintable(texts.join(u'|')));
    }

    // A narrow window puts a voice channel's room or chat under the bar that switches between
    // them, with the activity slot at its end beside the room from 360 px on; a wide one has the
    // chat button in the room's header instead, also after the window widened.
    void voiceChatBar_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("slot");
        QTest::newRow("narrow") << 800 << true;
        QTest::newRow("narrower than the slot needs") << 340 << false;
    }
    void voiceChatBar()
    {
        QFETCH(int, width);
        QFETCH(bool, slot);
        openWindow(width);
        openServer();
        // In a narrow window the channel list is inside the start drawer, so the drawer has to be
        // open before a row can be clicked.
        window->startDrawer()->open();
        settle();
        QVERIFY(testsupport::clickChannelRow(window.get(), QStringLiteral("v1")));
        QTRY_COMPARE(window->centrePane(), home::CentrePane::voiceRoom);
        settle();
        // A function, not a stored pointer: switching between room and chat replaces the centre's
        // view and the bar in it, so the bar is looked up afresh each time.
        const auto bar = [this] { return window->centre()->view()->findChild<VoiceChatBar *>(); };
        QTRY_VERIFY(bar() && bar()->isVisible());
        QVERIFY(!window->centre()->view()->findChild<QPushButton *>(QStringLiteral("voice_chat_button")));
        QCOMPARE(bar()->toggle()->selectedIndex(), 0);
        QCOMPARE(bar()->activitySlot()->isVisible(), slot);

        click(bar()->toggle()->segment(1));
        QTRY_COMPARE(window->centrePane(), home::CentrePane::channelChat);
        settle();
        QTRY_VERIFY(bar() && window->centre()->view()->findChild<ComposerField *>());
        QCOMPARE(bar()->toggle()->selectedIndex(), 1);
        // The activity slot goes with the room. Beside the chat it stays hidden even at 800 px,
        // where it would fit.
        QVERIFY(!bar()->activitySlot()->isVisible());

        click(bar()->toggle()->segment(0));
        QTRY_COMPARE(window->centrePane(), home::CentrePane::voiceRoom);
        settle();
        QTRY_VERIFY(bar() && bar()->toggle()->selectedIndex() == 0);

        window->resize(1200, 700);
        settle();
        QTRY_VERIFY(window->centre()->view()->findChild<QPushButton *>(QStringLiteral("voice_chat_button")));
        QVERIFY(!bar());
    }

    void endPaneToggles()
    {
        openWindow(1200);
        openServer();
        QTRY_COMPARE(window->endPane(), home::EndPane::members);
        window->togglePinnedPanel();
        QCOMPARE(window->endPane(), home::EndPane::pinned);
        QVERIFY(find<QWidget>("pinned-panel"));
        // Search leaves pinned set: closing search shows the pinned messages again.
        await(window->toggleSearch());
        QCOMPARE(window->endPane(), home::EndPane::search);
        // The 40 text channels and the voice channel: the search covers both kinds.
        QCOMPARE(window->controller().state().searchChannels.size(), 41);
        click(find("search-close"));
        QTRY_COMPARE(window->endPane(), home::EndPane::pinned);
        window->toggleThreadsPanel();
        QCOMPARE(window->endPane(), home::EndPane::threads);
        // Unlike search, opening the threads clears the pinned flag, so closing them would not
        // bring the pinned messages back.
        QVERIFY(!window->controller().state().pinnedPanelOpen);
        window->openEndPanel();
        QCOMPARE(window->endPane(), home::EndPane::members);
    }

    void narrowSwipesOpenDrawers()
    {
        openWindow(800);
        openServer();
        QTRY_VERIFY(window->controller().state().selectedChannel);
        // 700 lies in the right quarter of an 800 px window, which begins at 600, and a negative
        // speed is a swipe to the left. That opens the end drawer.
        window->onSwipeStart(700);
        window->onSwipeEnd(-900);
        settle();
        QVERIFY(window->endDrawer()->isOpen());
        QVERIFY(window->endPaneView()->isVisible());
        QTest::keyClick(window->endDrawer(), Qt::Key_Escape);
        settle();
        // 240 is past the left quarter's end at 200, so even a fast swipe opens nothing; from 100
        // the same speed opens the start drawer.
        window->onSwipeStart(240);
        window->onSwipeEnd(900);
        QVERIFY(!window->startDrawer()->isOpen());
        window->onSwipeStart(100);
        window->onSwipeEnd(900);
        QVERIFY(window->startDrawer()->isOpen());
    }

    void noKeyAfterLeavingVoice()
    {
        QVERIFY(hotkeys::storeHotkey(fx->app().preferences(), hotkeys::HotkeyAction::mute, Qt::Key_F1, kMuteUsage));
        QVERIFY(hotkeys::storeHotkey(fx->app().preferences(), hotkeys::HotkeyAction::deafen, Qt::Key_F2, kDeafenUsage));
        openWindow(1200);
        openServer();
        // Stored hotkeys alone must not be grabbed: outside voice the hook watches nothing.
        QVERIFY(hook->watched().empty());

        QVERIFY(testsupport::clickChannelRow(window.get(), QStringLiteral("v1")));
        QTRY_VERIFY(window->controller().voice().isConnected());
        QTRY_COMPARE(hook->watched().size(), std::size_t(2));
        QCOMPARE(hook->watched().at(hotkeys::HotkeyAction::mute), kMuteUsage);

        // Runs that overlap a leave: the last word is the leave's.
        auto first = window->voiceKeys()->update();
        auto second = window->voiceKeys()->update();
        await(window->controller().leaveVoice());
        await(std::move(first));
        await(std::move(second));
        QTRY_VERIFY(!window->controller().voice().isConnected());
        QTRY_VERIFY(hook->watched().empty());
        // One more update after the leave, to show that the empty set is the settled result and
        // not just a moment between two runs.
        await(window->voiceKeys()->update());
        QVERIFY(hook->watched().empty());
    }

    void statusPanePictures()
    {
        openWindow(1200);
        openServer();
        HomeController &c = window->controller();
        const QSize size(640, 520);
        // Takes a function that builds the pane, not a finished pane, and requires that the dark
        // and light pictures differ. The state changes between the calls add up, so the order of
        // the pictures matters.
        const auto shoot = [&](const QString &name, const std::function<QWidget *()> &make) {
            const testsupport::ThemedShots shots = testsupport::saveScreens(name, make, size);
            QVERIFY(!shots.dark.isNull() && shots.dark != shots.light);
        };
        c.setState([](HomeState &s) { s.myPermissions = 0x8; });
        shoot(QStringLiteral("home-pane-no-channel"), [&] { return home_panes::noChannel(c); });
        shoot(QStringLiteral("home-pane-channels-failed"), [&] { return home_panes::channelsFailed(c); });
        shoot(QStringLiteral("home-pane-core-unreachable"), [&] { return home_panes::coreUnreachable(c); });
        shoot(QStringLiteral("home-pane-restoring"), [] { return home_panes::restoringSkeleton(); });
        shoot(QStringLiteral("home-pane-loading"), [] { return home_panes::spinner(QStringLiteral("loading")); });
        c.setState([](HomeState &s) {
            s.kickedBanned.insert(QStringLiteral("s1"), {QStringLiteral("ban"), QStringLiteral("spam")});
        });
        shoot(QStringLiteral("home-pane-banned"), [&] { return home_panes::kickedBanned(c); });
        // Inserting under the same server id replaces the ban above, so the next two pictures show
        // a kick.
        c.setState([](HomeState &s) {
            s.kickedBanned.insert(QStringLiteral("s1"), {QStringLiteral("kick"), QStringLiteral("ignored")});
        });
        shoot(QStringLiteral("home-pane-kicked"), [&] { return home_panes::kickedBanned(c); });
        shoot(QStringLiteral("home-pane-removed-side"), [&] { return new RemovedServerPane(c); });
        c.setState([](HomeState &s) {
            s.kickedBanned.clear();
            s.serverReachable = false;
        });
        shoot(QStringLiteral("home-pane-offline"), [&] { return new ServerOfflinePane(c); });
        // Comes last, because the panes before it are pictured with the server still open.
        c.setState([](HomeState &s) {
            s.servers.clear();
            s.selectedServer.reset();
        });
        shoot(QStringLiteral("home-pane-no-servers"), [&] { return home_panes::noServers(c); });
    }

    void removedPaneTexts_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("banReason");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString banned = QStringLiteral(
            "A moderator banned you from this server. You cannot join it again unless the ban is lifted.");
        const QString kicked =
            QStringLiteral("A moderator removed you from this server. You can join again with a new invite.");
        QTest::newRow("ban with a reason") << "ban"
                                           << "spam"
                                           << "Banned from the server" << banned + "\n\nReason: spam";
        // With an empty reason the message ends after its first paragraph; no bare "Reason:" may
        // remain.
        QTest::newRow("ban, empty reason") << "ban"
                                           << ""
                                           << "Banned from the server" << banned;
        QTest::newRow("kick never shows a reason") << "kick"
                                                   << "spam"
                                                   << "Removed from the server" << kicked;
    }
    void removedPaneTexts()
    {
        QFETCH(QString, reason);
        QFETCH(QString, banReason);
        QFETCH(QString, title);
        QFETCH(QString, message);
        openWindow(1200);
        openServer();
        // Changing the state is all that happens here: the window has to notice it and switch its
        // centre by itself, hence the wait on the next check.
        window->controller().setState([&](HomeState &s) {
            s.kickedBanned.insert(QStringLiteral("s1"), {reason, banReason});
        });
        QTRY_COMPARE(window->centrePane(), home::CentrePane::kickedBanned);
        auto *pane = find<StatusPane>(QStringLiteral("kicked_banned_pane"));
        QVERIFY(pane);
        QStringList texts;
        for (KitText *text : pane->findChildren<KitText *>())
            texts << text->text();
        QVERIFY2(texts.contains(title), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(message), qPrintable(texts.join('|')));
        // The only action, shown directly.
        QVERIFY(pane->dangerButton() && !pane->moreButton());
        // A removed user gets no end pane, though the channel is still selected in the state; this
        // is the window's side of the "removed from the server" row in the frame rules.
        QCOMPARE(window->endPane(), home::EndPane::none);
    }
};

VEBRIN_TEST(TestHomeFrame)
#include "frame_window_test.moc"
