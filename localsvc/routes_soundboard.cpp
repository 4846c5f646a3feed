// The soundboard of a community: its sounds and the built-ins it hides (SQLite), the member's
// rights and block, and the blocked members for those who may block (GET "/soundboard"); adding a
// sound (multipart POST "/soundboard"), renaming (PATCH) and deleting (DELETE "/soundboard/<id>")
// for soundboard managers, the administrator and the owner, with the bounds a real server keeps
// (file size, format by first bytes, window, name, one emoji, 50 sounds a server); a member's
// block (PUT "/soundboard/blocks/<user id>"), which the administrator, soundboard managers and
// those who may mute members may set; hiding a built-in (PUT "/soundboard/defaults/<id>") for
// soundboard managers, the administrator and the owner. Every change tells the server
// ("soundboard_updated"). And the "soundboard_play" frame: heard only from a member seated in that
// voice channel with the right to use the soundboard there, neither blocked, timed out nor
// server-muted, for a sound of this server or an unhidden built-in; "soundboard_played" goes to
// everyone who may view the channel. A sound's file is an upload only members of its server read.
#include <QTextBoundaryFinder>

#include "access.h"
#include "database.h"
#include "handler_support.h"
#include "media_area.h"
#include "permissions.h"

namespace localsvc {

namespace {

// The three masks are tested with & against a member's rights, and a nonzero result is enough:
// holding any one of the bits grants the right. Adding a bit to a mask therefore widens it.
constexpr qint64 kMayBlock = kAdministrator | kManageSoundboard | kMuteMembers;
// The server's owner is not covered by these bits; maySoundboardManage admits the owner separately
// by owner_id.
constexpr qint64 kMayManage = kAdministrator | kManageSoundboard;
// Tested against the community-wide rights when listing, but against the rights in the channel
// itself when a sound is played, so the two can differ.
constexpr qint64 kMayUse = kAdministrator | kUseSoundboard;
// Inclusive, and equal to 2 * 1024 * 1024; the refusal text names it as 2 MB.
constexpr qint64 kMaxSoundBytes = 2097152; // of one sound's file
// Both window bounds apply to the length, end minus start, and not to the position in the file:
// 9000 to 9100 is a valid window.
constexpr qint64 kMinWindowMs = 100;
constexpr qint64 kMaxWindowMs = 5000;
constexpr int kMaxSoundNameLength = 32; // code points
// The built-ins have no rows in soundboard_sounds and do not count towards this.
constexpr int kMaxSounds = 50;     // a server's own sounds
// Written on the upload of a sound and matched again when the sound is deleted, so that deletion
// reaches only uploads made for the soundboard.
const QString kSoundPurpose = QStringLiteral("soundboard");

// The built-ins every server offers, by their full ids.
bool isBuiltIn(const QString &id)
{
    static const QStringList slugs{QStringLiteral("airhorn"),      QStringLiteral("rimshot"),
                                   QStringLiteral("sad_trombone"), QStringLiteral("crickets"),
                                   QStringLiteral("applause"),     QStringLiteral("boing"),
                                   QStringLiteral("ding"),         QStringLiteral("record_scratch"),
                                   QStringLiteral("laugh"),        QStringLiteral("slide_whistle"),
                                   QStringLiteral("wrong_buzzer"), QStringLiteral("tada"),
                                   QStringLiteral("bonk"),         QStringLiteral("aww"),
                                   QStringLiteral("woah")};
    // The prefix is seven characters long, which is why mid(7) leaves the bare slug; the two must
    // change together. A plain "ding" without the prefix is not a built-in id.
    return id.startsWith(QLatin1String("vebrin:")) && slugs.contains(id.mid(7));
}

// A sound file's type by its first bytes: WAV, MP3 (a tag or a frame header) or Ogg; empty for
// anything else.
QString soundFileType(const QByteArray &bytes)
{
    // RIFF is a container that other formats use as well, so bytes 8 to 11 must also read WAVE. On
    // a shorter file mid() returns fewer bytes and the comparison fails.
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE")
        return QStringLiteral("audio/wav");
    // An MPEG frame header starts with eleven set bits: a full 0xFF, then the top three bits of
    // the next byte. FF FB matches, since FB & E0 is E0; FF D8, the start of a JPEG, does not,
    // since D8 & E0 is C0.
    if (bytes.startsWith("ID3") ||
        (bytes.size() >= 2 && quint8(bytes[0]) == 0xFF && (quint8(bytes[1]) & 0xE0) == 0xE0))
        return QStringLiteral("audio/mpeg");
    if (bytes.startsWith("OggS"))
        return QStringLiteral("audio/ogg");
    return QString();
}

// A sound's name: 1 to 32 characters once trimmed.
QString soundName(const QString &raw)
{
    const QString name = raw.trimmed();
    // Converted to UCS-4 to count code points: a symbol outside the basic plane counts once here,
    // where QString::size() would count two.
    const qsizetype length = name.toUcs4().size();
    if (length < 1 || length > kMaxSoundNameLength)
        refuse(400, "NAME_INVALID", QStringLiteral("The name is 1 to 32 characters"), QStringLiteral("name"));
    return name;
}

// Empty, or one emoji: a single grapheme whose first code point is neither ASCII, a letter nor a
// digit.
QString soundEmoji(const QString &raw)
{
    const QString emoji = raw.trimmed();
    if (emoji.isEmpty())
        return QStringLiteral(""); // never NULL, which the column refuses
    // Starting at position 0, each step stops at the end of one grapheme, and -1 comes after the
    // last. The number of steps is thus the number of visible characters: a sequence of joined
    // emoji counts as one, two emoji side by side as two.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, emoji);
    int count = 0;
    while (graphemes.toNextBoundary() != -1)
        ++count;
    const char32_t first = emoji.toUcs4().value(0);
    // One grapheme alone is not enough, as a single letter is one too. "A" fails the ASCII test
    // and "é" the letter test.
    if (count != 1 || first < 0x80 || QChar::isLetterOrNumber(first))
        refuse(400, "EMOJI_INVALID", QStringLiteral("The emoji is one emoji"), QStringLiteral("emoji"));
    return emoji;
}

// A window field: a whole number of milliseconds.
qint64 windowField(const QHash<QString, QString> &fields, const QString &key)
{
    bool ok = false;
    // A field that was not sent reads as empty text, which fails to parse like "abc" or "1.5"
    // does, so ok covers missing and malformed values alike. The key is passed on to name the
    // field at fault.
    const qint64 ms = fields.value(key).trimmed().toLongLong(&ok);
    if (!ok || ms < 0)
        refuse(400, "WINDOW_INVALID", QStringLiteral("The window is 100 to 5000 ms"), key);
    return ms;
}

} // namespace

// Made on every use: a refused request rolls back its transaction, a table made in it too.
void CommunityArea::ensureSoundboardTables()
{
    core.db->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS soundboard_sounds (id TEXT PRIMARY KEY, community_id TEXT NOT NULL,"
                       " name TEXT NOT NULL, emoji TEXT NOT NULL DEFAULT '', upload_id TEXT, start_ms INTEGER NOT NULL,"
                       " end_ms INTEGER NOT NULL, created_by TEXT NOT NULL, created_ms INTEGER NOT NULL)"));
    // The presence of a row is the whole state: a row means hidden, no row means shown. The
    // primary key is what lets INSERT OR IGNORE drop a repeated hide.
    core.db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS soundboard_hidden (community_id TEXT NOT NULL,"
                                 " sound_id TEXT NOT NULL, PRIMARY KEY (community_id, sound_id))"));
    // Works the same way: a member is blocked exactly while a row exists for them in that
    // community.
    core.db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS soundboard_blocks (community_id TEXT NOT NULL,"
                                 " user_id TEXT NOT NULL, PRIMARY KEY (community_id, user_id))"));
}

