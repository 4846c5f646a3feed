// The import run over a recording server: which roles, categories, channels and overrides it
// makes, what it reuses or merges, what it pairs and where the welcome text goes.
#include "await.h"
#include "bridge_peer.h"
#include "core/services/discord_bridge/discord_import.h"
#include "recording_ops.h"
#include "test_registry.h"

using namespace discord;
// Lets ImportRead travel through QTest::addColumn and QFETCH, which need a registered metatype.
// The macro has to stand at global scope, so it comes before the unnamed namespace and names the
// type in full.
Q_DECLARE_METATYPE(discord::ImportRead)

namespace {

// "id:name:kind,id:name:kind" -> items
QList<ServerItem> items(const QString &text)
{
    // Empty text gives an empty list. A field left out or blank becomes an empty string through
    // value(), so "m:moderators:" is an item with an empty kind. Names in the rows can hold
    // neither a comma nor a colon.
    QList<ServerItem> out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList f = part.split(QLatin1Char(':'));
        out.append({f.value(0), f.value(1), f.value(2)});
    }
    return out;
}

// The result is a set, so the order in which a row lists its ids has no bearing on the order of
// the expected calls; that order has to come from the guild structure and the run.
QSet<QString> ids(const QString &text)
{
    const QStringList list = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

// %1 is the id of the channel the welcome text names, or "-" when the run has no text channel to
// name.
const QString kWelcome = QStringLiteral("welcome %1 Welcome to the small guild!");

} // namespace

