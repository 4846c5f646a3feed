/*
 * Turns the library's JSON into tracks, groups tracks by difficulty style, checks files before an
 * upload and sends the song requests to the call's server. A library track comes in through
 * fromJson, where one Reader collects the type errors, and leaves as a pick through toPick. A
 * member's own file goes through uploadSong instead, whose reply holds the address to play.
 * TivroDashApi keeps nothing but its server between calls, so they need no order.
 */
#include "core/activities/tivro_dash.h"

#include <QLoggingCategory>

#include <cmath>

#include "core/api/api_client.h"
#include "core/api/api_errors.h"

namespace activities {

namespace {

// A key that is absent (or null) gives none; one of the wrong type fails the track.
struct Reader
{
    // Only a reference: the JSON must outlive the reader.
    const Json &json;
    // Cleared by the first value of a wrong type and not set again, so a caller can read all its
    // keys and check once at the end.
    bool ok = true;

    const Json *at(const char *key) const
    {
        const Json *v = json::member(json, key);
        return v && !v->is_null() ? v : nullptr;
    }
    std::optional<QString> text(const char *key)
    {
        const Json *v = at(key);
        if (!v)
            return std::nullopt;
        if (!v->is_string()) {
            ok = false;
            return std::nullopt;
        }
        return QString::fromStdString(v->get<std::string>());
    }
    std::optional<double> real(const char *key)
    {
        const Json *v = at(key);
        if (!v)
            return std::nullopt;
        if (!v->is_number()) {
            ok = false;
            return std::nullopt;
        }
        return v->get<double>();
    }
    // Reads through real(), so a wrong type clears `ok` there. A number that is not finite gives
    // none without failing the track; fractions are cut towards zero, 215.9 to 215.
    std::optional<qint64> integer(const char *key)
    {
        const auto v = real(key);
        if (!v || !std::isfinite(*v))
            return std::nullopt;
        return qint64(std::trunc(*v));
    }
};

// Gives a string without quotes and other values as their JSON text: 42 becomes "42". Strings need
// their own branch because dump() would keep the quotes around them.
QString textForm(const Json *value)
{
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return QString::fromStdString(value->dump());
}

QString uploadCode(qint64 status)
{
    if (status == 403)
        return QStringLiteral("not_in_voice");
    if (status == 413)
        return QStringLiteral("too_big");
    return QStringLiteral("upload_failed");
}

Json textOrNull(const std::optional<QString> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

} // namespace

// The page finds artist and licence in each pick, as null when unknown, while level and bpm are
// left out when there is none.
Json TivroDashPick::toFields() const
{
    Json out{
        {"url", url}, {"title", title}, {"artist", textOrNull(artist)}, {"licence", textOrNull(licence)}, {"source", source}};
    if (level)
        out["level"] = *level;
    if (bpm)
        out["bpm"] = *bpm;
    return out;
}

std::optional<TivroDashLibraryTrack> TivroDashLibraryTrack::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    Reader r{json};
    TivroDashLibraryTrack t;
    // Read past the Reader on purpose of type: a numeric ID such as 17 becomes "17" and does not
    // fail the track.
    t.id = textForm(json::member(json, "id"));
    t.title = r.text("title").value_or(QString());
    t.artist = r.text("artist");
    t.licence = r.text("licence");
    t.url = r.text("url").value_or(QString());
    t.durationMs = r.integer("durationMs");
    t.genre = r.text("genre");
    t.bpm = r.real("bpm");
    t.level = r.integer("level");
    t.coverUrl = r.text("coverUrl");
    // Checked after the last read, since each one can clear the flag. A missing title or url does
    // not clear it and leaves an empty string.
    if (!r.ok)
        return std::nullopt;
    return t;
}

TivroDashPick TivroDashLibraryTrack::toPick() const
{
    return TivroDashPick{url, title, artist, licence, level, bpm, QStringLiteral("library")};
}

QString TivroDashFileChoice::title() const
{
    // The test is `> 0`, not `>= 0`: "a.b.mp3" gives "a.b", while ".mp3" stays whole instead of
    // becoming empty.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

TivroDashStyleRange tivroDashStyleRange(TivroDashStyle style)
{
    switch (style) {
    case TivroDashStyle::miami:
        return {1, 4};
    case TivroDashStyle::euro:
        return {5, 7};
    case TivroDashStyle::night:
        break;
    }
    // Night leaves the switch by its break and shares this return, so the function has a value on
    // every path.
    return {8, 10};
}

QString tivroDashStyleName(TivroDashStyle style)
{
    switch (style) {
    case TivroDashStyle::miami:
        return QStringLiteral("miami");
    case TivroDashStyle::euro:
        return QStringLiteral("euro");
    case TivroDashStyle::night:
        break;
    }
    return QStringLiteral("night");
}

std::optional<TivroDashStyle> tivroDashStyleOf(std::optional<qint64> level)
{
    if (!level)
        return std::nullopt;
    // The tests run upwards and each relies on the one before: 5 fails this one and passes the
    // next. Levels below 1 count as miami and those above 10 as night, though the style ranges do
    // not list them.
    if (*level <= 4)
        return TivroDashStyle::miami;
    if (*level <= 7)
        return TivroDashStyle::euro;
    return TivroDashStyle::night;
}

QList<TivroDashGroup> tivroDashGroups(const QList<TivroDashLibraryTrack> &tracks)
{
    QList<TivroDashGroup> groups;
    for (const TivroDashLibraryTrack &t : tracks) {
        const auto style = tivroDashStyleOf(t.level);
        // A change of style opens a new group, so a style can come back: levels 2, 3, 6, 1 give
        // miami with two tracks, euro, then miami again. Tracks without a level form groups
        // without a style. The isEmpty() test must come first, as back() needs an element.
        if (groups.isEmpty() || groups.back().style != style)
            groups.append(TivroDashGroup{style, {}});
        groups.back().tracks.append(t);
    }
    return groups;
}

std::optional<QString> tivroDashMimeOf(const QString &name)
{
    // Here a leading dot does count, unlike in title(): ".mp3" is audio/mpeg. A name ending in a
    // dot has an empty extension, which matches no entry.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const QString ext = name.mid(dot + 1).toLower();
    struct Type
    {
        const char *ext;
        const char *mime;
    };
    static constexpr Type kTypes[] = {{"mp3", "audio/mpeg"},  {"ogg", "audio/ogg"},   {"oga", "audio/ogg"},
                                      {"opus", "audio/opus"}, {"wav", "audio/wav"},   {"m4a", "audio/mp4"},
                                      {"aac", "audio/mp4"},   {"flac", "audio/flac"}, {"webm", "audio/webm"}};
    for (const Type &t : kTypes)
        if (ext == QLatin1String(t.ext))
            return QString::fromLatin1(t.mime);
    return std::nullopt;
}

std::optional<QString> tivroDashFileProblem(const QString &name, qint64 byteCount,
                                            const std::optional<QString> &mimeType)
{
    // Either a known extension or an audio type is enough, so "song.xyz" given as audio/mpeg
    // passes. The format is judged before the size: a huge text file reports "format". A file of
    // exactly the limit is accepted.
    if (!tivroDashMimeOf(name) && !(mimeType && mimeType->startsWith(QLatin1String("audio/"))))
        return QStringLiteral("format");
    if (byteCount > kTivroDashMostBytes)
        return QStringLiteral("too_big");
    return std::nullopt;
}

QString tivroDashUploadName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    // Format characters are invisible ones such as zero-width joiners and direction marks. Spaces,
    // dots and letters of any script stay.
    for (const QChar c : name)
        if (c != QLatin1Char('"') && c != QLatin1Char('\\') && c.category() != QChar::Other_Control &&
            c.category() != QChar::Other_Format)
            out.append(c);
    return out.isEmpty() ? QStringLiteral("song") : out;
}

QCoro::Task<QList<TivroDashLibraryTrack>> TivroDashApi::featured() const
{
    QList<TivroDashLibraryTrack> tracks;
    // Failures from the request and from a bad track meet in this flag, so both end in the one
    // throw below and no partial list is returned.
    bool failed = false;
    GameServer::Query query;
    query.append({QStringLiteral("q"), QStringLiteral("@featured")});
    try {
        const Json reply =
            co_await m_server.request(QByteArray("GET"), QStringLiteral("/tivro-dash/library"), query, std::nullopt);
        const Json *data = json::member(reply, "data");
        if (data && data->is_array())
            for (const Json &item : *data) {
                // An entry that is no object is skipped, but an object with a wrongly typed value
                // fails the whole list. A reply without a data array gives an empty list.
                if (!item.is_object())
                    continue;
                auto track = TivroDashLibraryTrack::fromJson(item);
                if (!track) {
                    failed = true;
                    break;
                }
                tracks.append(std::move(*track));
            }
    } catch (...) {
        failed = true;
    }
    if (failed)
        throw TivroDashError(QStringLiteral("library_failed"));
    co_return tracks;
}

// The arguments are taken by value so that they live in the coroutine while the upload is under
// way.
QCoro::Task<TivroDashApi::Song> TivroDashApi::uploadSong(QString channelId, QByteArray bytes, QString fileName,
                                                         std::optional<QString> mimeType) const
{
    // Refused before anything is sent, so an oversized file costs no request.
    if (bytes.size() > kTivroDashMostBytes)
        throw TivroDashError(QStringLiteral("too_big"));
    Json reply;
    std::optional<QString> code;
    try {
        reply = co_await m_server.upload(QStringLiteral("/voice/") + api::pathSegment(channelId) +
                                             QStringLiteral("/tivro-dash/songs"),
                                         std::move(bytes), tivroDashUploadName(fileName), std::move(mimeType));
    } catch (const ApiException &e) {
        code = uploadCode(e.status);
    }
    if (code)
        throw TivroDashError(*code);
    // A reply without a usable url counts as a failed upload even when the request went through,
    // since the page would have nothing to play. The type test must precede get_ref, which throws
    // on anything but a string.
    const Json *url = json::member(reply, "url");
    if (!url || !url->is_string() || url->get_ref<const std::string &>().empty())
        throw TivroDashError(QStringLiteral("upload_failed"));
    co_return Song{textForm(json::member(reply, "songId")), QString::fromStdString(url->get<std::string>())};
}

QCoro::Task<> TivroDashApi::attest(QString channelId, QString phase, std::optional<Json> results, QStringList riders,
                                   QString roundId) const
{
    // Starts as an array, so a round without riders sends [] and not null.
    Json ids = Json::array();
    for (const QString &r : riders)
        ids.push_back(r);
    Json body{{"phase", phase}, {"riders", std::move(ids)}};
    // The key is left out when there are no results; an empty array is still sent.
    if (results)
        body["results"] = std::move(*results);
    co_await m_server.request(QByteArray("POST"),
                              QStringLiteral("/voice/") + api::pathSegment(channelId) +
                                  QStringLiteral("/tivro-dash/rounds/") + api::pathSegment(roundId) +
                                  QStringLiteral("/attest"),
                              GameServer::Query(), std::move(body));
}

QString TivroDashApi::lobbyMusicUrl() const
{
    // `baseUrl` is a function that may be unset; the result is then the bare path.
    return (m_server.baseUrl ? m_server.baseUrl() : QString()) + QStringLiteral("/tivro-dash/lobby-music");
}

} // namespace activities
