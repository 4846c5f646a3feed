// The flat row list: sections, folding, threads and voice members, locked rows, and the
// signatures that let a view redraw only what changed.
#include <QtTest>

#include "core/base/json.h"
#include "core/channel_list/channel_list_rows.h"
#include "test_registry.h"

using channel_rows::RowKind;

namespace {

// Owns the state that a row build reads. A test changes its fields and calls rows again to get the
// list built from scratch. The object must outlive each Input taken from it, since input hands out
// pointers to these fields.
struct World
{
    QList<Channel> channels;
    QList<Category> categories;
    QHash<QString, QList<Channel>> threads;
    QHash<QString, QList<Json>> presence;
    QSet<QString> folded;
    QSet<QString> accessible;
    QHash<QString, ChannelUnread> counts;
    std::optional<QString> selected;
    std::optional<PetSpot> pet;

    World()
    {
        // An empty category leaves the field out of the JSON, which makes a loose channel. The
        // name repeats the id, so the texts made by shape can be read straight back to this list.
        const auto ch = [](const char *id, const char *cat, const char *type, const char *visibility = "public") {
            Json j{{"id", id}, {"name", id}, {"type", type}, {"visibility", visibility}};
            if (*cat)
                j["category_id"] = cat;
            return Channel::fromJson(j);
        };
        // Within a category the rows follow the order given here. The category of orphan is not
        // among the two below, which is the case of a channel whose category is not loaded.
        channels = {ch("loose", "", "text"),        ch("a", "k1", "text"), ch("b", "k1", "text", "private"),
                    ch("v", "k1", "voice"),         ch("c", "k2", "text"), ch("d", "k2", "text"),
                    ch("orphan", "missing", "text")};
        categories = {Category::fromJson(Json{{"id", "k1"}, {"name", "One"}}),
                      Category::fromJson(Json{{"id", "k2"}, {"name", "Two"}})};
        // The thread is tied to its channel twice, by the key of the map and by its parent id.
        threads.insert(QStringLiteral("a"),
                       {Channel::fromJson(Json{{"id", "th"}, {"name", "th"}, {"parent_channel_id", "a"}})});
        // Ann starts muted by the server, so that a later test can turn the flag off and see her
        // row change.
        presence.insert(QStringLiteral("v"), {Json{{"user_id", "u1"}, {"username", "Ann"}, {"server_muted", true}}});
    }

    channel_rows::RowList rows() const { return channel_rows::buildRows(input()); }