// Each case feeds the small guild fixture and a recording server to runDiscordImport, then
// compares the recorded calls as exact text. Ids made by the recorder read "id<n>-<name>", with
// one counter shared by roles, categories and channels. Adding or dropping one expected creation
// therefore shifts the numbers of all later ones in that row.
class TestDiscordImportRun : public QObject
{
    Q_OBJECT
private slots:
    // QTest pairs this table with run() by name. A row must stream one value for each column, in
    // the order and with the exact types declared here, so a new column means touching every row.
    void run_data()
    {
        QTest::addColumn<QString>("roles");      // existing roles here
        QTest::addColumn<QString>("categories"); // existing categories here
        QTest::addColumn<QString>("channels");   // existing channels here
        QTest::addColumn<QString>("busy");
        QTest::addColumn<QString>("merge");
        QTest::addColumn<QString>("roleIds");
        QTest::addColumn<QString>("channelIds");
        QTest::addColumn<QString>("ownWelcome"); // "null": unreadable
        QTest::addColumn<QString>(
            "guildWelcome"); // "keep": the fixture's; "system=<id>": its text, that system channel
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<bool>("refuseOverrides");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("bridged");
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QString>("created"); // roles/channels

        const QString def = QStringLiteral("def:everyone:default");
        const QString all = QStringLiteral("c1,c2,c3,c4");
        const QString keep = QStringLiteral("keep");
        // Roles come first, then categories, then channels, since later calls use the ids of
        // earlier ones: staff needs id3 as its category and id2 for its override. Each channel's
        // overrides follow it at once. r1 is Moderators and r2 is Members, yet Members is made
        // first. Lounge takes id7 but is not paired, being voice. The 2/4 leaves the two
        // categories uncounted.
        QTest::newRow("fresh server takes everything, in role position order")
            << def << QString() << QString() << QString() << QString() << QStringLiteral("r1,r2") << all << QString()
            << keep << QString() << false
            << QStringList{QStringLiteral("createRole Members #3498db 3 1"),
                           QStringLiteral("createRole Moderators #e67e22 8207 2"),
                           QStringLiteral("createCategory Text Channels"),
                           QStringLiteral("createCategory Voice Channels"),
                           QStringLiteral("createChannel text general in=id3-Text Channels"),
                           QStringLiteral("createChannel text staff in=id3-Text Channels private"),
                           QStringLiteral("override id6-staff def allow=0 deny=1"),
                           QStringLiteral("override id6-staff id2-Moderators allow=1 deny=0"),
                           QStringLiteral("createChannel voice Lounge in=id4-Voice Channels"),
                           QStringLiteral("createChannel text announcements in=-"),
                           QStringLiteral("override id8-announcements id1-Members allow=0 deny=2"),
                           kWelcome.arg(QStringLiteral("id5-general"))}
            << QStringLiteral("c1>id5-general;c2>id6-staff;c4>id8-announcements") << QStringList()
            << QStringLiteral("2/4");
        // The chosen r1 is matched to m and the category to k, so neither is created and staff
        // gets the first id. The override then has to name m, the id of the reused role.
        QTest::newRow("a role and a category of the same name up to case are reused")
            << def + QStringLiteral(",m:moderators:") << QStringLiteral("k:TEXT CHANNELS:") << QString() << QString()
            << QString() << QStringLiteral("r1") << QStringLiteral("c2") << QString() << keep << QString() << false
            << QStringList{QStringLiteral("createChannel text staff in=k private"),
                           QStringLiteral("override id1-staff def allow=0 deny=1"),
                           QStringLiteral("override id1-staff m allow=1 deny=0"),
                           kWelcome.arg(QStringLiteral("id1-staff"))}
            << QStringLiteral("c2>id1-staff") << QStringList() << QStringLiteral("0/1");
        // r2 is Members, and the only role of that name here is the default one, which does not
        // count as a match; otherwise rights meant for Members would land on everybody. r0 is
        // asked for but leads to no call. With no channel chosen, the welcome names "-".
        QTest::newRow("a role named like the default role is created; the everyone role never is")
            << QStringLiteral("def:Members:default") << QString() << QString() << QString() << QString()
            << QStringLiteral("r0,r2") << QString() << QString() << keep << QString() << false
            << QStringList{QStringLiteral("createRole Members #3498db 3 1"), kWelcome.arg(QStringLiteral("-"))}
            << QString() << QStringList() << QStringLiteral("1/0");
        // The private flag does not depend on finding a default role here; only the override that
        // would name it drops out. Moderators gets no override either, because r1 was not chosen.
        QTest::newRow("without a default role: private, yet no everyone override")
            << QString() << QString() << QString() << QString() << QString() << QString() << QStringLiteral("c2")
            << QString() << keep << QString() << false
            << QStringList{QStringLiteral("createCategory Text Channels"),
                           QStringLiteral("createChannel text staff in=id1-Text Channels private"),
                           kWelcome.arg(QStringLiteral("id2-staff"))}
            << QStringLiteral("c2>id2-staff") << QStringList() << QStringLiteral("0/1");
        // "General" matches "general" despite the case, but g is busy and c1 is not in the merge
        // set, so the run makes a second channel with the suffix instead of pairing with g.
        QTest::newRow("a busy text channel gets a separate -discord channel")
            << def << QString() << QStringLiteral("g:General:text") << QStringLiteral("g") << QString() << QString()
            << QStringLiteral("c1") << QString() << keep << QString() << false
            << QStringList{QStringLiteral("createCategory Text Channels"),
                           QStringLiteral("createChannel text general-discord in=id1-Text Channels"),
                           kWelcome.arg(QStringLiteral("id2-general-discord"))}
            << QStringLiteral("c1>id2-general-discord") << QStringList() << QStringLiteral("0/1");
        // The two sets hold ids from different sides: busy names channels of this server (g),
        // merge names channels of the guild (c1). The category is still created although no
        // channel is made in it, and it does not show in the 0/0.
        QTest::newRow("a busy text channel is merged when asked")
            << def << QString() << QStringLiteral("g:General:text") << QStringLiteral("g") << QStringLiteral("c1")
            << QString() << QStringLiteral("c1") << QString() << keep << QString() << false
            << QStringList{QStringLiteral("createCategory Text Channels"), kWelcome.arg(QStringLiteral("g"))}
            << QStringLiteral("c1>g") << QStringList() << QStringLiteral("0/0");
        // A channel that is not busy needs no entry in the merge set. Staff would bring a private
        // flag and overrides when created, but an existing channel keeps the rights it has.
        QTest::newRow("a quiet existing channel is merged without overrides")
            << def << QString() << QStringLiteral("s:STAFF:text") << QString() << QString() << QString()
            << QStringLiteral("c2") << QString() << keep << QString() << false
            << QStringList{QStringLiteral("createCategory Text Channels"), kWelcome.arg(QStringLiteral("s"))}
            << QStringLiteral("c2>s") << QStringList() << QStringLiteral("0/0");
        // The name alone does not decide a match: l and t are both called lounge, and the voice
        // channel c3 goes to l. No "-discord" copy is made for voice. As voice is not a target for
        // the welcome text either, that names "-".
        QTest::newRow("voice merges even when busy and is never bridged")
            << def << QString() << QStringLiteral("l:lounge:voice,t:lounge:text") << QStringLiteral("l") << QString()
            << QString() << QStringLiteral("c3") << QString() << keep << QString() << false
            << QStringList{QStringLiteral("createCategory Voice Channels"), kWelcome.arg(QStringLiteral("-"))}
            << QString() << QStringList() << QStringLiteral("0/0");
        // Any text already set here rules out the welcome call. The Members override on
        // announcements is missing as well, since r2 was not chosen and so has no role to point
        // to.
        QTest::newRow("a server with its own welcome text keeps it")
            << def << QString() << QString() << QString() << QString() << QString() << QStringLiteral("c4")
            << QStringLiteral("Hello") << keep << QString() << false
            << QStringList{QStringLiteral("createChannel text announcements in=-")}
            << QStringLiteral("c4>id1-announcements") << QStringList() << QStringLiteral("0/1");
        // Unreadable differs from empty: an empty own text lets the guild's text be written, while
        // an unreadable one might hide a text that would be overwritten.
        QTest::newRow("unreadable settings skip the welcome text")
            << def << QString() << QString() << QString() << QString() << QString() << QStringLiteral("c4")
            << QStringLiteral("null") << keep << QString() << false
            << QStringList{QStringLiteral("createChannel text announcements in=-")}
            << QStringLiteral("c4>id1-announcements") << QStringList() << QStringLiteral("0/1");
        QTest::newRow("a guild welcome text of spaces changes nothing")
            << def << QString() << QString() << QString() << QString() << QString() << QStringLiteral("c4") << QString()
            << QStringLiteral("   ") << QString() << false
            << QStringList{QStringLiteral("createChannel text announcements in=-")}
            << QStringLiteral("c4>id1-announcements") << QStringList() << QStringLiteral("0/1");
        // c1 is created first and would get the text by default, as in the fresh server row. The
        // system channel c4 outranks it, so the text names id3-announcements.
        QTest::newRow("the welcome text goes where the system channel went, not to the first")
            << def << QString() << QString() << QString() << QString() << QString() << QStringLiteral("c1,c4")
            << QString() << QStringLiteral("system=c4") << QString() << false
            << QStringList{QStringLiteral("createCategory Text Channels"),
                           QStringLiteral("createChannel text general in=id1-Text Channels"),
                           QStringLiteral("createChannel text announcements in=-"),
                           kWelcome.arg(QStringLiteral("id3-announcements"))}
            << QStringLiteral("c1>id2-general;c4>id3-announcements") << QStringList() << QStringLiteral("0/2");
        // Refused creations are still recorded but use up no id: general gets id2 right after
        // Members. Without its category a channel is made at the top level, "in=-". Staff has no
        // id, so no overrides are tried for it. Announcements stays paired although its override
        // fails. The 1/2 counts successes only, one role and two channels.
        QTest::newRow("failures are listed and the run goes on")
            << def << QString() << QString() << QString() << QString() << QStringLiteral("r1,r2")
            << QStringLiteral("c1,c2,c4") << QString() << keep << QStringLiteral("Moderators,Text Channels,staff")
            << true
            << QStringList{QStringLiteral("createRole Members #3498db 3 1"),
                           QStringLiteral("createRole Moderators #e67e22 8207 2"),
                           QStringLiteral("createCategory Text Channels"),
                           QStringLiteral("createChannel text general in=-"),
                           QStringLiteral("createChannel text staff in=- private"),
                           QStringLiteral("createChannel text announcements in=-"),
                           QStringLiteral("override id3-announcements id1-Members allow=0 deny=2"),
                           kWelcome.arg(QStringLiteral("id2-general"))}
            << QStringLiteral("c1>id2-general;c4>id3-announcements")
            << QStringList{QStringLiteral("@Moderators"), QStringLiteral("Text Channels"), QStringLiteral("#staff"),
                           QStringLiteral("#announcements @Members")}
            << QStringLiteral("1/2");
    }
    void run()
    {
        QFETCH(QString, roles);
        QFETCH(QString, categories);
        QFETCH(QString, channels);
        QFETCH(QString, busy);
        QFETCH(QString, merge);
        QFETCH(QString, roleIds);
        QFETCH(QString, channelIds);
        QFETCH(QString, ownWelcome);
        QFETCH(QString, guildWelcome);
        QFETCH(QString, refuse);
        QFETCH(bool, refuseOverrides);
        QFETCH(QStringList, calls);
        QFETCH(QString, bridged);
        QFETCH(QStringList, failures);
        QFETCH(QString, created);

        std::optional<Structure> s = Structure::read(testpeer::BridgePeer::smallGuild());
        // The rows rely on the ids c1 to c4, so a changed fixture fails here and not as a puzzling
        // difference in the calls.
        QVERIFY(s && s->channels.size() == 4);
        // "system=c4" changes only the system channel and leaves the text alone. Any other value
        // except "keep" replaces the text, even one made of spaces.
        if (guildWelcome.startsWith(QLatin1String("system=")))
            s->systemChannelId = guildWelcome.section(QLatin1Char('='), 1);
        else if (guildWelcome != QLatin1String("keep"))
            s->welcomeMessage = guildWelcome;

        testsupport::RecordingImportOps ops;
        ops.existingRoles = items(roles);
        ops.existingCategories = items(categories);
        ops.existingChannels = items(channels);
        ops.refuse = ids(refuse);
        ops.refuseOverrides = refuseOverrides;
        // nullopt stands for settings that could not be read; an empty string stands for a server
        // that has no welcome text.
        ops.ownWelcome = ownWelcome == QLatin1String("null") ? std::nullopt : std::optional<QString>(ownWelcome);

        QStringList progress;
        // The callback holds a reference to progress, so the list has to outlive the run; await
        // returns the finished result before anything goes out of scope.
        ImportRequest request{*s,        ids(roleIds), ids(channelIds),
                              ids(busy), ids(merge),   [&progress](const QString &label) { progress << label; }};
        const ImportResult result = testsupport::await(runDiscordImport(request, ops));

        // Compares the whole list, order included, so an extra call fails the row just as a
        // missing one does.
        QCOMPARE(ops.calls, calls);
        QStringList pairs;
        for (const ChannelPair &p : result.bridged)
            pairs << p.discord + QLatin1Char('>') + p.vebrin;
        QCOMPARE(pairs.join(QLatin1Char(';')), bridged);
        QCOMPARE(result.failures, failures);
        QCOMPARE(QStringLiteral("%1/%2").arg(result.rolesCreated).arg(result.channelsCreated), created);
        // One progress line before each creation; text channels carry their "#".
        int creations = 0;
        // Counting recorded calls, not rolesCreated and channelsCreated, takes in categories and
        // refused creations too. The row with failures has six such calls, while its result counts
        // only three.
        for (const QString &c : ops.calls)
            creations += c.startsWith(QLatin1String("create")) ? 1 : 0;
        QCOMPARE(progress.size(), creations);
        for (const QString &label : progress)
            QVERIFY(!label.isEmpty());
    }

