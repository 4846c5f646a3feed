// The rhythm ride: the library's tracks read strictly, the picker's groups, file types and
// problems, the upload's size limit and failure codes, and the adapter's pick, attest, volume
// and error messages.
#include <QtTest>

#include "core/activities/tivro_dash_adapter.h"
#include "core/api/api_errors.h"
#include "fake_game_server.h"
#include "log_capture.h"
#include "test_registry.h"

using namespace activities;
using testsupport::FakeGameServer;

namespace {

// Joins a real adapter to a fake server and records what the adapter's callbacks receive. The
// lambdas capture this, so a rig has to stay where it was built. The adapter is declared after the
// server and is therefore destroyed before it.
struct TivroRig
{
    TivroRig()
    {
        TivroDashAdapter::Options o;
        o.channelId = QStringLiteral("v1");
        // The picker stays open until the test completes "closed", which lets a test act while a
        // pick is under way. "choice" is read after that wait, so it may be set at any time before
        // closing; left empty, it means the user cancelled.
        o.pickSong = [this](TivroDashAdapter::Previewing previewing) -> QCoro::Task<std::optional<TivroDashChoice>> {
            ++pickers;
            this->previewing = std::move(previewing);
            co_await closed.wait();
            ++pickersEnded;
            co_return choice;
        };
        o.showError = [this](const QString &code) { shown << code; };
        o.loadVolume = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> copy = stored; // co_return moves from what it is given
            co_return copy;
        };
        // Overwrites the same field that loadVolume reads, so a test can compare it with what was
        // there before.
        o.storeVolume = [this](QString value) -> QCoro::Task<> {
            stored = value;
            co_return;
        };
        // The options are moved into the adapter, so the callbacks must all be set before this
        // line.
        adapter = std::make_unique<TivroDashAdapter>(TivroDashApi(server.server()), std::move(o));
        adapter->attach([this](const Json &m) { posted.push_back(m); });
    }
    // Delivers a message as the page would, with the name both as an argument and inside the JSON.
    // The fields are taken by value, so x("song.error", {{"code", 4}}) passes on
    // {"code":4,"t":"x","name":"song.error"} without touching the caller's object.
    void x(const char *name, Json fields = Json::object())
    {
        fields["t"] = "x";
        fields["name"] = name;
        adapter->onX(QString::fromLatin1(name), fields);
    }

    FakeGameServer server;
    std::unique_ptr<TivroDashAdapter> adapter;
    std::vector<Json> posted;
    QStringList shown;
    std::optional<QString> stored;
    async::CompletionSignal closed;
    std::optional<TivroDashChoice> choice;
    // The callback the adapter handed to the picker, kept so that a test can call it even after
    // the adapter has been disposed or destroyed.
    TivroDashAdapter::Previewing previewing;
    int pickers = 0;
    // Counted after the wait on "closed", so it shows that a picker has resumed even when there is
    // no adapter left to ask.
    int pickersEnded = 0;
};

// A free coroutine keeps its parameters in its own frame, so nothing depends on a lambda staying
// alive. The adapter and the flag must still outlive it; volume() sees to that by waiting for the
// flag.
QCoro::Task<> loadTivro(TivroDashAdapter *adapter, bool *done)
{
    co_await adapter->load();
    *done = true;
}

TivroDashLibraryTrack track(const QString &id, std::optional<qint64> level)
{
    TivroDashLibraryTrack t;
    t.id = id;
    t.title = id;
    t.url = QStringLiteral("http://game.test/s/") + id;
    t.level = level;
    return t;
}

} // namespace

