/*
 * Polls are kept by message id and handed to the row layout by fill, which starts a load for one
 * not known yet. Answers to loads, votes, edits and endings, and the socket's frames, all end in
 * keep: it stores the poll, has the row laid out again and looks up voters without a profile.
 * Requests run as detached coroutines that hold an owner guard across their waits. The sets of
 * asked, voting and resolving ids stop the same request from going out twice at once.
 */
#include "features/bubbles/row_polls.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/bubbles/bubble_layout.h"
#include "core/bubbles/bubble_rules.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/message_actions.h"
#include "core/theme/app_colors.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/text/composite_subscription.h"
#include "features/bubbles/bubble_list_host.h"
#include "features/bubbles/poll_dialogs.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/composer/poll_dialog.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace bubbles {
namespace {

constexpr int kPollMenuMinWidth = 160; // px
constexpr auto kPollFailureNote = std::chrono::seconds(4);
constexpr Glyph kPollEditGlyph{0xe3c9};
constexpr Glyph kPollStopGlyph{0xe047};
constexpr QColor kPollEndRedDark{0xF4, 0x43, 0x36};
constexpr QColor kPollEndRedLight{0xB4, 0x23, 0x18};

QIcon pollMenuIcon(Glyph g, const QColor &color)
{
    QPixmap picture(18, 18);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    glyph::paint(&p, QRectF(0, 0, 18, 18), g, 18, color);
    return QIcon(picture);
}

} // namespace

// The subscription is made only for a list with a session, a source that is not direct and a
// community socket; otherwise m_sub stays null and polls change through this list's own requests
// alone.
RowPolls::RowPolls(RowParts parts, QObject *parent) : QObject(parent), m_parts(parts)
{
    // Other people's votes: the socket's copy of a changed poll of a channel.
    if (m_parts.session && !m_parts.model.source().isDirect())
        if (const auto ws = m_parts.session->api().communityWs)
            m_sub = std::make_unique<BroadcastSubscription<Json>>(ws->on(QStringLiteral("poll_updated")), this,
                                                                  [this](const Json &f) { updated(f); });
}

// Defined here because the header only forward-declares the subscription type, which the
// unique_ptr needs complete to delete.
RowPolls::~RowPolls() = default;

void RowPolls::fill(const ChatMessage &m, BubbleInput &in)
{
    // Any other message leaves the input untouched.
    if (m.content() != QLatin1String(media::kPollPlaceholder))
        return;
    // A host without this callback counts as having no right to manage.
    in.canManageMessages = m_parts.host.canManageMessages && m_parts.host.canManageMessages();
    if (const auto it = m_polls.constFind(m.id()); it != m_polls.constEnd()) {
        in.poll = *it;
    } else if (!m_asked.contains(m.id()) && m_parts.host.fetchPoll && !m.isPending()) {
        // Marked before the request leaves, so further fills during the wait send nothing. The
        // mark stays even when no poll comes back, until clear().
        m_asked.insert(m.id());
        async::detach(this, load(m.id()), "loading a poll");
    }
}

void RowPolls::set(const QString &messageId, const Poll &poll)
{
    // Unlike keep, this does not look up voters.
    m_polls.insert(messageId, poll);
    m_parts.changes.relayout(messageId);
    m_parts.changes.repaintAll();
}

void RowPolls::vote(const QString &messageId, const QString &optionId)
{
    const auto poll = m_polls.constFind(messageId);
    // One vote of a poll at a time: a click while one is on its way sends nothing.
    if (poll != m_polls.constEnd() && m_parts.host.vote && !m_voting.contains(poll->id())) {
        // The mark is the poll's id, not the option's, so a click on another option of the same
        // poll waits as well. castVote takes it off.
        m_voting.insert(poll->id());
        async::detach(this, castVote(messageId, optionId, poll->id()), "voting");
    }
}

void RowPolls::clear()
{
    // Profiles already looked up stay, since they belong to users and not to a poll.
    m_polls.clear();
    m_asked.clear();
}

void RowPolls::rename(const QString &from, const QString &to)
{
    if (auto it = m_polls.find(from); it != m_polls.end()) {
        // Moved out before the erase, which invalidates the iterator; inserting first could rehash
        // and do the same.
        Poll poll = std::move(*it);
        m_polls.erase(it);
        m_polls.insert(to, std::move(poll));
    }
    // The mark moves along, so the new id does not send a second request.
    if (m_asked.remove(from))
        m_asked.insert(to);
}