    // The containers are passed by address and unreadOf reads counts at each call, so later
    // changes to them are seen through an Input already taken. The selected channel and the pet
    // spot are copied, so a change to those needs a new Input.
    channel_rows::Input input() const
    {
        channel_rows::Input in;
        in.channels = &channels;
        in.categories = &categories;
        in.threadsByChannel = &threads;
        in.voicePresence = &presence;
        in.folded = &folded;
        in.accessiblePrivateIds = &accessible;
        in.selectedChannelId = selected;
        in.petSpot = pet;
        // A channel without an entry gives no value, which is kept apart from an entry whose
        // counts are zero.
        in.unreadOf = [this](const QString &id) -> std::optional<ChannelUnread> {
            const auto it = counts.constFind(id);
            return it == counts.cend() ? std::nullopt : std::optional(*it);
        };
        return in;
    }
};

// Writes a row list as one line: # is the header of loose channels, [k1] a category and [k1+] a
// folded one, b! a locked channel, v* the channel with the pet, >th a thread, ~Ann a voice member
// and ^Miso the pet's row. Unread counts are left out, so tests of counts compare changed rows or
// signatures instead.
QString shape(const channel_rows::RowList &list)
{
    QStringList parts;
    for (const auto &r : list.rows) {
        switch (r.kind) {
        case RowKind::uncategorisedHeader:
            parts << QStringLiteral("#");
            break;
        case RowKind::categoryHeader:
            parts << QStringLiteral("[") + r.id + (r.folded ? QStringLiteral("+]") : QStringLiteral("]"));
            break;
        case RowKind::channel:
            parts << r.id + (r.locked ? QStringLiteral("!") : QString()) +
                         (r.petHere ? QStringLiteral("*") : QString());
            break;
        case RowKind::thread:
            parts << QStringLiteral(">") + r.id;
            break;
        case RowKind::voiceMember:
            parts << QStringLiteral("~") + r.title;
            break;
        case RowKind::petMember:
            parts << QStringLiteral("^") + r.title;
            break;
        case RowKind::petEgg:
            // The egg's row has no fields of its own in this text: the days are in memberCount, so
            // three days print as egg3, and a set muted flag adds z.
            parts << QStringLiteral("egg") + QString::number(r.memberCount) + (r.muted ? QStringLiteral("z") : QString());
            break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Most cases build a list, change one thing in the World and build or refresh again, then compare
// the text from shape, the rows reported as changed, or the signatures.
class TestChannelListRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layout()
    {
        World w;
        // Loose channels first under their header; a private channel not opened is locked; the
        // channel of a category that is not loaded is left out.
        QCOMPARE(shape(w.rows()), QStringLiteral("# loose [k1] a >th b! v ~Ann [k2] c d"));
        w.accessible.insert(QStringLiteral("b"));
        // With the only loose channel gone, the # header goes as well. Opening b has removed its
        // lock mark.
        w.channels.removeFirst();
        QCOMPARE(shape(w.rows()), QStringLiteral("[k1] a >th b v ~Ann [k2] c d"));
        // Threads hang under text channels only, also when a voice channel is empty.
        w.presence.clear();
        // The voice channel now has a thread in the map but no members, and still gets no row
        // beneath it.
        w.threads.insert(QStringLiteral("v"),
                         {Channel::fromJson(Json{{"id", "tv"}, {"name", "tv"}, {"parent_channel_id", "v"}})});
        QCOMPARE(shape(w.rows()), QStringLiteral("[k1] a >th b v [k2] c d"));
    }

    // The pet's mark follows its channel; in a voice channel its row comes after the members.
    void petSitsWhereItsSpotSays_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<QString>("shape");
        QTest::newRow("in the voice channel") << "v" << true << "[k1] a >th b! v* ~Ann ^Miso [k2] c d";
        QTest::newRow("in a text channel") << "c" << false << "[k1] a >th b! v ~Ann [k2] c* d";
        // A text place never adds the voice row, even on a voice channel's id.
        QTest::newRow("text place on the voice channel's id") << "v" << false << "[k1] a >th b! v* ~Ann [k2] c d";
        QTest::newRow("a channel the list does not show") << "gone" << true << "[k1] a >th b! v ~Ann [k2] c d";
    }
    void petSitsWhereItsSpotSays()
    {
        QFETCH(QString, channel);
        QFETCH(bool, voice);
        QFETCH(QString, shape);
        World w;
        // Takes out loose and orphan, so the expected texts hold only the two categories.
        w.channels.removeFirst();
        w.channels.removeLast();
        const channel_rows::RowList before = w.rows();
        w.pet =
            PetSpot{channel, PetCoat::grey, voice ? PetPlaceKind::voice : PetPlaceKind::text, QStringLiteral("Miso")};
        const channel_rows::RowList rows = w.rows();
        // The fetched text shape hides the function of the same name in this scope, hence the
        // leading colons.
        QCOMPARE(::shape(rows), shape);
        for (const channel_rows::Row &r : rows.rows)
            if (r.kind == RowKind::petMember) {
                QCOMPARE(r.petCoat, PetCoat::grey);
                // The pet's own row names the voice channel it sits in as its parent.
                QCOMPARE(r.parentId, channel);
            }
        // A mark or a row re-signs the list; a spot the list does not show leaves it as it was.
        QCOMPARE(rows.signature != before.signature, channel != QStringLiteral("gone"));
    }

    // The server's egg stands above everything; its days and pause change its row alone, and a
    // count refresh leaves it where it is.
    void eggCardOnTop()
    {
        World w;
        channel_rows::Input in = w.input();
        in.petEggDays = 3;
        channel_rows::RowList list = channel_rows::buildRows(in);
        QCOMPARE(shape(list), QStringLiteral("egg3 # loose [k1] a >th b! v ~Ann [k2] c d"));
        in.petEggPaused = true;
        // The paused list has the same rows in the same order, so the two can be compared row by
        // row, and only index 0, the egg, differs.
        const channel_rows::RowList paused = channel_rows::buildRows(in);
        QCOMPARE(channel_rows::changedRows(list, paused), (QList<int>{0}));
        w.counts.insert(QStringLiteral("a"), ChannelUnread{1, 0, false, false});
        in = w.input();
        // The new Input starts without the egg, so the days are set again to describe the same
        // list that is being refreshed.
        in.petEggDays = 3;
        QVERIFY(channel_rows::refreshCounts(list, in));
        QCOMPARE(shape(list), QStringLiteral("egg3 # loose [k1] a >th b! v ~Ann [k2] c d"));
    }

    // In a folded category a channel stays visible when it is selected, has a mention, or has
    // unread messages and is not muted. The rows take these reasons one at a time, and the muted
    // ones show that muting cancels unread messages but not mentions.
    void foldedCategoriesKeepWhatMatters_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("mentions");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("shown");
        QTest::newRow("quiet channel hides") << "c" << 0 << 0 << false << false << false;
        QTest::newRow("unread, not muted, stays") << "c" << 3 << 0 << false << false << true;
        QTest::newRow("unread but muted hides") << "c" << 3 << 0 << true << false << false;
        QTest::newRow("mention stays even muted") << "c" << 0 << 1 << true << false << true;
        QTest::newRow("selected stays") << "c" << 0 << 0 << false << true << true;
    }
    void foldedCategoriesKeepWhatMatters()
    {
        QFETCH(QString, channel);
        QFETCH(int, unread);
        QFETCH(int, mentions);
        QFETCH(bool, muted);
        QFETCH(bool, selected);
        QFETCH(bool, shown);
        World w;
        w.folded.insert(QStringLiteral("k2"));
        // The values are the unread count, the mention count and the muted flag; the fourth is
        // false throughout these tests.
        w.counts.insert(channel, ChannelUnread{unread, mentions, muted, false});
        if (selected)
            w.selected = channel;
        const auto list = w.rows();
        // The header remains even when each channel of the folded category is hidden, as otherwise
        // it could not be unfolded.
        QVERIFY(list.indexOf(RowKind::categoryHeader, QStringLiteral("k2")) >= 0);
        QCOMPARE(list.indexOf(RowKind::channel, channel) >= 0, shown);
        // Channel d is in the same category with no counts, so it must stay hidden whatever c
        // does.
        QCOMPARE(list.indexOf(RowKind::channel, QStringLiteral("d")), -1);
    }

    void refreshInPlaceStopsWhereFoldingChanges()
    {
        World w;
        w.folded.insert(QStringLiteral("k2"));
        channel_rows::RowList list = w.rows();
        // Category k1 is open, so a has a row with or without unread messages and only its content
        // changes.
        w.counts.insert(QStringLiteral("a"), ChannelUnread{1, 0, false, false}); // unfolded: in place
        QVERIFY(channel_rows::refreshCounts(list, w.input()));
        w.counts.insert(QStringLiteral("c"), ChannelUnread{1, 0, true, false}); // muted: stays hidden
        QVERIFY(channel_rows::refreshCounts(list, w.input()));
        w.counts.insert(QStringLiteral("d"), ChannelUnread{1, 0, false, false}); // now shown
        // An unread message that is not muted brings d into view inside the folded k2. That needs
        // a new row, which an update in place cannot give, so the result is empty and the caller
        // has to build the list again.
        QVERIFY(!channel_rows::refreshCounts(list, w.input()));
    }

    // Two folded categories change at once and an open one only counts: each folded section is
    // built again on its own and the result is what a build from scratch gives.
    void foldedSectionsBuiltAgainAlone()
    {
        World w;
        w.folded = {QStringLiteral("k1"), QStringLiteral("k2")};
        w.counts.insert(QStringLiteral("c"), ChannelUnread{2, 0, false, false});
        channel_rows::RowList list = w.rows();
        // The indexes used below come from this list: # at 0, loose at 1, the headers of k1 and k2
        // at 2 and 3, and c at 4.
        QCOMPARE(shape(list), QStringLiteral("# loose [k1+] [k2+] c"));

        // The thread comes along with its channel, though it has no counts of its own.
        w.counts.insert(QStringLiteral("a"), ChannelUnread{1, 0, false, false}); // k1 shows a and its thread
        w.counts.insert(QStringLiteral("c"), ChannelUnread{0, 0, false, false}); // k2 hides c
        w.counts.insert(QStringLiteral("loose"), ChannelUnread{0, 5, false, false});
        // One call updates the list itself and reports what it did: rows changed in place in one
        // field, replaced sections in the other.
        const channel_rows::CountRefresh refresh = channel_rows::refreshCountsAndSections(list, w.input());
        QCOMPARE(shape(list), QStringLiteral("# loose [k1+] a >th [k2+]"));
        QCOMPARE(list.signature, w.rows().signature);
        QCOMPARE(refresh.changed, QList<int>{1}); // "loose", in place
        // Last first: k2's section (header at 3, two rows) before k1's (header at 2, one row).
        QCOMPARE(refresh.splices.size(), 2);
        // Rows 3 and 4, the header of k2 and c, become the header alone. A view can apply the
        // splices as they come: done first, k1 would grow by two rows and push the header of k2
        // from 3 to 5.
        QCOMPARE(std::tuple(refresh.splices[0].first, refresh.splices[0].removed, refresh.splices[0].inserted),
                 std::tuple(3, 2, 1));
        // The header of k1 at 2 becomes three rows: the header, a and its thread. Its index still
        // holds, because the splice before it lies further down.
        QCOMPARE(std::tuple(refresh.splices[1].first, refresh.splices[1].removed, refresh.splices[1].inserted),
                 std::tuple(2, 1, 3));

        // Nothing folded changes: no splice.
        w.counts.insert(QStringLiteral("a"), ChannelUnread{7, 0, false, false});
        const channel_rows::CountRefresh again = channel_rows::refreshCountsAndSections(list, w.input());
        QVERIFY(again.splices.isEmpty());
        QCOMPARE(again.changed, QList<int>{list.indexOf(RowKind::channel, QStringLiteral("a"))});
        QCOMPARE(list.signature, w.rows().signature);
    }

    // A load that lists a folded category twice shows its section twice; a channel that comes into
    // view appears in both, as a build from scratch has it, by one splice over the whole list.
    void categoryListedTwiceBuiltAgainWhole()
    {
        World w;
        // The second entry has the same id and another name, so folding k1 folds both sections at
        // once.
        w.categories.append(Category::fromJson(Json{{"id", "k1"}, {"name", "Again"}}));
        w.folded = {QStringLiteral("k1")};
        channel_rows::RowList list = w.rows();
        // Seven rows at this point: #, loose, the folded k1, k2 with c and d, and the folded k1
        // again.
        const int before = int(list.rows.size());
        w.counts.insert(QStringLiteral("a"), ChannelUnread{1, 0, false, false});
        const channel_rows::CountRefresh refresh = channel_rows::refreshCountsAndSections(list, w.input());
        QCOMPARE(shape(list), QStringLiteral("# loose [k1+] a >th [k2] c d [k1+] a >th"));
        QCOMPARE(list.signature, w.rows().signature);
        QCOMPARE(refresh.splices.size(), 1);
        // The one splice replaces rows 0 to 6 by eleven, since a and its thread come in twice,
        // once under each k1 header.
        QCOMPARE(std::tuple(refresh.splices[0].first, refresh.splices[0].removed, refresh.splices[0].inserted),
                 std::tuple(0, before, int(list.rows.size())));
    }

    // A voice member's marks are in its row's signature: toggling one changes that row alone, so
    // the painted mark follows.
    void voiceMarksChangeTheirRow_data()
    {
        QTest::addColumn<QString>("flag");
        // A missing mic_enabled counts as on, so false is the first real change; for the two
        // deafened flags a missing value counts as off, so true is.
        QTest::addColumn<bool>("first"); // the value that differs from a missing flag
        QTest::newRow("own mic off") << "mic_enabled" << false;
        QTest::newRow("deafened") << "deafened" << true;
        QTest::newRow("server deafened") << "server_deafened" << true;
    }
    void voiceMarksChangeTheirRow()
    {
        QFETCH(QString, flag);
        QFETCH(bool, first);
        World w;
        const std::string key = flag.toStdString();
        // A second member stands below Ann, so a change that spilled over to a neighbouring row
        // would show.
        w.presence[QStringLiteral("v")].append(Json{{"user_id", "u2"}, {"username", "Bo"}});
        const auto before = w.rows();
        int at = -1;
        // Looks up the row of u1 in the built list, so the expected index does not depend on the
        // rows above it.
        for (int i = 0; i < before.rows.size(); ++i)
            if (before.rows.at(i).kind == RowKind::voiceMember && before.rows.at(i).id == QLatin1String("u1"))
                at = i;
        QVERIFY(at >= 0);
        // Two changes are tried in turn, from missing to the first value and from that to its
        // opposite. Starting with the other value would change nothing that is painted and the
        // first comparison would fail.
        for (const bool on : {first, !first}) {
            const auto was = w.rows();
            w.presence[QStringLiteral("v")][0][key] = on;
            const auto now = w.rows();
            QCOMPARE(channel_rows::changedRows(was, now), QList<int>{at});
            QVERIFY(now.signature != was.signature);
        }
    }

    // The marks after a voice member's name and their tooltips: the member's own mute in red, a
    // moderator's in orange, a share that opens only where the host can open it.
    void voiceMemberMarks_data()
    {
        QTest::addColumn<Json>("entry");
        QTest::addColumn<QString>("where"); // "other": a channel the user is not in; "call": theirs
        QTest::addColumn<bool>("canOpenShares");
        // Each mark is written as kind, tone and tooltip key, with tap added when it can be
        // tapped.
        QTest::addColumn<QStringList>("marks");
        // Puts in the user id u1 unless the row brings its own, so a row can stand for the user,
        // or for a member with an empty id.
        const auto e = [](Json flags) {
            flags["user_id"] = flags.contains("user_id") ? flags["user_id"] : Json("u1");
            flags["username"] = "Ann";
            return flags;
        };
        QTest::newRow("nothing set: microphone on") << e(Json::object()) << "other" << true << QStringList{};
        QTest::newRow("own mute") << e({{"mic_enabled", false}}) << "other" << true
                                  << QStringList{"micOff danger mute"};
        // Both flags are set, but one microphone mark comes out, and the moderator's mute decides
        // its tone and tooltip.
        QTest::newRow("server mute") << e({{"mic_enabled", false}, {"server_muted", true}}) << "other" << true
                                     << QStringList{"micOff moderator voice_server_muted_tooltip"};
        // The microphone is off as well, yet only the deafened mark is shown.
        QTest::newRow("deafened hides the microphone") << e({{"mic_enabled", false}, {"deafened", true}}) << "other"
                                                       << true << QStringList{"deafened quiet deafen"};
        QTest::newRow("server deafened") << e({{"deafened", true}, {"server_deafened", true}}) << "other" << true
                                         << QStringList{"deafened moderator voice_server_deafened_tooltip"};
        // Here the tooltip offers to turn the sound back on, which fits only the user's own row;
        // the next data row has the same state for another member and gets the plain one.
        QTest::newRow("own row in the call, deafened") << e({{"user_id", "me"}, {"deafened", true}}) << "call" << true
                                                       << QStringList{"deafened quiet unmute_all_sound"};
        QTest::newRow("another deafened in the call")
            << e({{"deafened", true}}) << "call" << true << QStringList{"deafened quiet deafen"};
        QTest::newRow("camera") << e({{"camera_enabled", true}}) << "other" << true
                                << QStringList{"camera camera camera_on"};
        QTest::newRow("sharing in another channel: join to watch")
            << e({{"screen_sharing", true}}) << "other" << true << QStringList{"stream stream join_to_watch tap"};
        // When the host cannot open shares, the mark stays but loses its tap, and the tooltip says
        // only that a screen is shared.
        QTest::newRow("sharing, the host cannot join and watch")
            << e({{"screen_sharing", true}}) << "other" << false << QStringList{"stream stream sharing_screen"};
        // With an empty user id the share is shown but cannot be tapped, even though the host
        // could open shares.
        QTest::newRow("sharing without a user id") << e({{"user_id", ""}, {"screen_sharing", true}}) << "other" << true
                                                   << QStringList{"stream stream sharing_screen"};
        // The user's own entry in a channel other than the live one offers no join, so a share in
        // it is a plain mark.
        QTest::newRow("own stale row in another channel") << e({{"user_id", "me"}, {"screen_sharing", true}}) << "other"
                                                          << true << QStringList{"stream stream sharing_screen"};
        QTest::newRow("sharing in the call: watch")
            << e({{"screen_sharing", true}}) << "call" << true << QStringList{"stream stream watch_stream tap"};
        // The marks come in the order microphone, camera, stream, whatever order the flags have in
        // the entry. The share cannot be tapped even in the live channel, because the host cannot
        // open it.
        QTest::newRow("everything, in order")
            << e({{"mic_enabled", false}, {"camera_enabled", true}, {"screen_sharing", true}}) << "call" << false
            << QStringList{"micOff danger mute", "camera camera camera_on", "stream stream sharing_screen"};
    }
    void voiceMemberMarks()
    {
        QFETCH(Json, entry);
        QFETCH(QString, where);
        QFETCH(bool, canOpenShares);
        QFETCH(QStringList, marks);
        World w;
        // Replaces the World's own member, whose server mute would add a mark to each case.
        w.presence[QStringLiteral("v")] = {entry};
        channel_rows::Input in = w.input();
        in.selfUserId = QStringLiteral("me");
        // The live channel is left unset for other, so v then counts as a channel the user is not
        // in.
        if (where == QLatin1String("call"))
            in.liveChannelId = QStringLiteral("v");
        const channel_rows::RowList list = channel_rows::buildRows(in);
        const auto member = std::find_if(list.rows.cbegin(), list.rows.cend(),
                                         [](const channel_rows::Row &r) { return r.kind == RowKind::voiceMember; });
        QVERIFY(member != list.rows.cend());
        // The user's own entry outside the live channel is marked as a ghost; the same entry in
        // the call, and other members anywhere here, are not.
        QCOMPARE(member->ghost, entry["user_id"] == Json("me") && where == QLatin1String("other"));
        // Both tables are indexed by the enum's number, so their order must follow the declared
        // order of the mark kinds and tones, and a new value needs its name added here.
        static const char *const kinds[] = {"micOff", "deafened", "lowVolume", "camera", "stream"};
        static const char *const tones[] = {"danger", "moderator", "quiet", "camera", "stream"};
        QStringList shown;
        // Both options are set to the same value, so the cases where they differ are not tried
        // here.
        for (const channel_rows::MemberMark &m : channel_rows::memberMarks(*member, {canOpenShares, canOpenShares}))
            shown << QStringLiteral("%1 %2 %3%4")
                         .arg(QLatin1String(kinds[int(m.kind)]), QLatin1String(tones[int(m.tone)]), m.tipKey,
                              m.tappable ? QStringLiteral(" tap") : QString());
        QCOMPARE(shown, marks);
    }

    // Another member of the call the user turned down below 17.5 % carries the low-volume badge
    // with its percentage; the user's own row and rows outside the call never do.
    void lowVolumeBadge_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("inCall");
        QTest::addColumn<double>("volume");
        QTest::addColumn<QStringList>("marks");
        const QString badge = QStringLiteral("lowVolume %1");
        QTest::newRow("10 %") << "u1" << true << 0.1 << QStringList{badge.arg(10)};
        QTest::newRow("0 %") << "u1" << true << 0.0 << QStringList{badge.arg(0)};
        // The limit itself still gets the badge, and its percentage is rounded: 17.5 becomes 18.
        QTest::newRow("a stored 0.175 is below") << "u1" << true << 0.175 << QStringList{badge.arg(18)};
        QTest::newRow("20 %: none") << "u1" << true << 0.2 << QStringList{};
        QTest::newRow("as sent: none") << "u1" << true << 1.0 << QStringList{};
        QTest::newRow("the own row: none") << "me" << true << 0.1 << QStringList{};
        QTest::newRow("outside the call: none") << "u1" << false << 0.1 << QStringList{};
    }
    void lowVolumeBadge()
    {
        QFETCH(QString, userId);
        QFETCH(bool, inCall);
        QFETCH(double, volume);
        QFETCH(QStringList, marks);
        World w;
        w.presence[QStringLiteral("v")] = {Json{{"user_id", userId.toStdString()}, {"username", "Ann"}}};
        QHash<QString, channel_rows::LiveMember> live;
        // Indexing the map creates the member's entry, so the other live values keep their
        // defaults.
        live[userId].volume = volume;
        channel_rows::Input in = w.input();
        in.selfUserId = QStringLiteral("me");
        // The Input holds only the address of the map, so the later change of the volume reaches
        // the second build without setting it again.
        in.live = &live;
        if (inCall)
            in.liveChannelId = QStringLiteral("v");
        const channel_rows::RowList list = channel_rows::buildRows(in);
        // Members stand directly under their voice channel, so the single member is one row below
        // v.
        const int at = list.indexOf(RowKind::channel, QStringLiteral("v")) + 1;
        QCOMPARE(list.rows.at(at).kind, RowKind::voiceMember);
        QStringList shown;
        // Marks of other kinds are passed over, so the test speaks of the badge alone.
        for (const channel_rows::MemberMark &m : channel_rows::memberMarks(list.rows.at(at), {}))
            if (m.kind == channel_rows::MemberMarkKind::lowVolume) {
                QCOMPARE(m.tipKey, QStringLiteral("user_volume_badge_tooltip"));
                QCOMPARE(m.tone, channel_rows::MarkTone::moderator);
                QVERIFY(!m.tappable); // only a mark
                // Only the number and the percent sign are looked for, not the wording around
                // them.
                QVERIFY2(channel_rows::markTip(m).contains(QString::number(m.percent) + QLatin1Char('%')),
                         qPrintable(channel_rows::markTip(m)));
                shown << QStringLiteral("lowVolume %1").arg(m.percent);
            }
        QCOMPARE(shown, marks);
        // Turning the member up repaints their row alone, and only where it took the badge away.
        live[userId].volume = 1.0;
        // From 0.1 to 1.0 the badge goes and the row changes. From 0.2 to 1.0 no row changes,
        // which shows that the volume itself is not compared, only what is painted from it.
        // Calling value relies on both lists having the same rows, as no member came or went.
        const QList<int> changed = channel_rows::changedRows(list, channel_rows::buildRows(in)).value();
        QCOMPARE(changed, marks.isEmpty() ? QList<int>{} : QList<int>{at});
    }

