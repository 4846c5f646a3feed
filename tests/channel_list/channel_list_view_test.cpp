// The channel sidebar offscreen over the scripted peer: folding, badges and locked rows, menus by
// the user's bits and rank, drops on row halves and headers (a refused save brings the server's
// order back), and the rows a read-state change repaints.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QWidgetAction>
#include <QtTest>

#include "core/services/cosmetics/worn_cosmetics.h"

#include "../core/channel_list/channel_list_fixture.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/settings/notification_mode_selector.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_hooks.h"
#include "core/utils/permissions/permissions.h"
#include "core/voice_view/wave_origins.h"
#include "features/channel_list/channel_list_model.h"
#include "features/channel_list/channel_list_view.h"
#include "features/home/account_pane.h"
#include "features/server_settings/moderation_dialogs.h"
#include "screens.h"
#include "test_registry.h"

using testpeer::Reply;

namespace {

// u1 outside every category; k1: v1 (voice), t1, t3; k2: t4 and the private t2 the user may not open.
const QByteArray kChannels = QByteArrayLiteral(
    R"({"channels":[{"id":"u1","name":"lobby","type":"text","position":0},)"
    R"({"id":"v1","name":"Lounge","type":"voice","position":0,"category_id":"k1"},)"
    R"({"id":"t1","name":"general","type":"text","position":1,"category_id":"k1"},)"
    R"({"id":"t3","name":"random","type":"text","position":2,"category_id":"k1"},)"
    R"({"id":"t4","name":"news","type":"text","position":0,"category_id":"k2"},)"
    R"({"id":"t2","name":"staff","type":"text","visibility":"private","has_access":false,"position":1,)"
    R"("category_id":"k2"}],"pinned_threads":[{"id":"th1","name":"plans","parent_channel_id":"t4"}]})");
// Two categories, k1 before k2, so k1 has nothing above it to move past and k2 nothing below; the
// category menu tests rest on that. The names count too: moveToCategory() reads "Main" and "More"
// from its picker, and categoryNamesAndDeletion() types "Main" as the name k1 already has.
const QByteArray kCategories = QByteArrayLiteral(
    R"({"categories":[{"id":"k1","name":"Main","position":0},{"id":"k2","name":"More","position":1}]})");

// Builds the members reply the rank tests rest on. "me" holds a role at position 3 carrying the
// given bits, bea stands below at 1, peer stands level at 3, and the owner has no role at all, so
// nothing in the owner's roles shows their standing. Change a position here and the expected
// member menus change with it.
QByteArray membersWithBits(qint64 bits)
{
    // The bits go into the JSON as a plain decimal number: 0x400 | 0x20 is sent as 1056.
    return QByteArrayLiteral(R"({"members":[{"user_id":"me","roles":[{"id":"r1","name":"Mod","position":3,)"
                             R"("permissions":)") +
           QByteArray::number(bits) +
           QByteArrayLiteral(R"(}]},{"user_id":"bea","roles":[{"id":"r0","name":"Kid","position":1}]},)"
                             R"({"user_id":"peer","roles":[{"id":"r2","name":"Mod","position":3}]},)"
                             R"({"user_id":"owner","roles":[]}]})");
}

} // namespace

// Each test calls open() first, which scripts the peer, builds the window with the view and waits
// for the first load. The peer, the list, the session and the clock `now` come from the fixture;
// the class adds the widgets, two logs of what the view reported, and helpers that act on rows by
// id. Qt runs cleanup() after every test function and every data row, so no state passes from one
// row to the next.
class TestChannelListView : public QObject, public testsupport::ChannelListFixture
{
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // Owned by `window` as its child. The guarded pointer turns null by itself when cleanup()
    // destroys the window.
    QPointer<ChannelListView> view;
    // Channel ids the view handed to the selection callback, in order of arrival. Tests compare
    // the whole list, so a tap that should have picked nothing shows up as an extra entry.
    QStringList picked;
    QStringList hooked; // host hooks the list called

