// The profile card's action handlers: the friend request, the questions before a step, the
// report, the safety number and a bot's two actions (which buttons show is decided where the
// action bar is built).
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/bot_service.h"
#include "core/services/friend_service.h"
#include "features/e2ee/safety_number_dialogs.h"
#include "features/profiles/bot_sections.h"
#include "features/profiles/profile_card.h"
#include "features/reports/report_dialog.h"
#include "kit/controls/dialogs/in_window.h"

namespace profiles {

// Handles the steps a viewer can take from the card: each handler takes the user's id or names
// from the card's profile data and passes them to a session service, a dialog or the bot panels.
// Work that waits on an answer runs as a coroutine, and the card can be destroyed meanwhile, so
// handlers that touch it afterwards hold a QPointer and test it first. Results come back to the
// viewer through note(), and a step that finishes the card's purpose emits closeRequested()
// instead of closing the card itself.
void ProfileCard::addFriend()
{
    const QString username = profileText("username");
    if (username.isEmpty() || !m_session)
        return;
    QPointer<ProfileCard> self(this);
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // its parameters in its own frame while captures would end with the lambda object.
    async::detach(
        this,
        [](QPointer<ProfileCard> card, QPointer<SessionContext> session, QString name, QString id) -> QCoro::Task<> {
            auto call = session->friends().sendRequest(name, id);
            const std::optional<ApiException> error = co_await std::move(call);
            if (!card)
                co_return;
            if (!error) {
                card->note(i18n::tr(QStringLiteral("invite_sent")));
                Q_EMIT card->closeRequested();
            } else {
                card->note(i18n::tr(QStringLiteral("error_prefix")) + QStringLiteral(": ") + error->error);
            }
        }(self, m_session, username, m_in.userId),
        "sending a friend request");
}

// Asks before running `then`, and returns at once since open() does not block. The title text also
// labels the accept button; a question reading "Block" for the name "Ann" shows as "Block Ann?".
void ProfileCard::confirmThen(const QString &titleKey, const QString &questionKey, std::function<void()> then)
{
    const QString name = profileText("display_name").isEmpty() ? profileText("username") : profileText("display_name");
    auto *box = new QMessageBox(QMessageBox::Question, i18n::tr(titleKey),
                                i18n::tr(questionKey) + QLatin1Char(' ') + name + QLatin1Char('?'),
                                QMessageBox::NoButton, this);
    overlay::inWindow(box, this);
    box->setObjectName(QStringLiteral("profile-confirm"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->addButton(i18n::tr(QStringLiteral("cancel")), QMessageBox::RejectRole);
    QPushButton *yes = box->addButton(i18n::tr(titleKey), QMessageBox::AcceptRole);
    // With the card as context object, `then` cannot run once the card is destroyed.
    connect(yes, &QPushButton::clicked, this, std::move(then));
    box->open();
}

void ProfileCard::report()
{
    if (!m_session)
        return;
    reports::showReportDialog(this, *m_session,
                              {QStringLiteral("user"), m_in.userId, Json{{"username", profileText("username")}}});
}

QCoro::Task<> ProfileCard::showSafetyNumber()
{
    if (!m_session)
        co_return;
    const QString name = profileText("display_name").isEmpty() ? profileText("username") : profileText("display_name");
    auto showing = showSafetyNumberDialog(this, *m_session, name, m_in.userId);
    co_await std::move(showing);
}

QCoro::Task<> ProfileCard::loadBotClan()
{
    QPointer<ProfileCard> self(this);
    if (!m_session || m_in.userId.isEmpty())
        co_return;
    QStringList ids{m_in.userId};
    auto loading = m_session->bots().loadBotClans(ids);
    co_await std::move(loading);
    // Shows the profile again now that the clan load has ended, unless the card went away during
    // the wait.
    if (self)
        showProfile();
}

QCoro::Task<> ProfileCard::botAction(bool remove)
{
    QPointer<ProfileCard> self(this);
    if (!m_bot)
        co_return;
    QString name = profileText("display_name");
    if (name.isEmpty())
        name = profileText("username");
    if (name.isEmpty())
        name = m_in.userId;
    // Three outcomes: empty ends without a note, false reports a failure, true reports success.
    std::optional<bool> done;
    if (remove) {
        auto removing = m_bot->removeFromServer(this);
        done = co_await std::move(removing);
    } else {
        auto editing = m_bot->editPermissions(this, name);
        done = co_await std::move(editing);
    }
    if (!self || !done)
        co_return;
    if (!*done) {
        note(i18n::tr(QStringLiteral("action_failed")));
        co_return;
    }
    note(i18n::tr(remove ? QStringLiteral("bot_removed_from_server") : QStringLiteral("bot_updated")));
    if (remove) {
        if (m_in.community && m_in.community->onChanged)
            m_in.community->onChanged();
        // onChanged is the opener's code and may destroy the card, so the pointer is tested again
        // before the signal.
        if (self)
            Q_EMIT closeRequested();
    }
}

} // namespace profiles
