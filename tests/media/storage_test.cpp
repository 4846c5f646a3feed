// Picture and file uploads against the scripted peer: where each upload goes (path, query and
// form field), what a result holds for an answer, a refusal or a dropped connection, and where the
// own profile picture goes in each app mode.
#include <QtTest>

#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/services/storage_service.h"
#include "log_capture.h"
#include "peer_session.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
// Each value stands for one upload method of StorageService. The data tables carry it in a column
// and run() turns it into the call, so a single test body covers all four uploads.
enum class Op { coreImage, communityImage, channelAttachment, memberAvatar };

// The length is given by hand and has to match the literal: 8 bytes before "fake" and 4 for it
// make 12. The bytes need not decode as a picture, because the peer answers from its script.
const QByteArray kBytes("\x89PNG\r\n\x1a\nfake", 12);

// What `value` means depends on `op`: the purpose for the two picture uploads, the channel id for
// an attachment, nothing for a member avatar. `session` and `value` are references held across the
// suspension, so callers await the task in the same expression that creates it, which keeps a
// temporary string alive until the end.
QCoro::Task<CommunityUploadResult> run(SessionContext &session, CommunityTarget target, Op op, const QString &value)
{
    switch (op) {
    case Op::coreImage: {
        auto task = StorageService::uploadCoreImage(session.api(), kBytes, QStringLiteral("a.png"),
                                                    QStringLiteral("image/png"), value);
        const UploadResult r = co_await std::move(task);
        // The central upload has a result type of its own with a key besides the url. It is
        // narrowed here so that the tests can compare all four uploads as one type; the key is
        // checked in centralUploadKeepsTheKey().
        co_return CommunityUploadResult{r.error, r.url};
    }
    case Op::communityImage:
        co_return co_await StorageService::uploadCommunityImage(session.api(), target, kBytes, QStringLiteral("a.png"),
                                                                QStringLiteral("image/png"), value);
    case Op::channelAttachment:
        co_return co_await StorageService::uploadChannelAttachment(
            session.api(), target, kBytes, value, QStringLiteral("notes.txt"), QStringLiteral("text/plain"));
    case Op::memberAvatar:
        // Leaves the switch for the return below, so that every path through the coroutine ends in
        // a co_return.
        break;
    }
    co_return co_await StorageService::uploadMemberAvatar(session.api(), target, kBytes, QStringLiteral("a.png"),
                                                          QStringLiteral("image/png"));
}

// Builds the end of a multipart part: the name, the blank line and the raw value. For "purpose"
// and "avatar" this is name="purpose", an empty line, then avatar and a line end. The closing line
// end matters: without it "avatar" would also match a longer value that begins the same way.
QByteArray formField(const QByteArray &name, const QString &value)
{
    return "name=\"" + name + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
}
} // namespace

// The macro specialises a Qt template and has to stand outside any namespace, hence its place
// after the anonymous one.
Q_DECLARE_METATYPE(Op)

class TestStorageService : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    QString community() const { return peer->baseUrl() + QStringLiteral("/c/tea"); }

