/*
 * Gathers what a row shows besides its own message and turns it into two things: a BubbleInput for
 * the layout (inputFor) and a hash of the outside values (revision). Both go through the same
 * helpers, so a changed name, hat or tint reaches the hash as well as the drawing. Attachment
 * groups are cached and rebuilt lazily: listChanged() and rename() only mark them stale, and
 * groups() regroups at the next use. Host callbacks are optional and tested before each call; the
 * session may be absent too.
 */
#include "features/bubbles/row_inputs.h"

#include "core/base/clock.h"
#include "core/boot_support/winter_snow.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/chat_grouping.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/cosmetics/hat_tints.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/text/profanity_filter.h"
#include "features/bubbles/bubble_list_host.h"
#include "features/bubbles/row_pets.h"
#include "features/chat/chat_list_model.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"

namespace bubbles {
namespace {

// A hat's name: its translation when there is one, else its id in words ("top_hat": "top hat").
QString hatName(const QString &id)
{
    // Both separators become spaces, so "ice-cream_hat" falls back to "ice cream hat".
    QString words = id;
    words.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    return i18n::trOr(QStringLiteral("hat_name_") + id, words);
}

} // namespace

RowInputs::RowInputs(RowParts parts) : m_parts(parts) {}

// Hashes the values that can change while the message itself stays the same. A value that
// inputFor() newly takes from outside the message needs a place here too, or rows keep their old
// look. The call may regroup, because it goes through groups(). A row whose message is not found
// still gets a hash, with the message-based parts at false or 0.
size_t RowInputs::revision(const ChatRowContent &row)
{
    const QString &id = row.id;
    const ChatMessage *m = m_parts.messageOf(id);
    const bool blocked = m && collapsed(*m);
    // A sealed file that opens (or no longer does, after a lock) is laid out anew.
    const bool sealedFile = m && m_parts.host.sealedFile && m_parts.host.sealedFile(*m).has_value();
    // What the author wears comes from the session's caches: a change draws the row anew.
    size_t look = 0;
    // System rows show no author look; for them look stays 0 and systemRevision() covers their
    // names and hats.
    if (m && !row.system) {
        const AuthorLook a = authorLookOf(*m);
        look = qHashMulti(1, a.hat.value_or(QString()), a.tint ? a.tint->primary.rgba() : 0u,
                          a.tint ? a.tint->secondary.rgba() : 0u, a.clan ? a.clan->tag : QString(),
                          a.clan ? a.clan->serverName : QString(), a.winterCap);
    }
    // A poll's "more" button follows the user's right to manage messages, which may come later.
    const bool managesPoll = m && m->content() == QLatin1String(media::kPollPlaceholder) &&
                             m_parts.host.canManageMessages && m_parts.host.canManageMessages();
    return qHashMulti(blocked, sealedFile, groups().signature.value(id), m && row.system ? systemRevision(*m, row) : 0,
                      look, managesPoll);
}

void RowInputs::requestLoad(const QString &address)
{
    // Recorded before the relayouts, so that inputFor() already passes the address on when the
    // rows are built again.
    m_loadRequested.insert(address);
    // The message whose attachment it is, and the bubble of a burst that draws it.
    for (const ChatMessage &m : m_parts.model.source().messages())
        if (m.attachmentUrl() == address)
            m_parts.changes.relayout(m.id());
    // A grouped attachment is drawn by another message's bubble, so matching on the message's own
    // address alone would miss the row that shows it.
    const Groups &bursts = groups();
    for (auto it = bursts.drawn.cbegin(); it != bursts.drawn.cend(); ++it)
        if (std::any_of(it->cbegin(), it->cend(), [&](const GroupedAttachment &g) { return g.url == address; }))
            m_parts.changes.relayout(it.key());
}

void RowInputs::listChanged(bool others)
{
    m_groupsStale = true;
    // Accumulates until the next regroup: a later call with false must not erase an earlier true.
    m_idsChanged = m_idsChanged || others;
}

// Carries the state kept under the old id over to the new one. A revealed message stays revealed,
// and the set of grouped ids is rebuilt because it still holds the old id.
void RowInputs::rename(const QString &from, const QString &to)
{
    if (m_revealed.remove(from))
        m_revealed.insert(to);
    m_groupsStale = true;
    m_idsChanged = true;
}

// Tests the kinds of system row in the same order as inputFor(), so the hash describes the line
// that is actually drawn. The seeds 1, 2 and 3 keep tip, welcome and pet rows apart, and 0 means
// that nothing from outside is shown.
size_t RowInputs::systemRevision(const ChatMessage &m, const ChatRowContent &row) const
{
    if (const auto marker = HatTipMarker::parse(m.content())) {
        const TipLine line = tipLineFor(m, row, *marker);
        return qHashMulti(1, line.text, line.hatId.value_or(QString()),
                          line.hatTint ? line.hatTint->primary.rgba() : 0u);
    }
    if (m.petEvent()) {
        size_t seed = 3;
        for (const PetRun &run : petRowOf(m, row).runs)
            seed = qHashMulti(seed, run.bold, run.text);
        return seed;
    }
    if (!m.hasAttachment() && !m.welcomeUserId())
        return 0;
    const WelcomeRow w = welcomeFor(m);
    size_t seed = qHashMulti(2, w.myName, w.myHatId.value_or(QString()), w.tipLabel, w.tippedByMe);
    // Each tipper is folded into the running seed, so a new tipper, a changed name or hat, and a
    // different order all give another revision.
    for (const WelcomeRow::Tipper &t : w.tippers)
        seed =
            qHashMulti(seed, t.userId, t.name, t.hatId.value_or(QString()), t.hatTint ? t.hatTint->primary.rgba() : 0u);
    return seed;
}

// A message is collapsed only if the host can tell who is blocked, the user has not revealed it
// and its author is blocked. Revealing works per message: other messages of the same author stay
// collapsed.
bool RowInputs::collapsed(const ChatMessage &m) const
{
    return m_parts.host.isBlocked && !m_revealed.contains(m.id()) && m_parts.host.isBlocked(m.authorId());
}

void RowInputs::reveal(const QString &messageId)
{
    m_revealed.insert(messageId);
    m_parts.changes.relayout(messageId);
    m_parts.changes.repaintAll();
}

void RowInputs::swearMaskChanged()
{
    for (const ChatMessage &m : m_parts.model.source().messages())
        m_parts.changes.relayout(m.id());
}

// Compares the blocked authors among the loaded messages with those of the previous call and lays
// out only the rows of authors whose state flipped. An unchanged set returns early without any
// layout work.
void RowInputs::blockedChanged()
{
    QSet<QString> now;
    for (const ChatMessage &m : m_parts.model.source().messages())
        if (m_parts.host.isBlocked && m_parts.host.isBlocked(m.authorId()))
            now.insert(m.authorId());
    if (now == m_blockedAuthors)
        return;
    // The union minus the intersection leaves the authors found in just one set: with A and B
    // blocked before and B and C now, A, B, C minus B gives A and C.
    QSet<QString> changed = now;
    changed.unite(m_blockedAuthors).subtract(QSet<QString>(now).intersect(m_blockedAuthors));
    m_blockedAuthors = now;
    // The ids are collected first, so the relayouts run after the walk over the message list has
    // ended.
    QStringList ids;
    for (const ChatMessage &m : m_parts.model.source().messages())
        if (changed.contains(m.authorId()))
            ids.append(m.id());
    for (const QString &id : std::as_const(ids))
        m_parts.changes.relayout(id);
    m_parts.changes.repaintAll();
}

// ---- attachment bursts --------------------------------------------------------------------------

const RowInputs::Groups &RowInputs::groups()
{
    // The returned reference points at the member that regroup() replaces, so it should not be
    // kept across a change of the list.
    if (m_groupsStale)
        regroup();
    return m_groups;
}

// Rebuilds the groups from the current messages and notes the rows whose part in a group differs
// from before. It only records them in m_regrouped; relayoutRegrouped() does the relayout.
void RowInputs::regroup()
{
    m_groupsStale = false;
    const QList<ChatMessage> &messages = m_parts.model.source().messages();
    const chat_grouping::MediaGroups found = chat_grouping::mediaGroups(messages);
    Groups next;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QString &id = messages[i].id();
        if (found.hidden.at(i)) {
            next.hidden.insert(id);
            // Signature 1 stands for a hidden message, and a drawing bubble's hash starts from 2.
            // A message in no group has no entry and reads as 0, so joining or leaving a group
            // counts as a change as well.
            next.signature.insert(id, 1);
            continue;
        }
        const QList<int> &drawn = found.drawn.at(i);
        if (drawn.isEmpty())
            continue;
        QList<GroupedAttachment> list;
        size_t signature = 2;
        // The indices point into the same message list. The id, address and content of each drawn
        // message enter the signature, so an edited caption or a replaced address marks the bubble
        // even when the group keeps its members.
        for (const int j : drawn) {
            const ChatMessage &g = messages[j];
            list.append({g.attachmentUrl().value_or(QString()), g.content(), g.attachmentPreview()});
            signature = qHashMulti(signature, g.id(), list.last().url, list.last().content);
        }
        next.drawn.insert(id, list);
        next.signature.insert(id, signature);
    }
    // A row measured under the old grouping is measured again once the list's change is through.
    // Only rows in a group before or after can have changed. The set of all ids is built again only
    // when the list's messages changed: a change within the same messages (a flag, an edit, the
    // separator) leaves it as it is, and it comes with every scroll past the newest rows.
    QSet<QString> ids;
    if (m_idsChanged) {
        ids.reserve(messages.size());
        for (const ChatMessage &m : messages)
            ids.insert(m.id());
    }
    // A row qualifies if it still exists, was already there at the last grouping and has a
    // different signature. New messages fail the second test, having no earlier grouping to differ
    // from. With unchanged messages ids is empty, so the first test is skipped.
    const auto regrouped = [&](const QString &id) {
        return (!m_idsChanged || ids.contains(id)) && m_groupIds.contains(id) &&
               m_groups.signature.value(id) != next.signature.value(id);
    };
    for (auto it = m_groups.signature.cbegin(); it != m_groups.signature.cend(); ++it)
        if (regrouped(it.key()))
            m_regrouped.append(it.key());
    // This pass takes only ids without an old signature, since the loop above has handled the
    // others; one regroup therefore adds an id once.
    for (auto it = next.signature.cbegin(); it != next.signature.cend(); ++it)
        if (!m_groups.signature.contains(it.key()) && regrouped(it.key()))
            m_regrouped.append(it.key());
    // Replaced only now, because the comparison above needs the ids of the previous grouping.
    if (m_idsChanged)
        m_groupIds = std::move(ids);
    m_idsChanged = false;
    m_groups = std::move(next);
}

