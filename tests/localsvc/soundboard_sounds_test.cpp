// The local service's own sounds of a server: who may add, rename and delete them (soundboard
// managers, administrators and the owner; never while blocked or timed out), the bounds of an
// upload at and past their edges (file size, format by first bytes, window, name, one emoji, 50 a
// server, unique names), who can load a sound's file, and the clip consent setting's values.
#include "localsvc_fixture.h"
#include "sound_room.h"
#include "test_registry.h"

using namespace svctest;

namespace {

QByteArray soundBytes(const QString &kind, qint64 size)
{
    QByteArray head;
    if (kind == QLatin1String("wav"))
        head = QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16);
    else if (kind == QLatin1String("mp3"))
        head = "ID3\x04";
    else if (kind == QLatin1String("mp3 frame"))
        head = QByteArray("\xFF\xFB\x90\x44", 4);
    else if (kind == QLatin1String("ogg"))
        head = "OggS";
    else
        head = QByteArray("\x89PNG\r\n\x1a\n", 8);
    return head + QByteArray(std::max<qint64>(0, size - head.size()), '\0');
}

struct SoundFields
{
    QString name = QStringLiteral("Boom");
    QString emoji;
    QString startMs = QStringLiteral("1000");
    QString endMs = QStringLiteral("2000");
};