// Makes the tables itself, so it can be called without going through soundboardRoutes first.
bool CommunityArea::soundboardBlocked(const QString &communityId, const QString &userId)
{
    ensureSoundboardTables();
    return core.db
        ->one(QStringLiteral("SELECT 1 AS x FROM soundboard_blocks WHERE community_id = ? AND user_id = ?"),
              {communityId, userId})
        .has_value();
}

// Looks at rights and ownership only. Blocks and timeouts are left to soundboardRefuseManage, and
// to the listing, which combines them on its own.
bool CommunityArea::maySoundboardManage(const QString &communityId, const QString &userId)
{
    if ((core.accessOf(communityId, userId).community() & kMayManage) != 0)
        return true;
    const auto community = core.db->one(QStringLiteral("SELECT owner_id FROM communities WHERE id = ?"), {communityId});
    return community && community->value(QStringLiteral("owner_id")).toString() == userId;
}

// Expects a whole row of soundboard_sounds; a column missing from the query would quietly read as
// empty text or 0.
Json CommunityArea::soundJson(const QVariantMap &row)
{
    const QString uploadId = row.value(QStringLiteral("upload_id")).toString();
    Json sound{{"id", s(row.value(QStringLiteral("id")).toString())},
               {"name", s(row.value(QStringLiteral("name")).toString())},
               {"emoji", s(row.value(QStringLiteral("emoji")).toString())},
               {"start_ms", row.value(QStringLiteral("start_ms")).toLongLong()},
               {"end_ms", row.value(QStringLiteral("end_ms")).toLongLong()},
               {"created_by", s(row.value(QStringLiteral("created_by")).toString())}};
    // A sound without an upload gets no "url" key at all, rather than an empty one.
    if (!uploadId.isEmpty())
        sound["url"] = core.media->readableUrl(QVariant(QStringLiteral("/uploads/") + uploadId));
    return sound;
}