private Q_SLOTS:
    // QtTest runs this before each test and each data row, so no row sees the requests or routes
    // of another. The peer must be up first: community() reads its address, and the tokens go into
    // the fixture that startPeerSession() provides.
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), community()));
    }
    void cleanup() { stopPeerSession(); }

    void whereEachUploadGoes_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("central picture") << Op::coreImage << "attachment" << "/uploads/image" << ""
                                         << formField("purpose", "attachment");
        // The space and the ampersand tell the two encodings apart. In the query they must become
        // %20 and %26, as a bare & would begin a new parameter; in the form field the same text
        // must arrive untouched.
        QTest::newRow("community picture, purpose encoded in the query only")
            << Op::communityImage << "role icon&x" << "/c/tea/uploads/image" << "purpose=role%20icon%26x"
            << formField("purpose", "role icon&x");
        QTest::newRow("channel attachment, id encoded in the query only")
            << Op::channelAttachment << "c/1 2" << "/c/tea/uploads" << "channel_id=c%2F1%202"
            << formField("channel_id", "c/1 2");
        // The value is empty because run() ignores it here: the purpose member_avatar comes from
        // uploadMemberAvatar() itself.
        QTest::newRow("member avatar") << Op::memberAvatar << "" << "/c/tea/uploads/image" << "purpose=member_avatar"
                                       << formField("purpose", "member_avatar");
    }
    void whereEachUploadGoes()
    {
        QFETCH(Op, op);
        QFETCH(QString, value);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QByteArray, field);
        // Only the expected path gets a route. The slashes in the url are escaped, which JSON
        // allows, so the comparison below also shows that the answer is parsed and not cut out as
        // text.
        peer->route("POST", path, Reply::json(201, R"({"url":"https:\/\/files.example/1","key":"k1"})"));
        const CommunityUploadResult result = await(run(fx->session(), CommunityTarget::atUrl(community()), op, value));
        QCOMPARE(result, (CommunityUploadResult{std::nullopt, QStringLiteral("https://files.example/1")}));
        // One upload is one request, with no second try or lookup before it. This also makes
        // first() below valid.
        QCOMPARE(peer->requests().size(), 1);
        const testpeer::Request sent = peer->requests().first();
        QCOMPARE(sent.path, path);
        QCOMPARE(sent.query, query);
        QVERIFY(sent.body.contains(field));
        QVERIFY(sent.body.contains("name=\"file\"; filename="));
        QVERIFY(sent.header("authorization").startsWith("Bearer "));
    }

    void centralUploadKeepsTheKey()
    {
        // The url is just "u", so the result has to carry the text of the answer as it came.
        peer->route("POST", QStringLiteral("/uploads/image"), Reply::json(201, R"({"url":"u","key":"k1"})"));
        const UploadResult r =
            await(StorageService::uploadCoreImage(fx->session().api(), kBytes, QStringLiteral("a.png"),
                                                  QStringLiteral("image/png"), QStringLiteral("avatar")));
        QCOMPARE(r.url, std::optional<QString>(QStringLiteral("u")));
        QCOMPARE(r.key, std::optional<QString>(QStringLiteral("k1")));
        QVERIFY(!r.error);
    }

    void answersAndRefusals_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        const QString flashing = i18n::tr(QStringLiteral("avatar_flashing"));
        // The reply is wrapped in QByteArray because QtTest stores a bare literal in a row as a
        // QString, which would not fit the column's type.
        QTest::newRow("answer without url") << Op::channelAttachment << 201 << QByteArray(R"({"key":"k"})")
                                            << "No URL returned";
        // A number is not turned into the text "5"; it counts as a missing url although the status
        // is 201.
        QTest::newRow("url that is no text") << Op::coreImage << 201 << QByteArray(R"({"url":5})") << "No URL returned";
        QTest::newRow("member avatar code translated")
            << Op::memberAvatar << 400 << QByteArray(R"({"error":"avatar_flashing"})") << flashing;
        QTest::newRow("community picture code translated")
            << Op::communityImage << 400 << QByteArray(R"({"error":"avatar_animated_not_gif"})")
            << i18n::tr(QStringLiteral("avatar_animated_not_gif"));
        QTest::newRow("other refusal text unchanged")
            << Op::memberAvatar << 413 << QByteArray(R"({"error":"The image is too large"})") << "The image is too large";
        // This row and the next mark the limit of the translation: the same code that a member
        // avatar upload translates comes back raw from these two methods.
        QTest::newRow("attachment keeps an avatar code as it is")
            << Op::channelAttachment << 400 << QByteArray(R"({"error":"avatar_flashing"})") << "avatar_flashing";
        QTest::newRow("central picture keeps it too")
            << Op::coreImage << 400 << QByteArray(R"({"error":"avatar_flashing"})") << "avatar_flashing";
    }
    void answersAndRefusals()
    {
        QFETCH(Op, op);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        // All three upload paths give the same answer, so the rows need not name the path their
        // operation uses.
        for (const QString &path : {QStringLiteral("/uploads/image"), QStringLiteral("/c/tea/uploads/image"),
                                   QStringLiteral("/c/tea/uploads")})
            peer->route("POST", path, Reply::json(status, reply));
        const CommunityUploadResult result =
            await(run(fx->session(), CommunityTarget::atUrl(community()), op, QStringLiteral("icon")));
        // A missing error compares as an empty string and fails, since no row expects an empty
        // text.
        QCOMPARE(result.error.value_or(QString()), error);
        QVERIFY(!result.url);
    }

    void transportFailureIsTheErrorAndOneLine()
    {
        peer->route("POST", QStringLiteral("/c/tea/uploads"), Reply::drop());
        // Has to exist before the upload starts, or the line written during it would not be
        // captured.
        testsupport::LogCapture log;
        const CommunityUploadResult result =
            await(run(fx->session(), CommunityTarget::atUrl(community()), Op::channelAttachment, QStringLiteral("c1")));
        QVERIFY(!result.url);
        QVERIFY(result.error && result.error->startsWith(QLatin1String("NetworkException(")));
        QCOMPARE(log.lines().filter(QStringLiteral("Network error in uploadChannelAttachment: ")).size(), 1);
    }

    void profilePictureFollowsTheAppMode()
    {
        // The two routes answer differently on purpose: a refusal can only come from the central
        // path and "member-url" only from the community's, so each result shows where its upload
        // went.
        peer->route("POST", QStringLiteral("/uploads/image"), Reply::json(400, R"({"error":"avatar_flashing"})"));
        peer->route("POST", QStringLiteral("/c/tea/uploads/image"), Reply::json(201, R"({"url":"member-url"})"));
        const CommunityUploadResult central = await(StorageService::uploadProfileImage(
            fx->session().api(), fx->app().mode(), CommunityTarget::atUrl(community()), kBytes,
            QStringLiteral("me.png"), QStringLiteral("image/png")));
        QCOMPARE(central.error, std::optional<QString>(i18n::tr(QStringLiteral("avatar_flashing"))));
        // Guards the comparison above: if the translation were missing and tr() gave the code
        // back, both sides would be equal and nothing would have been tested.
        QVERIFY(*central.error != QLatin1String("avatar_flashing"));
        QVERIFY(peer->requests().last().body.contains(formField("purpose", "avatar")));

        // From here the same call with the same arguments must go to the community server as a
        // member avatar; only the mode has changed.
        fx->app().mode().enterOffgrid();
        const CommunityUploadResult offgrid = await(StorageService::uploadProfileImage(
            fx->session().api(), fx->app().mode(), CommunityTarget::atUrl(community()), kBytes,
            QStringLiteral("me.png"), QStringLiteral("image/png")));
        QCOMPARE(offgrid.url, std::optional<QString>(QStringLiteral("member-url")));
        QCOMPARE(peer->requests().last().path, QStringLiteral("/c/tea/uploads/image"));
        QCOMPARE(peer->requests().last().query, QStringLiteral("purpose=member_avatar"));
    }
};

VEBRIN_TEST(TestStorageService)
#include "storage_test.moc"
