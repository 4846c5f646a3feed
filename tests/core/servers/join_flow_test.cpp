// The join preview's rules without a screen: what a preview map gives the card, the load with the
// invite-code fallback and the member who goes straight in, the join with a code or by slug with
// every refusal's text, which addresses may be sent the session's token, and the report page.
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

#include "await.h"
#include "core/api/api_errors.h"
#include "core/l10n/translations.h"
#include "core/servers/join_flow.h"
#include "servers_metatypes.h"
#include "test_registry.h"

using join_flow::JoinSteps;
using join_flow::Loaded;

// Drives the functions of join_flow with scripted steps instead of a server. A table row fills a
// JoinScript, joinStepsOf wraps it in callbacks, and await runs the resulting task to its end
// before anything is compared. The callbacks write what they were asked into the script's call
// list, so a test checks the outcome and also which requests went out and in what order. The
// callbacks share ownership of the script with the test, which reads the list afterwards.
Q_DECLARE_METATYPE(Loaded::Kind)

namespace {

// What the steps were asked, and what they answer.
struct JoinScript
{
    // An empty optional is a look-up that found nothing. A value that is present need not be a
    // map: one row puts an array here and expects the link to be invalid.
    std::optional<Json> slugPreview;
    std::optional<Json> invitePreview;
    // The answer to the membership question, whichever id is asked about. The id itself is checked
    // through the call list.
    bool member = false;
    JoinResult codeResult = JoinResult::ok();
    // The slug join's answer, or what it raises.
    std::function<std::optional<QString>()> bySlug = [] { return std::optional<QString>(QStringLiteral("s1")); };

    // One text per step called, in call order: a prefix naming the step, then its arguments. An
    // empty list proves that nothing was sent.
    QStringList calls;
};

// Turns a ready value into a task. The parameter is taken by value, so it lives in the coroutine's
// own frame and not in the caller's.
QCoro::Task<std::optional<Json>> answered(std::optional<Json> value)
{
    co_return value;
}

// The callbacks record a call before they answer it, so a step that then fails still shows in the
// list. The table rows of refused joins rely on this.
JoinSteps joinStepsOf(std::shared_ptr<JoinScript> script)
{
    JoinSteps steps;
    steps.slugPreview = [script](QString slug, QString code) {
        // The code is added only when there is one: "slug:lofi" means no code was passed on,
        // "slug:lofi|c0de" means it was.
        script->calls << QStringLiteral("slug:") + slug + (code.isEmpty() ? QString() : QLatin1Char('|') + code);
        return answered(script->slugPreview);
    };
    steps.invitePreview = [script](QString code) {
        script->calls << QStringLiteral("invite:") + code;
        return answered(script->invitePreview);
    };
    // A lambda that is itself a coroutine reaches its captures through the closure object. The
    // JoinSteps holding it must therefore live until the task has ended; the tests keep the whole
    // run inside one await expression.
    steps.isMember = [script](QString id) -> QCoro::Task<bool> {
        script->calls << QStringLiteral("member:") + id;
        co_return script->member;
    };
    steps.joinWithCode = [script](QString apiUrl, QString code, QString id) -> QCoro::Task<JoinResult> {
        // The form of arg with three values replaces all the places in one pass, so a percent sign
        // in the address would not be taken for a place to fill.
        script->calls << QStringLiteral("code:%1|%2|%3").arg(apiUrl, code, id);
        co_return script->codeResult;
    };
    steps.joinBySlug = [script](QString slug) -> QCoro::Task<std::optional<QString>> {
        script->calls << QStringLiteral("by-slug:") + slug;
        // bySlug may throw. Inside a coroutine the exception is kept in the task and comes out
        // where the task is awaited, as a failed request would.
        co_return script->bySlug();
    };
    return steps;
}

// The id is fixed at "s1", which is why the expected calls and joined ids all use it. An empty
// apiUrl gives a preview whose address is present but blank.
Json previewAt(const char *apiUrl, bool isPublic = true)
{
    return Json{{"server_id", "s1"}, {"name", "Tea Room"}, {"api_url", apiUrl}, {"is_public", isPublic}};
}

} // namespace

