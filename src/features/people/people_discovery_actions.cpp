// The people directory's card actions: profile, copy, report, hide and its undo, block, add or
// accept a friend (with unblock-and-add), and the listing's visibility.
#include "features/people/people_discovery.h"

#include <QApplication>
#include <QClipboard>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/friend_service.h"
#include "features/people/people_dialogs.h"
#include "features/people/person_card.h"
#include "features/profiles/profile_card.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace people_ui {
// ---- card actions

void PeopleDiscovery::viewProfile(const Person &person)
{
    // m_session is a QPointer, so it reads null once the session object is destroyed; the actions
    // that need the session test it before use and return quietly.
    if (!m_session)
        return;
    profiles::ProfileCardInputs in;
    in.profile = person.toProfileJson();
    in.userId = person.id();
    in.hatId = person.wornHatId();
    profiles::showUserProfile(this, *m_session, std::move(in));
}

void PeopleDiscovery::copyUsername(const Person &person)
{
    QApplication::clipboard()->setText(person.taggedName());
    showSnack(i18n::tr(QStringLiteral("people_username_copied")), false);
}

void PeopleDiscovery::report(const Person &person)
{
    if (m_session)
        openPersonReport(this, *m_session, person);
}

// Takes the person off the page before the server has answered, then starts the request. Only the
// latest hide can be undone, because m_lastHidden holds one person and a second hide overwrites
// it.
void PeopleDiscovery::hide(const Person &person)
{
    m_people.removeAll(person);
    // The floor keeps the count from going negative: a total of 1 becomes 0, and a total of 0
    // stays 0.
    m_total = std::max<qint64>(0, m_total - 1);
    m_lastHidden = person;
    // The toast belongs to the window's messenger and may outlast this page, so its action holds a
    // QPointer and does nothing once the page is gone.
    showSnack(i18n::trArgs(QStringLiteral("people_hidden_line"), {{QStringLiteral("name"), cardShownName(person)}}), false,
              i18n::tr(QStringLiteral("people_undo")), [self = QPointer<PeopleDiscovery>(this)] {
                  if (self)
                      self->undoHide();
              });
    requestRebuild();
    if (m_session) {
        auto shared = async::SharedTask<bool>::start(m_session->people().hide(person.id()));
        // The entry must be in the map before hideTask starts, since hideTask looks it up there
        // and returns at once when it finds none.
        m_hidesInFlight.insert(person.id(), shared);
        async::detach(this, hideTask(person), "hiding a person");
    }
}

// Waits for the hide to be answered and then clears its map entry; the answer itself isn't read
// here.
QCoro::Task<> PeopleDiscovery::hideTask(Person person)
{
    async::OwnerGuard guard(this);
    const async::SharedTask<bool> shared = m_hidesInFlight.value(person.id());
    if (!shared.isValid())
        co_return;
    co_await shared.settled();
    // If the same person was hidden again during the wait, the map holds a newer task. The sameAs
    // test leaves that one in place, so an undo can still wait for it.
    if (guard && m_hidesInFlight.value(person.id()).sameAs(shared))
        m_hidesInFlight.remove(person.id());
}

void PeopleDiscovery::undoHide()
{
    if (!m_lastHidden)
        return;
    // The id is copied out first because reset() destroys the Person it comes from. With
    // m_lastHidden empty, a second press of Undo returns at the top.
    const QString id = m_lastHidden->id();
    m_lastHidden.reset();
    requestRebuild();
    async::detach(this, undoTask(id), "undoing a hide");
}

QCoro::Task<> PeopleDiscovery::undoTask(QString userId)
{
    async::OwnerGuard guard(this);
    // The unhide follows its hide's answer, so the server sees them in order.
    const async::SharedTask<bool> pending = m_hidesInFlight.value(userId);
    if (pending.isValid())
        co_await pending.settled();
    // The guard is tested before m_session: the page may have been destroyed during the wait, and
    // its members can't be read then.
    if (!guard || !m_session)
        co_return;
    auto unhiding = m_session->people().unhide(userId);
    co_await std::move(unhiding);
    if (!guard)
        co_return;
    // The person isn't put back into m_people by hand; the list is fetched again, whatever the
    // unhide returned.
    auto reloading = reload(true);
    co_await std::move(reloading);
}

void PeopleDiscovery::block(const Person &person)
{
    async::detach(this, blockTask(person), "blocking a person");
}

// Takes the Person by value, so the coroutine frame keeps its own copy while the dialog is open
// and the caller's reference may have gone.
QCoro::Task<> PeopleDiscovery::blockTask(Person person)
{
    async::OwnerGuard guard(this);
    const QString name = cardShownName(person);
    auto asking = askConfirm(this, i18n::trArgs(QStringLiteral("people_block_name"), {{QStringLiteral("name"), name}}),
                             i18n::trArgs(QStringLiteral("people_block_confirm"), {{QStringLiteral("name"), name}}),
                             i18n::tr(QStringLiteral("block_user")), true);
    const bool yes = co_await std::move(asking);
    if (!guard || !yes || !m_session)
        co_return;
    m_people.removeAll(person);
    m_total = std::max<qint64>(0, m_total - 1);
    // Drops the pending undo as well: an Undo pressed after this point finds m_lastHidden empty
    // and does nothing.
    m_lastHidden.reset();
    requestRebuild();
    auto blocking = m_session->friends().block(person.id());
    const bool ok = co_await std::move(blocking);
    if (!guard)
        co_return;
    if (ok)
        showSnack(i18n::trArgs(QStringLiteral("people_blocked"), {{QStringLiteral("name"), name}}), false);
    else
        showSnack(i18n::tr(QStringLiteral("action_failed")), true);
    // Runs after success and failure alike, since the person was already removed from m_people
    // before the answer came.
    auto reloading = reload(true);
    co_await std::move(reloading);
}