Raw uploadSound(const QString &url, const QByteArray &file, const SoundFields &f, const QString &bearer)
{
    const QByteArray boundary = "----vebrin-sound-boundary";
    QByteArray body = "--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"s.wav\"\r\n"
                      "Content-Type: audio/wav\r\n\r\n" +
                      file + "\r\n";
    const QList<QPair<QByteArray, QString>> fields{
        {"name", f.name}, {"emoji", f.emoji}, {"start_ms", f.startMs}, {"end_ms", f.endMs}};
    for (const auto &[key, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + key + "\"\r\n\r\n" + value.toUtf8() +
                "\r\n";
    body += "--" + boundary + "--\r\n";
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    const http::Result r = testsupport::await(http::send(client.get(), req, "POST", body, std::chrono::seconds(20)));
    return Raw{r.status, json::parse(r.body).value_or(Json())};
}

struct SoundFile
{
    int status = 0;
    QByteArray body;
};

// A file's bytes by its address, as a player would load it (with a token when given).
SoundFile soundFileGet(const QString &url, const QString &bearer = QString())
{
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(url)};
    if (!bearer.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    const http::Result r =
        testsupport::await(http::send(client.get(), req, "GET", QByteArray(), std::chrono::seconds(10)));
    return {r.status, r.body};
}

QString soundCodeOf(const Raw &answer)
{
    const Json *code = json::member(answer.body, "code");
    return code ? json::text(*code).value_or(QString()) : QString();
}

// Owner ada; bea administrator, man a soundboard manager, cal may only play, blk a blocked
// manager, tim a timed-out manager; out is no member.
SoundRoom soundServer(ServiceFixture &fx)
{
    SoundRoom r = makeSoundRoom(
        fx, {{"bea", 0x40}, {"man", kSoundManage}, {"cal", kSoundUse}, {"blk", kSoundManage}, {"tim", kSoundManage}});
    r.people.insert(QStringLiteral("out"), fx.signUp(QStringLiteral("out")));
    const Account &ada = r.people[QStringLiteral("ada")];
    request("PUT", roomPath(r, QStringLiteral("/soundboard/blocks/") + r.ids["blk"]), Json{{"blocked", true}},
            ada.access);
    request("POST", roomPath(r, QStringLiteral("/members/%1/timeout").arg(r.ids["tim"])),
            Json{{"duration_seconds", 600}}, ada.access);
    return r;
}

} // namespace

class TestLocalSvcSoundboardSounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void upload_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("startMs");
        QTest::addColumn<QString>("endMs");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QString a1 = QStringLiteral("1000");
        const QString a2 = QStringLiteral("2000");
        const QString boom = QStringLiteral("Boom");
        const QString none;
        QTest::newRow("the owner, a WAV") << "ada"
                                          << "wav" << qint64(4000) << a1 << a2 << boom << none << 201 << "";
        QTest::newRow("an administrator, an MP3") << "bea"
                                                  << "mp3" << qint64(4000) << a1 << a2 << boom << none << 201 << "";
        QTest::newRow("a manager, an MP3 frame")
            << "man"
            << "mp3 frame" << qint64(4000) << a1 << a2 << boom << none << 201 << "";
        QTest::newRow("an Ogg") << "ada"
                                << "ogg" << qint64(4000) << a1 << a2 << boom << none << 201 << "";
        QTest::newRow("a member who may only play")
            << "cal"
            << "wav" << qint64(4000) << a1 << a2 << boom << none << 403 << "MISSING_PERMISSION";
        QTest::newRow("a blocked manager")
            << "blk"
            << "wav" << qint64(4000) << a1 << a2 << boom << none << 403 << "SOUNDBOARD_BLOCKED";
        QTest::newRow("a timed-out manager") << "tim"
                                             << "wav" << qint64(4000) << a1 << a2 << boom << none << 403 << "timed_out";
        QTest::newRow("no member") << "out"
                                   << "wav" << qint64(4000) << a1 << a2 << boom << none << 403 << "NOT_A_MEMBER";
        QTest::newRow("2,097,152 bytes") << "ada"
                                         << "wav" << qint64(2097152) << a1 << a2 << boom << none << 201 << "";
        QTest::newRow("one byte more") << "ada"
                                       << "wav" << qint64(2097153) << a1 << a2 << boom << none << 413
                                       << "FILE_TOO_LARGE";
        QTest::newRow("not a sound") << "ada"
                                     << "png" << qint64(4000) << a1 << a2 << boom << none << 400
                                     << "UNSUPPORTED_MEDIA_TYPE";
        QTest::newRow("a 100 ms window") << "ada"
                                         << "wav" << qint64(4000) << "0"
                                         << "100" << boom << none << 201 << "";
        QTest::newRow("99 ms") << "ada"
                               << "wav" << qint64(4000) << "0"
                               << "99" << boom << none << 400 << "WINDOW_INVALID";
        QTest::newRow("5000 ms") << "ada"
                                 << "wav" << qint64(4000) << "500"
                                 << "5500" << boom << none << 201 << "";
        QTest::newRow("5001 ms") << "ada"
                                 << "wav" << qint64(4000) << "500"
                                 << "5501" << boom << none << 400 << "WINDOW_INVALID";
        QTest::newRow("an end before the start")
            << "ada"
            << "wav" << qint64(4000) << a2 << a1 << boom << none << 400 << "WINDOW_INVALID";
        QTest::newRow("a window that is no number")
            << "ada"
            << "wav" << qint64(4000) << "x" << a2 << boom << none << 400 << "WINDOW_INVALID";
        QTest::newRow("32 characters") << "ada"
                                       << "wav" << qint64(4000) << a1 << a2 << QString(32, u'é') << none << 201 << "";
        QTest::newRow("33 characters") << "ada"
                                       << "wav" << qint64(4000) << a1 << a2 << QString(33, u'a') << none << 400
                                       << "NAME_INVALID";
        QTest::newRow("a blank name") << "ada"
                                      << "wav" << qint64(4000) << a1 << a2 << "   " << none << 400 << "NAME_INVALID";
        QTest::newRow("one emoji") << "ada"
                                   << "wav" << qint64(4000) << a1 << a2 << boom << QString::fromUtf8("🔥") << 201 << "";
        QTest::newRow("a flag") << "ada"
                                << "wav" << qint64(4000) << a1 << a2 << boom << QString::fromUtf8("🇫🇷") << 201 << "";
        QTest::newRow("two emoji") << "ada"
                                   << "wav" << qint64(4000) << a1 << a2 << boom << QString::fromUtf8("🔥🔥") << 400
                                   << "EMOJI_INVALID";
        QTest::newRow("letters for an emoji")
            << "ada"
            << "wav" << qint64(4000) << a1 << a2 << boom << "a" << 400 << "EMOJI_INVALID";
        QTest::newRow("a taken name in other case")
            << "ada"
            << "wav" << qint64(4000) << a1 << a2 << "taken" << none << 409 << "NAME_TAKEN";
    }
    void upload()
    {
        QFETCH(QString, actor);
        QFETCH(QString, kind);
        QFETCH(qint64, size);
        QFETCH(QString, startMs);
        QFETCH(QString, endMs);
        QFETCH(QString, name);
        QFETCH(QString, emoji);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx;
        SoundRoom r = soundServer(fx);
        const QString url = roomPath(r, QStringLiteral("/soundboard"));
        QCOMPARE(
            uploadSound(url, soundBytes(QStringLiteral("wav"), 100), {QStringLiteral("Taken")}, r.people["ada"].access)
                .status,
            201);
        CommunitySocket calWs(r.apiUrl, r.people["cal"].access);
        QVERIFY(calWs.ready());

        const QByteArray file = soundBytes(kind, size);
        const Raw answer = uploadSound(url, file, {name, emoji, startMs, endMs}, r.people[actor].access);
        QCOMPARE(answer.status, status);
        QCOMPARE(soundCodeOf(answer), code);
        const Json sounds = request("GET", url, std::nullopt, r.people["cal"].access).body["sounds"];
        QCOMPARE(int(sounds.size()), status == 201 ? 2 : 1);
        if (status != 201)
            return;
        const Json &sound = sounds[1];
        QCOMPARE(sound["name"], Json(name.trimmed().toStdString()));
        QCOMPARE(sound["start_ms"], Json(startMs.toLongLong()));
        QCOMPARE(sound["end_ms"], Json(endMs.toLongLong()));
        QCOMPARE(sound["created_by"], Json(r.ids[actor].toStdString()));
        QVERIFY(spinUntil([&] { return !calWs.ofType("soundboard_updated").isEmpty(); }));
        // Members load the file by the address they were given; without its signature it is theirs alone.
        const QString fileUrl = *json::text(sound["url"]);
        QCOMPARE(soundFileGet(fileUrl).body, file);
        const QString bare = QUrl(fileUrl).adjusted(QUrl::RemoveQuery).toString();
        QCOMPARE(soundFileGet(bare, r.people["out"].access).status, 404);
        QCOMPARE(soundFileGet(bare, r.people["cal"].access).body, file);
    }

    void fiftyAServer()
    {
        ServiceFixture fx;
        SoundRoom r = soundServer(fx);
        const QString url = roomPath(r, QStringLiteral("/soundboard"));
        const QByteArray file = soundBytes(QStringLiteral("ogg"), 64);
        for (int i = 1; i <= 50; ++i)
            QCOMPARE(uploadSound(url, file, {QStringLiteral("s%1").arg(i)}, r.people["man"].access).status, 201);
        const Raw refused = uploadSound(url, file, {QStringLiteral("s51")}, r.people["ada"].access);
        QCOMPARE(refused.status, 403);
        QVERIFY(json::text(refused.body["error"]).value_or(QString()).toLower().contains(QLatin1String("limit")));
        // One deleted makes room again.
        const QString first =
            *json::text(request("GET", url, std::nullopt, r.people["ada"].access).body["sounds"][0]["id"]);
        QCOMPARE(request("DELETE", url + QLatin1Char('/') + first, std::nullopt, r.people["ada"].access).status, 200);
        QCOMPARE(uploadSound(url, file, {QStringLiteral("s51")}, r.people["ada"].access).status, 201);
    }

    void renameAndDelete_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target"); // "own", "other" (another server's) or an id
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QByteArray rename("{\"name\":\"Bang\",\"emoji\":\"\xF0\x9F\x92\xA5\"}");
        QTest::newRow("the owner renames") << "ada" << QByteArray("PATCH") << "own" << rename << 200 << "";
        QTest::newRow("a manager renames") << "man" << QByteArray("PATCH") << "own" << rename << 200 << "";
        QTest::newRow("a new case of its own name")
            << "ada" << QByteArray("PATCH") << "own" << QByteArray("{\"name\":\"BOOM\"}") << 200 << "";
        QTest::newRow("a member renames")
            << "cal" << QByteArray("PATCH") << "own" << rename << 403 << "MISSING_PERMISSION";
        QTest::newRow("blocked") << "blk" << QByteArray("PATCH") << "own" << rename << 403 << "SOUNDBOARD_BLOCKED";
        QTest::newRow("timed out") << "tim" << QByteArray("DELETE") << "own" << QByteArray() << 403 << "timed_out";
        QTest::newRow("no member") << "out" << QByteArray("DELETE") << "own" << QByteArray() << 403 << "NOT_A_MEMBER";
        QTest::newRow("a taken name") << "ada" << QByteArray("PATCH") << "own" << QByteArray("{\"name\":\"taken\"}")
                                      << 409 << "NAME_TAKEN";
        QTest::newRow("33 characters") << "ada" << QByteArray("PATCH") << "own"
                                       << QByteArray("{\"name\":\"" + QByteArray(33, 'a') + "\"}") << 400
                                       << "NAME_INVALID";
        QTest::newRow("no name") << "ada" << QByteArray("PATCH") << "own" << QByteArray("{\"emoji\":\"\"}") << 400
                                 << "FIELD_REQUIRED";
        QTest::newRow("a word for an emoji")
            << "ada" << QByteArray("PATCH") << "own" << QByteArray("{\"name\":\"Bang\",\"emoji\":\"fire\"}") << 400
            << "EMOJI_INVALID";
        QTest::newRow("an unknown sound")
            << "ada" << QByteArray("DELETE") << "nope" << QByteArray() << 404 << "SOUND_NOT_FOUND";
        QTest::newRow("another server's sound")
            << "ada" << QByteArray("DELETE") << "other" << QByteArray() << 404 << "SOUND_NOT_FOUND";
        QTest::newRow("the owner deletes") << "ada" << QByteArray("DELETE") << "own" << QByteArray() << 200 << "";
        QTest::newRow("an administrator deletes")
            << "bea" << QByteArray("DELETE") << "own" << QByteArray() << 200 << "";
    }
    void renameAndDelete()
    {
        QFETCH(QString, actor);
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx;
        SoundRoom r = soundServer(fx);
        const Account &ada = r.people[QStringLiteral("ada")];
        const QString url = roomPath(r, QStringLiteral("/soundboard"));
        const QByteArray file = soundBytes(QStringLiteral("wav"), 200);
        const Raw own = uploadSound(url, file, {QStringLiteral("Boom")}, ada.access);
        QCOMPARE(own.status, 201);
        QCOMPARE(uploadSound(url, file, {QStringLiteral("Taken")}, ada.access).status, 201);
        // A sound of another server of the same owner.
        const Raw second = request("POST", fx.base() + QStringLiteral("/servers"),
                                   Json{{"name", "Other"}, {"api_url", ""}, {"is_public", false}}, ada.access);
        const QString otherApi = *json::text(second.body["server"]["api_url"]);
        const Raw foreign = uploadSound(otherApi + QStringLiteral("/soundboard"), file, {}, ada.access);
        QCOMPARE(foreign.status, 201);
        const QString ownId = *json::text(own.body["id"]);
        const QString id = target == QLatin1String("own")     ? ownId
                           : target == QLatin1String("other") ? *json::text(foreign.body["id"])
                                                              : target;
        const std::optional<Json> json = body.isEmpty() ? std::nullopt : json::parse(body);
        const Raw answer = request(method, url + QLatin1Char('/') + id, json, r.people[actor].access);
        QCOMPARE(answer.status, status);
        QCOMPARE(soundCodeOf(answer), code);

        const Json sounds = request("GET", url, std::nullopt, ada.access).body["sounds"];
        const auto found =
            std::find_if(sounds.begin(), sounds.end(), [&](const Json &s) { return s["id"] == ownId.toStdString(); });
        if (method == "DELETE" && status == 200) {
            QVERIFY(found == sounds.end());
            QCOMPARE(soundFileGet(*json::text(own.body["url"])).status, 404); // its file went with it
            return;
        }
        QVERIFY(found != sounds.end());
        const Json expected = status == 200 ? json->value("name", Json()) : Json("Boom");
        QCOMPARE((*found)["name"], expected);
    }

    void clipConsentSetting_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("status");
        QTest::newRow("true") << QByteArray("\"true\"") << 200;
        QTest::newRow("false") << QByteArray("\"false\"") << 200;
        QTest::newRow("a flag, not a text") << QByteArray("true") << 400;
        QTest::newRow("another text") << QByteArray("\"yes\"") << 400;
        QTest::newRow("null") << QByteArray("null") << 400;
    }
    void clipConsentSetting()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, status);
        ServiceFixture fx;
        const Account me = fx.signUp(QStringLiteral("ada"));
        const QString url = fx.base() + QStringLiteral("/settings");
        const Json body{{"key", "voice_allow_clip"}, {"value", *json::parse(value)}};
        QCOMPARE(request("PUT", url, body, me.access).status, status);
        const Json data = request("GET", url, std::nullopt, me.access).body["data"];
        const Json expected =
            status == 200 ? Json::array({Json{{"key", "voice_allow_clip"}, {"value", body["value"]}}}) : Json::array();
        QCOMPARE(data, expected);
    }
};

VEBRIN_TEST(TestLocalSvcSoundboardSounds)
#include "soundboard_sounds_test.moc"
