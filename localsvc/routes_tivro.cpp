// The rhythm ride on a community server: three featured songs (levels 2, 6 and 9) and the lobby
// music, short Ogg tones made at build time; songs members upload for a voice channel they sit
// in (at most 26,214,400 bytes); and the rounds' start and finish attests, one of each per
// member and round. The audio is public, as a page's media requests carry no token.
#include <QFile>
#include <QUuid>

#include "access.h"
#include "handler_support.h"
#include "permissions.h"
#include "service_core.h"

namespace localsvc {

namespace {

// One built-in song. The id does double duty: it is the JSON "id" and the stem of the resource
// file, so "t1" is offered as .../library/t1.ogg and read from :/tivro/t1.ogg. A new row needs a
// resource of that name.
struct Featured
{
    const char *id;
    const char *title;
    const char *genre;
    double bpm;
    int level;
};
constexpr Featured kFeatured[] = {
    {"t1", "Sunrise Cruise", "synthwave", 96, 2},
    {"t2", "Euro Lights", "eurobeat", 128, 6},
    {"t3", "Night Drive", "darksynth", 150, 9},
};
// Compared with >, so a file of exactly this size (25 * 1024 * 1024) is still accepted.
constexpr qint64 kMostSongBytes = 26214400;

// Does not return, so callers need no return or else after it; the word serves as both code and
// message.
[[noreturn]] void refuseTivro(int status, const char *word)
{
    refuse(status, word, QString::fromLatin1(word));
}

// Reads the whole resource into the answer's body. Callers pass a fixed path or a name matched
// against kFeatured, not free text from the request.
HttpResponse audio(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        refuseTivro(404, "no_song");
    HttpResponse r;
    r.body = file.readAll();
    r.contentType = "audio/ogg";
    return r;
}

// The key is tested first because reading a missing key of a const object is undefined. The
// pointer leads into the given object and is valid only as long as that is; a key holding JSON
// null gives a pointer, not nullptr.
const Json *member(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) ? &object[key] : nullptr;
}

// Judges by the text after the last dot, in any case: "Song.MP3" passes, "a.mp3.txt" and a plain
// "mp3" do not. The content is not looked at.
bool audioName(const QString &name)
{
    static const QStringList kExtensions{"mp3", "ogg", "oga", "opus", "wav", "m4a", "aac", "flac", "webm"};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && kExtensions.contains(name.mid(dot + 1).toLower());
}

} // namespace