// Qt Test runs the private slots; a slot ending in _data fills the table for the slot of the same
// name, which then runs once per row. Each row builds its own script, so no calls carry over
// between rows.
class TestJoinFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected columns start from what an empty map gives: the slug as name, private, no
    // inviter, 0 members, no icon. A row departs from that just where its keys should have an
    // effect.
    void cardOfAPreview_data()
    {
        QTest::addColumn<Json>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QString>("inviter");
        QTest::addColumn<qint64>("members");
        QTest::addColumn<QString>("iconUrl");
        QTest::newRow("empty map: the slug, nobody, private") << Json::object() << "lofi" << false << "" << qint64(0) << "";
        // The two flags are read in order and only a boolean counts. Here false in the first beats
        // true in the second; in the next row the text "yes" is passed over and the second
        // decides.
        QTest::newRow("effective flag decides over is_public")
            << Json{{"is_public", true}, {"is_public_effective", false}} << "lofi" << false << "" << qint64(0) << "";
        QTest::newRow("effective flag not a boolean: is_public decides")
            << Json{{"is_public", true}, {"is_public_effective", "yes"}} << "lofi" << true << "" << qint64(0) << "";
        // Trimming comes before the test for emptiness: "  Ada " becomes "Ada", while the two
        // blanks of the next row become nothing and let inviter take over.
        QTest::newRow("inviter_name, trimmed, before inviter")
            << Json{{"inviter_name", "  Ada "}, {"inviter", "ada1"}, {"name", "Tea"}} << "Tea" << false << "Ada"
            << qint64(0) << "";
        QTest::newRow("blank inviter_name: inviter")
            << Json{{"inviter_name", "  "}, {"inviter", "ada1"}} << "lofi" << false << "ada1" << qint64(0) << "";
        // Nothing is converted: the text "12" does not become 12, and the text "true" leaves the
        // server private.
        QTest::newRow("wrong kinds count as missing")
            << Json{{"name", 7}, {"member_count", "12"}, {"is_public", "true"}, {"icon_url", 3}} << "lofi" << false
            << "" << qint64(0) << "";
        QTest::newRow("negative member count is 0") << Json{{"member_count", -4}} << "lofi" << false << "" << qint64(0)
                                                    << "";
        // The path is appended to the whole address, with the slashes between them reduced to one,
        // so "/api//" and "/uploads/a.png" give "/api/uploads/a.png". Ordinary URL resolution
        // would drop the "/api" part because the path starts with a slash.
        QTest::newRow("relative icon on the server's address")
            << Json{{"api_url", "https://c.example/api//"}, {"icon_url", "/uploads/a.png"}, {"member_count", 12}}
            << "lofi" << false << "" << qint64(12) << "https://c.example/api/uploads/a.png";
        QTest::newRow("absolute icon kept")
            << Json{{"api_url", "https://c.example"}, {"icon_url", "https://cdn.example/i.png"}} << "lofi" << false
            << "" << qint64(0) << "https://cdn.example/i.png";
        // Testing for the prefix "http" alone would take this path for a complete address; the
        // "://" has to be there as well.
        QTest::newRow("http without its slashes is a path")
            << Json{{"api_url", "https://c.example"}, {"icon_url", "httpfoo/i.png"}} << "lofi" << false << ""
            << qint64(0) << "https://c.example/httpfoo/i.png";
        // The text ends up as a path below the server's address, so its scheme never takes effect.
        QTest::newRow("another scheme stays on the server")
            << Json{{"api_url", "https://c.example"}, {"icon_url", "javascript:alert(1)"}} << "lofi" << false << ""
            << qint64(0) << "https://c.example/javascript:alert(1)";
        QTest::newRow("relative icon without a server address dropped")
            << Json{{"icon_url", "/uploads/i.png"}} << "lofi" << false << "" << qint64(0) << "";
    }
    void cardOfAPreview()
    {
        QFETCH(Json, json);
        QFETCH(QString, name);
        QFETCH(bool, isPublic);
        QFETCH(QString, inviter);
        QFETCH(qint64, members);
        QFETCH(QString, iconUrl);
        // The second argument is the slug, used as the name when the preview has none of its own.
        const join_flow::Card card = join_flow::cardOf(json, QStringLiteral("lofi"));
        QCOMPARE(card.name, name);
        QCOMPARE(card.isPublic, isPublic);
        QCOMPARE(card.inviter, inviter);
        QCOMPARE(card.memberCount, members);
        QCOMPARE(card.iconUrl, iconUrl);
    }

    // Two forms pass: https, and plain http to the machine itself. The rows vary the port, path
    // and host to show what the decision depends on.
    void credentialsOnlyToSafeServers_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://chat.example/api" << true;
        QTest::newRow("loopback http") << "http://127.0.0.1:8080/c/1" << true;
        // A comparison with one fixed loopback address would fail this row, as the second number
        // differs in its last part.
        QTest::newRow("loopback http, another 127 address") << "http://127.0.0.2:1/" << true;
        QTest::newRow("localhost") << "http://localhost:9000" << true;
        QTest::newRow("IPv6 loopback") << "http://[::1]:9000/c" << true;
        QTest::newRow("plain http elsewhere") << "http://chat.example/api" << false;
        // A private network address is not enough, since plain http there still crosses the
        // network unencrypted.
        QTest::newRow("plain http on the network") << "http://10.0.0.1/api" << false;
        // The host must be judged as a whole. A test on how the text begins would let this name
        // through.
        QTest::newRow("a name that starts like loopback") << "http://127.0.0.1.evil.example/" << false;
        // https alone does not decide: a user name before the host refuses the address.
        QTest::newRow("user info") << "https://me@chat.example" << false;
        QTest::newRow("another scheme") << "ftp://chat.example" << false;
        QTest::newRow("empty") << "" << false;
        // Without a scheme the text has no host part to judge, so it is refused.
        QTest::newRow("not an address") << "chat.example" << false;
    }
    void credentialsOnlyToSafeServers()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(join_flow::mayCarryCredentials(url), allowed);
    }

    // The first two columns are the answers of the two look-ups, the next two what the user typed
    // and whether they are a member. The code column is the code that load hands back, with an
    // empty text standing for none.
    void load_data()
    {
        QTest::addColumn<std::optional<Json>>("bySlug");
        QTest::addColumn<std::optional<Json>>("byInvite");
        QTest::addColumn<QString>("codeInput");
        QTest::addColumn<bool>("member");
        QTest::addColumn<Loaded::Kind>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("calls");
        // Table cells must have exactly the column's type, so a bare std::nullopt or a plain Json
        // would not do. The same need explains the explicit optionals in the rows.
        const std::optional<Json> none;
        // It has no is_public flag, so its card counts as private, which the end of load() checks.
        const Json invite{{"server_id", "s1"}, {"name", "Den"}, {"api_url", "https://c"}, {"code", "XYZ"}};
        // Membership is asked after the preview, as the id in the question comes from the
        // preview's server_id.
        QTest::newRow("a preview by slug")
            << std::optional<Json>(previewAt("https://c")) << none << "" << false << Loaded::Kind::card << ""
            << QStringList{"slug:lofi", "member:s1"};
        QTest::newRow("a member goes straight in")
            << std::optional<Json>(previewAt("https://c")) << none << "" << true << Loaded::Kind::member << ""
            << QStringList{"slug:lofi", "member:s1"};
        // The slug look-up finds nothing, so the same text is tried as an invite code. The code
        // handed back is the invite's own, "XYZ", not the slug.
        QTest::newRow("the slug is an invite code") << none << std::optional<Json>(invite) << "" << false
                                                    << Loaded::Kind::card << "XYZ"
                                                    << QStringList{"slug:lofi", "invite:lofi", "member:s1"};
        QTest::newRow("an invite without a code: the slug is the code")
            << none << std::optional<Json>(Json{{"server_id", "s1"}}) << "" << false << Loaded::Kind::card << "lofi"
            << QStringList{"slug:lofi", "invite:lofi", "member:s1"};
        // Without a server_id there is nobody to ask about, so the list ends without a membership
        // call.
        QTest::newRow("an invite without a server") << none << std::optional<Json>(Json{{"code", "XYZ"}}) << ""
                                                    << false << Loaded::Kind::invalid << ""
                                                    << QStringList{"slug:lofi", "invite:lofi"};
        // The typed code is trimmed before it is sent. It is not handed back: the code column
        // stays empty because that value belongs to the invite fallback.
        QTest::newRow("a code given goes with the slug")
            << std::optional<Json>(previewAt("https://c")) << none << " c0de " << false << Loaded::Kind::card << ""
            << QStringList{"slug:lofi|c0de", "member:s1"};
        // The script does hold an invite here, and the call list shows that it was not asked for.
        // A typed code rules out reading the slug as another one.
        QTest::newRow("a code given: no invite look-up")
            << none << std::optional<Json>(invite) << "c0de" << false << Loaded::Kind::invalid << ""
            << QStringList{"slug:lofi|c0de"};
        QTest::newRow("nothing behind the link") << none << none << "" << false << Loaded::Kind::invalid << ""
                                                 << QStringList{"slug:lofi", "invite:lofi"};
        // An array is a present value, so testing the optional alone would let it through; the
        // kind of the value has to be checked too.
        QTest::newRow("a preview that is not a map") << std::optional<Json>(Json::array()) << none << "c0de" << false
                                                     << Loaded::Kind::invalid << "" << QStringList{"slug:lofi|c0de"};
    }
    void load()
    {
        QFETCH(std::optional<Json>, bySlug);
        QFETCH(std::optional<Json>, byInvite);
        QFETCH(QString, codeInput);
        QFETCH(bool, member);
        QFETCH(Loaded::Kind, kind);
        QFETCH(QString, code);
        QFETCH(QStringList, calls);
        auto script = std::make_shared<JoinScript>();
        script->slugPreview = bySlug;
        script->invitePreview = byInvite;
        script->member = member;
        const Loaded loaded = testsupport::await(join_flow::load(joinStepsOf(script), QStringLiteral("lofi"), codeInput));
        QCOMPARE(loaded.kind, kind);
        // value_or makes a missing code and an empty one equal here.
        QCOMPARE(loaded.code.value_or(QString()), code);
        QCOMPARE(script->calls, calls);
        if (kind == Loaded::Kind::member)
            QCOMPARE(loaded.serverId, QStringLiteral("s1"));
        if (!code.isEmpty()) {
            // The invite's card is private, so the code field shows.
            QVERIFY(loaded.preview);
            // A failed QVERIFY returns from the test, so the check above keeps this dereference
            // from running on an empty optional.
            QVERIFY(!join_flow::effectivelyPublic(*loaded.preview));
        }
    }

    // With a code typed, codeResult is the answer and slugAnswer goes unread; without one it is
    // the other way round. The error column is empty on success, "key" or "key:argument" for a
    // translated message, and "=words" for text shown as the server sent it.
    void join_data()
    {
        QTest::addColumn<Json>("json");
        QTest::addColumn<QString>("code");
        QTest::addColumn<JoinResult>("codeResult");
        QTest::addColumn<int>("slugAnswer"); // 0 an id, 1 none, 2+ raises (see below)
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("calls");
        const JoinResult okay = JoinResult::ok();
        // The code is expected without the blanks that the first row types around it.
        const QStringList codeCall{"code:https://c|c0de|s1"};
        QTest::newRow("a code: joined") << previewAt("https://c") << "  c0de " << okay << 0 << true << "" << codeCall;
        // A code is redeemed at the server's own address, so a blank address ends the join before
        // any call. Compare the row by slug with no address, which succeeds.
        QTest::newRow("a code, no server address: not deployed, nothing sent")
            << previewAt("") << "c0de" << okay << 0 << false << "join_not_deployed" << QStringList{};
        // The address is judged before the step is called, hence the empty call list.
        QTest::newRow("a code, plain http elsewhere: nothing sent")
            << previewAt("http://c.example") << "c0de" << okay << 0 << false << "join_failed" << QStringList{};
        QTest::newRow("a code, loopback http: sent")
            << previewAt("http://127.0.0.1:9/c/1") << "c0de" << okay << 0 << true << ""
            << QStringList{"code:http://127.0.0.1:9/c/1|c0de|s1"};
        QTest::newRow("full with a limit") << previewAt("https://c") << "c0de" << JoinResult::full(50) << 0 << false
                                           << "server_full_limit:50" << codeCall;
        QTest::newRow("full without a limit") << previewAt("https://c") << "c0de" << JoinResult::full() << 0 << false
                                              << "server_full_message" << codeCall;
        QTest::newRow("banned") << previewAt("https://c") << "c0de" << JoinResult::of(JoinResult::Kind::banned) << 0
                                << false << "banned_from_server_desc" << codeCall;
        QTest::newRow("rate limited") << previewAt("https://c") << "c0de"
                                      << JoinResult::of(JoinResult::Kind::rateLimited) << 0 << false
                                      << "join_rate_limited" << codeCall;
        QTest::newRow("no guests") << previewAt("https://c") << "c0de"
                                   << JoinResult::of(JoinResult::Kind::guestsNotAllowed) << 0 << false
                                   << "join_guests_not_allowed" << codeCall;
        QTest::newRow("bad code") << previewAt("https://c") << "c0de" << JoinResult::of(JoinResult::Kind::inviteInvalid)
                                  << 0 << false << "invalid_invite_code" << codeCall;
        QTest::newRow("failed with the server's words")
            << previewAt("https://c") << "c0de" << JoinResult::failed(QStringLiteral("Server asleep")) << 0 << false
            << "=Server asleep" << codeCall;
        QTest::newRow("failed without words") << previewAt("https://c") << "c0de" << JoinResult::failed() << 0 << false
                                              << "join_failed" << codeCall;
        const QStringList slugCall{"by-slug:lofi"};
        QTest::newRow("by slug: joined") << previewAt("https://c") << "" << okay << 0 << true << "" << slugCall;
        // This address passes because it is https. The by-slug call carries just the slug, so the
        // address is not contacted.
        QTest::newRow("by slug, hosted server still pending: sent to the service only")
            << previewAt("https://pending-s1.local") << "" << okay << 0 << true << "" << slugCall;
        QTest::newRow("by slug, no server address") << previewAt("") << "" << okay << 0 << true << "" << slugCall;
        // A blank address is accepted when joining by slug, but one that is present and unfit
        // still stops the join before the call.
        QTest::newRow("by slug, plain http elsewhere: nothing sent")
            << previewAt("http://c.example") << "" << okay << 0 << false << "join_failed" << QStringList{};
        QTest::newRow("by slug: none joined") << previewAt("https://c") << "" << okay << 1 << false << "join_failed"
                                              << slugCall;
        // The exception carries no server id, so the "s1" that join() expects on success has to
        // come from the preview.
        QTest::newRow("by slug: 409 counts as joined") << previewAt("https://c") << "" << okay << 2 << true << ""
                                                       << slugCall;
        QTest::newRow("by slug: banned") << previewAt("https://c") << "" << okay << 3 << false
                                         << "banned_from_server_desc" << slugCall;
        // With no words to show, the message takes the status as its argument: 500 here.
        QTest::newRow("by slug: refused without words")
            << previewAt("https://c") << "" << okay << 4 << false << "join_code_rejected:500" << slugCall;
        QTest::newRow("by slug: no network") << previewAt("https://c") << "" << okay << 5 << false << "join_failed"
                                             << slugCall;
        // An exception of an unrelated type must also end as a message and not escape from the
        // task.
        QTest::newRow("by slug: anything else") << previewAt("https://c") << "" << okay << 6 << false << "join_failed"
                                                << slugCall;
    }
    void join()
    {
        QFETCH(Json, json);
        QFETCH(QString, code);
        QFETCH(JoinResult, codeResult);
        QFETCH(int, slugAnswer);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QFETCH(QStringList, calls);
        auto script = std::make_shared<JoinScript>();
        script->codeResult = codeResult;
        // The return type is written out because the branches return a text and std::nullopt, from
        // which no common type could be deduced.
        script->bySlug = [slugAnswer]() -> std::optional<QString> {
            switch (slugAnswer) {
            case 0:
                return QStringLiteral("s1");
            case 1:
                return std::nullopt;
            case 2:
                throw ApiException(409, QStringLiteral("ALREADY_MEMBER"));
            case 3:
                throw ApiException(403, QStringLiteral("BANNED"));
            case 4:
                throw ApiException(500, QString());
            case 5:
                throw NetworkException(QStringLiteral("connection refused"));
            default:
                throw std::runtime_error("disk on fire");
            }
        };
        const join_flow::Joined joined =
            testsupport::await(join_flow::join(joinStepsOf(script), json, QStringLiteral("lofi"), code));
        QCOMPARE(joined.ok, ok);
        QCOMPARE(script->calls, calls);
        if (ok) {
            QCOMPARE(joined.serverId, QStringLiteral("s1"));
            QVERIFY(joined.error.isEmpty());
            return;
        }
        // Every failure has a text to show.
        QVERIFY(!joined.error.isEmpty());
        // A key alone is not enough: the message must also turn into words for the user.
        QVERIFY(!joined.error.text().isEmpty());
        // The server's own words have no translation key; mid(1) drops the mark before comparing.
        if (error.startsWith(QLatin1Char('='))) {
            QCOMPARE(joined.error.key, QString());
            QCOMPARE(joined.error.text(), error.mid(1));
            return;
        }
        // "server_full_limit:50" splits into the key and "50"; a key without a colon gives one
        // part and skips the argument check.
        const QStringList parts = error.split(QLatin1Char(':'));
        QCOMPARE(joined.error.key, parts.first());
        if (parts.size() > 1) {
            // Checked first, since front() on an empty list is undefined and a failed QCOMPARE
            // returns before reaching it.
            QCOMPARE(joined.error.args.size(), std::size_t(1));
            QCOMPARE(joined.error.args.front().second, parts.at(1));
        }
    }

    // The limit fills both numbers of the text, so 50 reads "50/50". Words made only of blanks
    // count as no words and give the general failure.
    void refusalTexts()
    {
        QCOMPARE(join_flow::refusalMessage(JoinResult::full(50)).text(),
                 QStringLiteral("This server is full (50/50 members)"));
        QCOMPARE(join_flow::refusalMessage(JoinResult::failed()).text(),
                 QStringLiteral("Failed to join the server. Please try again."));
        QCOMPARE(join_flow::refusalMessage(JoinResult::failed(QStringLiteral("  "))).key, QStringLiteral("join_failed"));
    }

    // Encoding happens twice: a space in the slug becomes %20 as part of a path, and the percent
    // sign then becomes %25 inside the query value, giving %2520.
    void reportPage()
    {
        QCOMPARE(join_flow::reportPageUrl(QStringLiteral("tea-room")),
                 QStringLiteral("https://app.vebrin.chat/report?url=https%3A%2F%2Fapp.vebrin.chat%2Fj%2Ftea-room"));
        // The slug is a path segment inside the reported address, which is itself one query value.
        QCOMPARE(join_flow::reportPageUrl(QStringLiteral("a b/c?")),
                 QStringLiteral("https://app.vebrin.chat/report?url=https%3A%2F%2Fapp.vebrin.chat%2Fj%2Fa%2520b%252Fc%253F"));
    }
};

VEBRIN_TEST(TestJoinFlow)
#include "join_flow_test.moc"