    // The reverse of the row without a default role: here the server has one, but the guild
    // structure lacks its own everyone role, so there is nothing to tell that staff is closed to
    // everyone.
    void structureWithoutEveryoneMakesNothingPrivate()
    {
        std::optional<Structure> s = Structure::read(testpeer::BridgePeer::smallGuild());
        QVERIFY(s);
        s->roles.removeFirst(); // the everyone role
        testsupport::RecordingImportOps ops;
        ops.existingRoles = items(QStringLiteral("def:everyone:default"));
        // The last value is an empty progress callback, so this also runs the import without a
        // listener.
        ImportRequest request{*s, {}, {QStringLiteral("c2")}, {}, {}, {}};
        testsupport::await(runDiscordImport(request, ops));
        // contains() on a string list compares whole entries, so a call ending in " private" would
        // not pass.
        QVERIFY(ops.calls.contains(QStringLiteral("createChannel text staff in=id1-Text Channels")));
        for (const QString &c : ops.calls)
            QVERIFY2(!c.startsWith(QLatin1String("override")), qPrintable(c));
    }

    // A read of what the server holds that fails stops the run before anything is made: taken for
    // "none there", it would make every role, category and channel a second time.
    void failedReadMakesNothing_data()
    {
        QTest::addColumn<QString>("unreadable");
        QTest::addColumn<ImportRead>("read");
        // The text tells the recorder which read to fail, and the enum is what the result must
        // report for it.
        QTest::newRow("roles") << "roles" << ImportRead::roles;
        QTest::newRow("categories") << "categories" << ImportRead::categories;
        QTest::newRow("channels") << "channels" << ImportRead::channels;
    }
    void failedReadMakesNothing()
    {
        QFETCH(QString, unreadable);
        QFETCH(ImportRead, read);
        std::optional<Structure> s = Structure::read(testpeer::BridgePeer::smallGuild());
        QVERIFY(s);
        testsupport::RecordingImportOps ops;
        ops.existingRoles = items(QStringLiteral("def:everyone:default"));
        ops.unreadable = {unreadable};
        QStringList progress;
        // Asks for both roles and all four channels, so a run that went on after the failed read
        // would have plenty to create and would show up in the calls.
        ImportRequest request{*s,
                              ids(QStringLiteral("r1,r2")),
                              ids(QStringLiteral("c1,c2,c3,c4")),
                              {},
                              {},
                              [&progress](const QString &label) { progress << label; }};
        const ImportResult r = testsupport::await(runDiscordImport(request, ops));
        // Has to come before the lines that dereference stopped; a failed QVERIFY leaves the
        // method.
        QVERIFY(r.stopped);
        QCOMPARE(r.stopped->read, read);
        // Holds for the channels row too, which means all three reads are done before the first
        // role is created. Creating roles between the reads would break it.
        QCOMPARE(ops.calls, QStringList());
        QCOMPARE(progress, QStringList());
        QVERIFY(r.bridged.isEmpty());
        QCOMPARE(r.rolesCreated + r.channelsCreated, 0);
        // The message may put its own words in front, but must close with the text of the
        // underlying failure.
        QVERIFY(r.stopped->text().endsWith(r.stopped->failure.text()));
    }

    // An existing text channel with the very same name is not merged when that name is only an
    // emoji: plain equality is not enough for a match.
    void channelWithoutKeyIsAlwaysCreated()
    {
        std::optional<Structure> s = Structure::read(testpeer::BridgePeer::smallGuild());
        QVERIFY(s);
        // Index 3 is c4, the channel requested below. It belongs to no category, so the new
        // channel is the first thing made and gets id1.
        s->channels[3].name = QStringLiteral("📢");
        testsupport::RecordingImportOps ops;
        ops.existingChannels = items(QStringLiteral("x:📢:text"));
        ImportRequest request{*s, {}, {QStringLiteral("c4")}, {}, {}, {}};
        const ImportResult r = testsupport::await(runDiscordImport(request, ops));
        QCOMPARE(r.channelsCreated, 1);
        // value(0) gives a default pair when the list is empty, so a missing pair fails the
        // comparison instead of reading past the end.
        QCOMPARE(r.bridged.value(0).vebrin, QStringLiteral("id1-📢"));
    }
};

// The moc include that follows is needed because a Q_OBJECT class is declared in a .cpp file;
// QTest finds the slots and their _data tables through that meta-object code.
VEBRIN_TEST(TestDiscordImportRun)
#include "import_run_test.moc"