void RowPolls::updated(const Json &frame)
{
    std::optional<Poll> poll;
    try {
        poll = messaging::pollFromReply(frame);
    } catch (const std::exception &) {
        // A malformed poll changes nothing.
    }
    if (!poll)
        return;
    // Only a poll this list shows; one it has not loaded yet comes with these figures when it does.
    const auto shown = m_polls.constFind(poll->messageId());
    // The poll's own id must match too: a frame about a different poll under the same message id
    // is dropped.
    if (shown == m_polls.constEnd() || shown->id() != poll->id())
        return;
    // The frame carries nobody's own votes: the user's stay as they were.
    keep(poll->messageId(), poll->copyWith({shown->myVotes()}));
}

QCoro::Task<> RowPolls::load(QString messageId)
{
    // The id parameter is taken by value because the coroutine goes on after its caller's
    // references are gone. The guard tells after the wait whether this object is still there.
    async::OwnerGuard guard(this);
    auto fetch = m_parts.host.fetchPoll(messageId);
    const std::optional<Poll> poll = co_await std::move(fetch);
    // With no answer the row stays as it was.
    if (!guard || !poll)
        co_return;
    keep(messageId, *poll);
}

QCoro::Task<> RowPolls::castVote(QString messageId, QString optionId, QString pollId)
{
    async::OwnerGuard guard(this);
    std::optional<Poll> poll;
    try {
        auto vote = m_parts.host.vote(optionId, pollId);
        poll = co_await std::move(vote);
    } catch (...) {
        // The mark has to go on failure as well, or this poll would take no more votes. The
        // exception is then passed on to the detached call.
        if (guard)
            m_voting.remove(pollId);
        throw;
    }
    if (!guard)
        co_return;
    // Taken off before the answer is looked at, so a vote that came back empty can be tried again.
    m_voting.remove(pollId);
    if (!poll)
        co_return;
    keep(messageId, *poll);
}

void RowPolls::keep(const QString &messageId, const Poll &poll)
{
    set(messageId, poll);
    // Each unknown voter is collected once: with a already known, options voted by a, b and by b,
    // c give b, c.
    QStringList missing;
    for (const PollOption &o : poll.options())
        for (const QString &id : o.voters())
            if (!m_profiles.contains(id) && !m_resolving.contains(id) && !missing.contains(id))
                missing << id;
    if (!missing.isEmpty() && m_parts.host.voterProfile) {
        // Marked before the lookup starts, so another keep in the meantime does not ask for the
        // same voters. Without a profile callback nothing is marked.
        for (const QString &id : missing)
            m_resolving.insert(id);
        async::detach(this, resolveVoters(missing), "looking up a poll's voters");
    }
}

// One request at a time; an id that finds nothing stays unknown and is asked again next time.
QCoro::Task<> RowPolls::resolveVoters(QStringList ids)
{
    async::OwnerGuard guard(this);
    for (const QString &id : ids) {
        std::optional<User> user;
        // A failure is caught per voter. If it ended the loop, the ids after it would stay marked
        // as resolving and never be asked for again.
        try {
            auto lookup = m_parts.host.voterProfile(id);
            user = co_await std::move(lookup);
        } catch (const std::exception &) {
            // Unknown for now: the dialog names the voter "...".
        }
        if (!guard)
            co_return;
        m_resolving.remove(id);
        if (user)
            m_profiles.insert(id, *user);
    }
}

