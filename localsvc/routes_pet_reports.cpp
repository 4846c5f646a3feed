// Reports of what the pet said. Any member reports a pet message once; the server's moderators
// (manage messages) list the reports and handle each once, dismissing it or deleting the message.
//
// - POST "/pet/reports" {"message_id", "reason"}: 404 for a message of the community that is not
//   the pet's (or none), 400 for an unknown reason, 409 when the member reported it already, 429
//   past kReportsPerWindow a member within kReportWindowMs.
// - GET "/pet/reports?state=open|all": {"reports": newest first, "open": the open count}.
// - POST "/pet/reports/<id>/dismiss" and ".../delete": 404 for an unknown report, 409 once
//   handled. Deleting removes the message and handles every open report about it.
// Each change tells the moderators' sockets the open count ("pet_reports").
//
// Also the central name vote of a hatched kitten (nameVote, closeNameVote).
#include <QDateTime>

#include "database.h"
#include "handler_support.h"
#include "permissions.h"
#include "pet_area.h"

namespace localsvc {

namespace {

// Keeps members' reports of pet messages and runs the vote that names a hatched kitten. A report
// copies the message's text, channel and persona when it is made, so listing it later does not
// read the message again. It starts as open and leaves that state once, as dismissed or deleted;
// tellModerators follows each change with the new count. The vote's state sits on the Pet itself:
// nameVote gathers names and votes there until closeNameVote picks the winner, and both test the
// same conditions first.
constexpr int kReportsPerWindow = 5;
constexpr qint64 kReportWindowMs = 60 * 1000;
constexpr char16_t kPetWriter[] = u"00000000-0000-0000-0000-000000000000";
constexpr qsizetype kNameCodePoints = 24;

// Counts code points rather than QString's UTF-16 units. An emoji outside the basic plane has size
// 2 as a QString but counts as 1 here, so 24 of them still make a valid name.
qsizetype codePoints(const QString &text)
{
    return text.toUcs4().size();
}

const QStringList &reportReasons()
{
    static const QStringList list = {QStringLiteral("harassment"), QStringLiteral("sexual_violent"),
                                     QStringLiteral("private_info"), QStringLiteral("other")};
    return list;
}

} // namespace

// Counted from the list on each call, so there is no separate counter to keep in step when a state
// changes.
qint64 PetArea::openReports(const QString &communityId) const
{
    return std::count_if(m_reports.cbegin(), m_reports.cend(), [&](const Report &r) {
        return r.communityId == communityId && r.state == QLatin1String("open");
    });
}

// Call it after m_reports has changed, since the count is taken here. Permissions are looked up
// anew for each member, so a change of role takes effect with the next frame.
void PetArea::tellModerators(const QString &communityId)
{
    const Json frame{{"type", "pet_reports"}, {"open", openReports(communityId)}};
    for (const QVariantMap &row :
         core.db->all(QStringLiteral("SELECT user_id FROM members WHERE community_id = ?"), {communityId})) {
        const QString userId = row.value(QStringLiteral("user_id")).toString();
        if (core.memberPermissions(communityId, userId) & (kManageMessages | kAdministrator))
            core.sendToUserIn(communityId, userId, frame);
    }
}

// handled_by is null until a moderator acts. created_at is written in UTC with milliseconds: 0
// gives 1970-01-01T00:00:00.000Z.
Json PetArea::reportJson(const Report &r) const
{
    return Json{{"id", s(r.id)},
                {"message_id", s(r.messageId)},
                {"channel_id", s(r.channelId)},
                {"reporter", s(r.reporter)},
                {"reason", s(r.reason)},
                {"pet_text", s(r.petText)},
                {"asker_text", ""},
                {"state", s(r.state)},
                {"handled_by", r.handledBy.isEmpty() ? Json(nullptr) : Json(s(r.handledBy))},
                {"created_at", s(QDateTime::fromMSecsSinceEpoch(r.createdMs, Qt::UTC).toString(Qt::ISODateWithMs))},
                {"persona", r.persona}};
}

HttpResponse PetArea::reportRoutes(Ctx &ctx, const QStringList &seg)
{
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    // Worked out up front but enforced only below the POST branch, because reporting needs no such
    // permission while listing and handling do.
    const bool moderator = (core.memberPermissions(communityId, myId) & (kManageMessages | kAdministrator)) != 0;
    if (seg.size() == 2 && ctx.is("POST")) {
        const QString messageId = *ctx.text("message_id");
        const QString reason = *ctx.text("reason");
        if (!reportReasons().contains(reason))
            refuse(400, "INVALID_FIELD", QStringLiteral("Unknown reason"), QStringLiteral("reason"));
        // The join ties the message to the caller's community. The other conditions leave out
        // members' own messages, system rows such as guess results, and deleted messages; all of
        // these get the same 404.
        const auto row = core.db->one(QStringLiteral("SELECT m.* FROM messages m JOIN channels c ON c.id = m.channel_id"
                                                     " WHERE m.id = ? AND c.community_id = ? AND m.author_id = ?"
                                                     " AND m.pet_event IS NOT NULL AND m.pet_system = 0"
                                                     " AND m.deleted_ms IS NULL"),
                                      {messageId, communityId, QString::fromUtf16(kPetWriter)});
        if (!row)
            refuse(404, "NOT_FOUND", QStringLiteral("No such pet message"));
        // Reports in every state count, so a member cannot report a message again after the first
        // report was dismissed.
        const bool again = std::any_of(m_reports.cbegin(), m_reports.cend(),
                                       [&](const Report &r) { return r.messageId == messageId && r.reporter == myId; });
        if (again)
            refuse(409, "already_reported", QStringLiteral("You reported this message already"));
        // Comes after the checks above, so an unknown reason, a missing message or a repeat does
        // not use up one of the five reports a minute.
        refuseWhileWaiting(
            m_reporting.take(communityId + QLatin1Char('/') + myId, kReportsPerWindow, kReportWindowMs, core.nowMs()),
            QStringLiteral("Too many reports"));
        Report report;
        report.id = newId();
        report.communityId = communityId;
        report.messageId = messageId;
        report.channelId = row->value(QStringLiteral("channel_id")).toString();
        report.reporter = myId;
        report.reason = reason;
        report.petText = row->value(QStringLiteral("content")).toString();
        // With exceptions turned off, text that is not valid JSON yields a discarded value. The
        // is_object test turns that, and any other non-object, into an empty object.
        const Json persona =
            Json::parse(row->value(QStringLiteral("pet_persona")).toString().toStdString(), nullptr, false);
        report.persona = persona.is_object() ? persona : Json::object();
        report.createdMs = core.nowMs();
        m_reports.append(report);
        tellModerators(communityId);
        return jsonResponse(201, reportJson(report));
    }
    if (!moderator)
        refuse(403, "MISSING_PERMISSION", QStringLiteral("That needs the Manage messages permission"));
    if (seg.size() == 2 && ctx.is("GET")) {
        const bool all = ctx.param("state") == QLatin1String("all");
        Json list = Json::array();
        // Reports are appended as they come in, so walking backwards lists the newest first
        // without sorting.
        for (auto it = m_reports.crbegin(); it != m_reports.crend(); ++it)
            if (it->communityId == communityId && (all || it->state == QLatin1String("open")))
                list.push_back(reportJson(*it));
        return jsonResponse(200, Json{{"reports", list}, {"open", openReports(communityId)}});
    }
    // The size test has to stay first: it keeps seg[3] from being read on a shorter path.
    if (seg.size() != 4 || !ctx.is("POST") || (seg[3] != QLatin1String("dismiss") && seg[3] != QLatin1String("delete")))
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    const auto it = std::find_if(m_reports.begin(), m_reports.end(),
                                 [&](const Report &r) { return r.id == seg[2] && r.communityId == communityId; });
    if (it == m_reports.end())
        refuse(404, "NOT_FOUND", QStringLiteral("No such report"));
    if (it->state != QLatin1String("open"))
        refuse(409, "handled", QStringLiteral("This report was handled already"));
    if (seg[3] == QLatin1String("dismiss")) {
        it->state = QStringLiteral("dismissed");
        it->handledBy = myId;
    } else {
        const QString messageId = it->messageId;
        const QString channelId = it->channelId;
        // The row stays in the table with deleted_ms set, which is what makes the report query
        // above pass over it from now on.
        core.db->exec(QStringLiteral("UPDATE messages SET deleted_ms = ?, pinned = 0 WHERE id = ?"),
                      {core.nowMs(), messageId});
        // Handles this report and the other open ones about the message, so three open reports
        // lower the count by three. Reports dismissed earlier keep their state and handler.
        for (Report &r : m_reports)
            if (r.messageId == messageId && r.state == QLatin1String("open")) {
                r.state = QStringLiteral("deleted");
                r.handledBy = myId;
            }
        core.broadcastLater(
            communityId, Json{{"type", "message_deleted"}, {"channel_id", s(channelId)}, {"message_id", s(messageId)}});
    }
    tellModerators(communityId);
    return jsonResponse(200, Json{{"ok", true}, {"open", openReports(communityId)}});
}

// Names appear in the order they were first suggested, so entries do not jump about as votes
// change. A name whose voters have all moved on is left out: if Mia's one voter switches to Leo,
// only Leo is listed.
Json PetArea::tallyJson(const Pet &pet) const
{
    Json tally = Json::array();
    for (const QString &name : pet.namesInOrder) {
        const auto votes = std::count(pet.nameVotes.cbegin(), pet.nameVotes.cend(), name);
        if (votes > 0)
            tally.push_back(Json{{"name", s(name)}, {"votes", votes}});
    }
    return tally;
}

HttpResponse PetArea::nameVote(Ctx &ctx, const QString &communityId)
{
    if (!core.db->one(QStringLiteral("SELECT id FROM communities WHERE id = ?"), {communityId}))
        refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
    if (!core.community->isMember(communityId, ctx.userId()))
        refuse(403, "NOT_A_MEMBER", QStringLiteral("Not a member of this server"));
    const QString name = ctx.text("name")->trimmed();
    // The name is trimmed before this test, so one made of spaces counts as empty and outer spaces
    // do not count towards the 24.
    if (name.isEmpty() || codePoints(name) > kNameCodePoints)
        refuse(400, "INVALID_FIELD", QStringLiteral("A name has 1 to 24 characters"), QStringLiteral("name"));
    const auto it = m_pets.find(communityId);
    if (it == m_pets.end() || !it->hatched || it->name || it->nameVoteClosed)
        refuse(409, "vote_closed", QStringLiteral("The vote has closed"));
    // The same name in other letter case counts for the name as first suggested.
    QString spelled = name;
    for (const QString &known : it->namesInOrder)
        if (known.compare(name, Qt::CaseInsensitive) == 0)
            spelled = known;
    // A name is added only when no known one matches it, so the list never holds two names that
    // differ in letter case alone and the loop above finds at most one.
    if (!it->namesInOrder.contains(spelled))
        it->namesInOrder.append(spelled);
    // Stored under the member's id, so voting again moves the vote instead of adding one.
    it->nameVotes.insert(ctx.userId(), spelled);
    return jsonResponse(200, Json{{"name", s(spelled)}, {"tally", tallyJson(*it)}});
}

// Returns false and changes nothing when no vote is running, so a second call neither renames the
// pet nor announces it again.
bool PetArea::closeNameVote(const QString &communityId)
{
    const auto it = m_pets.find(communityId);
    if (it == m_pets.end() || !it->hatched || it->name || it->nameVoteClosed)
        return false;
    QString best;
    qint64 most = 0;
    for (const QString &name : it->namesInOrder) {
        const qint64 votes = std::count(it->nameVotes.cbegin(), it->nameVotes.cend(), name);
        // Strictly more votes are needed, so a tie goes to the name suggested first: Mia 2, Leo 2
        // gives Mia. As most starts at 0, a name without votes cannot win.
        if (votes > most) {
            most = votes;
            best = name;
        }
    }
    // The flag and the name are set before the message and the state frame are built from the pet.
    // Without any vote the name becomes Kitten.
    it->nameVoteClosed = true;
    it->name = best.isEmpty() ? QStringLiteral("Kitten") : best;
    const QString channelId = talkChannel(communityId, *it);
    // Without a text channel the announcement is skipped, but the state frame below still goes
    // out.
    if (!channelId.isEmpty())
        postAsPet(communityId, channelId, Json{{"kind", "named"}, {"pet", s(*it->name)}},
                  QStringLiteral("The vote is in. Its name is %1.").arg(*it->name), true, *it);
    core.broadcast(communityId, stateFrame(*it));
    return true;
}

} // namespace localsvc
