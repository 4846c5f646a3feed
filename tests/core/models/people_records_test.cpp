// Person, questionnaire answers, friend and staff user records.
#include <QtTest>

#include "core/base/json.h"
#include "core/models/friend.h"
#include "core/models/person.h"
#include "core/models/staff_user.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "session_fixture.h"
#include "test_registry.h"

namespace {
// Fixtures are written with single quotes (moc misreads JSON inside raw string literals).
Json parsedPeopleRecords(QByteArray text)
{
    return Json::parse(text.replace('\'', '"').toStdString());
}
QString shownPeopleRecords(const Json &j)
{
    return json::dumpText(j);
}

QStringList slugs(const QList<Answer> &answers)
{
    QStringList out;
    for (const Answer &a : answers)
        out << a.slug();
    return out;
}
QStringList slugs(const QList<Person::AnswerInFacet> &answers)
{
    QStringList out;
    for (const auto &[answer, facet] : answers)
        out << QStringLiteral("%1:%2").arg(int(facet)).arg(answer.slug());
    return out;
}
} // namespace

class TestPeopleRecords : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> m_fx;

private Q_SLOTS:
    // A fresh context per case: what records remember of worn cosmetics lives in its session.
    void init() { m_fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { m_fx.reset(); }

    void personRules_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("outcome"); // FAIL, or the friend state as a number
        QTest::newRow("friends") << QByteArray("{'friend_state':'friends'}")
                                 << QString::number(int(FriendState::friends));
        QTest::newRow("pending out") << QByteArray("{'friend_state':'pending_out'}")
                                     << QString::number(int(FriendState::pendingOut));
        QTest::newRow("pending in") << QByteArray("{'friend_state':'pending_in'}")
                                    << QString::number(int(FriendState::pendingIn));
        QTest::newRow("blocked") << QByteArray("{'friend_state':'blocked'}")
                                 << QString::number(int(FriendState::blocked));
        QTest::newRow("capitals") << QByteArray("{'friend_state':'FRIENDS'}")
                                  << QString::number(int(FriendState::none));
        QTest::newRow("other word") << QByteArray("{'friend_state':'accepted'}")
                                    << QString::number(int(FriendState::none));
        QTest::newRow("missing") << QByteArray("{}") << QString::number(int(FriendState::none));
        QTest::newRow("number fails") << QByteArray("{'friend_state':1}") << "FAIL";
        QTest::newRow("answers array fails") << QByteArray("{'answers':[]}") << "FAIL";
        QTest::newRow("answer list with text fails") << QByteArray("{'answers':{'langs':['en']}}") << "FAIL";
        QTest::newRow("answer weight real fails")
            << QByteArray("{'answers':{'games':[{'slug':'g','weight':1.5}]}}") << "FAIL";
        QTest::newRow("answers null") << QByteArray("{'answers':null}") << QString::number(int(FriendState::none));
        QTest::newRow("shared count real fails") << QByteArray("{'shared_count':2.0}") << "FAIL";
        QTest::newRow("tag number fails") << QByteArray("{'tag':7}") << "FAIL";
    }
    void personRules()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, outcome);
        if (outcome == u"FAIL") {
            QVERIFY_THROWS_EXCEPTION(RecordParseError, Person::fromJson(parsedPeopleRecords(input)));
            return;
        }
        const Person p = Person::fromJson(parsedPeopleRecords(input));
        QCOMPARE(QString::number(int(p.friendState())), outcome);
    }

    void personFieldsAndProfileForm()
    {
        const Person p = Person::fromJson(parsedPeopleRecords(
            "{'id':'p1','username':'ada','tag':'0420','display_name':'Ada','avatar_url':'cdn/a.png',"
            "'worn_hat_id':'fedora','accent_color':'#123456','status':'online','status_message':'hi',"
            "'last_seen':'2024-01-01T00:00:00Z','shared_count':3,'friend_state':'friends','worn_weapon_id':'axe',"
            "'clan_tag':'ABC','answers':{'langs':[{'slug':'en','label':'English','weight':2}],"
            "'games':[{'slug':'chess','label':'Chess'}],'interests':[]}}"));
        QCOMPARE(p.sharedCount(), 3);
        QCOMPARE(p.answers().total(), 2);
        QCOMPARE(p.answers().langs().at(0).weight(), 2);
        QCOMPARE(*p.lastSeen()->time(), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
        const Json profile =
            parsedPeopleRecords("{'username':'ada','display_name':'Ada','avatar_url':'cdn/a.png','status':'online',"
                                "'status_message':'hi','last_seen':'2024-01-01T00:00:00Z','worn_hat_id':'fedora',"
                                "'accent_color':'#123456'}");
        QCOMPARE(shownPeopleRecords(p.toProfileJson()), shownPeopleRecords(profile));
        const Json bare = Person::fromJson(parsedPeopleRecords("{'id':'p2'}")).toProfileJson();
        QCOMPARE(shownPeopleRecords(bare),
                 shownPeopleRecords(
                     parsedPeopleRecords("{'username':'','display_name':null,'avatar_url':null,'status':'offline',"
                                         "'status_message':null,'last_seen':null,'worn_hat_id':null}")));
        // Cosmetics as a profile does, but no clan.
        auto &worn = m_fx->session().cosmetics();
        worn.remember(p.worn());
        QCOMPARE(worn.weaponOf(QStringLiteral("p1")), std::optional<QString>(QStringLiteral("axe")));
        QVERIFY(worn.storedHatTint(QStringLiteral("p1")));
        QCOMPARE(worn.avatarOwnerOf(QStringLiteral("cdn/a.png")), std::optional<QString>(QStringLiteral("p1")));
        QVERIFY(!worn.clanOf(QStringLiteral("p1")));

        QCOMPARE(p, Person::fromJson(parsedPeopleRecords("{'id':'p1'}")));
        const Person mine = p.copyWith({.friendState = FriendState::pendingOut});
        QCOMPARE(mine.friendState(), FriendState::pendingOut);
        QCOMPARE(mine.username(), QStringLiteral("ada"));
        QCOMPARE(p.copyWith({}).friendState(), FriendState::friends);
    }

    void taggedNames_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("name");
        QTest::newRow("tag and display name")
            << QByteArray("{'username':'ada','display_name':'Ada','tag':'7'}") << "Ada#7";
        QTest::newRow("tag without display name") << QByteArray("{'username':'ada','tag':'7'}") << "ada#7";
        QTest::newRow("no tag") << QByteArray("{'username':'ada','display_name':'Ada'}") << "ada";
    }
    void taggedNames()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, name);
        QCOMPARE(Person::fromJson(parsedPeopleRecords(input)).taggedName(), name);
    }

    void answersToggleAndCompare()
    {
        const PersonAnswers start = PersonAnswers::fromJson(parsedPeopleRecords(
            "{'langs':[{'slug':'en','label':'English'},{'slug':'fr','label':'French'}],'games':[{'slug':'go'}]}"));
        QVERIFY(start.contains(Facet::lang, QStringLiteral("fr")));
        QVERIFY(!start.contains(Facet::game, QStringLiteral("fr")));
        // Same slug, other label: removed.
        const PersonAnswers removed =
            start.toggle(Facet::lang, Answer(QStringLiteral("en"), QStringLiteral("Anglais")));
        QCOMPARE(slugs(removed.langs()), QStringList{QStringLiteral("fr")});
        QCOMPARE(slugs(removed.games()), QStringList{QStringLiteral("go")});
        // Absent twice: back as it was; present twice: moved to the end.
        const Answer de(QStringLiteral("de"), QStringLiteral("German"));
        QCOMPARE(slugs(start.toggle(Facet::lang, de).toggle(Facet::lang, de).langs()), slugs(start.langs()));
        const Answer en(QStringLiteral("en"), QStringLiteral("English"));
        QCOMPARE(slugs(start.toggle(Facet::lang, en).toggle(Facet::lang, en).langs()),
                 (QStringList{QStringLiteral("fr"), QStringLiteral("en")}));
        QCOMPARE(start.total(), 3);
        const PersonAnswers replaced = start.copyWith({.games = QList<Answer>{}});
        QCOMPARE(replaced.total(), 2);
        QCOMPARE(slugs(replaced.langs()), slugs(start.langs()));

        const Person person = Person::fromJson(parsedPeopleRecords(
            "{'answers':{'langs':[{'slug':'en'},{'slug':'fr'}],'games':[{'slug':'go'},{'slug':'chess'}],"
            "'interests':[{'slug':'art'}]}}"));
        const PersonAnswers viewer = PersonAnswers::fromJson(
            parsedPeopleRecords("{'langs':[{'slug':'fr'}],'games':[{'slug':'chess'},{'slug':'art'}]}"));
        const auto shared = person.sharedWith(viewer);
        const auto notShared = person.notSharedDetailWith(viewer);
        QCOMPARE(slugs(shared), (QStringList{QStringLiteral("0:fr"), QStringLiteral("1:chess")}));
        // The same slug in another facet is not shared.
        QCOMPARE(slugs(notShared),
                 (QStringList{QStringLiteral("0:en"), QStringLiteral("1:go"), QStringLiteral("2:art")}));
        QCOMPARE(shared.size() + notShared.size(), person.answers().total());
    }

    void friendRoundTrip()
    {
        const Json full =
            parsedPeopleRecords("{'id':'f1','user_id':'u1','friend_id':'u2','status':'accepted',"
                                "'created_at':'2024-01-01T00:00:00Z','friend':{'id':'u2','username':'bob','tag':'1',"
                                "'display_name':'Bob','avatar_url':'cdn/b.png','status':'online',"
                                "'last_seen':'2024-01-01T00:00:00Z','status_message':'hey'}}");
        const Friend f = Friend::fromJson(full);
        QCOMPARE(shownPeopleRecords(f.toJson()), shownPeopleRecords(full));
        QCOMPARE(shownPeopleRecords(Friend::fromJson(f.toJson()).toJson()), shownPeopleRecords(full));
        QCOMPARE(f.toString(), QStringLiteral("Friend(id: f1, friendId: u2)"));
        QCOMPARE(f.friendProfile()->toString(), QStringLiteral("FriendProfile(id: u2, username: bob)"));

        const Friend bare = Friend::fromJson(parsedPeopleRecords("{'id':'f2','friend':'u3'}"));
        QVERIFY(!bare.friendProfile());
        QVERIFY(!bare.toJson().contains("friend"));
        QCOMPARE(shownPeopleRecords(bare.toJson()),
                 shownPeopleRecords(
                     parsedPeopleRecords("{'id':'f2','user_id':'','friend_id':'','status':'','created_at':''}")));
        QCOMPARE(Friend::fromJson(parsedPeopleRecords("{'id':'f2','status':'x'}")), bare);

        const FriendProfile quiet = FriendProfile::fromJson(parsedPeopleRecords("{'id':'u4'}"));
        QVERIFY(quiet.lastSeen().isEmpty());
        QCOMPARE(
            shownPeopleRecords(quiet.toJson()),
            shownPeopleRecords(parsedPeopleRecords("{'id':'u4','username':'','display_name':null,'avatar_url':null,"
                                                   "'status':'offline','last_seen':''}")));
        QVERIFY_THROWS_EXCEPTION(RecordParseError, Friend::fromJson(parsedPeopleRecords("{'friend':{'username':3}}")));
        QVERIFY_THROWS_EXCEPTION(RecordParseError, Friend::fromJson(parsedPeopleRecords("{'created_at':5}")));
    }

    void staffUser_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("outcome"); // FAIL or "id|username|display|banned|reason|server ids"
        QTest::newRow("numbers as text") << QByteArray("{'id':17,'ban_reason':404,'banned_at':'2024-01-01T00:00:00Z'}")
                                         << "17||-|2024-01-01T00:00:00Z|404|";
        QTest::newRow("empty texts are none")
            << QByteArray("{'id':'u','username':'n','display_name':'','ban_reason':''}") << "u|n|-|-|-|";
        QTest::newRow("servers object fails") << QByteArray("{'servers':{'id':'s'}}") << "FAIL";
        QTest::newRow("servers text fails") << QByteArray("{'servers':'s'}") << "FAIL";
        QTest::newRow("servers null") << QByteArray("{'servers':null,'display_name':'D'}") << "||D|-|-|";
        QTest::newRow("servers skip non-objects")
            << QByteArray("{'servers':[3,{'id':9,'name':'Den','public_listing_banned':true},'x',{'id':'s2'}]}")
            << "||-|-|-|9!,s2";
        QTest::newRow("banned flag text is false")
            << QByteArray("{'servers':[{'id':'s','public_listing_banned':'true'}]}") << "||-|-|-|s";
    }
    void staffUser()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, outcome);
        if (outcome == u"FAIL") {
            QVERIFY_THROWS_EXCEPTION(RecordParseError, StaffUser::fromJson(parsedPeopleRecords(input)));
            return;
        }
        const StaffUser u = StaffUser::fromJson(parsedPeopleRecords(input));
        QStringList servers;
        for (const StaffUserServer &s : u.servers())
            servers << s.id() + (s.publicListingBanned() ? QStringLiteral("!") : QString());
        const QString got = QStringList{u.id(),
                                        u.username(),
                                        u.displayName().value_or(QStringLiteral("-")),
                                        u.bannedAt() ? u.bannedAt()->text() : QStringLiteral("-"),
                                        u.banReason().value_or(QStringLiteral("-")),
                                        servers.join(u',')}
                                .join(u'|');
        QCOMPARE(got, outcome);
    }
};
VEBRIN_TEST(TestPeopleRecords)

#include "people_records_test.moc"
