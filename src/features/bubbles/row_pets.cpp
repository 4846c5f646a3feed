/*
 * Keeps the pet state and the game state behind a channel list's pet cards, and turns taps on them
 * into requests or screens. fill() copies a message's votes or guess into its card as the row is
 * drawn, tap() checks a hit against the same state, and the coroutines send the move, store the
 * answer and have the row laid out again. Votes and guesses are held by message id, so each
 * coroutine looks its entry up again after waiting. A question must pass through fill() before
 * tap() accepts a vote on it, and both games need the watch that watch() starts on first use.
 */
#include "features/bubbles/row_pets.h"

#include <nlohmann/json.hpp>

#include "core/api/api_errors.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_lines.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"
#include "core/utils/links/link_context.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/servers/join_preview_screen.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/navigator.h"

namespace bubbles {

namespace {

constexpr auto kRefusalShown = std::chrono::seconds(4);

// Picks the rows announcePetRows() lays out again. A pet event alone is not enough: the message
// must also be a system line or a pet message.
bool isPetRow(const ChatMessage &m)
{
    return m.petEvent().has_value() && (m.isSystem() || m.isPetMessage());
}

} // namespace

QString petGameRefusalKey(const std::exception_ptr &error, bool question)
{
    // Rethrowing is the way to sort an exception_ptr by type, so the error must not be null. An
    // ApiException with status 429 gives "pet_game_too_fast"; one with status 500 leaves its
    // handler without returning and ends at "pet_game_failed", like any other type.
    try {
        std::rethrow_exception(error);
    } catch (const PetGameOver &) {
        return question ? QStringLiteral("pet_rather_gone") : QStringLiteral("pet_guess_over");
    } catch (const ApiException &e) {
        if (e.status == 429)
            return QStringLiteral("pet_game_too_fast");
    } catch (...) {
    }
    return QStringLiteral("pet_game_failed");
}

RowPets::RowPets(RowParts parts, QObject *parent) : QObject(parent), m_parts(parts)
{
    // Without a session or a server nothing is subscribed and m_socket stays null.
    if (!m_parts.session || serverId().isEmpty())
        return;
    PetStates &pets = m_parts.session->pets();
    // The notice does not say here which server it concerns, so the socket now serving this one is
    // compared with the bound one, and a change that leaves it alone costs no rebinding or
    // fetching.
    m_socketChanges = pets.service().socketChanges().listen(this, [this](const int &) {
        if (m_parts.session && m_parts.session->pets().service().wsOf(serverId()) != m_socket)
            bindSocket();
    });
    bindSocket();
}

// The listeners capture this object, so their subscriptions are cancelled before its members go.
RowPets::~RowPets()
{
    m_stateSub.cancel();
    m_socketChanges.cancel();
    for (auto &sub : m_socketSubs)
        sub.cancel();
}

PetWatch *RowPets::watch() const
{
    // Once made, the watch is kept and returned even if the session has gone since; before that, a
    // missing session or server gives null and a later call tries again.
    if (m_watch || !m_parts.session || serverId().isEmpty())
        return m_watch.get();
    // The const readers rowState() and hooks() may be the first to need the watch, hence the
    // mutable members and this cast for the listener.
    auto *self = const_cast<RowPets *>(this);
    m_watch = m_parts.session->pets().watch(serverId());
    // A new view (named, hatched, a new coat) changes what the pet's rows show.
    m_stateSub = m_watch->state().listen(self, [self](const PetLoad &) { self->announcePetRows(); });
    return m_watch.get();
}

QString RowPets::serverId() const
{
    const ChannelChatState *channel = m_parts.model.source().channelState();
    return channel ? channel->serverId() : QString();
}

std::optional<PetRowState> RowPets::rowState() const
{
    if (!watch())
        return std::nullopt;
    const PetLoad &load = m_watch->state().read();
    // Loading and failure both read as no state at all, which differs from a loaded view with
    // hasPet false.
    if (load.status != PetLoad::Status::data || !load.view)
        return std::nullopt;
    const PetView &view = *load.view;
    PetRowState out;
    out.hasPet = view.pet.has_value();
    if (view.pet) {
        out.coat = view.pet->coat;
        out.name = view.pet->name.value_or(QString());
    }
    if (view.egg)
        out.eggDays = view.egg->livelyDays;
    // A view without eggToday counts as not paused.
    out.eggPaused = view.eggToday && view.eggToday->paused;
    for (const PetVisit &v : view.visitsIn)
        out.visitCoats.insert(v.id, v.petCoat);
    return out;
}

PetRowHooks RowPets::hooks() const
{
    PetRowHooks out;
    if (!m_parts.session || !watch())
        return out;
    // A host that sets no offgrid call counts as not off the grid. Being off the grid withholds
    // feeding only; the other screens depend just on whether their hook is set.
    const bool offgrid = m_parts.host.offgrid && m_parts.host.offgrid();
    const PetHooks &h = petHooks(m_parts.session->app());
    out.feed = bool(h.feed) && !offgrid;
    out.named = bool(h.named);
    out.nameVote = bool(h.nameVote);
    out.egg = bool(h.egg);
    return out;
}

// The pointer leads into m_questions, so use it at once: a question added or released later may
// leave it dangling.
const PetRatherVotes *RowPets::votesOf(const QString &messageId) const
{
    const auto it = m_questions.constFind(messageId);
    return it == m_questions.constEnd() ? nullptr : &it->tally.votes();
}

void RowPets::fill(const ChatMessage &m, BubbleInput &in)
{
    if (!m.isPetMessage())
        return;
    // Stands in for a pet message without an event: its kind "say" matches neither game below, so
    // the card gets only the common fields.
    static const PetEvent none = *PetEvent::tryParse(Json{{"kind", "say"}});
    const PetEvent &e = m.petEvent() ? *m.petEvent() : none;
    PetCardState card;
    card.canFeed = hooks().feed;
    card.nameOf = m_parts.host.userName;
    card.visitor = petLineIsVisitor(rowState(), m.personaName().value_or(QString()), m.petVisitId());
    // Votes are kept only for a question with exactly two options that is no longer pending; one
    // with three options still gets a card, but without counts.
    if (e.kind() == QLatin1String("rather") && e.options().size() == 2 && !m.isPending()) {
        auto it = m_questions.find(m.id());
        if (it == m_questions.end()) {
            // The entry must exist before fetch() starts, since fetch() gives up on a question it
            // cannot find. It also keeps later draws from asking again.
            it = m_questions.insert(m.id(), Question{});
            if (watch())
                async::detach(this, fetch(m.id()), "pet rather counts");
        } else if (it->keep) {
            // Its row is drawn again: the counts stay.
            it->keep->cancel();
            // An empty handle is what lets releaseFar() start a new keep-alive the next time the
            // row goes far off.
            it->keep.reset();
        }
        card.rather = it->tally.votes();
        card.busy = it->busy;
    } else if (e.kind() == QLatin1String("guess")) {
        const QList<ChatMessage> &messages = m_parts.model.source().messages();
        const auto at = std::find_if(messages.cbegin(), messages.cend(),
                                     [&](const ChatMessage &other) { return other.id() == m.id(); });
        // Whether a guess is still open depends on the message's place among the others, so the
        // whole list and the index are passed. A message no longer in the list is not live.
        card.guessLive = watch() && at != messages.cend() && petGuessIsLive(messages, at - messages.cbegin());
        // value() gives a default Guess, neither busy nor picked, without adding an entry for a
        // card that was merely drawn.
        const Guess g = m_guesses.value(m.id());
        card.busy = g.busy;
        card.picked = g.picked;
    }
    in.petCard = std::move(card);
}

// True means the hit was one of the pet's, even when nothing came of it, as with a busy card or a
// missing session.
bool RowPets::tap(const ChatMessage &m, const HitRegion &hit)
{
    QWidget *anchor = &m_parts.view;
    switch (hit.kind) {
    case HitKind::petRather: {
        const auto it = m_questions.find(m.id());
        // Tapping the option already voted for sends nothing: with mine at 1, a tap on 1 ends here
        // while a tap on 0 goes out as a changed vote.
        if (it == m_questions.end() || it->busy || it->tally.votes().mine == hit.index || !m_watch)
            return true;
        // Set before the request starts, so a second tap is dropped above and releaseFar() leaves
        // the question alone until vote() clears it.
        it->busy = true;
        m_parts.changes.relayout(m.id());
        async::detach(this, vote(m.id(), hit.index), "pet rather vote");
        return true;
    }
    case HitKind::petGuess: {
        Guess &g = m_guesses[m.id()];
        if (g.busy || !m_watch)
            return true;
        // Busy is not set here: a QCoro task runs at once up to its first suspension, so guess()
        // has set it by the time this call returns.
        async::detach(this, guess(m.id(), m.channelId(), hit.index), "pet guess");
        return true;
    }
    case HitKind::petVisit: {
        if (!m_parts.session || !isPetInviteCode(hit.key))
            return true;
        Navigator *navigator = Navigator::of(anchor);
        if (!navigator)
            return true;
        // The page is built by a callback that may run later, so it holds the context weakly and
        // checks it again there.
        QPointer<AppContext> app = &m_parts.session->app();
        const links::JoinPreviewRequest request{hit.key, std::nullopt, std::nullopt, std::nullopt};
        navigator->push({QStringLiteral("join_preview"), [app, request]() -> QWidget * {
                             if (!app)
                                 throw std::logic_error("the application context has gone");
                             return new JoinPreviewScreen(*app, request);
                         }});
        return true;
    }
    case HitKind::petFeed:
        if (m_parts.session)
            showPetFeed(petHooks(m_parts.session->app()), anchor, serverId());
        return true;
    case HitKind::petNamed:
        if (m_parts.session)
            showPetNamed(petHooks(m_parts.session->app()), anchor, serverId());
        return true;
    case HitKind::petNameVote:
        if (m_parts.session)
            showNameVote(petHooks(m_parts.session->app()), anchor, serverId());
        return true;
    case HitKind::petEgg:
        if (m_parts.session)
            showPetEgg(petHooks(m_parts.session->app()), anchor, serverId());
        return true;
    default:
        return false;
    }
}

// Runs on each new load of the watch and goes through the whole source, so pet rows off screen are
// measured again too.
void RowPets::announcePetRows()
{
    for (const ChatMessage &m : m_parts.model.source().messages())
        if (isPetRow(m))
            m_parts.changes.relayout(m.id());
    m_parts.changes.repaintAll();
}

void RowPets::releaseFar(double screens)
{
    if (!m_parts.session)
        return;
    for (auto it = m_questions.begin(); it != m_questions.end(); ++it) {
        // Skips questions already counting down and those with a vote under way, whose answer
        // would find no entry to land in.
        if (it->keep || it->busy || !m_parts.isFar(it.key(), screens))
            continue;
        QPointer<RowPets> self(this);
        // Nothing is erased inside the loop, so its iterator stays valid; the callback gets a copy
        // of the id and looks the question up afresh. A row drawn again after 20 s cancels the
        // timer in fill(); left alone, the question goes at 30 s.
        it->keep = m_parts.session->app().timers().start(this, kKeepCounts, [self, id = it.key(), screens] {
            if (!self)
                return;
            const auto q = self->m_questions.find(id);
            if (q == self->m_questions.end())
                return;
            // Cleared first, so a question that survives the check below can start another
            // keep-alive later.
            q->keep.reset();
            if (!q->busy && self->m_parts.isFar(id, screens))
                self->m_questions.erase(q);
        });
    }
}

void RowPets::bindSocket()
{
    // The old subscriptions go first; otherwise rebinding would leave frames of the former socket
    // still arriving.
    for (auto &sub : m_socketSubs)
        sub.cancel();
    m_socketSubs.clear();
    m_socket = m_parts.session ? m_parts.session->pets().service().wsOf(serverId()) : nullptr;
    if (!m_socket)
        return;
    m_socketSubs.push_back(
        m_socket->on(QStringLiteral("pet_rather")).listen(this, [this](const Json &f) { frame(f); }));
    // After a reconnect the counts may have moved: each question is asked again.
    m_socketSubs.push_back(m_socket->connectionStateStream().listen(this, [this](const WsConnectionState &s) {
        if (s != WsConnectionState::connected)
            return;
        for (auto it = m_questions.cbegin(); it != m_questions.cend(); ++it)
            async::detach(this, fetch(it.key()), "pet rather counts");
    }));
    // Frames may have been missed between two sockets, so known questions are asked again. During
    // construction there are none yet and this does nothing.
    for (auto it = m_questions.cbegin(); it != m_questions.cend(); ++it)
        async::detach(this, fetch(it.key()), "pet rather counts");
}

void RowPets::frame(const Json &f)
{
    // The frame is offered to each question with its own id, and only those whose tally takes it
    // are laid out again.
    for (auto it = m_questions.begin(); it != m_questions.end(); ++it)
        if (it->tally.applyFrame(f, it.key())) {
            m_parts.changes.relayout(it.key());
            m_parts.changes.repaintAll();
        }
}

QCoro::Task<> RowPets::fetch(QString messageId)
{
    async::OwnerGuard guard(this);
    if (!m_parts.session || !m_questions.contains(messageId))
        co_return;
    // Taken before the request and handed back with the answer, so the tally can weigh an answer
    // against what reached it during the wait.
    const PetRatherTally::Ticket ticket = m_questions[messageId].tally.ticket();
    auto call = caught(m_parts.session->pets().service().ratherCounts(serverId(), messageId));
    const Caught<PetRatherVotes> answer = co_await std::move(call);
    // The question may have been released meanwhile, and operator[] below would bring it back as
    // an empty entry.
    if (!guard || !m_questions.contains(messageId))
        co_return;
    // A failed fetch leaves the counts as they were and is only logged; the next reconnect asks
    // again.
    if (answer.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] rather counts: ") + async::describe(answer.error);
        co_return;
    }
    if (m_questions[messageId].tally.applyFetch(ticket, *answer.value)) {
        m_parts.changes.relayout(messageId);
        m_parts.changes.repaintAll();
    }
}