void PeopleDiscovery::addFriend(const Person &person)
{
    async::detach(this, addTask(person), "adding a friend from the directory");
}

// Accepts the person's own request if one is waiting, otherwise sends a new one. Success shows no
// toast here.
QCoro::Task<> PeopleDiscovery::addTask(Person person)
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    FriendStore &store = m_session->friends();
    const Person decorated = store.decorate(person);
    if (decorated.friendState() == FriendState::pendingIn) {
        // When the state says pendingIn but the store has no request from this person, control
        // falls through and a request is sent instead.
        if (const std::optional<Friend> request = store.incomingFrom(person.id())) {
            auto accepting = store.accept(request->id());
            const bool ok = co_await std::move(accepting);
            if (guard && !ok)
                showSnack(i18n::tr(QStringLiteral("people_request_failed")), true);
            co_return;
        }
    }
    const QString tagged = person.taggedName();
    auto sending = store.sendRequest(tagged, person.id());
    const std::optional<ApiException> failure = co_await std::move(sending);
    if (!guard || !failure)
        co_return;
    // This one error code leads to a question instead of an error toast; other failures end in the
    // general message below.
    if (failure->code == QStringLiteral("BLOCKED_BY_YOU")) {
        auto offering = offerUnblockAndAdd(person, tagged);
        co_await std::move(offering);
        co_return;
    }
    showSnack(i18n::tr(QStringLiteral("people_request_failed")), true);
}

// Asks, unblocks, then sends the same request again. A second failure only shows a toast, whatever
// its code, so the question can't come up in a loop.
QCoro::Task<> PeopleDiscovery::offerUnblockAndAdd(Person person, QString taggedName)
{
    async::OwnerGuard guard(this);
    auto asking = askConfirm(this, i18n::tr(QStringLiteral("unblock_and_add_title")),
                             i18n::trArgs(QStringLiteral("unblock_and_add_confirm"),
                                          {{QStringLiteral("name"), cardShownName(person)}}),
                             i18n::tr(QStringLiteral("unblock_and_add_cta")), false);
    const bool yes = co_await std::move(asking);
    if (!guard || !yes || !m_session)
        co_return;
    auto unblocking = m_session->friends().unblock(person.id());
    const bool unblocked = co_await std::move(unblocking);
    if (!guard || !m_session)
        co_return;
    if (!unblocked) {
        showSnack(i18n::tr(QStringLiteral("unblock_failed")), true);
        co_return;
    }
    auto sending = m_session->friends().sendRequest(taggedName, person.id());
    const std::optional<ApiException> failure = co_await std::move(sending);
    if (guard && failure)
        showSnack(i18n::tr(QStringLiteral("people_request_failed")), true);
}

void PeopleDiscovery::setListingVisible(bool visible)
{
    async::detach(this, visibilityTask(visible), "changing the listing's visibility");
}

// Shows the new visibility at once and takes it back if the server refuses. Switching from true to
// false, for example, shows false during the wait and true again after a failure.
QCoro::Task<> PeopleDiscovery::visibilityTask(bool visible)
{
    async::OwnerGuard guard(this);
    if (!m_listing || !m_session)
        co_return;
    const bool before = m_listing->visible;
    m_listing = m_listing->copyWith(visible);
    requestRebuild();
    auto setting = m_session->people().setVisible(visible);
    const bool ok = co_await std::move(setting);
    // m_listing is tested again because it may have been emptied during the wait. The rollback is
    // applied to the listing as it stands now, not to a copy saved earlier.
    if (!guard || ok || !m_listing)
        co_return;
    m_listing = m_listing->copyWith(before);
    requestRebuild();
}

void PeopleDiscovery::showSnack(const QString &text, bool isError, QString actionLabel, std::function<void()> action)
{
    ToastMessenger *messenger = ToastMessenger::install(window());
    if (!messenger)
        return;
    messenger->clear();
    Toast toast;
    toast.text = text;
    toast.tone = isError ? ToastTone::failure : ToastTone::plain;
    toast.actionLabel = std::move(actionLabel);
    toast.onAction = std::move(action);
    messenger->show(std::move(toast));
}

QList<Friend> PeopleDiscovery::undismissedRequests() const
{
    QList<Friend> out;
    if (!m_session)
        return out;
    // The set hangs on the app and not on this widget, so a dismissal still holds when the page is
    // built anew.
    const QSet<QString> &dismissed = m_session->app().attachment<DismissedRequests>().ids;
    for (const Friend &f : m_session->friends().incomingList())
        if (!dismissed.contains(f.id()))
            out.append(f);
    return out;
}

} // namespace people_ui