    // A member's picture is the presence's own, else the one the server's member list gave; the
    // hat is the one the member list says they wear; a sound playing lights the row of the call.
    void membersPictureHatAndSound()
    {
        World w;
        w.presence[QStringLiteral("v")] = {
            Json{{"user_id", "u1"}, {"username", "Ann"}, {"avatar_url", "http://s/own.png"}},
            Json{{"user_id", "u2"}, {"username", "Bo"}},
            Json{{"user_id", "u3"}, {"username", "Cy"}},
        };
        // The three members cover the order of choice: u1 has a picture in both places, u2 only in
        // the member list and u3 in neither.
        const QHash<QString, QString> avatars{{QStringLiteral("u1"), QStringLiteral("http://s/member1.png")},
                                              {QStringLiteral("u2"), QStringLiteral("http://s/member2.png")}};
        const QHash<QString, QString> hats{{QStringLiteral("u2"), QStringLiteral("fedora")}};
        QHash<QString, channel_rows::LiveMember> live;
        live[QStringLiteral("u3")].playingSound = true;
        channel_rows::Input in = w.input();
        in.avatars = &avatars;
        in.hats = &hats;
        in.live = &live;
        in.liveChannelId = QStringLiteral("v");
        const channel_rows::RowList list = channel_rows::buildRows(in);
        const int first = list.indexOf(RowKind::channel, QStringLiteral("v")) + 1;
        QStringList shown;
        // The three members follow the channel in the order of the presence list.
        for (int i = first; i < first + 3; ++i) {
            const channel_rows::Row &r = list.rows.at(i);
            shown << QStringLiteral("%1 %2 %3 %4").arg(r.id, r.avatarUrl, r.hatId, r.playingSound ? "sound" : "-");
        }
        // An empty field leaves two spaces next to each other: u1 has no hat, and u3 has neither
        // picture nor hat.
        QCOMPARE(shown, (QStringList{"u1 http://s/own.png  -", "u2 http://s/member2.png fedora -", "u3   sound"}));
        // The map is read through its address again, so the same Input now describes u3 without
        // the sound, and only the third member's row differs.
        live[QStringLiteral("u3")].playingSound = false;
        QCOMPARE(channel_rows::changedRows(list, channel_rows::buildRows(in)).value(), QList<int>{first + 2});
    }