// std::nullopt means the path is none of these routes. The GET routes are answered before any
// member look-up; the POST routes first pass the channel and seat checks they share.
std::optional<HttpResponse> CommunityArea::tivroDashRoutes(Ctx &ctx, const QStringList &seg)
{
    const QString base = core.communityUrl(ctx.communityId) + QStringLiteral("/tivro-dash");
    if (seg.value(0) == QLatin1String("tivro-dash") && ctx.is("GET")) {
        if (seg.size() == 2 && seg[1] == QLatin1String("library")) {
            Json data = Json::array();
            // Any other query is still answered with 200, and an empty list.
            if (ctx.param("q") == QLatin1String("@featured"))
                for (const Featured &f : kFeatured)
                    data.push_back(
                        Json{{"id", f.id},
                             {"title", f.title},
                             {"artist", "Vebrin Tones"},
                             {"licence", "cc0"},
                             {"url", (base + QStringLiteral("/library/") + QLatin1String(f.id) + QStringLiteral(".ogg"))
                                         .toStdString()},
                             {"durationMs", 8000},
                             {"genre", f.genre},
                             {"bpm", f.bpm},
                             {"level", f.level}});
            return jsonResponse(200, data);
        }
        if (seg.size() == 2 && seg[1] == QLatin1String("lobby-music"))
            return audio(QStringLiteral(":/tivro/lobby.ogg"));
        if (seg.size() == 3 && seg[1] == QLatin1String("library")) {
            // The requested name joins the resource path only after it has equalled a table entry.
            for (const Featured &f : kFeatured)
                if (seg[2] == QLatin1String(f.id) + QStringLiteral(".ogg"))
                    return audio(QStringLiteral(":/tivro/") + seg[2]);
            refuseTivro(404, "no_song");
        }
        if (seg.size() == 3 && seg[1] == QLatin1String("songs")) {
            // The community is part of the key, so a song id is found only under the community it
            // was uploaded to.
            const auto song = m_tivroSongs.constFind(ctx.communityId + QLatin1Char('|') + seg[2]);
            if (song == m_tivroSongs.cend())
                refuseTivro(404, "no_song");
            HttpResponse r;
            r.body = song->bytes;
            r.contentType = song->type;
            return r;
        }
        return std::nullopt;
    }

    // The size is tested first, as the indexes after it need at least three segments.
    if (seg.size() < 4 || seg[0] != QLatin1String("voice") || seg[2] != QLatin1String("tivro-dash") || !ctx.is("POST"))
        return std::nullopt;
    const QString &channelId = seg[1];
    const QString myId = ctx.userId();
    MemberAccess access = core.accessOf(ctx.communityId, myId);
    const QVariantMap channel = access.require(channelId, kViewChannel | kConnect);
    if (channel.value(QStringLiteral("type")).toString() != QLatin1String("voice"))
        refuseTivro(404, "not_voice_channel");
    if (voiceChannelOf(ctx.communityId, myId) != channelId)
        refuseTivro(403, "not_in_voice");

    if (seg.size() == 4 && seg[3] == QLatin1String("songs")) {
        const FileForm form = fileForm(ctx.req);
        // Size comes before format: a file that is too large and has a wrong extension gets 413,
        // not 400.
        if (form.file.size() > kMostSongBytes)
            refuseTivro(413, "too_big");
        if (form.file.isEmpty() || !audioName(form.fileName))
            refuseTivro(400, "format");
        // Id128 gives 32 hex digits without braces or hyphens; the first 16 are kept and need no
        // escaping in the URL.
        const QString id = QUuid::createUuid().toString(QUuid::Id128).left(16);
        const QString name = form.fileName.toLower();
        const QByteArray type = name.endsWith(QLatin1String(".mp3"))   ? "audio/mpeg"
                                : name.endsWith(QLatin1String(".wav")) ? "audio/wav"
                                                                       : "audio/ogg";
        m_tivroSongs.insert(ctx.communityId + QLatin1Char('|') + id, TivroSong{form.file, type});
        return jsonResponse(
            201, Json{{"songId", id.toStdString()}, {"url", (base + QStringLiteral("/songs/") + id).toStdString()}});
    }
    if (seg.size() == 6 && seg[3] == QLatin1String("rounds") && seg[5] == QLatin1String("attest")) {
        const Json &body = ctx.body();
        const Json *phase = member(body, "phase");
        const Json *riders = member(body, "riders");
        // Order matters: each pointer is tested before it is read. 64 riders pass and 65 do not;
        // the round id must have 1 to 128 characters.
        if (!phase || (*phase != "start" && *phase != "finish") || !riders || !riders->is_array() ||
            riders->size() > 64 || seg[4].isEmpty() || seg[4].size() > 128)
            refuseTivro(400, "bad_attest");
        for (const Json &r : *riders)
            if (!r.is_string())
                refuseTivro(400, "bad_attest");
        // "results" may be missing, but if it is there it must be an array; JSON null is refused
        // too.
        if (const Json *results = member(body, "results"); results && !results->is_array())
            refuseTivro(400, "bad_attest");
        // The phase ends the key, so one round has two separate sets, such as c1|v1|r7|start and
        // c1|v1|r7|finish.
        const QString key = ctx.communityId + QLatin1Char('|') + channelId + QLatin1Char('|') + seg[4] +
                            QLatin1Char('|') + QString::fromStdString(phase->get<std::string>());
        // The first attest of a round creates the empty set here; the reference makes the insert
        // below change the stored one.
        QSet<QString> &who = m_tivroAttests[key];
        if (who.contains(myId))
            refuseTivro(409, "already_attested");
        who.insert(myId);
        return jsonResponse(201, Json{{"attestations", int(who.size())}});
    }
    return std::nullopt;
}

} // namespace localsvc
