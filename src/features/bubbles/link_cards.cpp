/*
 * Keeps a cache of link and invite cards by message id and fills a bubble's input from it. Each
 * fill first makes sure that the entry matches the message's current text, starting lookups where
 * needed, and then copies over what is known so far. The lookups are detached coroutines that find
 * their entry again by id and text when an answer comes, store it and queue a new layout of the
 * row. A change of the preview opt-ins also lays rows out again, and that is how previews held
 * back so far come to be asked for.
 */
#include "features/bubbles/link_cards.h"

#include "core/base/async.h"
#include "core/bubbles/bubble_rules.h"
#include "core/bubbles/preview_opt_ins.h"
#include "core/context/session_context.h"
#include "core/utils/links/internal_links.h"
#include "features/bubbles/bubble_list_host.h"

namespace bubbles {
namespace {

constexpr qsizetype kMaxCards = 2000; // messages whose link and invite cards are kept

} // namespace

LinkCards::LinkCards(RowParts parts, QObject *parent) : QObject(parent), m_parts(parts)
{
    watchOptIns();
}

// Without the host's callback no message counts as sealed.
bool LinkCards::sealed(const ChatMessage &m) const
{
    return m_parts.host.isSealed && m_parts.host.isSealed(m);
}

// With no session there is no opt-in to consult, so a sealed message stays held.
bool LinkCards::previewHeld(const ChatMessage &m) const
{
    return sealed(m) && !(m_parts.session && m_parts.session->previewOptIns().allowed(m.id()));
}

void LinkCards::fill(const ChatMessage &m, BubbleInput &in)
{
    askFor(m);
    const auto cards = m_cards.constFind(m.id());
    // askFor can return without making or renewing an entry, for a pending message for instance,
    // so cards of an earlier text must not be drawn.
    if (cards == m_cards.constEnd() || cards->content != m.content())
        return;
    in.previewGated = cards->previewLink && previewHeld(m);
    if (!in.previewGated) {
        in.linkPreview = cards->link;
        // With no preview stored the link itself is still passed on: as loading until the lookup
        // is over, and afterwards as a card without a preview.
        if (!cards->link && cards->previewLink && m_parts.host.fetchLinkPreview) {
            in.linkUrl = *cards->previewLink;
            in.linkLoading = !cards->linkLooked;
        }
    }
    // A join link's invite shows at once, even while loading; a subdomain link's waits until it is
    // marked resolved.
    if (cards->invite && (!cards->subdomain || cards->inviteResolved))
        in.invite = cards->invite;
}

QString LinkCards::slugFor(const QString &messageId, const QString &inviteUrl) const
{
    // A server's own host names its slug only after its lookup.
    const auto cards = m_cards.constFind(messageId);
    const bool known = cards != m_cards.constEnd() && cards->invite && cards->invite->url == inviteUrl;
    return known ? cards->invite->slug : QString();
}

void LinkCards::rename(const QString &from, const QString &to)
{
    if (auto it = m_cards.find(from); it != m_cards.end()) {
        // Moved out before the erase and insert, because both invalidate the iterator.
        Cards cards = std::move(*it);
        m_cards.erase(it);
        m_cards.insert(to, std::move(cards));
    }
}

void LinkCards::askFor(const ChatMessage &m)
{
    if (m.isPending() || (!m_parts.host.fetchLinkPreview && !m_parts.host.fetchServerPreview))
        return;
    auto known = m_cards.find(m.id());
    QString inviteHost;
    bool lookUpInvite = false;
    // A new or edited text gets a fresh entry, which also resets the asked and looked flags.
    // Messages without links get one too, so their text is parsed once and not on each fill.
    if (known == m_cards.end() || known->content != m.content()) {
        // The whole cache goes at once when it is full. Lookups still under way then find no entry
        // and drop their answers, and each message gets a new entry at its next fill.
        if (m_cards.size() >= kMaxCards)
            m_cards.clear();
        // A sealed message's invite card names what the link says and asks no server.
        const bool lookUp = !sealed(m);
        const CardLinks found = cardLinks(m.content());
        Cards cards;
        cards.content = m.content();
        cards.previewLink = found.preview;
        QString host;
        if (found.invite && m_parts.host.fetchServerPreview) {
            InviteCard invite;
            invite.url = *found.invite;
            if (found.subdomain) {
                cards.subdomain = true;
                if (const auto sub = links::parseServerSubdomainLink(*found.invite))
                    host = sub->host;
                // The first label of the host stands in until the lookup gives the real slug:
                // alpha.beta.gamma gives alpha.
                invite.slug = host.section(QLatin1Char('.'), 0, 0);
                invite.loading = lookUp && !host.isEmpty();
                // A sealed message does no lookup that could resolve the card later, so it counts
                // as resolved from the start.
                cards.inviteResolved = !lookUp;
            } else if (const auto join = links::parseJoinLink(*found.invite)) {
                invite.slug = join->slug;
                invite.channelName = join->channelName;
                invite.loading = lookUp && !invite.slug.isEmpty();
            }
            cards.invite = invite;
        }
        known = m_cards.insert(m.id(), cards);
        inviteHost = host;
        // True only in the pass that made the entry, so the invite is looked up once per text.
        lookUpInvite = cards.invite && cards.invite->loading;
    }
    // The link's preview is asked for once, and for a sealed message only after the user let it.
    if (known->previewLink && !known->linkAsked && m_parts.host.fetchLinkPreview && !previewHeld(m)) {
        // Raised before the lookup starts, so that a fill during the wait does not ask again. It
        // is kept apart from the entry's creation because the gate may open long after that.
        known->linkAsked = true;
        async::detach(this, loadLinkPreview(m.id(), m.content(), *known->previewLink), "loading a link preview");
    }
    if (lookUpInvite) {
        // The entry keeps no invite code, so the join link is parsed again for it. For a subdomain
        // link the slug is passed empty and the host is given instead.
        const auto join = inviteHost.isEmpty() ? links::parseJoinLink(known->invite->url) : std::nullopt;
        async::detach(this,
                      loadInvite(m.id(), m.content(), inviteHost.isEmpty() ? known->invite->slug : QString(),
                                 join ? join->code.value_or(QString()) : QString(), inviteHost),
                      "loading an invite preview");
    }
}

// The strings are taken by value because the coroutine outlives the call that started it, and
// references would dangle after the first wait.
QCoro::Task<> LinkCards::loadLinkPreview(QString messageId, QString content, QString link)
{
    async::OwnerGuard guard(this);
    auto fetch = m_parts.host.fetchLinkPreview(link);
    std::optional<Json> preview = co_await std::move(fetch);
    if (!guard)
        co_return;
    // Looked up only now, as the map may have changed during the wait. An edited message has other
    // content, and the answer for its old text is dropped.
    const auto it = m_cards.find(messageId);
    if (it == m_cards.end() || it->content != content)
        co_return;
    // A site's card shows without a preview too, once the lookup is over.
    it->linkLooked = true;
    if (preview) {
        // The card opens the link as the message wrote it.
        (*preview)["url"] = link;
        it->link = std::move(preview);
    }
    arrived(messageId);
}

QCoro::Task<> LinkCards::loadInvite(QString messageId, QString content, QString slug, QString code, QString host)
{
    async::OwnerGuard guard(this);
    // A host has to be turned into a slug first. If that fails, the slug is empty, the server is
    // not asked, and the card stays unresolved and hidden.
    if (!host.isEmpty()) {
        if (!m_parts.host.resolveServerHost)
            slug.clear();
        else {
            auto resolve = m_parts.host.resolveServerHost(host);
            const std::optional<QString> found = co_await std::move(resolve);
            if (!guard)
                co_return;
            slug = found.value_or(QString());
        }
    }
    std::optional<Json> preview;
    if (!slug.isEmpty() && m_parts.host.fetchServerPreview) {
        auto fetch = m_parts.host.fetchServerPreview(slug, code);
        preview = co_await std::move(fetch);
        if (!guard)
            co_return;
    }
    const auto it = m_cards.find(messageId);
    if (it == m_cards.end() || it->content != content || !it->invite)
        co_return;
    it->invite->loading = false;
    it->invite->preview = preview;
    if (!host.isEmpty() && !slug.isEmpty())
        it->invite->slug = slug;
    // Matters for subdomain links only; fill shows a join link's invite with or without a preview.
    it->inviteResolved = preview.has_value();
    arrived(messageId);
}

void LinkCards::arrived(const QString &messageId)
{
    // Queued: an answer at hand arrives while the row is being laid out.
    QMetaObject::invokeMethod(this, [this, messageId] { m_parts.changes.relayout(messageId); }, Qt::QueuedConnection);
}

void LinkCards::watchOptIns()
{
    // May be called again once the session and the host's callback are there; the flag keeps the
    // signal from being connected twice.
    if (m_optInsWatched || !m_parts.session || !m_parts.host.isSealed)
        return;
    m_optInsWatched = true;
    connect(&m_parts.session->previewOptIns(), &PreviewOptIns::changed, this, &LinkCards::optInsChanged);
}

void LinkCards::optInsChanged()
{
    if (!m_parts.host.isSealed)
        return;
    // A gate opened (or every gate closed, at a lock): sealed messages with a link are laid out
    // again, and the opened ones ask for their previews.
    QStringList ids;
    // The ids are collected first because a relayout can lead back to fill, which may insert into
    // the map or clear it during the loop.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        if (it->previewLink)
            ids.append(it.key());
    for (const QString &id : std::as_const(ids))
        if (const ChatMessage *m = m_parts.messageOf(id); m && sealed(*m))
            m_parts.changes.relayout(id);
    m_parts.changes.repaintAll();
}

} // namespace bubbles