// Returns nullopt when the path or method is not one of the soundboard's, which leaves the request
// to the caller. A request that belongs here but fails its checks is refused instead.
std::optional<HttpResponse> CommunityArea::soundboardRoutes(Ctx &ctx, const QStringList &seg)
{
    if (seg.isEmpty() || seg[0] != QLatin1String("soundboard"))
        return std::nullopt;
    ensureSoundboardTables();
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    // The caller's community-wide rights, worked out once for the listing and handed on to
    // soundboardBlock.
    const qint64 bits = core.accessOf(communityId, myId).community();
    if (seg.size() == 1 && ctx.is("GET")) {
        Json users = Json::array();
        // Members without the right to block get an empty list, not an error, so the same request
        // serves everyone.
        if ((bits & kMayBlock) != 0) {
            for (const QVariantMap &row :
                 core.db->all(QStringLiteral("SELECT user_id FROM soundboard_blocks WHERE community_id = ?"
                                             " ORDER BY user_id"),
                              {communityId}))
                users.push_back(s(row.value(QStringLiteral("user_id")).toString()));
        }
        // The id as second sort key keeps the order stable for sounds created in the same
        // millisecond.
        Json sounds = Json::array();
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT * FROM soundboard_sounds WHERE community_id = ?"
                                         " ORDER BY created_ms, id"),
                          {communityId}))
            sounds.push_back(soundJson(row));
        Json hidden = Json::array();
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral("SELECT sound_id FROM soundboard_hidden WHERE community_id = ? ORDER BY sound_id"),
                 {communityId}))
            hidden.push_back(s(row.value(QStringLiteral("sound_id")).toString()));
        const bool mayUse = (bits & kMayUse) != 0;
        const bool isBlocked = soundboardBlocked(communityId, myId);
        const bool timedOut = core.isTimedOut(communityId, myId);
        // has_use reports the bare permission, while can_use also needs no block and no timeout,
        // so a client can tell why the soundboard is closed. A permitted member in a timeout gets
        // has_use true, can_use false and blocked false.
        return jsonResponse(200, Json{{"sounds", sounds},
                                      {"hidden_defaults", hidden},
                                      {"can_use", mayUse && !isBlocked && !timedOut},
                                      {"can_add", maySoundboardManage(communityId, myId) && !isBlocked && !timedOut},
                                      {"has_use", mayUse},
                                      {"blocked", isBlocked},
                                      {"blocked_users", users}});
    }
    if (seg.size() == 1 && ctx.is("POST"))
        return soundboardUpload(ctx);
    if (seg.size() == 2 && (ctx.is("PATCH") || ctx.is("DELETE")))
        return soundboardEdit(ctx, seg[1]);
    if (seg.size() == 3 && seg[1] == QLatin1String("blocks") && ctx.is("PUT"))
        return soundboardBlock(ctx, seg[2], bits);
    if (seg.size() == 3 && seg[1] == QLatin1String("defaults") && ctx.is("PUT")) {
        const QString soundId = seg[2];
        soundboardRefuseManage(communityId, myId);
        const std::optional<bool> hidden = ctx.flag("hidden");
        // Tests whether the field was sent, not its value: false is a valid request and shows the
        // sound again.
        if (!hidden)
            refuse(400, "FIELD_REQUIRED", QStringLiteral("hidden is required"), QStringLiteral("hidden"));
        // Checked when showing as well as when hiding, so only ids known to isBuiltIn are ever
        // written to soundboard_hidden here.
        if (!isBuiltIn(soundId))
            refuse(404, "SOUND_NOT_FOUND", QStringLiteral("No such built-in sound"));
        // Both branches may be repeated: hiding twice leaves one row, and showing a sound that is
        // not hidden deletes nothing. The broadcast below goes out in either case.
        if (*hidden)
            core.db->exec(
                QStringLiteral("INSERT OR IGNORE INTO soundboard_hidden (community_id, sound_id) VALUES (?, ?)"),
                {communityId, soundId});
        else
            core.db->exec(QStringLiteral("DELETE FROM soundboard_hidden WHERE community_id = ? AND sound_id = ?"),
                          {communityId, soundId});
        core.broadcast(communityId, Json{{"type", "soundboard_updated"}});
        return jsonResponse(200, Json{{"ok", true}, {"sound_id", s(soundId)}, {"hidden", *hidden}});
    }
    return std::nullopt;
}