void RowPolls::openMenu(const QString &messageId, QPoint at)
{
    const auto it = m_polls.constFind(messageId);
    if (it == m_polls.constEnd())
        return;
    const QString me = m_parts.host.currentUserId ? m_parts.host.currentUserId() : QString();
    const bool manage = m_parts.host.canManageMessages && m_parts.host.canManageMessages();
    const PollMenuEntries entries = pollMenuEntries(*it, me, manage, QDateTime::currentDateTimeUtc());
    if (!entries.any())
        return;
    auto *menu = new QMenu(m_parts.view.viewport());
    menu->setObjectName(QStringLiteral("poll_menu"));
    // popup() returns at once, so the menu deletes itself on closing and its handler captures the
    // message id by value.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(kPollMenuMinWidth);
    if (entries.edit) {
        QAction *edit = menu->addAction(pollMenuIcon(kPollEditGlyph, AppColors::textSecondary()),
                                        i18n::tr(QStringLiteral("edit_poll")));
        edit->setObjectName(QStringLiteral("poll_edit"));
        edit->setData(QStringLiteral("edit"));
    }
    // This needs no test of its own: a menu with any entry offers ending, while editing is added
    // only where the entries allow it.
    QAction *ending = menu->addAction(pollMenuIcon(kPollStopGlyph, AppColors::pick(kPollEndRedDark, kPollEndRedLight)),
                                      i18n::tr(QStringLiteral("end_poll")));
    ending->setObjectName(QStringLiteral("poll_end"));
    ending->setData(QStringLiteral("end"));
    // The menu closes first; then the chosen command runs.
    connect(menu, &QMenu::triggered, this, [this, messageId](QAction *chosen) {
        if (chosen->data().toString() == QLatin1String("edit"))
            async::detach(this, edit(messageId), "editing a poll");
        else
            async::detach(this, end(messageId), "ending a poll");
    });
    menu->popup(at);
}

QCoro::Task<> RowPolls::end(QString messageId)
{
    async::OwnerGuard guard(this);
    if (!m_polls.contains(messageId) || !m_parts.host.endPoll)
        co_return;
    // The dialog can be deleted together with its parent during the wait; the QPointer then reads
    // null and there is nothing left to delete.
    QPointer<EndPollConfirmDialog> dialog = new EndPollConfirmDialog(overlay::hostFor(&m_parts.view));
    auto asking = dialogs::openAndWait(dialog);
    const int answer = co_await std::move(asking);
    if (dialog)
        dialog->deleteLater();
    const auto it = m_polls.constFind(messageId);
    if (!guard || answer != QDialog::Accepted || it == m_polls.constEnd())
        co_return;
    // Copied now because the iterator may not be used after the next wait, during which the polls
    // can change.
    const QStringList mine = it->myVotes();
    auto ending = m_parts.host.endPoll(it->id());
    const std::optional<Poll> poll = co_await std::move(ending);
    if (!guard)
        co_return;
    // The kept poll is left as it was, and only the note tells of the failure.
    if (!poll) {
        failed();
        co_return;
    }
    // The answer carries the final figures; the user's own votes stay as the card knew them.
    keep(messageId, poll->copyWith({mine}));
}

QCoro::Task<> RowPolls::edit(QString messageId)
{
    async::OwnerGuard guard(this);
    const auto it = m_polls.constFind(messageId);
    if (it == m_polls.constEnd() || !m_parts.host.editPoll)
        co_return;
    // The id is copied because the iterator does not outlast the dialog.
    const QString pollId = it->id();
    auto asking = CreatePollDialog::ask(&m_parts.view, *it, std::nullopt);
    const std::optional<poll_form::Result> result = co_await std::move(asking);
    if (!guard || !result)
        co_return;
    // Only the question and the options change; the choice mode and the duration stay.
    QList<PollOptionEdit> options;
    // Ids and options are paired by position, and value() gives a default id past the end: ids a,
    // b with options Yes, No, Maybe send a/Yes, b/No and Maybe with a default id.
    for (qsizetype i = 0; i < result->options.size(); ++i)
        options.append({result->optionIds.value(i), result->options[i]});
    auto editing = m_parts.host.editPoll(pollId, result->question, std::move(options));
    const std::optional<Poll> poll = co_await std::move(editing);
    if (!guard)
        co_return;
    if (!poll) {
        failed();
        co_return;
    }
    keep(messageId, *poll);
}

void RowPolls::openVoters(const QString &messageId)
{
    const auto it = m_polls.constFind(messageId);
    if (it == m_polls.constEnd())
        return;
    // show() does not wait for the user, and the dialog deletes itself on closing, so no pointer
    // to it is kept.
    auto *dialog = new PollVotersDialog(*it, m_profiles, overlay::hostFor(&m_parts.view));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
}

void RowPolls::failed()
{
    // Without a messenger for the window the note is dropped.
    if (ToastMessenger *messenger = ToastMessenger::install(m_parts.view.window()))
        messenger->show(Toast{i18n::tr(QStringLiteral("action_failed")), kPollFailureNote});
}

} // namespace bubbles