class TestTivroDash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void library_tracks_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("pick"); // JSON of toFields(), when read
        // A numeric id is accepted, level 6.9 is cut to 6 and bpm keeps its fraction. The id,
        // genre, duration and cover do not appear in the pick.
        QTest::newRow("full")
            << R"({"id":7,"title":"Sun","artist":"A","licence":"cc-by","url":"u","durationMs":90500.7,)"
               R"("genre":"synth","bpm":120.5,"level":6.9,"coverUrl":"c"})"
            << true
            << R"({"url":"u","title":"Sun","artist":"A","licence":"cc-by","source":"library","level":6,"bpm":120.5})";
        // Missing texts become "" for url and title but null for artist and licence, while a
        // missing level or bpm is left out of the pick altogether.
        QTest::newRow("bare") << R"({"id":"x"})" << true
                              << R"({"url":"","title":"","artist":null,"licence":null,"source":"library"})";
        // A field that is present with the wrong type rejects the track, although the same field
        // may be missing. The number 5 is not turned into a title.
        QTest::newRow("title a number") << R"({"id":"x","title":5})" << false << "";
        QTest::newRow("bpm a text") << R"({"id":"x","bpm":"120"})" << false << "";
    }
    void library_tracks()
    {
        QFETCH(QString, item);
        QFETCH(bool, read);
        QFETCH(QString, pick);
        const auto t = TivroDashLibraryTrack::fromJson(Json::parse(item.toStdString()));
        QCOMPARE(t.has_value(), read);
        // Rows that are not read have an empty pick, which is not JSON and must not be parsed.
        if (t)
            VEBRIN_COMPARE_JSON(t->toPick().toFields(), Json::parse(pick.toStdString()));
    }

    void featured()
    {
        FakeGameServer server;
        TivroDashApi api(server.server());
        // The bare 4 is skipped, so three entries give two tracks. An object with a bad field is
        // treated differently, as the loop below shows.
        server.reply(Json{{"data", Json::parse(R"([{"id":1,"title":"a"}, 4, {"id":2,"title":"b"}])")}});
        QList<TivroDashLibraryTrack> tracks;
        bool done = false;
        // The coroutine reaches its captures through the lambda object, so the lambda is a named
        // local that lives until the wait below has seen "done".
        auto run = [&]() -> QCoro::Task<> {
            tracks = co_await api.featured();
            done = true;
        };
        async::detach(run(), "featured");
        QTRY_VERIFY(done);
        QCOMPARE(server.sent.front().path, QStringLiteral("/tivro-dash/library"));
        QCOMPARE(server.sent.front().query, (GameServer::Query{{"q", "@featured"}}));
        QCOMPARE(tracks.size(), 2);
        // The numeric id 2 is read as the text "2".
        QCOMPARE(tracks[1].id, QStringLiteral("2"));

        // One track of the wrong shape fails the whole library, as does any failure.
        for (const bool network : {false, true}) {
            // The two rounds fail in different ways, one with no connection and one with a level
            // that is a text, yet the caller must see the same code.
            if (network)
                server.fail(NetworkException(QStringLiteral("down")));
            else
                server.reply(Json{{"data", Json::parse(R"([{"id":1}, {"id":2,"level":"hard"}])")}});
            QString code;
            auto failing = [&]() -> QCoro::Task<> {
                try {
                    co_await api.featured();
                    // Marks a call that did not throw. The comparison below then fails and prints
                    // "none" instead of an empty code.
                    code = QStringLiteral("none");
                } catch (const TivroDashError &e) {
                    code = e.code;
                }
            };
            async::detach(failing(), "featured");
            QTRY_COMPARE(code, QStringLiteral("library_failed"));
        }
    }

    void groups()
    {
        const QList<TivroDashLibraryTrack> tracks{track("a", 2), track("b", 6), track("c", 3), track("d", std::nullopt),
                                                  track("e", 9)};
        // Groups follow the order of the list: levels 2, 6, 3, none and 9 give miami, euro, miami,
        // no style and night. Track c gets a second miami group after b's euro one instead of
        // joining a's.
        const QList<TivroDashGroup> groups = tivroDashGroups(tracks);
        QList<std::optional<TivroDashStyle>> styles;
        for (const TivroDashGroup &g : groups)
            styles << g.style;
        QCOMPARE(styles,
                 (QList<std::optional<TivroDashStyle>>{TivroDashStyle::miami, TivroDashStyle::euro,
                                                       TivroDashStyle::miami, std::nullopt, TivroDashStyle::night}));
    }

    void files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("reported"); // "" for none
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("title");
        // The limit is 25 * 1024 * 1024 = 26214400 bytes and is itself allowed. The extension is
        // matched without regard to case.
        QTest::newRow("mp3 at the limit") << "Song.MP3" << qint64(26214400) << ""
                                          << "audio/mpeg"
                                          << ""
                                          << "Song";
        QTest::newRow("one byte more") << "a.ogg" << qint64(26214401) << ""
                                       << "audio/ogg"
                                       << "too_big"
                                       << "a";
        // The name gives no type here, so the reported one decides, and the file is accepted.
        QTest::newRow("no extension, audio reported") << "take" << qint64(10) << "audio/ogg"
                                                      << ""
                                                      << ""
                                                      << "take";
        // The mime column holds what the name alone yields, which is nothing for ".txt"; the
        // reported text/plain is then refused as a format.
        QTest::newRow("text file") << "notes.txt" << qint64(10) << "text/plain"
                                   << ""
                                   << "format"
                                   << "notes";
        // Only the last extension is cut from the title.
        QTest::newRow("two dots") << "a.b.flac" << qint64(10) << ""
                                  << "audio/flac"
                                  << ""
                                  << "a.b";
        // The extension still gives the type, but cutting it off would leave an empty title, so
        // the whole name stays.
        QTest::newRow("leading dot only") << ".wav" << qint64(10) << ""
                                          << "audio/wav"
                                          << ""
                                          << ".wav";
        QTest::newRow("m4a") << "x.m4a" << qint64(1) << ""
                             << "audio/mp4"
                             << ""
                             << "x";
    }
    void files()
    {
        QFETCH(QString, name);
        QFETCH(qint64, bytes);
        QFETCH(QString, reported);
        QFETCH(QString, mime);
        QFETCH(QString, problem);
        QFETCH(QString, title);
        const auto own = tivroDashMimeOf(name);
        QCOMPARE(own.value_or(QString()), mime);
        // The type found from the name wins, and the reported one is used only when there is none.
        // With neither, the problem check gets nullopt.
        const auto type = own ? own : (reported.isEmpty() ? std::nullopt : std::optional(reported));
        QCOMPARE(tivroDashFileProblem(name, bytes, type).value_or(QString()), problem);
        QCOMPARE((TivroDashFileChoice{{}, name, type}.title()), title);
    }

    void upload_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("status"); // 0: the reply below; -1: no answer
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("posted"); // the page's message
        // The title keeps the quotes of the file name and loses its extension, while the name sent
        // to the server is stripped of quotes. A numeric songId does not spoil the reply.
        QTest::newRow("at the limit")
            << qint64(26214400) << 0 << R"({"songId":5,"url":"http://game.test/song/5"})" << true
            << R"({"name":"song.picked","url":"http://game.test/song/5","title":"my \"tune\"",)"
               R"("artist":null,"licence":null,"source":"upload"})";
        // The size is checked before anything is sent, so the reply set up for this row stays
        // unused.
        QTest::newRow("one byte more") << qint64(26214401) << 0 << "{}" << false
                                       << R"({"name":"song.error","code":"too_big"})";
        // A successful answer without a url gives the page nothing to play and counts as a failed
        // upload.
        QTest::newRow("no url") << qint64(10) << 0 << R"({"songId":"s"})" << true
                                << R"({"name":"song.error","code":"upload_failed"})";
        QTest::newRow("not in voice") << qint64(10) << 403 << "" << true
                                      << R"({"name":"song.error","code":"not_in_voice"})";
        // A 413 from the server gives the same code as the local size check, so the page need not
        // tell them apart.
        QTest::newRow("server too big") << qint64(10) << 413 << "" << true
                                        << R"({"name":"song.error","code":"too_big"})";
        QTest::newRow("server error") << qint64(10) << 500 << "" << true
                                      << R"({"name":"song.error","code":"upload_failed"})";
        QTest::newRow("no answer") << qint64(10) << -1 << "" << true
                                   << R"({"name":"song.error","code":"upload_failed"})";
    }
    void upload()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(bool, sent);
        QFETCH(QString, posted);
        TivroRig rig;
        if (status == 0)
            rig.server.reply(Json::parse(reply.toStdString()));
        else if (status > 0)
            rig.server.fail(ApiException(status, QStringLiteral("nope")));
        else
            rig.server.fail(NetworkException(QStringLiteral("down")));
        // Set before "closed" completes, because the picker reads it as soon as it resumes.
        rig.choice =
            TivroDashFileChoice{QByteArray(bytes, 'a'), QStringLiteral("my \"tune\".ogg"), QStringLiteral("audio/ogg")};
        rig.x("pick.song");
        rig.closed.complete();
        // Success and failure both end in one message to the page, so its arrival marks the end of
        // the upload and the requests can be counted after it.
        QTRY_COMPARE(rig.posted.size(), std::size_t(1));
        Json expected = Json::parse(posted.toStdString());
        expected["t"] = "x";
        VEBRIN_COMPARE_JSON(rig.posted.front(), expected);
        QCOMPARE(rig.server.sent.size(), std::size_t(sent ? 1 : 0));
        if (sent) {
            QCOMPARE(rig.server.sent.front().path, QStringLiteral("/voice/v1/tivro-dash/songs"));
            // The name sent carries no quotes or control characters.
            QCOMPARE(rig.server.sent.front().fileName, QStringLiteral("my tune.ogg"));
            // The backslash goes too: of a, quote, CR, LF, b, backslash, c and the control
            // character, "abc" is left before the extension.
            QCOMPARE(tivroDashUploadName(QStringLiteral("a\"\r\nb\\c\x01.ogg")), QStringLiteral("abc.ogg"));
            QCOMPARE(rig.server.sent.front().bytes.size(), bytes);
        }
        // A failure is told twice, to the page and to the user, with the same code.
        if (expected["name"] == "song.error")
            QCOMPARE(rig.shown, QStringList{QString::fromStdString(expected["code"].get<std::string>())});
        // The pick must be over after a failure as well, since a second pick.song is ignored while
        // one is open.
        QVERIFY(!rig.adapter->picking());
    }

    void one_picker_at_a_time()
    {
        TivroRig rig;
        rig.choice = track(QStringLiteral("t1"), 6);
        rig.x("pick.song");
        rig.x("pick.song");
        // Checked without waiting: the picker opens inside the first x() call, and the second call
        // opens none.
        QCOMPARE(rig.pickers, 1);
        rig.previewing(true);
        rig.previewing(false);
        rig.closed.complete();
        // The two preview calls and the finished pick make three messages. The pick comes last
        // because the picker is closed after the previews.
        QTRY_COMPARE(rig.posted.size(), std::size_t(3));
        VEBRIN_COMPARE_JSON(rig.posted[0], (Json{{"t", "x"}, {"name", "song.preview"}, {"on", true}}));
        VEBRIN_COMPARE_JSON(rig.posted[2], (Json{{"t", "x"},
                                                 {"name", "song.picked"},
                                                 {"url", "http://game.test/s/t1"},
                                                 {"title", "t1"},
                                                 {"artist", nullptr},
                                                 {"licence", nullptr},
                                                 {"source", "library"},
                                                 {"level", 6}}));
        QVERIFY(!rig.adapter->picking());
    }

    void cancelled_or_disposed_pick_is_silent()
    {
        // No choice is set, so closing the picker returns nullopt, which ends the pick without a
        // message or an error for the page.
        TivroRig cancelled;
        cancelled.x("pick.song");
        cancelled.closed.complete();
        QTRY_VERIFY(!cancelled.adapter->picking());
        QVERIFY(cancelled.posted.empty());

        TivroRig gone;
        gone.choice = track(QStringLiteral("t1"), 2);
        gone.x("pick.song");
        gone.adapter->dispose();
        // Called once after dispose() and again below after the adapter is destroyed; neither call
        // may post.
        gone.previewing(true);
        gone.adapter.reset();
        gone.closed.complete();
        // The picker's answer reaches the pick that outlived its adapter, which posts nothing.
        QTRY_COMPARE(gone.pickersEnded, 1);
        gone.previewing(false);
        QVERIFY(gone.posted.empty());
    }

    void volume_data()
    {
        QTest::addColumn<QString>("stored"); // "-" for none
        QTest::addColumn<double>("loaded");
        QTest::addColumn<QString>("value"); // JSON
        QTest::addColumn<double>("after");
        QTest::addColumn<QString>("kept");
        // With nothing stored the volume starts at 0.6. The value 1.7 is clamped to 1, and the
        // clamped value is what gets stored.
        QTest::newRow("1.7 becomes 1") << "-" << 0.6 << "1.7" << 1.0 << "1";
        // The value is the JSON text "0.9", not a number, so neither the volume nor the store
        // changes.
        QTest::newRow("a text changes nothing") << "0.3" << 0.3 << R"("0.9")" << 0.3 << "0.3";
        QTest::newRow("below zero") << "0.3" << 0.3 << "-2" << 0.0 << "0";
        QTest::newRow("stored out of range is clamped") << "7" << 1.0 << "0.25" << 0.25 << "0.25";
        // A stored text that is no number falls back to 0.6, and the ignored null leaves "loud" in
        // the store.
        QTest::newRow("stored garbage") << "loud" << 0.6 << "null" << 0.6 << "loud";
    }
    void volume()
    {
        QFETCH(QString, stored);
        QFETCH(double, loaded);
        QFETCH(QString, value);
        QFETCH(double, after);
        QFETCH(QString, kept);
        TivroRig rig;
        // The stored value has to be in place before load() reads it.
        if (stored != QLatin1String("-"))
            rig.stored = stored;
        bool done = false;
        async::detach(loadTivro(rig.adapter.get(), &done), "load");
        QTRY_VERIFY(done);
        QCOMPARE(rig.adapter->musicVolume(), loaded);
        rig.x("music.volume", {{"value", Json::parse(value.toStdString())}});
        QCOMPARE(rig.adapter->musicVolume(), after);
        // Storing is a task of its own, so the value is waited for instead of read at once.
        QTRY_COMPARE(rig.stored.value_or(QString()), kept);
        QVERIFY(rig.posted.empty());
    }

    void attest_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("body"); // "" for no request
        // The rider 7 is sent as the text "7", whereas the result 3, which is not an object, is
        // dropped.
        QTest::newRow("finish with results")
            << R"({"roundId":"r/1","phase":"finish","riders":["u1",7],"results":[{"u":"u1"},3]})"
            << R"({"phase":"finish","riders":["u1","7"],"results":[{"u":"u1"}]})";
        // Without results in the message the body has no such key, and an empty list of riders is
        // still sent.
        QTest::newRow("start without results") << R"({"roundId":"r/1","phase":"start","riders":[]})"
                                               << R"({"phase":"start","riders":[]})";
        QTest::newRow("other phase") << R"({"roundId":"r/1","phase":"middle","riders":[]})"
                                     << "";
        // Unlike a rider, a round id that is a number is not converted; the message is dropped.
        QTest::newRow("numeric round") << R"({"roundId":1,"phase":"start","riders":[]})"
                                       << "";
        QTest::newRow("riders not a list") << R"({"roundId":"r/1","phase":"start","riders":"u1"})"
                                           << "";
    }
    void attest()
    {
        QFETCH(QString, message);
        QFETCH(QString, body);
        TivroRig rig;
        rig.x("round.attest", Json::parse(message.toStdString()));
        QCOMPARE(rig.server.sent.size(), std::size_t(body.isEmpty() ? 0 : 1));
        if (!body.isEmpty()) {
            // The slash in "r/1" is escaped so that the round stays a single path segment.
            QCOMPARE(rig.server.sent.front().path, QStringLiteral("/voice/v1/tivro-dash/rounds/r%2F1/attest"));
            VEBRIN_COMPARE_JSON(*rig.server.sent.front().body, Json::parse(body.toStdString()));
        }
        QVERIFY(rig.posted.empty());
    }

    void page_errors_and_init()
    {
        TivroRig rig;
        rig.x("song.error", {{"code", "no_riders"}});
        // A code that is not a text is ignored, so just the first error is shown. Neither is sent
        // back to the page.
        rig.x("song.error", {{"code", 4}});
        QCOMPARE(rig.shown, QStringList{QStringLiteral("no_riders")});
        QVERIFY(rig.posted.empty());
        VEBRIN_COMPARE_JSON(rig.adapter->initData(), (Json{{"lobbyMusic", "http://game.test/tivro-dash/lobby-music"}}));
    }
};

VEBRIN_TEST(TestTivroDash)
#include "tivro_dash_test.moc"