    // Brings up the sidebar for server s1 and returns once the first load has reached it. `bits`
    // are the permissions of the user's role, `owner` decides who owns the server, `offgrid` goes
    // to the hooks and `selected` is the channel chosen from the start. The order inside matters:
    // the peer's replies and the view stand before startOn() begins to load.
    void open(qint64 bits = 0x8, const QString &owner = QStringLiteral("owner"), bool offgrid = false,
              std::optional<QString> selected = std::nullopt)
    {
        // Pairs with stopList() in cleanup(). It runs before everything else here because the
        // routes, the view and the load below all use the peer and the list.
        QVERIFY(startList());
        picked.clear();
        hooked.clear();
        peer->route("GET", QStringLiteral("/channels"), Reply::json(200, kChannels));
        peer->route("GET", QStringLiteral("/categories"), Reply::json(200, kCategories));
        peer->route("GET", QStringLiteral("/members"), Reply::json(200, membersWithBits(bits)));
        // Chosen for the badge limits and for folding: t1 has 150 mentions, more than a badge
        // shows in full, t3 has 99, the most that it does, and t4 has nothing, so it starts out
        // quiet. t3 also has no unread messages, which makes it the case where mentions alone keep
        // a channel marked.
        peer->route("GET", QStringLiteral("/channels/unread"),
                    Reply::json(200, R"({"channels":[{"channel_id":"t1","unread_count":3,"mention_count":150},)"
                                     R"({"channel_id":"t3","unread_count":0,"mention_count":99},)"
                                     R"({"channel_id":"t4","unread_count":0,"mention_count":0}]})"));
        // The three ranks the member menus tell apart sit together in v1: one below the user, one
        // level with them, and the owner. The owner comes last, which petInTheVoiceChannel()
        // relies on when it looks for the row after the last member.
        peer->route("GET", QStringLiteral("/voice/presence"),
                    Reply::json(200,
                                R"({"channels":{"v1":[{"user_id":"bea","username":"bea"},)"
                                R"({"user_id":"peer","username":"peer"},{"user_id":"owner","username":"own"}]}})"));
        window = std::make_unique<QWidget>();
        // The width matters: at 900 the view gives no drag data for members, as
        // dragSourcesFollowBits() shows, so the member drags need this wider window.
        window->resize(1200, 900);
        view = new ChannelListView(fx->session(), *list, window.get());
        // Tall enough for all the rows to lie inside the viewport, so that clicks on row centres
        // land on them. voiceAvatarsAreWaveOrigins() shrinks the view to get the opposite.
        view->resize(300, 900);
        // The server the list shows, whose API its menus' requests go to.
        view->setServer(Server::fromJson(Json{{"id", "s1"}, {"api_url", peer->baseUrl().toStdString()}}));
        view->setOnChannelSelected([this](const Channel &c) { picked << c.id(); });
        // Each hook adds a word to `hooked`, so a test can check that a hook ran, how often and in
        // what order. inviteToVoice is left unset here, and a view without it has no invite
        // button; voiceRowInviteButton() sets its own hooks for that.
        ChannelListHooks hooks;
        hooks.offgrid = offgrid;
        hooks.openServerSettings = [this] { hooked << QStringLiteral("settings"); };
        hooks.invitePeople = [this] { hooked << QStringLiteral("invite"); };
        hooks.reportServer = [this] { hooked << QStringLiteral("report"); };
        hooks.leaveServer = [this] { hooked << QStringLiteral("leave"); };
        hooks.openVoiceChat = [this](const Channel &c) { hooked << QStringLiteral("chat:") + c.id(); };
        hooks.leaveVoice = [this] { hooked << QStringLiteral("leave-voice"); };
        view->setHooks(hooks);
        ToastMessenger::install(window.get());
        window->show();
        // The owner is part of the parameters and not of the members reply. With "me" as owner the
        // user gets full permissions even when the role's bits are 0.
        ChannelListParams params = paramsFor(QStringLiteral("s1"));
        params.ownerId = owner;
        params.selectedChannelId = selected;
        startOn(QStringLiteral("s1"), params);
        // A voice member's row needs both the channels and the presence reply, so its presence
        // shows that these two have arrived and been laid out.
        QTRY_VERIFY(view->rowRect(QStringLiteral("voice-member-v1-bea")));
        // Waits for the members reply, which carries the role. The mask lets the list report more
        // permissions than were asked for. With bits 0 the check holds at once, so tests that
        // depend on ranks also wait for topRolePositions().
        QTRY_COMPARE(list->permissions() & bits, bits);
    }
    // Rows are painted in the viewport of the item view and get their mouse, context menu and drag
    // events there, and row rectangles are in its coordinates. Events sent to the view itself
    // would miss the rows.
    QWidget *viewport() const { return view->rowsView()->viewport(); }
    // Gives an empty rectangle for a row that is not shown. Tests that ask whether a row is there
    // use view->rowRect() and its optional instead.
    QRect rect(const QString &id) const { return view->rowRect(id).value_or(QRect()); }
    // The shown rows reduced to headers, channels and threads, in display order. Voice members and
    // the pet row are left out, so expected lists need not change with presence. Channel rows lose
    // their prefix, "channel-row-t1" becoming "t1", while "category-k1" and "channels-header" stay
    // whole. Threads carry the channel prefix too, so th1 appears like a channel.
    QStringList channelOrder() const
    {
        QStringList out;
        for (const QString &id : view->shownRows())
            if (id.startsWith(QLatin1String("channel-row-")) || id.startsWith(QLatin1String("category-")) ||
                id == QLatin1String("channels-header"))
                out << QString(id).remove(QStringLiteral("channel-row-"));
        return out;
    }
    // Sends the context menu event itself, since a simulated right click from QTest delivers mouse
    // events only. sendEvent() returns after the event was handled, so callers can read openMenu()
    // on the next line without waiting.
    void rightClick(const QString &id)
    {
        const QPoint at = rect(id).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
        QApplication::sendEvent(viewport(), &event);
    }
    // Lists the entries by object name, so the expected lists do not depend on the language.
    // Separators are skipped. An empty list also stands for "no menu open", which the tests use
    // for users without rights.
    QStringList menuEntries() const
    {
        QStringList out;
        if (QMenu *menu = view->openMenu())
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    out << a->objectName();
        return out;
    }
    // The moderation entries of the voice member's menu open now, in order.
    QStringList memberMenuEntries() const
    {
        QStringList out;
        // The order of the result is the order of this list and not read from the menu's layout,
        // so expected lists must name the entries in the same sequence. An entry the menu does not
        // offer has no button and is left out.
        if (VoiceMemberMenu *menu = view->openMemberMenu())
            for (voice_view::MenuEntry e : {voice_view::MenuEntry::disconnect, voice_view::MenuEntry::serverMute,
                                            voice_view::MenuEntry::serverDeafen, voice_view::MenuEntry::soundboard,
                                            voice_view::MenuEntry::kick, voice_view::MenuEntry::ban})
                if (QPushButton *b = menu->entry(e))
                    out << b->objectName().mid(QStringLiteral("voice-member-").size());
        return out;
    }
    // Finds an action of the open menu by object name, or gives null when no menu is open or the
    // entry is not in it.
    QAction *entry(const QString &name) const
    {
        QMenu *menu = view->openMenu();
        return menu ? menu->findChild<QAction *>(name) : nullptr;
    }
    // The dialog of that name now shown (dialogs hang under the window).
    template <typename T = QDialog> T *shownDialog(const QString &name) const
    {
        // Hidden dialogs are passed over because a closed dialog can remain a child of the window
        // until it is deleted. A null name matches by type alone, which the kick and ban tests use
        // for dialogs they know by class.
        for (T *d : window->findChildren<T *>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Waits for the dialog, types `text` into its field (when given) and presses `button`.
    bool answer(const QString &dialog, const QString &button, const std::optional<QString> &text = std::nullopt)
    {
        // Returns false where a test would use QVERIFY, because that macro expands to a plain
        // return and cannot stand in a function with a bool result; callers wrap the call in
        // QVERIFY. True says that the button was pressed, not that the dialog's answer led to
        // anything: confirming a blank category name gives true and sends no request.
        QDialog *d = nullptr;
        if (!QTest::qWaitFor([&] { return (d = shownDialog(dialog)) != nullptr; }))
            return false;
        if (text) {
            auto *field = d->findChild<QLineEdit *>(QStringLiteral("name"));
            if (!field)
                return false;
            // Emptied first so that the typed text is the whole name, whatever the field held when
            // the dialog opened.
            field->clear();
            QTest::keyClicks(field, *text);
        }
        auto *b = d->findChild<QAbstractButton *>(button);
        if (!b)
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }
    // Waits for the category picker and taps its row `row` (0: no category).
    bool pickCategory(int row)
    {
        QDialog *d = nullptr;
        if (!QTest::qWaitFor([&] { return (d = shownDialog(QStringLiteral("select-category-dialog"))) != nullptr; }))
            return false;
        auto *rows = d->findChild<QListWidget *>(QStringLiteral("categories"));
        // Rows count from 0, "no category", so with the two test categories 1 is Main and 2 is
        // More. A row past the end gives false; cancelling has no row here, and moveToCategory()
        // handles its -1 before calling.
        if (!rows || row >= rows->count())
            return false;
        // visualItemRect() is in the coordinates of the list's viewport, so the click goes to that
        // viewport.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(row)).center());
        return true;
    }
    // The parsed body of the latest matching request. With no such request, or a body that does
    // not parse, it is a null value, so the caller's comparison fails with a readable difference
    // instead of reading past an empty list.
    Json lastBody(const QByteArray &method, const QString &path) const
    {
        const QList<testpeer::Request> sent = peer->requests(method, path);
        return sent.isEmpty() ? Json() : json::parse(sent.last().body).value_or(Json());
    }
    // Drags `from` over `onto` at the upper or lower quarter and drops it there; whether the list
    // took the drop.
    // Drops `dragged` (taken over) on the row `onto`.
    bool drop(QMimeData *dragged, const QString &onto, bool below)
    {
        // Takes ownership at once, so the drag data is freed on return however the drop ends; the
        // caller must not use it afterwards. The events below borrow the raw pointer.
        const std::unique_ptr<QMimeData> owned(dragged);
        QMimeData *data = owned.get();
        const QRect box = rect(onto);
        // A quarter of the height away from the centre lies clearly inside one half. For a row 32
        // high whose top is 0, the centre is 15 and the offset 8, so the point is at 7 for the
        // upper half and at 23 for the lower.
        const QPoint at = box.center() + QPoint(0, below ? box.height() / 4 : -box.height() / 4);
        // Enter, move and drop arrive in the order of a real drag, at the same point and with the
        // same data, so the view can go through the steps it takes before accepting a drop.
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
        QDropEvent dropped(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &dropped);
        // A drop event starts out ignored, so this is true when the view took the drop. It says
        // nothing about the saves that follow: a drop the server later refuses is still accepted
        // here.
        return dropped.isAccepted();
    }

private Q_SLOTS:
    void cleanup()
    {
        // The window goes first and takes the view with it, since the view was built on the list
        // and the session, which stopList() then ends.
        window.reset();
        stopList();
    }

    void rowsFoldingAndLockedRows()
    {
        open();
        // Channels outside every category come first, then each category with its channels by
        // position. The pinned thread th1 follows its parent t4, ahead of t2, and the locked t2 is
        // shown although the user may not open it.
        QCOMPARE(channelOrder(), (QStringList{"channels-header", "u1", "category-k1", "v1", "t1", "t3", "category-k2",
                                              "t4", "th1", "t2"}));
        // Mentions as the badge shows them.
        ChannelListModel &model = view->model();
        // Takes the same path as the screen: channel id to row index, row to its mention count,
        // count to badge text.
        const auto mentionsOf = [&](const QString &id) {
            return ChannelListView::badgeText(
                model.rowAt(model.rows().indexOf(channel_rows::RowKind::channel, id)).mentions);
        };
        // 150 is shortened and the 99 of the next line is not, so the limit lies between 99 and
        // 100. The first check waits because the counts come in a reply open() does not wait for.
        QTRY_COMPARE(mentionsOf(QStringLiteral("t1")), QStringLiteral("99+"));
        QCOMPARE(mentionsOf(QStringLiteral("t3")), QStringLiteral("99"));

        // Folding Main keeps what still asks for attention; it is remembered per server.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("category-k1")).center());
        // Position 2 is the header of Main, after the channels header and u1. Four entries are
        // enough to show that v1 is gone and that t1 and t3 stayed: t1 has unread messages and
        // mentions, t3 mentions alone, and v1 neither.
        QTRY_COMPARE(channelOrder().mid(2, 4), (QStringList{"category-k1", "t1", "t3", "category-k2"}));
        // A folded-away voice channel takes its member rows with it.
        QVERIFY(!view->rowRect(QStringLiteral("voice-member-v1-bea")));
        QCOMPARE(list->foldedCategoryIds(), QSet<QString>{QStringLiteral("k1")});
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("category-k1")).center());
        QTRY_VERIFY(view->rowRect(QStringLiteral("channel-row-v1")));

        // A tap picks an open channel and never a locked one; a secondary click still opens the
        // locked row's menu.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("channel-row-t4")).center());
        // The tap on the locked t2 stands between two taps that do pick, so the expected list {t4,
        // th1} shows both that it added nothing and that picking went on working after it.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("channel-row-t2")).center());
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("channel-row-th1")).center());
        QCOMPARE(picked, (QStringList{"t4", "th1"}));
        rightClick(QStringLiteral("channel-row-t2"));
        QCOMPARE(view->openMenu()->objectName(), QStringLiteral("channel-menu"));
        QVERIFY(menuEntries().contains(QStringLiteral("notification_mode")));
    }

    void readStateChangeRepaintsOnlyItsRow()
    {
        open();
        ReadStateService &rs = fx->session().readState();
        // The first unread counts must have landed before the signature is taken. Otherwise their
        // arrival could be mistaken for the change this test makes.
        QTRY_VERIFY(view->model().rowAt(view->model().rows().indexOf(channel_rows::RowKind::channel, "t1")).unread ==
                    3);
        const size_t before = view->model().rows().signature;
        rs.incrementUnreadForServer(peer->baseUrl(), QStringLiteral("t4"));
        QTRY_VERIFY(view->model().rows().signature != before);
        // t4 goes from 0 to 1 unread, and the model reports a single changed row out of the whole
        // list. The header, the thread beneath t4 and the other channels are not counted.
        QCOMPARE(view->model().lastChangedCount(), 1);
        QCOMPARE(view->model().rowAt(view->model().rows().indexOf(channel_rows::RowKind::channel, "t4")).unread, 1);

        // In a folded category a read-state change shows or hides a channel with its thread; the
        // rows around it stay as they are.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("category-k2")).center());
        // Index 6 is the header of More: channels header, u1, category-k1, v1, t1 and t3 come
        // before it. t4 stays visible through its one unread message and brings th1 along, while
        // t2 has nothing unread and disappears.
        QTRY_COMPARE(channelOrder().mid(6), (QStringList{"category-k2", "t4", "th1"}));
        rs.markReadForServer(peer->baseUrl(), QStringLiteral("t4"));
        QTRY_COMPARE(channelOrder().mid(6), QStringList{"category-k2"});
        // The model applies changes step by step while the list holds the full result. Equal row
        // counts and signatures show that both ended in the same state after rows went away; the
        // last check repeats this after rows came back.
        QCOMPARE(view->model().rowCount(), int(list->rows().rows.size()));
        QCOMPARE(view->model().rows().signature, list->rows().signature);
        now += 60000; // past the quiet time after a read
        rs.incrementUnreadForServer(peer->baseUrl(), QStringLiteral("t4"));
        QTRY_COMPARE(channelOrder().mid(6), (QStringList{"category-k2", "t4", "th1"}));
        QCOMPARE(view->model().rows().signature, list->rows().signature);
    }

    void menusByBitsAndRank_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("entries"); // empty: no menu opens
        // The mute permission brings the soundboard entry with it. No row has a soundboard bit of
        // its own.
        QTest::newRow("mute only, lower member")
            << qint64(0x200) << "bea" << QStringList{"voice_server_mute", "soundboard_block"};
        // Two bits whose entries add up: 0x400 gives the deafen entry, 0x20 gives disconnect, kick
        // and ban. Neither brings mute or soundboard, so those two are missing.
        QTest::newRow("deafen and manage members, lower member")
            << qint64(0x400 | 0x20) << "bea"
            << QStringList{"voice_disconnect_member", "voice_server_deafen", "kick", "ban"};
        QTest::newRow("manage members, same rank") << qint64(0x20) << "peer" << QStringList{};
        QTest::newRow("administrator, lower member")
            << qint64(0x40) << "bea"
            << QStringList{"voice_disconnect_member", "voice_server_mute", "voice_server_deafen", "soundboard_block",
                           "kick", "ban"};
        // Rank is checked apart from the bits: even an administrator gets no menu for a member
        // whose highest role is level with their own.
        QTest::newRow("administrator, same rank") << qint64(0x40) << "peer" << QStringList{};
        QTest::newRow("administrator, the owner") << qint64(0x40) << "owner" << QStringList{};
        QTest::newRow("channel manager only") << qint64(0x8) << "bea" << QStringList{};
    }
    void menusByBitsAndRank()
    {
        QFETCH(qint64, bits);
        QFETCH(QString, member);
        QFETCH(QStringList, entries);
        open(bits);
        // Who may act on whom needs the positions of both roles. open() waits for the user's own
        // bits, and this waits until bea's position is known as well.
        QTRY_VERIFY(list->topRolePositions().contains(QStringLiteral("bea")));
        rightClick(QStringLiteral("voice-member-v1-") + member);
        QCOMPARE(memberMenuEntries(), entries);
        // memberMenuEntries() is empty both for a menu without entries and for no menu at all.
        // This check tells them apart: with nothing to offer, no menu may open.
        QCOMPARE(view->openMemberMenu() != nullptr, !entries.isEmpty());
        if (view->openMemberMenu())
            view->openMemberMenu()->close();

        // Category menus belong to channel managers; the first category cannot move up.
        rightClick(QStringLiteral("category-k1"));
        // Either the channel manager or the administrator bit is enough. For 0x420 the mask leaves
        // 0 and no category menu opens; for 0x40 it leaves 0x40 and the full menu is expected.
        const bool manages = (bits & (0x8 | 0x40)) != 0;
        const QStringList first{"edit_name", "create_channel", "move_down", "delete_category"};
        QCOMPARE(menuEntries(), manages ? first : QStringList{});
        rightClick(QStringLiteral("category-k2"));
        // The last category offers move_up where the first offers move_down. With two categories
        // each has exactly one direction to go.
        const QStringList last{"edit_name", "create_channel", "move_up", "delete_category"};
        QCOMPARE(menuEntries(), manages ? last : QStringList{});
    }

    void refusedMuteSaysSo()
    {
        open(0x200);
        QTRY_VERIFY(list->topRolePositions().contains(QStringLiteral("bea")));
        peer->route("POST", QStringLiteral("/voice/server-mute"), Reply::json(403, R"({"code":"MISSING_PERMISSION"})"));
        // The spy stands before the click, so no notice can slip by between the request and the
        // check. The same holds in the other tests that watch notices.
        QSignalSpy notices(view.data(), &ChannelListView::notice);
        rightClick(QStringLiteral("voice-member-v1-bea"));
        QVERIFY(view->openMemberMenu());
        view->openMemberMenu()->entry(voice_view::MenuEntry::serverMute)->click();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("action_failed"));
        const QList<testpeer::Request> sent = peer->requests("POST", QStringLiteral("/voice/server-mute"));
        QCOMPARE(sent.size(), 1);
        // bea is not muted in the presence reply, so the entry asks for muting. The request
        // carries the wanted state as a flag, not a bare toggle.
        QCOMPARE(json::parse(sent.at(0).body).value_or(Json())["muted"], Json(true));
    }

    // A kick asks first and is sent only when confirmed; a ban opens the ban dialog, which sends
    // nothing by itself.
    void kickAndBanAVoiceMember_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void kickAndBanAVoiceMember()
    {
        QFETCH(bool, confirm);
        open(0x20);
        QTRY_VERIFY(list->topRolePositions().contains(QStringLiteral("bea")));
        peer->route("DELETE", QStringLiteral("/members/bea"), Reply::json(200, "{}"));
        rightClick(QStringLiteral("voice-member-v1-bea"));
        QVERIFY(view->openMemberMenu());
        view->openMemberMenu()->entry(voice_view::MenuEntry::kick)->click();
        DangerConfirmDialog *asked = nullptr;
        QTRY_VERIFY((asked = shownDialog<DangerConfirmDialog>(QString())) != nullptr);
        // Choosing the entry closes the member menu while the question stays open. The later right
        // click for the ban therefore starts from no open menu.
        QTRY_VERIFY(!view->openMemberMenu());
        // The dialog is already on screen here, so an empty list shows that asking came before
        // sending.
        QVERIFY(peer->requests("DELETE", QStringLiteral("/members/bea")).isEmpty());
        (confirm ? asked->confirmButton() : asked->cancelButton())->click();
        if (confirm)
            QTRY_COMPARE(peer->requests("DELETE", QStringLiteral("/members/bea")).size(), 1);
        QTest::qWait(50); // room for a kick, which must not be sent
        // For a confirmed kick this looks again after the pause, so a second request for the same
        // kick would be caught too.
        QCOMPARE(peer->requests("DELETE", QStringLiteral("/members/bea")).size(), confirm ? 1 : 0);

        rightClick(QStringLiteral("voice-member-v1-bea"));
        QVERIFY(view->openMemberMenu());
        view->openMemberMenu()->entry(voice_view::MenuEntry::ban)->click();
        server_settings::BanDialog *ban = nullptr;
        QTRY_VERIFY((ban = shownDialog<server_settings::BanDialog>(QString())) != nullptr);
        // Opening the ban dialog must not send the ban. The test then leaves by cancel, so it
        // covers the opening of the dialog and not a ban.
        QVERIFY(peer->requests("POST", QStringLiteral("/bans")).isEmpty());
        ban->cancelButton()->click();
    }

    // Each row drags one item onto another and gives the channelOrder() expected afterwards.
    // `below` picks the half of the target that is hit. For a refused save the order is the one
    // from the server and `notice` the key the view reports.
    void drops_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<bool>("below");
        QTest::addColumn<bool>("refused"); // the server refuses the saves
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("notice");
        const QStringList unchanged{"channels-header", "u1", "category-k1", "v1", "t1", "t3",
                                    "category-k2",     "t4", "th1",         "t2"};
        QTest::newRow("upper half of the first channel: first")
            << "channel-row-t3"
            << "channel-row-v1" << false << false
            << QStringList{"channels-header", "u1", "category-k1", "t3", "v1", "t1", "category-k2", "t4", "th1", "t2"}
            << "";
        QTest::newRow("lower half: after it")
            << "channel-row-t3"
            << "channel-row-v1" << true << false
            << QStringList{"channels-header", "u1", "category-k1", "v1", "t3", "t1", "category-k2", "t4", "th1", "t2"}
            << "";
        // Dropping into another category changes both category and place: t3 leaves Main and ends
        // after t2. That t2 is locked for the user does not keep it from being a target.
        QTest::newRow("lower half of the last of another category: its last")
            << "channel-row-t3"
            << "channel-row-t2" << true << false
            << QStringList{"channels-header", "u1", "category-k1", "v1", "t1", "category-k2", "t4", "th1", "t2", "t3"}
            << "";
        // A channel dropped on a category header goes in front of that category's channels: t1
        // lands ahead of t4, although it came from Main.
        QTest::newRow("a category header: its top")
            << "channel-row-t1"
            << "category-k2" << false << false
            << QStringList{"channels-header", "u1", "category-k1", "v1", "t3", "category-k2", "t1", "t4", "th1", "t2"}
            << "";
        // A thread travels with its parent. t4 moves to the top, ahead of u1, and th1 follows
        // directly although nobody dragged it.
        QTest::newRow("the channels header: first outside every category")
            << "channel-row-t4"
            << "channels-header" << true << false
            << QStringList{"channels-header", "t4", "th1", "u1", "category-k1", "v1", "t1", "t3", "category-k2", "t2"}
            << "";
        // A category moves as a block with its channels and the thread, and the order inside it
        // stays as it was.
        QTest::newRow("a category onto the upper half of another")
            << "category-k2"
            << "category-k1" << false << false
            << QStringList{"channels-header", "u1", "category-k2", "t4", "th1", "t2", "category-k1", "v1", "t1", "t3"}
            << "";
        QTest::newRow("refused channel save: the server's order again")
            << "channel-row-t3"
            << "channel-row-v1" << false << true << unchanged << "channel_reorder_failed";
        QTest::newRow("refused category save: the server's order again")
            << "category-k2"
            << "category-k1" << false << true << unchanged << "category_reorder_failed";
    }
    void drops()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, onto);
        QFETCH(bool, below);
        QFETCH(bool, refused);
        QFETCH(QStringList, order);
        QFETCH(QString, notice);
        open();
        // Every channel and both categories have a reply, so the test does not depend on which
        // neighbours a drop also has to renumber.
        for (const char *id : {"u1", "v1", "t1", "t2", "t3", "t4"})
            peer->route("PATCH", QStringLiteral("/channels/") + QLatin1String(id),
                        refused ? Reply::json(403, R"({"code":"MISSING_PERMISSION"})")
                                : Reply::json(200, QByteArray("{\"id\":\"") + id + "\"}"));
        for (const char *id : {"k1", "k2"})
            peer->route("PATCH", QStringLiteral("/categories/") + QLatin1String(id),
                        refused ? Reply::json(403, R"({"code":"MISSING_PERMISSION"})")
                                : Reply::json(200, QByteArray("{\"id\":\"") + id + "\",\"name\":\"x\"}"));
        QSignalSpy notices(view.data(), &ChannelListView::notice);
        // Taken before the drop, because the two outcomes differ in exactly this count: an
        // accepted save adds no load, a refused one adds one.
        const int loads = peer->count("GET", QStringLiteral("/channels"));
        // dragDataFor() hands over the data a real drag would start with, and drop() frees it. The
        // refused rows pass this check too, since the refusal comes later from the server.
        QVERIFY(drop(view->dragDataFor(dragged), onto, below));
        if (refused) {
            // One notice is expected however many saves the drop sent. The reload is counted
            // without waiting, so it must have been asked for by the time the notice arrives; its
            // reply may come later, hence the wait for the order.
            QTRY_COMPARE(notices.size(), 1);
            QCOMPARE(notices.at(0).at(0).toString(), notice);
            QCOMPARE(peer->count("GET", QStringLiteral("/channels")), loads + 1);
            QTRY_COMPARE(channelOrder(), order);
            return;
        }
        // The new order shows at once; the saves went out and nothing is loaded again.
        QTRY_COMPARE(channelOrder(), order);
        // Counts every PATCH whatever its path, because a row may save a channel or a category,
        // and one drop may save several.
        const auto saves = [this] {
            int n = 0;
            for (const testpeer::Request &r : peer->requests())
                n += r.method == "PATCH" ? 1 : 0;
            return n;
        };
        // The order is shown before the requests have reached the peer, so the saves need a wait
        // of their own.
        QTRY_VERIFY(saves() > 0);
        QCOMPARE(peer->count("GET", QStringLiteral("/channels")), loads);
    }

    // Each row is a drag that can start but has no valid end: onto itself, onto a target of the
    // wrong kind, to where the member already is, or with data from another view. Nothing may move
    // and nothing may be sent.
    void refusedDrops_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<bool>("foreign"); // the drag data of another list
        QTest::newRow("a channel onto itself") << "channel-row-t3"
                                               << "channel-row-t3" << false;
        QTest::newRow("a category onto its own header") << "category-k1"
                                                        << "category-k1" << false;
        QTest::newRow("a category onto a channel") << "category-k1"
                                                   << "channel-row-t4" << false;
        QTest::newRow("a member onto their own channel") << "voice-member-v1-bea"
                                                         << "channel-row-v1" << false;
        QTest::newRow("a member onto a text channel") << "voice-member-v1-bea"
                                                      << "channel-row-t1" << false;
        QTest::newRow("a drag another list started") << "channel-row-t3"
                                                     << "channel-row-v1" << true;
    }
    void refusedDrops()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, onto);
        QFETCH(bool, foreign);
        // Both bits are needed to start every drag in the table: 0x8 for channels and categories,
        // 0x20 for members. The refusal then comes from the target and not from missing rights.
        open(0x8 | 0x20);
        QTRY_VERIFY(list->topRolePositions().contains(QStringLiteral("bea")));
        QMimeData *data = nullptr;
        std::unique_ptr<ChannelListView> other;
        if (foreign) {
            // A second view over the same session and list, so the dragged id exists here as well.
            // What differs is the view the data came from, and that alone has to be enough for a
            // refusal.
            other = std::make_unique<ChannelListView>(fx->session(), *list, window.get());
            data = other->dragDataFor(dragged);
        } else {
            data = view->dragDataFor(dragged);
        }
        // Without this check a drag that never started would pass for a refused drop.
        QVERIFY(data);
        const QStringList before = view->shownRows();
        // Counts requests of every kind and path, so a save to an unexpected address would be
        // noticed as well.
        const int sent = int(peer->requests().size());
        QVERIFY(!drop(data, onto, false));
        QCOMPARE(view->shownRows(), before);
        QCOMPARE(int(peer->requests().size()), sent);
    }

    void dragSourcesFollowBits()
    {
        open(0x20); // moves members, manages no channels
        QTRY_VERIFY(list->topRolePositions().contains(QStringLiteral("bea")));
        QVERIFY(!view->dragDataFor(QStringLiteral("channel-row-t1")));
        QVERIFY(!view->dragDataFor(QStringLiteral("category-k1")));
        QVERIFY(!view->dragDataFor(QStringLiteral("voice-member-v1-peer"))); // same rank
        // dragDataFor() passes ownership to its caller. Here no drop() takes the data over, so the
        // test holds it itself.
        std::unique_ptr<QMimeData> member(view->dragDataFor(QStringLiteral("voice-member-v1-bea")));
        QVERIFY(member);
        // A narrow window drops no members.
        window->resize(900, 900);
        QVERIFY(!view->dragDataFor(QStringLiteral("voice-member-v1-bea")));
    }

    void channelMenusByBits_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("entries");
        // t1 is the unread case and offers mark_as_read; channels with nothing unread offer
        // mark_as_unread in its place. A menu holds one of the two.
        QTest::newRow("member, unread text channel")
            << qint64(0) << "channel-row-t1" << QStringList{"notification_mode", "mark_as_read", "create_thread"};
        // A voice channel offers its chat where a text channel offers a new thread.
        QTest::newRow("member, voice channel")
            << qint64(0) << "channel-row-v1" << QStringList{"notification_mode", "mark_as_unread", "voice_open_chat"};
        // t3 has no unread messages but 99 mentions, and that is enough for mark_as_read. As the
        // last channel of Main it can move up but not down.
        QTest::newRow("manager, last of its category")
            << qint64(0x8) << "channel-row-t3"
            << QStringList{"notification_mode", "mark_as_read", "create_thread",    "edit_name",
                           "permissions",       "move_up",      "move_to_category", "delete_channel"};
        QTest::newRow("manager, first of its category")
            << qint64(0x8) << "channel-row-v1"
            << QStringList{"notification_mode", "mark_as_unread", "voice_open_chat",  "edit_name",
                           "permissions",       "move_down",      "move_to_category", "delete_channel"};
        // u1 is first and last of its group at once, so both move entries are missing. It can
        // still be moved into a category.
        QTest::newRow("manager, alone outside every category")
            << qint64(0x8) << "channel-row-u1"
            << QStringList{"notification_mode", "mark_as_unread",   "create_thread", "edit_name",
                           "permissions",       "move_to_category", "delete_channel"};
        // The right to manage the server does not include channels: the entries are those of a
        // plain member.
        QTest::newRow("server manager without channel rights")
            << qint64(0x800) << "channel-row-t4" << QStringList{"notification_mode", "mark_as_unread", "create_thread"};
        QTest::newRow("member, a thread")
            << qint64(0) << "channel-row-th1" << QStringList{"notification_mode", "mark_as_unread"};
        // Threads have their own management entries. Renaming, permissions, moving and deleting
        // are not offered for them, even to a channel manager.
        QTest::newRow("manager, a pinned thread")
            << qint64(0x8) << "channel-row-th1"
            << QStringList{"notification_mode", "mark_as_unread", "unpin_thread", "close_thread"};
    }
    void channelMenusByBits()
    {
        QFETCH(qint64, bits);
        QFETCH(QString, row);
        QFETCH(QStringList, entries);
        open(bits);
        // Whether a row offers mark_as_read or mark_as_unread depends on the counts, so the menu
        // may open only after they have landed. The 3 of t1 stands for the whole reply.
        QTRY_COMPARE(view->model().rowAt(view->model().rows().indexOf(channel_rows::RowKind::channel, "t1")).unread, 3);
        rightClick(row);
        QCOMPARE(menuEntries(), entries);
    }

    void serverOptions_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("member") << qint64(0) << "owner" << false
                                << QStringList{"server_settings", "report_server", "leave_server"};
        QTest::newRow("channel manager who invites")
            << qint64(0x8 | 0x1000) << "owner" << false
            << QStringList{"server_settings", "create_category", "invite_people", "report_server", "leave_server"};
        // The administrator bit brings the category and invite entries without their own bits. The
        // missing report entry comes from the offgrid flag and not from the rights.
        QTest::newRow("administrator, offgrid")
            << qint64(0x40) << "owner" << true
            << QStringList{"server_settings", "create_category", "invite_people", "leave_server"};
        // Ownership alone, with bits 0, gives the full set of entries. Report and leave are
        // missing, since they are not offered to the owner.
        QTest::newRow("the owner") << qint64(0) << "me" << false
                                   << QStringList{"server_settings", "create_category", "invite_people"};
    }
    void serverOptions()
    {
        QFETCH(qint64, bits);
        QFETCH(QString, owner);
        QFETCH(bool, offgrid);
        QFETCH(QStringList, entries);
        open(bits, owner, offgrid);
        // With bits 0 the wait in open() holds from the start, so it does not show that the
        // owner's rights have been worked out. This one does.
        if (owner == QLatin1String("me"))
            QTRY_COMPARE(list->permissions(), permissions::kAll);
        QTest::mouseClick(view->findChild<QToolButton *>(QStringLiteral("channel-list-server-options")),
                          Qt::LeftButton);
        QCOMPARE(view->openMenu()->objectName(), QStringLiteral("server-options-menu"));
        QCOMPARE(menuEntries(), entries);
        if (!entries.contains(QStringLiteral("leave_server")))
            return;
        // Leaving asks first; only the confirming answer leaves.
        entry(QStringLiteral("leave_server"))->trigger();
        QVERIFY(answer(QStringLiteral("leave-server-dialog"), QStringLiteral("cancel")));
        // The cancelled dialog must be gone before the next round, or answer() could find it again
        // and press its button instead of the new one's.
        QTRY_VERIFY(!shownDialog(QStringLiteral("leave-server-dialog")));
        QVERIFY(hooked.isEmpty());
        view->openServerOptions();
        entry(QStringLiteral("leave_server"))->trigger();
        QVERIFY(answer(QStringLiteral("leave-server-dialog"), QStringLiteral("confirm")));
        // The whole log is compared, so a hook that ran twice, or one called by the cancelled
        // round, would fail here.
        QTRY_COMPARE(hooked, QStringList{"leave"});
    }

    void createChannelFromThePlusButtons()
    {
        open();
        // The baseline for both halves of the test: the accepted creation adds one load of the
        // channels, the refused one after it adds none, so both expect loads + 1.
        const int loads = peer->count("GET", QStringLiteral("/channels"));
        peer->route("POST", QStringLiteral("/channels"),
                    Reply::json(200, R"({"id":"n1","name":"ops","type":"voice","category_id":"k2"})"));
        // The "+" of the channels header sits at the row's end.
        const QRect header = rect(QStringLiteral("channels-header"));
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(header.right() - 18, header.center().y()));
        QDialog *form = nullptr;
        QTRY_VERIFY((form = shownDialog(QStringLiteral("create-channel-dialog"))));
        auto *name = form->findChild<QLineEdit *>(QStringLiteral("name"));
        auto *create = form->findChild<QPushButton *>(QStringLiteral("confirm"));
        // A name of blanks is refused under the field and nothing is sent.
        QTest::keyClicks(name, QStringLiteral("   "));
        QTest::mouseClick(create, Qt::LeftButton);
        QVERIFY(form->findChild<QLabel *>(QStringLiteral("error"))->isVisible());
        QCOMPARE(peer->count("POST", QStringLiteral("/channels")), 0);
        // The three blanks of the first try are still in the field, so it now holds four blanks,
        // "ops" and one more blank. The request must carry "ops". Typing also takes the error
        // away, before another press of the button.
        QTest::keyClicks(name, QStringLiteral(" ops "));
        QVERIFY(!form->findChild<QLabel *>(QStringLiteral("error"))->isVisible());
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("type-voice")), Qt::LeftButton);
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("visibility-private")), Qt::LeftButton);
        // Index 0 is no category and 1 is Main, so 2 gives the k2 checked in the request below.
        form->findChild<QComboBox *>(QStringLiteral("category"))->setCurrentIndex(2); // "More"
        QTest::mouseClick(create, Qt::LeftButton);
        QTRY_COMPARE(peer->count("POST", QStringLiteral("/channels")), 1);
        const Json sent = lastBody("POST", QStringLiteral("/channels"));
        QCOMPARE(sent["name"], Json("ops"));
        QCOMPARE(sent["type"], Json("voice"));
        QCOMPARE(sent["visibility"], Json("private"));
        QCOMPARE(sent["category_id"], Json("k2"));
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/channels")), loads + 1);

        // From a category's "+", refused: the list says so and loads nothing.
        peer->route("POST", QStringLiteral("/channels"), Reply::json(403, R"({"code":"MISSING_PERMISSION"})"));
        QSignalSpy notices(view.data(), &ChannelListView::notice);
        const QRect k1 = rect(QStringLiteral("category-k1"));
        // This "+" does not sit at the end of the row as the one in the channels header does, so
        // the click lands 54 pixels in from the right edge. Closer to the end it would miss the
        // button, and elsewhere on the header it would fold the category.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(k1.right() - 8 - 34 - 12, k1.center().y()));
        QVERIFY(answer(QStringLiteral("create-channel-dialog"), QStringLiteral("confirm"), QStringLiteral("x")));
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("action_failed"));
        QCOMPARE(peer->count("GET", QStringLiteral("/channels")), loads + 1);
        QVERIFY(!list->foldedCategoryIds().contains(QStringLiteral("k1"))); // the "+" does not fold
    }

    void categoryNamesAndDeletion()
    {
        open();
        peer->route("PATCH", QStringLiteral("/categories/k1"), Reply::json(200, R"({"id":"k1","name":"Games"})"));
        peer->route("POST", QStringLiteral("/categories"), Reply::json(200, R"({"id":"k3","name":"Ops"})"));
        peer->route("DELETE", QStringLiteral("/categories/k1"), Reply::json(200, "{}"));
        const int loads = peer->count("GET", QStringLiteral("/channels"));
        // Blank names are refused before any request; others go out trimmed.
        for (const QString &typed : {QStringLiteral("   "), QStringLiteral("Main"), QStringLiteral("  Games ")}) {
            rightClick(QStringLiteral("category-k1"));
            entry(QStringLiteral("edit_name"))->trigger();
            QVERIFY(answer(QStringLiteral("edit-category-dialog"), QStringLiteral("confirm"), typed));
        }
        QTRY_COMPARE(peer->count("PATCH", QStringLiteral("/categories/k1")), 1);
        QCOMPARE(lastBody("PATCH", QStringLiteral("/categories/k1"))["name"], Json("Games"));
        // One accepted save, one reload. The two rounds that sent nothing must not load the
        // channels either.
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/channels")), loads + 1);

        view->openServerOptions();
        entry(QStringLiteral("create_category"))->trigger();
        QVERIFY(answer(QStringLiteral("new-category-dialog"), QStringLiteral("confirm"), QStringLiteral(" Ops  ")));
        QTRY_COMPARE(peer->count("POST", QStringLiteral("/categories")), 1);
        QCOMPARE(lastBody("POST", QStringLiteral("/categories"))["name"], Json("Ops"));

        // Deleting asks first; cancelling sends nothing.
        rightClick(QStringLiteral("category-k1"));
        entry(QStringLiteral("delete_category"))->trigger();
        QVERIFY(answer(QStringLiteral("delete-category-dialog"), QStringLiteral("cancel")));
        QTRY_VERIFY(!shownDialog(QStringLiteral("delete-category-dialog")));
        QCOMPARE(peer->count("DELETE", QStringLiteral("/categories/k1")), 0);
        rightClick(QStringLiteral("category-k1"));
        entry(QStringLiteral("delete_category"))->trigger();
        QVERIFY(answer(QStringLiteral("delete-category-dialog"), QStringLiteral("confirm")));
        QTRY_COMPARE(peer->count("DELETE", QStringLiteral("/categories/k1")), 1);
    }

    void channelEditMoveAndDelete()
    {
        // t1 is selected from the start, since the last part deletes the selected channel and
        // looks at what is picked in its place.
        open(0x8, QStringLiteral("owner"), false, QStringLiteral("t1"));
        peer->route("PATCH", QStringLiteral("/channels/t1"), Reply::json(200, R"({"id":"t1","name":"general"})"));
        peer->route("PATCH", QStringLiteral("/channels/t3"), Reply::json(200, R"({"id":"t3","name":"random"})"));
        peer->route("DELETE", QStringLiteral("/channels/t1"), Reply::json(200, "{}"));
        // An emptied name is ignored: only the new visibility goes out.
        rightClick(QStringLiteral("channel-row-t1"));
        entry(QStringLiteral("edit_name"))->trigger();
        QDialog *form = nullptr;
        QTRY_VERIFY((form = shownDialog(QStringLiteral("edit-channel-dialog"))));
        form->findChild<QLineEdit *>(QStringLiteral("name"))->clear();
        auto *hidden = form->findChild<QRadioButton *>(QStringLiteral("visibility-hidden"));
        // The click goes near the left edge, on the radio button's mark. The widget can be wider
        // than its clickable part, so its centre might not react.
        QTest::mouseClick(hidden, Qt::LeftButton, {}, QPoint(8, hidden->height() / 2));
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("confirm")), Qt::LeftButton);
        QTRY_COMPARE(peer->count("PATCH", QStringLiteral("/channels/t1")), 1);
        // The whole body is compared, so a name sent along, even an empty one, would fail the
        // test.
        QCOMPARE(lastBody("PATCH", QStringLiteral("/channels/t1")), (Json{{"visibility", "hidden"}}));

        // Out of every category.
        rightClick(QStringLiteral("channel-row-t3"));
        entry(QStringLiteral("move_to_category"))->trigger();
        QVERIFY(pickCategory(0));
        QTRY_COMPARE(peer->count("PATCH", QStringLiteral("/channels/t3")), 1);
        QCOMPARE(lastBody("PATCH", QStringLiteral("/channels/t3"))["category_id"], Json(""));

        // Deleting the selected channel picks the first other channel of the list.
        rightClick(QStringLiteral("channel-row-t1"));
        entry(QStringLiteral("delete_channel"))->trigger();
        QVERIFY(answer(QStringLiteral("delete-channel-dialog"), QStringLiteral("confirm")));
        QTRY_COMPARE(peer->count("DELETE", QStringLiteral("/channels/t1")), 1);
        // u1 stands first in the list, ahead of Main. Nothing was picked before, because right
        // clicks and menu entries do not select a channel, so the log holds this one id.
        QTRY_COMPARE(picked, QStringList{"u1"});
    }

    // "Move to category" asks where to: no category first, then every category in list order. A
    // tap moves the channel there (its own category too); cancelling or a refusal leaves it.
    void moveToCategory_data()
    {
        QTest::addColumn<int>("row"); // -1: cancel
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("sent"); // the "category_id" sent; null: nothing sent
        QTest::addColumn<bool>("failed");
        QTest::newRow("out of every category") << 0 << 200 << Json("") << false;
        QTest::newRow("into another") << 2 << 200 << Json("k2") << false;
        QTest::newRow("its own category still sends") << 1 << 200 << Json("k1") << false;
        QTest::newRow("refused") << 2 << 500 << Json("k2") << true;
        QTest::newRow("cancelled") << -1 << 200 << Json() << false;
    }
    void moveToCategory()
    {
        QFETCH(int, row);
        QFETCH(int, status);
        QFETCH(Json, sent);
        QFETCH(bool, failed);
        open(0x8);
        QSignalSpy notices(view.data(), &ChannelListView::notice);
        peer->route("PATCH", QStringLiteral("/channels/t3"),
                    Reply::json(status, status == 200 ? R"({"id":"t3","name":"random"})" : "{}"));
        const int loads = peer->count("GET", QStringLiteral("/channels"));
        rightClick(QStringLiteral("channel-row-t3"));
        entry(QStringLiteral("move_to_category"))->trigger();
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog(QStringLiteral("select-category-dialog"))));
        QCOMPARE(dialog->windowTitle(), i18n::tr(QStringLiteral("select_category")));
        auto *rows = dialog->findChild<QListWidget *>(QStringLiteral("categories"));
        QStringList shown;
        for (int i = 0; i < rows->count(); ++i)
            shown << rows->item(i)->text();
        // The position in this list is the row number pickCategory() uses, so the check also backs
        // the `row` column of the data table.
        QCOMPARE(shown, (QStringList{i18n::tr(QStringLiteral("no_category")), "Main", "More"}));
        if (row == 0)
            testsupport::saveLive(QStringLiteral("channel-select-category"), dialog);
        if (row < 0)
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
        else
            QVERIFY(pickCategory(row));
        QTRY_VERIFY(!shownDialog(QStringLiteral("select-category-dialog")));
        if (sent.is_null()) {
            // Nothing goes out after the dialog has gone.
            testsupport::deliverQueued();
            // The dialog has closed and the queued events have been delivered, so a request the
            // cancel had set off would have been counted by now.
            QCOMPARE(peer->count("PATCH", QStringLiteral("/channels/t3")), 0);
            return;
        }
        QTRY_COMPARE(peer->count("PATCH", QStringLiteral("/channels/t3")), 1);
        QCOMPARE(lastBody("PATCH", QStringLiteral("/channels/t3")), (Json{{"category_id", sent}}));
        if (failed) {
            QTRY_COMPARE(notices.size(), 1);
            QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("action_failed"));
            // A refused move loads nothing again, unlike a refused drop, which fetches the
            // server's order. Only the notice tells the user.
            QCOMPARE(peer->count("GET", QStringLiteral("/channels")), loads);
        } else {
            QTRY_COMPARE(peer->count("GET", QStringLiteral("/channels")), loads + 1);
            QVERIFY(notices.isEmpty());
        }
    }

    // A thread's own entries: a change the server took reloads the list, a refused one says so.
    void threadPinAndClose()
    {
        open(0x8);
        QSignalSpy notices(view.data(), &ChannelListView::notice);
        peer->route("PATCH", QStringLiteral("/threads/th1/pin"), Reply::json(200, "{}"));
        peer->route("POST", QStringLiteral("/threads/th1/close"), Reply::json(500, "{}"));
        const int loads = peer->count("GET", QStringLiteral("/channels"));
        rightClick(QStringLiteral("channel-row-th1"));
        entry(QStringLiteral("unpin_thread"))->trigger();
        // The menu changes nothing by itself; the new state comes with the reload. The refused
        // close further down leaves the count where it is.
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/channels")), loads + 1);
        QCOMPARE(lastBody("PATCH", QStringLiteral("/threads/th1/pin")), (Json{{"is_pinned", false}}));
        QVERIFY(notices.isEmpty());

        rightClick(QStringLiteral("channel-row-th1"));
        entry(QStringLiteral("close_thread"))->trigger();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("action_failed"));
        QCOMPARE(peer->count("POST", QStringLiteral("/threads/th1/close")), 1);
        QCOMPARE(peer->count("GET", QStringLiteral("/channels")), loads + 1);
    }

    void threadCreation()
    {
        open(0);
        QSignalSpy notices(view.data(), &ChannelListView::notice);
        peer->route("POST", QStringLiteral("/channels/t1/threads"), Reply::json(500, "{}"));
        // A name of spaces creates nothing; a refused creation says so.
        for (const QString &typed : {QStringLiteral("   "), QStringLiteral(" plans ")}) {
            rightClick(QStringLiteral("channel-row-t1"));
            entry(QStringLiteral("create_thread"))->trigger();
            QVERIFY(answer(QStringLiteral("create-thread-dialog"), QStringLiteral("confirm"), typed));
        }
        // Two rounds but one notice and one request: the blank name ended in the dialog, and "
        // plans " was sent trimmed and refused.
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("action_failed"));
        QCOMPARE(peer->count("POST", QStringLiteral("/channels/t1/threads")), 1);
        QCOMPARE(lastBody("POST", QStringLiteral("/channels/t1/threads"))["name"], Json("plans"));
        peer->route("POST", QStringLiteral("/channels/t1/threads"),
                    Reply::json(200, R"({"id":"th9","name":"plans","parent_channel_id":"t1"})"));
        rightClick(QStringLiteral("channel-row-t1"));
        entry(QStringLiteral("create_thread"))->trigger();
        QVERIFY(answer(QStringLiteral("create-thread-dialog"), QStringLiteral("confirm"), QStringLiteral("plans")));
        // A created thread is opened at once. The log holds th9 alone, so neither the blank nor
        // the refused attempt picked anything.
        QTRY_COMPARE(picked, QStringList{"th9"});
    }

    void notificationModes()
    {
        open(0);
        // The first unread load has landed (it carries the flags the server holds).
        QTRY_COMPARE(view->model().rowAt(view->model().rows().indexOf(channel_rows::RowKind::channel, "t1")).unread, 3);
        for (const char *path : {"/channels/t4/mute", "/channels/t4/mentions-only"})
            for (const char *method : {"PUT", "DELETE"})
                peer->route(method, QLatin1String(path), Reply::json(200, "{}"));
        // The mode entry is a widget placed inside the menu, so it is reached through the action's
        // default widget and not by triggering the action. The result is a guarded pointer: if the
        // menu closed and deleted the selector, it would read as null instead of dangling.
        const auto choose = [this](const QString &row, NotificationMode mode) {
            rightClick(row);
            auto *action = qobject_cast<QWidgetAction *>(entry(QStringLiteral("notification_mode")));
            auto *selector = qobject_cast<NotificationModeSelector *>(action->defaultWidget());
            selector->stop(mode)->click();
            return QPointer<NotificationModeSelector>(selector);
        };
        ReadStateService &rs = fx->session().readState();
        choose(QStringLiteral("channel-row-t4"), NotificationMode::mentionsOnly);
        // The first change has to reach the peer before the second begins, so that the step to
        // muted starts from mentions only and has something to unset.
        QTRY_COMPARE(peer->count("PUT", QStringLiteral("/channels/t4/mentions-only")), 1);
        // From mentions only to muted: the unset goes out before the mute, and the menu stays.
        QPointer<NotificationModeSelector> shown = choose(QStringLiteral("channel-row-t4"), NotificationMode::muted);
        QTRY_COMPARE(peer->count("PUT", QStringLiteral("/channels/t4/mute")), 1);
        QStringList order;
        // The prefix matches both "mute" and "mentions-only" of t4, so the list holds every flag
        // request for that channel in the order of arrival.
        for (const testpeer::Request &r : peer->requests())
            if (r.path.startsWith(QLatin1String("/channels/t4/m")))
                order << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        QCOMPARE(order, (QStringList{"PUT /channels/t4/mentions-only", "DELETE /channels/t4/mentions-only",
                                     "PUT /channels/t4/mute"}));
        QVERIFY(rs.isChannelMutedForServer(peer->baseUrl(), QStringLiteral("t4")));
        // A null pointer here would mean that the menu had closed on the choice. That it is still
        // set and shows the new mode covers both halves.
        QVERIFY(shown && shown->mode() == NotificationMode::muted);

        // Refused: the list says so and the selector shows the flags the read state restored.
        peer->route("PUT", QStringLiteral("/channels/t3/mute"), Reply::json(403, "{}"));
        QSignalSpy notices(view.data(), &ChannelListView::notice);
        shown = choose(QStringLiteral("channel-row-t3"), NotificationMode::muted);
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("action_failed"));
        QVERIFY(!rs.isChannelMutedForServer(peer->baseUrl(), QStringLiteral("t3")));
        // The click put the selector on muted and the refusal has to bring it back to all, as the
        // read state does with its own flag. The wait allows for the update that follows the
        // notice.
        QTRY_VERIFY(shown && shown->mode() == NotificationMode::all);
    }

    void ownVoicePanel()
    {
        open(0);
        QVERIFY(!view->voicePanel()->isVisible());
        // Only the channel name is set, so hasMedia keeps its default. That is the case of being
        // listed in the channel without sound: the microphone button is disabled, yet leaving
        // still works.
        VoicePanelState state;
        state.channelName = QStringLiteral("Lounge");
        view->setVoicePanel(state);
        QVERIFY(view->voicePanel()->isVisible());
        // Presence alone: nothing to switch, and a mark says so.
        QVERIFY(view->voicePanel()->findChild<QLabel *>(QStringLiteral("voice-panel-presence-only"))->isVisible());
        QVERIFY(!view->voicePanel()->findChild<QToolButton *>(QStringLiteral("voice-panel-mic"))->isEnabled());
        QTest::mouseClick(view->voicePanel()->findChild<QToolButton *>(QStringLiteral("voice-panel-leave")),
                          Qt::LeftButton);
        QCOMPARE(hooked, QStringList{"leave-voice"});
        // Its controls are icons of the kit's icon font that follow the state, never emoji.
        const auto glyphOf = [this](const char *name) {
            return view->voicePanel()->findChild<QToolButton *>(QLatin1String(name))->text();
        };
        state.hasMedia = true;
        state.micEnabled = true;
        view->setVoicePanel(state);
        QCOMPARE(glyphOf("voice-panel-mic"), QString(QChar(glyphs::mic.code)));
        QCOMPARE(glyphOf("voice-panel-deafen"), QString(QChar(glyphs::headset.code)));
        QCOMPARE(glyphOf("voice-panel-leave"), QString(QChar(glyphs::callEnd.code)));
        // The state is passed as a whole each time, so a change in the local copy shows only after
        // the next setVoicePanel().
        state.micEnabled = false;
        state.deafened = true;
        view->setVoicePanel(state);
        QCOMPARE(glyphOf("voice-panel-mic"), QString(QChar(glyphs::micOff.code)));
        QCOMPARE(glyphOf("voice-panel-deafen"), QString(QChar(glyphs::headsetOff.code)));
        // A new palette restyles the buttons in its colours.
        const auto look = [this] { return view->voicePanel()->findChild<QToolButton *>(QStringLiteral("voice-panel-mic"))->styleSheet(); };
        state.deafened = false;
        state.micEnabled = true;
        view->setVoicePanel(state);
        // The palette is shared by the whole program, so it is kept here and put back after the
        // loop for the tests that run later.
        const ThemePalette before = AppColors::palette();
        // Two palettes, because a style sheet fixed once when the panel was built could match one
        // of them by chance but not both.
        for (const bool light : {false, true}) {
            testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, light));
            QApplication::processEvents();
            QVERIFY2(look().contains(AppColors::cardBackground().name()), qPrintable(look()));
        }
        testsupport::screensHost().applyPalette(before);
        view->setVoicePanel(std::nullopt);
        QVERIFY(!view->voicePanel()->isVisible());
    }

    // The invite button shows on the voice row under the pointer only; a click on it opens the
    // host's voice invite for that channel instead of picking the channel.
    void voiceRowInviteButton()
    {
        open(0);
        ChannelListHooks hooks;
        hooks.inviteToVoice = [this](const Channel &c) { hooked << QStringLiteral("invite-voice:") + c.id(); };
        // Replaces the whole set from open(), so the other hooks are unset from here on and
        // `hooked` can only receive voice invites.
        view->setHooks(hooks);
        const QString voice = QStringLiteral("channel-row-v1");
        const auto hover = [this](const QPoint &at) {
            QMouseEvent move(QEvent::MouseMove, at, viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport(), &move);
        };
        QVERIFY(!view->inviteButtonRect(voice));
        hover(rect(QStringLiteral("channel-row-t1")).center());
        // The pointer is on t1 at this moment, so this shows that a text channel has no such
        // button even under the pointer.
        QVERIFY(!view->inviteButtonRect(QStringLiteral("channel-row-t1")));
        QVERIFY(!view->inviteButtonRect(voice));
        hover(rect(voice).center());
        const std::optional<QRect> button = view->inviteButtonRect(voice);
        QVERIFY(button);
        QVERIFY(rect(voice).contains(*button));
        // Clicks and tooltips depend on the zone under the point, so the button's rectangle and
        // the zone have to agree. A mismatch would show a button that does something else.
        QCOMPARE(view->zoneAt(view->model().rows().indexOf(channel_rows::RowKind::channel, "v1"), button->center()),
                 ChannelListView::Zone::invite);
        QHelpEvent help(QEvent::ToolTip, button->center(), viewport()->mapToGlobal(button->center()));
        QApplication::sendEvent(viewport(), &help);
        QCOMPARE(QToolTip::text(), i18n::tr(QStringLiteral("people_invite_voice")));

        QTest::mouseClick(viewport(), Qt::LeftButton, {}, button->center());
        QCOMPARE(hooked, QStringList{"invite-voice:v1"});
        QVERIFY(picked.isEmpty());
        // The rest of the row still picks the channel.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(voice).center());
        QCOMPARE(picked, QStringList{"v1"});
        // A host that does not invite to voice gets no button.
        view->setHooks({});
        QVERIFY(!view->inviteButtonRect(voice));
        // The same point as before, now without a button: the click falls through to the row and
        // picks v1 a second time, while the invite log stays at one entry.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, button->center());
        QCOMPARE(picked, (QStringList{"v1", "v1"}));
        QCOMPARE(hooked.size(), 1);
    }

    // Every voice member's avatar is a wave origin while it is in the rows' viewport; one scrolled
    // out of it, or folded away, is none.
    void voiceAvatarsAreWaveOrigins()
    {
        open();
        auto &origins = fx->session().app().attachment<voice_wave::VoiceWaveOrigins>();
        voice_wave::VoiceWaveRect avatar;
        // probe() both answers whether the avatar is visible as an origin and fills in its
        // rectangle, so the checks below read the values from the successful call.
        QTRY_VERIFY(origins.probe(QStringLiteral("bea"), avatar));
        const QRect row = rect(QStringLiteral("voice-member-v1-bea"));
        // Origins are given in screen coordinates and rows in those of the viewport, so the row is
        // mapped before the two are compared.
        const QRectF rowGlobal(viewport()->mapToGlobal(row.topLeft()), row.size());
        QCOMPARE(avatar.width(), 20.0);
        QVERIFY(rowGlobal.contains(avatar.toRect().center()));
        QVERIFY(avatar.left < rowGlobal.left() + ChannelListView::kMemberIndent + 1);
        // A list so short that the member's row lies below its viewport.
        view->resize(300, view->rowRect(QStringLiteral("voice-member-v1-bea"))->top() + ChannelListView::kHeaderHeight - 30);
        // The new height is the row's top plus the header's height less 30. With the header taken
        // off, the viewport ends about 30 pixels above the row, so the whole avatar is out of
        // view.
        QTRY_VERIFY(!origins.probe(QStringLiteral("bea"), avatar));
        view->resize(300, 900);
        QTRY_VERIFY(origins.probe(QStringLiteral("bea"), avatar));
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("category-k1")).center());
        QTRY_VERIFY(!origins.probe(QStringLiteral("bea"), avatar));
        // The origin itself must be gone when the category is folded. A failed probe() alone could
        // also mean that it is merely out of view.
        QCOMPARE(origins.originCount(QStringLiteral("bea")), 0);
    }

    // A voice member's worn banner lies behind their row once the banner notice fires.
    void voiceMemberBanner()
    {
        open();
        QTRY_VERIFY(view->rowRect(QStringLiteral("voice-member-v1-bea")).has_value());
        const QRect row = rect(QStringLiteral("voice-member-v1-bea"));
        // The picture without a banner serves twice: it must differ once the banner is set and be
        // matched pixel for pixel after it is taken off.
        const QImage plain = viewport()->grab(row).toImage();
        fx->session().cosmetics().applyBannersChanged(Json{{"banners", {{"bea", "aurora"}}}});
        QTRY_VERIFY(viewport()->grab(row).toImage() != plain);
        // A null for the user takes the banner off. The comparison grabs anew on each try, so it
        // follows the repaint.
        fx->session().cosmetics().applyBannersChanged(Json{{"banners", {{"bea", nullptr}}}});
        QTRY_COMPARE(viewport()->grab(row).toImage(), plain);
    }

    // The server's pet in the voice channel: its mark on the channel row, its row under the
    // members (a tap opens its card); in a text channel only the mark.
    void petInTheVoiceChannel()
    {
        open();
        QStringList cards;
        petHooks(fx->app()).card = [&cards](QWidget *, const QString &id) { cards << id; };
        ChannelListParams params = paramsFor(QStringLiteral("s1"));
        params.ownerId = QStringLiteral("owner");
        params.petSpot = PetSpot{QStringLiteral("v1"), PetCoat::snow, PetPlaceKind::voice, QStringLiteral("Miso")};
        // Taken before the pet arrives, so the mark shows as a difference. The same picture later
        // proves that the mark is gone from v1 once the pet has moved to t1.
        const QImage unmarked = viewport()->grab(rect(QStringLiteral("channel-row-v1"))).toImage();
        list->update(params);
        QTRY_VERIFY(view->rowRect(QStringLiteral("pet-voice-row")).has_value());
        const QStringList shown = view->shownRows();
        // The owner is the last member in the presence reply, so the pet's row comes after all the
        // members and before the next channel.
        QCOMPARE(shown.indexOf(QStringLiteral("pet-voice-row")),
                 shown.indexOf(QStringLiteral("voice-member-v1-owner")) + 1);
        QVERIFY(viewport()->grab(rect(QStringLiteral("channel-row-v1"))).toImage() != unmarked);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("pet-voice-row")).center());
        // The card is opened with the id of the server, not with the pet's name or its channel.
        QTRY_COMPARE(cards, QStringList{QStringLiteral("s1")});

        params.petSpot->kind = PetPlaceKind::text;
        params.petSpot->channelId = QStringLiteral("t1");
        list->update(params);
        QTRY_VERIFY(!view->rowRect(QStringLiteral("pet-voice-row")).has_value());
        QTRY_COMPARE(viewport()->grab(rect(QStringLiteral("channel-row-v1"))).toImage(), unmarked);

        params.petSpot = PetSpot{QStringLiteral("v1"), PetCoat::snow, PetPlaceKind::voice, QStringLiteral("Miso")};
        list->update(params);
        QTRY_VERIFY(view->rowRect(QStringLiteral("pet-voice-row")).has_value());
        testsupport::saveLive(QStringLiteral("channel-list-pet-in-voice"), view.data());
        // The card hook refers to the local `cards`, which ends with this function, so the hooks
        // are cleared before it goes out of scope.
        petHooks(fx->app()) = PetHooks{};
    }

    void pictures()
    {
        open(0x8 | 0x1000);
        fx->session().cosmetics().rememberBanner(QStringLiteral("bea"), Json("vice"));
        testsupport::saveScreens(
            QStringLiteral("channel-list-voice-members"),
            [this] {
                // Builds a fresh view over the list that is already loaded, with no parent and no
                // hooks. The view from open() stays as it is for the menus that follow.
                auto *shown = new ChannelListView(fx->session(), *list);
                shown->setServerName(QStringLiteral("Garden club"));
                VoicePanelState voice;
                voice.channelName = QStringLiteral("Lounge");
                shown->setVoicePanel(voice);
                return shown;
            },
            QSize(300, 560));
        // Rebuilds the menu open at the moment of the call, because the real one belongs to the
        // view. Actions without text are left out, and the copies carry text alone, so they do
        // nothing when chosen. A menu must therefore be open before this runs.
        const auto copyOfMenu = [this] {
            auto *menu = new QMenu;
            for (QAction *a : view->openMenu()->actions())
                if (a->isSeparator())
                    menu->addSeparator();
                else if (!a->text().isEmpty())
                    menu->addAction(a->text());
            return menu;
        };
        rightClick(QStringLiteral("category-k1"));
        testsupport::saveScreens(QStringLiteral("channel-list-category-menu"), copyOfMenu);
        view->openServerOptions();
        testsupport::saveScreens(QStringLiteral("channel-list-server-options"), copyOfMenu);
        rightClick(QStringLiteral("channel-row-t1"));
        QVERIFY(view->openMenu());
        testsupport::saveScreens(QStringLiteral("channel-list-channel-menu"), copyOfMenu);
    }
};

VEBRIN_TEST(TestChannelListView)
#include "channel_list_view_test.moc"