void RowInputs::relayoutRegrouped()
{
    // Called for its effect: a pending regroup has to fill m_regrouped before the list is taken.
    groups();
    // Emptying the member first means that ids noted while these relayouts run are kept for the
    // next call.
    const QStringList ids = std::exchange(m_regrouped, {});
    for (const QString &id : ids)
        m_parts.changes.relayout(id);
}

// Finds a name in the overlay of a loaded message that welcomes this user. An overlay without a
// name, or with one that is only blanks, is passed over and the search goes on.
std::optional<QString> RowInputs::welcomeNameFor(const QString &userId) const
{
    for (const ChatMessage &m : m_parts.model.source().messages()) {
        if (m.welcomeUserId() != userId)
            continue;
        const Json &overlay = m.rawWelcomeOverlay();
        const Json *name = overlay.is_object() ? json::member(overlay, "name") : nullptr;
        if (name && name->is_string()) {
            const QString text = QString::fromStdString(name->get<std::string>()).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    return std::nullopt;
}

// Builds the sentence of a hat tip. The sender's name comes from the row, else from the host; the
// hat comes from the marker, else it is the one the sender wears now.
TipLine RowInputs::tipLineFor(const ChatMessage &m, const ChatRowContent &row, const HatTipMarker &marker) const
{
    TipLine line;
    line.senderId = m.authorId();
    line.senderName = row.author;
    if (line.senderName.isEmpty() && m_parts.host.userName)
        line.senderName = m_parts.host.userName(m.authorId()).value_or(QString());
    line.hatId = marker.hatId;
    if (!line.hatId && m_parts.host.wornHat)
        line.hatId = m_parts.host.wornHat(m.authorId());
    line.hatTint = tintOf(m.authorId());
    std::optional<QString> target;
    // The target's name is tried in order: the host's name, the one stored in the marker, then the
    // one in a welcome message. The final "?" keeps a tip with a target from reading like one
    // without.
    if (marker.targetUserId) {
        target = m_parts.host.userName ? m_parts.host.userName(*marker.targetUserId) : std::nullopt;
        if (!target)
            target = marker.targetName;
        if (!target)
            target = welcomeNameFor(*marker.targetUserId);
        if (!target)
            target = QStringLiteral("?");
    }
    // The flag picks the sentence and also guards the dereference of hatId below. A hat without
    // art gets the wording that names no hat.
    const bool knownHat = hat_art::hatById(line.hatId).has_value();
    const TipSentence sentence =
        fillTipSentence(i18n::tr(tipLineKey(knownHat, target.has_value())), line.senderName, target.value_or(QString()),
                        knownHat ? hatName(*line.hatId) : QString());
    line.text = sentence.text;
    line.bold = sentence.bold;
    return line;
}

// Collects the welcome text, its picture and overlay, the user's own name and hat, and the
// tippers. Without a current user the id stays empty and no worn hat is looked up.
WelcomeRow RowInputs::welcomeFor(const ChatMessage &m) const
{
    WelcomeRow w;
    w.text = m.content();
    w.imageUrl = m.attachmentUrl().value_or(QString());
    w.overlay = m.welcomeOverlay();
    w.overlayName = m.welcomeOverlayName();
    w.hasWelcomedUser = m.welcomeUserId().has_value();
    w.myId = m_parts.host.currentUserId ? m_parts.host.currentUserId() : QString();
    w.myName = m_parts.host.userName ? m_parts.host.userName(w.myId).value_or(QString()) : QString();
    w.myHatId = m_parts.host.wornHat && !w.myId.isEmpty() ? m_parts.host.wornHat(w.myId) : std::nullopt;
    const ChannelChatState *channel = m_parts.model.source().channelState();
    // Without channel state the loop runs over an empty list, so the row shows no tippers.
    for (const Tipper &t : channel ? channel->tipsOf(m.id()) : QList<Tipper>()) {
        w.tippedByMe = w.tippedByMe || t.userId() == w.myId;
        std::optional<QString> hat = t.hatId();
        // The hat stored with the tip wins; the one worn now is only a fallback.
        if (!hat && m_parts.host.wornHat)
            hat = m_parts.host.wornHat(t.userId());
        w.tippers.append({t.userId(),
                          m_parts.host.userName ? m_parts.host.userName(t.userId()).value_or(QString()) : QString(),
                          hat, tintOf(t.userId())});
    }
    // The button names the user's own hat, so the label depends on whether that hat is known and
    // whether the user has already tipped.
    const bool knownHat = hat_art::hatById(w.myHatId).has_value();
    const QString key = tipButtonKey(knownHat, w.tippedByMe);
    w.tipLabel = knownHat ? i18n::trArgs(key, {{QStringLiteral("hat"), hatName(*w.myHatId)}}) : i18n::tr(key);
    return w;
}

std::optional<HatTint> RowInputs::tintOf(const QString &userId) const
{
    if (!m_parts.session)
        return std::nullopt;
    return cosmetics::hatTintOf(m_parts.session->cosmetics(), userId,
                                m_parts.host.currentUserId ? m_parts.host.currentUserId() : QString());
}

QDateTime RowInputs::now() const
{
    return m_parts.session ? m_parts.session->app().clock().now() : QDateTime::currentDateTime();
}

// Dereferences petEvent(), so callers must have checked that the message has one.
PetRow RowInputs::petRowOf(const ChatMessage &m, const ChatRowContent &row) const
{
    const PetNameOf nameOf = [this](const QString &userId) {
        return m_parts.host.userName ? m_parts.host.userName(userId) : std::nullopt;
    };
    const QString server = m_parts.host.serverName ? m_parts.host.serverName() : QString();
    PetRow out = petRowFor(*m.petEvent(), m.content(), row.time, nameOf, server, now());
    // Without a pet part the row is still built, with no state and empty hooks.
    if (m_pets)
        notePetState(out, *m.petEvent(), m_pets->rowState(), m_pets->hooks());
    else
        notePetState(out, *m.petEvent(), std::nullopt, {});
    return out;
}

// Works out what the author wears, for both revision() and noteAuthorLook(). Messages of deleted
// users and pet messages return the empty look. The hat in the message's profile goes before the
// one the host reports as worn.
RowInputs::AuthorLook RowInputs::authorLookOf(const ChatMessage &m) const
{
    AuthorLook look;
    if (m.isDeletedUser() || m.isPetMessage())
        return look;
    const Json profile = m.profiles().value_or(Json::object());
    look.hat = cosmetics::resolveHatFromProfile(profile);
    if (!look.hat && m_parts.host.wornHat)
        look.hat = m_parts.host.wornHat(m.authorId());
    // An id without art is dropped here, so it counts as no hat when the winter cap is decided
    // below.
    if (!hat_art::hatById(look.hat))
        look.hat.reset();
    if (m_parts.session) {
        look.tint = tintOf(m.authorId());
        look.clan = cosmetics::clanForMember(m_parts.session->cosmetics(), m.authorId(), profile, m.authorIsBot());
    }
    // Settled snow only in the season (and while the user keeps it on).
    const bool snow = m_parts.host.winter ? m_parts.host.winter()
                                          : !m_parts.session || m_parts.session->app().winterSnow().showing();
    // The cap goes only on a bare head; a hat that can be drawn rules it out.
    look.winterCap = !look.hat && snow;
    return look;
}

void RowInputs::noteAuthorLook(const ChatMessage &m, BubbleInput &in) const
{
    AuthorLook look = authorLookOf(m);
    in.authorHat = std::move(look.hat);
    in.authorHatTint = look.tint;
    in.authorClan = std::move(look.clan);
    in.winterCap = look.winterCap;
    if (m.invokedBy() && m_parts.host.userName)
        in.invokerName = m_parts.host.userName(*m.invokedBy()).value_or(QString());
}

// Assembles the complete input, or nothing if the row's message can't be found. System rows get a
// tip line, a pet row or a welcome; other rows get the author's look and the attachment grouping.
// Replies and reactions are filled in for both.
std::optional<BubbleInput> RowInputs::inputFor(const ChatRowContent &row)
{
    const ChatMessage *m = m_parts.messageOf(row.id);
    if (!m)
        return std::nullopt;
    BubbleInput in;
    in.message = *m;
    in.authorName = row.author;
    in.timeLabel = row.time;
    in.currentUserId = m_parts.host.currentUserId ? m_parts.host.currentUserId() : QString();
    // The test for an empty id keeps an unknown current user from matching a message whose author
    // id is empty.
    in.isOwn = !in.currentUserId.isEmpty() && m->authorId() == in.currentUserId;
    in.isDm = m_parts.model.source().isDirect();
    in.showHeader = row.header;
    in.spaceAbove = row.spaceAbove;
    in.now = now();
    // This device's swear-word mask; a change of it lays every row out again (swearMaskChanged).
    in.maskProfanity = m_parts.session && m_parts.session->app().profanityFilter().enabled().value();
    if (row.system) {
        // At most one of the three is set, and the marker is tried first. Keep the order in step
        // with systemRevision(), or the revision would follow a different line than the one drawn.
        if (const auto marker = HatTipMarker::parse(m->content()))
            in.tipLine = tipLineFor(*m, row, *marker);
        else if (m->petEvent())
            in.petRow = petRowOf(*m, row);
        else if (m->hasAttachment() || m->welcomeUserId())
            in.welcome = welcomeFor(*m);
    } else {
        noteAuthorLook(*m, in);
    }
    if (const auto &replyId = m->replyToId()) {
        // A loaded target, else one the source remembers (fetched, or a deleted one's tombstone).
        if (const ChatMessage *target = m_parts.messageOf(*replyId))
            in.replyTo = *target;
        else
            in.replyTo = m_parts.model.source().replyTargetOf(*replyId);
        if (in.replyTo)
            in.replyToAuthorName = in.replyTo->authorDisplayName();
    }
    const QList<Json> reactions = m_parts.model.source().reactionsOf(row.id);
    // Starts as an empty array, so a message without reactions yields [] and not null.
    in.reactions = Json::array();
    for (const Json &r : reactions)
        in.reactions.push_back(r);
    in.loadRequested = m_loadRequested;
    in.trustedBases = m_parts.trustedBases();
    // For system rows these three fields keep their defaults: such rows are neither grouped nor
    // collapsed here.
    if (!row.system) {
        const Groups &bursts = groups();
        in.hidden = bursts.hidden.contains(row.id);
        in.groupedAttachments = bursts.drawn.value(row.id);
        in.blocked = collapsed(*m);
    }
    return in;
}

} // namespace bubbles