// exceptId leaves one sound out of the search. A rename passes the sound's own id, so keeping its
// name while changing the emoji is not a conflict with itself; an upload has no such sound and
// passes empty text.
void CommunityArea::soundboardRefuseNameTaken(const QString &communityId, const QString &name,
                                              const QString &exceptId)
{
    if (core.db->one(QStringLiteral("SELECT 1 AS x FROM soundboard_sounds WHERE community_id = ? AND lower(name) = ?"
                                    " AND id <> ?"),
                     {communityId, name.toLower(), exceptId}))
        refuse(409, "NAME_TAKEN", QStringLiteral("A sound with that name exists"), QStringLiteral("name"));
}

// Checks rights, file, window, texts, limit and name in that order before anything is charged or
// written. The sound is stored as two rows, the file in uploads and its description in
// soundboard_sounds, joined by upload_id.
HttpResponse CommunityArea::soundboardUpload(Ctx &ctx)
{
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    soundboardRefuseManage(communityId, myId);
    // The size first: nothing of a file past it is looked at.
    const FileForm form = fileForm(ctx.req);
    if (form.file.size() > kMaxSoundBytes)
        refuse(413, "FILE_TOO_LARGE", QStringLiteral("The file size is at most 2 MB"), QStringLiteral("file"));
    if (form.file.isEmpty())
        refuse(400, "INVALID_UPLOAD", QStringLiteral("The form holds no file"), QStringLiteral("file"));
    const QString type = soundFileType(form.file);
    // The type comes from the file's content, not from what the sender claims, and is the one
    // stored as content_type.
    if (type.isEmpty())
        refuse(400, "UNSUPPORTED_MEDIA_TYPE", QStringLiteral("Only WAV, MP3 or Ogg files"), QStringLiteral("file"));
    const qint64 startMs = windowField(form.fields, QStringLiteral("start_ms"));
    const qint64 endMs = windowField(form.fields, QStringLiteral("end_ms"));
    // From 1000 to 1099 is 99 ms and refused; from 1000 to 6000 is 5000 ms and accepted. An end
    // before the start gives a negative length, which the lower bound catches.
    if (endMs - startMs < kMinWindowMs || endMs - startMs > kMaxWindowMs)
        refuse(400, "WINDOW_INVALID", QStringLiteral("The window is 100 to 5000 ms"), QStringLiteral("end_ms"));
    const QString name = soundName(form.fields.value(QStringLiteral("name")));
    const QString emoji = soundEmoji(form.fields.value(QStringLiteral("emoji")));
    const auto count = core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM soundboard_sounds WHERE community_id = ?"),
                                    {communityId});
    // COUNT(*) yields a row even for an empty table, so count is read without a test. With 49
    // sounds one more is accepted; with 50 it is refused.
    if (count->value(QStringLiteral("n")).toLongLong() >= kMaxSounds)
        refuse(403, "SOUND_LIMIT", QStringLiteral("The server's sound limit of 50 is reached"));
    soundboardRefuseNameTaken(communityId, name, QStringLiteral("")); // never NULL: no id is NULL
    // Charged only after the checks above, so a file refused by them is not counted against the
    // member.
    core.media->chargeUpload(ctx, myId, form.file.size());
    const QString uploadId = newId();
    // One reading of the clock serves both rows, as ISO text for the upload and as milliseconds
    // for the sound.
    const qint64 now = core.nowMs();
    core.db->exec(QStringLiteral("INSERT INTO uploads (id, user_id, content_type, data, created_at, community_id,"
                                 " purpose) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {uploadId, myId, type, form.file, iso(now), communityId, kSoundPurpose});
    const QString id = newId();
    core.db->exec(QStringLiteral("INSERT INTO soundboard_sounds (id, community_id, name, emoji, upload_id, start_ms,"
                                 " end_ms, created_by, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, communityId, name, emoji, uploadId, startMs, endMs, myId, now});
    core.broadcast(communityId, Json{{"type", "soundboard_updated"}});
    // Read back from the table so that the answer has the same form as an entry of the listing.
    return jsonResponse(
        201, soundJson(*core.db->one(QStringLiteral("SELECT * FROM soundboard_sounds WHERE id = ?"), {id})));
}

// Handles both PATCH and DELETE of one sound. A PATCH changes the name and emoji; the file and its
// window stay as uploaded.
HttpResponse CommunityArea::soundboardEdit(Ctx &ctx, const QString &soundId)
{
    const QString &communityId = ctx.communityId;
    soundboardRefuseManage(communityId, ctx.userId());
    // The community is part of the condition, so a sound of another server is answered as unknown.
    // Once this row is found, the statements below can go by the id alone.
    const auto row = core.db->one(QStringLiteral("SELECT * FROM soundboard_sounds WHERE id = ? AND community_id = ?"),
                                  {soundId, communityId});
    if (!row)
        refuse(404, "SOUND_NOT_FOUND", QStringLiteral("No such sound"));
    if (ctx.is("DELETE")) {
        core.db->exec(QStringLiteral("DELETE FROM soundboard_sounds WHERE id = ?"), {soundId});
        // The upload's id comes from the row read before the sound was deleted, so it is still at
        // hand. Without this step the file would stay behind with no sound pointing to it.
        core.db->exec(QStringLiteral("DELETE FROM uploads WHERE id = ? AND purpose = ?"),
                      {row->value(QStringLiteral("upload_id")), kSoundPurpose});
        core.broadcast(communityId, Json{{"type", "soundboard_updated"}});
        return jsonResponse(200, Json{{"ok", true}, {"id", s(soundId)}});
    }
    const std::optional<QString> rawName = ctx.text("name");
    if (!rawName)
        refuse(400, "FIELD_REQUIRED", QStringLiteral("name is required"), QStringLiteral("name"));
    const QString name = soundName(*rawName);
    // A PATCH replaces both values: leaving out the emoji stores empty text and so clears the
    // earlier one.
    const QString emoji = soundEmoji(ctx.text("emoji", false).value_or(QString()));
    soundboardRefuseNameTaken(communityId, name, soundId);
    core.db->exec(QStringLiteral("UPDATE soundboard_sounds SET name = ?, emoji = ? WHERE id = ?"),
                  {name, emoji, soundId});
    core.broadcast(communityId, Json{{"type", "soundboard_updated"}});
    return jsonResponse(
        200, soundJson(*core.db->one(QStringLiteral("SELECT * FROM soundboard_sounds WHERE id = ?"), {soundId})));
}

// The shared gate for adding, editing, deleting and hiding. It does not return when one test
// fails, so callers simply go on after it. The order decides which error is heard: a missing right
// comes before a block, and a block before a timeout.
void CommunityArea::soundboardRefuseManage(const QString &communityId, const QString &userId)
{
    if (!maySoundboardManage(communityId, userId))
        refuse(403, "MISSING_PERMISSION", QStringLiteral("You may not manage soundboard sounds"));
    if (soundboardBlocked(communityId, userId))
        refuse(403, "SOUNDBOARD_BLOCKED", QStringLiteral("You are blocked from the soundboard"));
    core.refuseTimedOut(communityId, userId);
}

// bits are the caller's community-wide rights from soundboardRoutes, while userId is the member to
// block or unblock. The caller's own block or timeout is not asked about here.
HttpResponse CommunityArea::soundboardBlock(Ctx &ctx, const QString &userId, qint64 bits)
{
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    if ((bits & kMayBlock) == 0)
        refuse(403, "MISSING_PERMISSION", QStringLiteral("You may not block soundboard sounds"));
    const std::optional<bool> block = ctx.flag("blocked");
    if (!block)
        refuse(400, "FIELD_REQUIRED", QStringLiteral("blocked is required"), QStringLiteral("blocked"));
    if (userId == myId)
        refuse(400, "CANNOT_TARGET_SELF", QStringLiteral("You cannot do that to yourself"));
    if (!isMember(communityId, userId))
        refuse(404, "NOT_A_MEMBER", QStringLiteral("That user is not a member"));
    // The owner is protected by id, whatever rights the caller holds.
    const auto community = core.db->one(QStringLiteral("SELECT owner_id FROM communities WHERE id = ?"), {communityId});
    if (community && community->value(QStringLiteral("owner_id")).toString() == userId)
        refuse(403, "CANNOT_TARGET_OWNER", QStringLiteral("The owner cannot be blocked"));
    if (*block)
        core.db->exec(QStringLiteral("INSERT OR IGNORE INTO soundboard_blocks (community_id, user_id) VALUES (?, ?)"),
                      {communityId, userId});
    else
        core.db->exec(QStringLiteral("DELETE FROM soundboard_blocks WHERE community_id = ? AND user_id = ?"),
                      {communityId, userId});
    // Unlike the other changes, this is addressed to the one member concerned and not broadcast to
    // the community.
    core.sendToUserIn(communityId, userId, Json{{"type", "soundboard_block"}, {"blocked", *block}});
    return jsonResponse(200, Json{{"ok", true}, {"user_id", s(userId)}, {"blocked", *block}});
}

// A frame that fails a test is dropped without an answer, so the sender learns of success only by
// receiving "soundboard_played" like the others.
void CommunityArea::soundboardPlayFrame(Peer *peer, const QString &channelId, const Json &frame)
{
    ensureSoundboardTables();
    const QString &community = peer->scope;
    // The frame must be a JSON object, as value() throws on other types. A missing sound_id gives
    // null, which the string test below turns away.
    const Json soundValue = frame.value("sound_id", Json());
    if (!soundValue.is_string())
        return;
    const QString soundId = q(soundValue.get<std::string>());
    // Who plays is the socket's account, seated in this very channel.
    const QString seatKey = community + QLatin1Char('|') + peer->userId;
    const auto seat = m_voiceSeats.constFind(seatKey);
    // Without the channel test, a member seated in one voice channel could play into another by
    // naming it in the frame.
    if (seat == m_voiceSeats.cend() || (*seat)["channel_id"] != s(channelId))
        return;
    MemberAccess access = core.accessOf(community, peer->userId);
    // Rights are taken for this channel and not for the community as a whole. An account with no
    // entry in m_serverVoice gets a default value there instead of failing.
    if ((access.channel(channelId) & kMayUse) == 0 || soundboardBlocked(community, peer->userId) ||
        core.isTimedOut(community, peer->userId) || m_serverVoice.value(seatKey).muted)
        return;
    // A built-in plays unless it is hidden here; any other id must be a sound of this very
    // community, so another server's sound stays silent.
    if (isBuiltIn(soundId)) {
        if (core.db->one(QStringLiteral("SELECT 1 AS x FROM soundboard_hidden WHERE community_id = ? AND sound_id = ?"),
                         {community, soundId}))
            return;
    } else if (!core.db->one(QStringLiteral("SELECT id FROM soundboard_sounds WHERE id = ? AND community_id = ?"),
                             {soundId, community})) {
        return;
    }
    // Written out once and sent as the same text to every receiver. The replace handler puts a
    // substitute character for invalid UTF-8, where the default would throw.
    const QString text = QString::fromStdString(Json{
        {"type", "soundboard_played"},
        {"channel_id", s(channelId)},
        {"sound_id", s(soundId)},
        {"user_id", s(peer->userId)}}.dump(-1, ' ', false, Json::error_handler_t::replace));
    // Remembers the answer per account for this one frame: a user connected three times has their
    // access worked out once.
    QHash<QString, bool> sees;
    // The player is not left out of the loop, so their own connections get the message too if they
    // may view the channel.
    for (const Peer *p : std::as_const(core.peers)) {
        if (!p->authenticated || p->scope != community || !p->ws)
            continue;
        auto it = sees.find(p->userId);
        if (it == sees.end())
            it = sees.insert(p->userId, core.accessOf(community, p->userId).can(channelId, kViewChannel));
        if (*it)
            p->ws->sendTextMessage(text);
    }
}

} // namespace localsvc