QCoro::Task<> RowPets::vote(QString messageId, int option)
{
    async::OwnerGuard guard(this);
    // tap() has made sure that the entry exists, so operator[] adds nothing here.
    const PetRatherTally::Ticket ticket = m_questions[messageId].tally.ticket();
    auto call = caught(m_parts.session->pets().service().rather(serverId(), messageId, option));
    const Caught<PetRatherVotes> answer = co_await std::move(call);
    if (!guard || !m_questions.contains(messageId))
        co_return;
    // Looked up after the wait, because a reference taken earlier may not survive other questions
    // being added or released.
    Question &q = m_questions[messageId];
    // Cleared on failure too, or the card would turn down every later tap. A refused vote leaves
    // the tally unchanged.
    q.busy = false;
    if (answer.failed())
        refused(answer.error, true);
    else
        q.tally.applyVote(ticket, *answer.value);
    m_parts.changes.relayout(messageId);
    m_parts.changes.repaintAll();
}

QCoro::Task<> RowPets::guess(QString messageId, QString channelId, qint64 number)
{
    async::OwnerGuard guard(this);
    Guess &g = m_guesses[messageId];
    // Kept so a refusal can undo the pick: with 7 picked before, a tap on 12 shows 12 at once and
    // goes back to 7 if refused. A refused first guess goes back to none.
    const std::optional<qint64> previous = g.picked;
    g.busy = true;
    g.picked = number;
    m_parts.changes.relayout(messageId);
    m_parts.changes.repaintAll();
    // The pet answers in a later message of the channel; the card shows only the pick.
    auto call = caught(m_parts.session->pets().service().guess(serverId(), number, channelId));
    const Caught<std::optional<PetGuessResult>> answer = co_await std::move(call);
    if (!guard)
        co_return;
    // Found again rather than reusing g, since guesses on other cards may have moved the entries
    // during the wait.
    Guess &after = m_guesses[messageId];
    after.busy = false;
    if (answer.failed()) {
        after.picked = previous;
        refused(answer.error, false);
    }
    m_parts.changes.relayout(messageId);
    m_parts.changes.repaintAll();
}

void RowPets::refused(const std::exception_ptr &error, bool question)
{
    qCWarning(lcPets).noquote() << QStringLiteral("[pets] %1: ").arg(question ? u"rather" : u"guess") +
                                       async::describe(error);
    // The refusal is logged in any case; the toast needs a messenger reachable from the view.
    if (ToastMessenger *toasts = ToastMessenger::of(&m_parts.view))
        toasts->show(Toast{i18n::tr(petGameRefusalKey(error, question)), kRefusalShown});
}

} // namespace bubbles
