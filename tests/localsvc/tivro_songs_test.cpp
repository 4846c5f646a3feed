// The local service's rhythm ride: the three featured songs (levels 2, 6, 9) and the lobby music
// play without a token, members sitting in the channel upload songs of up to 26,214,400 bytes,
// and each member attests a round's start and finish once.
#include "community_socket.h"
#include "core/api/http.h"
#include "localsvc_fixture.h"
#include "sound_room.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// Sends one multipart upload whose file part is exactly `size` bytes of filler, whatever the name
// claims. A reply that isn't JSON comes back as a null body, so callers can still compare the
// status of a refusal.
Raw uploadSong(const QString &url, qsizetype size, const char *name, const QString &bearer)
{
    const QByteArray boundary = "----vebrin-song-boundary";
    // The limit tests depend on `size` counting the file's bytes alone: the part headers and
    // boundary lines come on top, so the whole request is a little longer. The filler can't
    // contain the boundary, which would end the part early.
    const QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                            "\"\r\nContent-Type: audio/ogg\r\n\r\n" + QByteArray(size, 'o') + "\r\n--" + boundary +
                            "--\r\n";
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    const http::Result r = testsupport::await(http::send(client.get(), req, "POST", body, std::chrono::seconds(30)));
    return Raw{r.status, json::parse(r.body).value_or(Json())};
}

// Sends no Authorization header, so each success through here shows that the address plays without
// a token.
http::Result fetchSong(const QString &url)
{
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    return testsupport::await(
        http::send(client.get(), QNetworkRequest{QUrl(url)}, "GET", {}, std::chrono::seconds(10)));
}

} // namespace

class TestLocalSvcTivroSongs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void songs()
    {
        ServiceFixture fx;
        SoundRoom r = makeSoundRoom(fx, {{"bea", 0}});
        CommunitySocket ws(r.apiUrl, r.people["ada"].access);
        QVERIFY(ws.ready());
        // Only ada joins. The presence update is awaited because the join travels over the socket
        // and the uploads over HTTP; an upload that overtook the join would be refused like bea's.
        ws.send(Json{{"type", "voice_join"}, {"channel_id", r.voice.toStdString()}});
        QVERIFY(spinUntil([&] { return !ws.ofType("voice_presence_update").isEmpty(); }));
        const QString &ada = r.people["ada"].access;

        const Raw library = request("GET", roomPath(r, "/tivro-dash/library?q=%40featured"), std::nullopt, ada);
        QCOMPARE(library.status, 200);
        QVERIFY(library.body.is_array());
        QList<int> levels;
        for (const Json &t : library.body)
            levels << t["level"].get<int>();
        QCOMPARE(levels, (QList<int>{2, 6, 9}));
        // The entry's address is fetched just as the library gave it, so it has to be absolute.
        const http::Result song = fetchSong(*json::text(library.body[0]["url"]));
        QCOMPARE(song.status, 200);
        // Every Ogg page begins with these four bytes, so this tells real audio from an error
        // page.
        QVERIFY(song.body.startsWith("OggS"));
        QVERIFY(fetchSong(roomPath(r, "/tivro-dash/lobby-music")).body.startsWith("OggS"));

        const QString songs = roomPath(r, QStringLiteral("/voice/%1/tivro-dash/songs").arg(r.voice));
        QCOMPARE(uploadSong(songs, 10, "a.ogg", r.people["bea"].access).status, 403); // not in the channel
        // The part is still declared as audio/ogg and filled like the others, so the declared type
        // alone doesn't get a file accepted.
        QCOMPARE(uploadSong(songs, 10, "notes.txt", ada).status, 400);
        // One byte over 25 * 1024 * 1024 is refused, and the next upload, exactly at 26,214,400,
        // is kept: the limit is inclusive.
        QCOMPARE(uploadSong(songs, 26214401, "big.ogg", ada).status, 413);
        const Raw kept = uploadSong(songs, 26214400, "big.ogg", ada);
        QCOMPARE(kept.status, 201);
        // The size matches the file part alone, so the multipart framing was stripped before
        // storing.
        QCOMPARE(fetchSong(*json::text(kept.body["url"])).body.size(), 26214400);

        const QString attest = roomPath(r, QStringLiteral("/voice/%1/tivro-dash/rounds/r1/attest").arg(r.voice));
        const Json start{{"phase", "start"}, {"riders", Json::array({"u1"})}};
        QCOMPARE(request("POST", attest, start, ada).status, 201);
        // Repeating the same phase by the same member conflicts, while the finish below is a
        // separate phase and still goes through.
        QCOMPARE(request("POST", attest, start, ada).status, 409);
        QCOMPARE(request("POST", attest, Json{{"phase", "finish"}, {"riders", Json::array({"u1"})}}, ada).status, 201);
        QCOMPARE(request("POST", attest, Json{{"phase", "middle"}, {"riders", Json::array()}}, ada).status, 400);
        // bea has attested nothing, so this is no duplicate: she is refused for not sitting in the
        // channel.
        QCOMPARE(request("POST", attest, start, r.people["bea"].access).status, 403);
    }
};

VEBRIN_TEST(TestLocalSvcTivroSongs)
#include "tivro_songs_test.moc"
