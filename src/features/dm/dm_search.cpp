#include "features/dm/dm_search.h"

#include <QGridLayout>
#include <QLineEdit>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_jump.h"
#include "features/chat/chat_list_view.h"
#include "features/composer/composer_field.h"
#include "features/dm/dm_list_source.h"
#include "features/dm/dm_search_panel.h"

namespace dm_view {

namespace {

// One older page for the search panel; the view's own list is left alone.
QCoro::Task<dm::DmMessagePage> searchPage(QPointer<dm::DMService> service, dm::ConversationInfo c, QString cursor)
{
    if (!service)
        co_return dm::DmMessagePage{.failed = true};
    auto loading = service->loadMessages(c.id, c.isGroup, c.isSelf, c.knownEncrypted, c.peerLeft, c.partnerId, cursor);
    co_return co_await std::move(loading);
}

} // namespace

DmSearch::DmSearch(QPointer<SessionContext> session, dm::DmChatState &state, DmListSource &source, ChatListView &list,
                   QWidget &area, Names names)
    : QObject(&area), m_session(std::move(session)), m_state(state), m_source(source), m_list(list), m_area(area),
      m_names(std::move(names))
{}

void DmSearch::open()
{
    if (m_panel || !m_session)
        return;
    DmSearchInputs in;
    in.messages = m_state.messages();
    in.hasMore = m_state.hasMore();
    in.clock = &m_session->app().clock();
    in.loadPage = [service = QPointer<dm::DMService>(&m_session->dms()), info = m_state.conversation()](
                      QString cursor) { return searchPage(service, info, std::move(cursor)); };
    // The panel is a child of the area: it never calls these after the view is gone.
    in.nameOf = m_names.nameOf;
    in.avatarOf = m_names.avatarOf;
    in.onSelect = [this](const DmMessage &m) {
        const QString id = m.id();
        close();
        async::detach(this, reveal(id), "showing a search result");
    };
    in.onClose = [this] { close(); };
    in.me = m_session->dms().ownUserId();
    m_panel = new DmSearchPanel(m_session->app().timers(), std::move(in), &m_area);
    m_panel->setAutoFillBackground(true);
    static_cast<QGridLayout *>(m_area.layout())->addWidget(m_panel, 0, 0);
    m_panel->show();
    m_panel->raise();
    m_panel->field()->setFocus(Qt::OtherFocusReason);
}

void DmSearch::close()
{
    if (!m_panel)
        return;
    // It may be closing itself from one of its own handlers: it goes on the next turn.
    DmSearchPanel *panel = m_panel;
    m_panel = nullptr;
    panel->hide();
    panel->deleteLater();
}

QCoro::Task<> DmSearch::reveal(QString messageId)
{
    async::OwnerGuard guard(this);
    const quint64 jump = ++m_jumpGeneration;
    auto loading = dm::loadUntilShown(m_state, messageId);
    const int at = co_await std::move(loading);
    if (!guard || at < 0 || jump != m_jumpGeneration || !m_session)
        co_return;
    m_list.reveal(messageId);
    // The message is washed for a moment; a later jump moves the wash, and this timer leaves it.
    m_source.setHighlighted(messageId);
    if (m_highlightTimer)
        m_highlightTimer->cancel();
    m_highlightTimer = m_session->app().timers().start(this, kHighlight, [this, messageId] {
        if (m_source.highlightedMessageId() == messageId)
            m_source.setHighlighted(std::nullopt);
    });
}

} // namespace dm_view
