/*
 * Keeps at most one incoming-call card over the window, matching the home state. Each change of
 * that state runs sync(), which makes, replaces or drops the card, while an event filter on the
 * window handles resizing and a change of language. Answers go to the controller, and the card
 * leaves only when a later sync() finds no incoming call.
 */
#include "features/dm/dm_call_card_host.h"

#include <QEvent>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_call_text.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_service.h"
#include "core/home/home_controller.h"
#include "features/dm/dm_call_views.h"

namespace dm_view {

DmCallCardHost::DmCallCardHost(SessionContext &session, HomeController &controller, QWidget &window)
    : QObject(&window), m_session(&session), m_controller(&controller), m_window(window)
{
    connect(&controller, &HomeController::changed, this, &DmCallCardHost::sync);
    // The card is in no layout, so the window's resizes have to be watched to keep it centred.
    window.installEventFilter(this);
    // Picks up a call that was already ringing before the connection was made.
    sync();
}

IncomingCallCard *DmCallCardHost::card() const
{
    return m_card;
}

bool DmCallCardHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window) {
        if (event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::LanguageChange) {
            m_shown.clear(); // the card is made again with the new language's texts
            sync();
        }
    }
    return QObject::eventFilter(watched, event);
}

void DmCallCardHost::sync()
{
    std::optional<dm::DmCall> call;
    // Both must agree: the home state names an incoming call and the call service still has one.
    if (m_controller && m_session && m_controller->state().incomingCallId)
        call = m_session->dmCalls().incoming();
    if (!call) {
        dropCard();
        m_shown.clear();
        return;
    }
    const QString me = m_session->dms().ownUserId().value_or(QString());
    const dm::IncomingCallText text =
        dm::incomingCallText(call->startedBy, m_controller->state().incomingCallConversation, me);
    // Call id and texts form one key. An unchanged key keeps the card, so frequent state changes
    // do not rebuild it under the user's pointer; a caller name that arrives late does rebuild it.
    const QString shown = call->id + QLatin1Char('\n') + text.callerName + QLatin1Char('\n') + text.subtitle;
    if (shown != m_shown || !m_card) {
        m_shown = shown;
        dropCard();
        m_card = new IncomingCallCard(text.callerName, text.subtitle, &m_window);
        connect(m_card, &IncomingCallCard::declined, this, [this] {
            if (m_controller)
                m_controller->declineIncomingCall();
        });
        connect(m_card, &IncomingCallCard::accepted, this,
                [this](bool video) { async::detach(this, accept(video), "accepting a call"); });
        m_card->show();
    }
    place();
}

void DmCallCardHost::dropCard()
{
    // Gone at once from the window; deleted once its click has returned.
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = nullptr;
}

void DmCallCardHost::place()
{
    if (!m_card)
        return;
    // Keeps the side inset on narrow windows: 300 px leaves at most 268. A window under 32 px
    // gives 0 rather than a negative width.
    const int width = std::max(0, std::min(IncomingCallCard::kMaxWidth, m_window.width() - 2 * kSideInset));
    // The headline wraps, so the height depends on the width just chosen.
    const int height = m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
    m_card->setGeometry((m_window.width() - width) / 2, kTopInset, width, height);
    m_card->raise();
}

QCoro::Task<> DmCallCardHost::accept(bool video)
{
    if (!m_controller)
        co_return;
    // The controller opens the call's conversation and starts the call there.
    auto accepting = m_controller->acceptIncomingCall(video);
    co_await std::move(accepting);
}

} // namespace dm_view