    void signaturesShowWhatChanged()
    {
        World w;
        const auto before = w.rows();
        QCOMPARE(w.rows().signature, before.signature); // same state, same signature

        // Category k2 is open, so the count changes the content of c and adds no row.
        w.counts.insert(QStringLiteral("c"), ChannelUnread{1, 0, false, false});
        const auto counted = w.rows();
        QVERIFY(counted.signature != before.signature);
        QCOMPARE(channel_rows::changedRows(before, counted),
                 QList<int>{counted.indexOf(RowKind::channel, QStringLiteral("c"))});

        // The member's flag is edited in the presence data; the channel above holds the same
        // members, so its own row must not be reported.
        w.presence[QStringLiteral("v")][0]["server_muted"] = false;
        const auto unmuted = w.rows();
        const auto changed = channel_rows::changedRows(counted, unmuted);
        QVERIFY(changed);
        QCOMPARE(changed->size(), 1);
        QCOMPARE(unmuted.rows.at(changed->first()).kind, RowKind::voiceMember);

        // Counts refreshed in place give the rows a build from scratch gives.
        channel_rows::RowList refreshed = unmuted;
        // A channel and its thread each have their own row and count, so two rows are expected. No
        // category is folded here, which is why the refresh can be done in place.
        w.counts.insert(QStringLiteral("a"), ChannelUnread{0, 2, false, false});
        w.counts.insert(QStringLiteral("th"), ChannelUnread{4, 0, false, false});
        const auto inPlace = channel_rows::refreshCounts(refreshed, w.input());
        QVERIFY(inPlace);
        QCOMPARE(inPlace->size(), 2);
        QCOMPARE(refreshed.signature, w.rows().signature);

        // A row more or less asks for a full reset.
        w.folded.insert(QStringLiteral("k1"));
        // Folding k1 keeps a, which has mentions, but hides b, v and Ann. The lists no longer
        // match row by row, so changedRows gives no value instead of a list of indexes.
        QVERIFY(!channel_rows::changedRows(unmuted, w.rows()));
    }
};

VEBRIN_TEST(TestChannelListRows)
#include "rows_test.moc"
