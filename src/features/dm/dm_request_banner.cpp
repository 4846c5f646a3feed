/*
 * Builds a strip of one text and three buttons and turns each click into a detached coroutine that
 * waits for the DM or friend service. Accepting and declining only change the m_pending and
 * m_declined flags and emit answered(); the widgets follow the flags when sync() runs, which
 * nothing in the class does by itself. Whoever calls setPending() or listens to answered()
 * therefore has to call sync() afterwards. A refused call leaves both flags as they were and goes
 * to the notice callback.
 */
#include "features/dm/dm_request_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/dm/dm_service.h"
#include "core/l10n/translations.h"
#include "core/services/friend_service.h"
#include "core/theme/app_colors.h"
#include "kit/theme/style_roles.h"

namespace dm_view {

namespace {

constexpr double kRequestAlpha = 0.06;

QString trRequestBanner(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

} // namespace

DmRequestBanner::DmRequestBanner(QPointer<SessionContext> session, QString conversationId,
                                 std::optional<QString> partnerId, std::function<void(const QString &)> notice,
                                 QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_conversationId(std::move(conversationId)),
      m_partnerId(std::move(partnerId)), m_notice(std::move(notice))
{
    setObjectName(QStringLiteral("dm_request_banner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("dm_request_text"));
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    // The order of the calls below is the order in the row, and each button also joins m_buttons,
    // the list through which sync() hides them together.
    auto button = [this, row](const char *name, const char *key) {
        auto *b = new QPushButton(trRequestBanner(key), this);
        b->setObjectName(QString::fromLatin1(name));
        setButtonVariant(b, ButtonVariant::text);
        row->addWidget(b);
        m_buttons.append(b);
        return b;
    };
    connect(button("dm_request_accept", "dm_request_accept"), &QPushButton::clicked, this,
            [this] { async::detach(this, accept(), "accepting a message request"); });
    connect(button("dm_request_decline", "dm_request_decline"), &QPushButton::clicked, this,
            [this] { async::detach(this, decline(false), "declining a message request"); });
    connect(button("dm_request_block", "block_user"), &QPushButton::clicked, this,
            [this] { async::detach(this, decline(true), "blocking from a message request"); });
}

void DmRequestBanner::sync()
{
    // Declined wins over pending: with both set, the banner shows the declined text and no
    // buttons; with neither set it is hidden.
    setVisible(m_pending || m_declined);
    m_text->setText(m_declined ? trRequestBanner("dm_request_declined") : trRequestBanner("dm_request_body"));
    for (QPushButton *b : std::as_const(m_buttons))
        b->setVisible(!m_declined);
}

void DmRequestBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::onSurfaceAlpha(kRequestAlpha));
}

QCoro::Task<> DmRequestBanner::accept()
{
    async::OwnerGuard guard(this);
    auto call = m_session->dms().acceptRequest(m_conversationId);
    const bool ok = co_await std::move(call);
    // The guard comes first: if the banner was destroyed during the wait, answerTaken() would read
    // m_notice of a dead object.
    if (!guard || !answerTaken(ok))
        co_return;
    m_pending = false;
    Q_EMIT answered();
}

QCoro::Task<> DmRequestBanner::decline(bool block)
{
    async::OwnerGuard guard(this);
    // This local QPointer lives in the coroutine's own frame, so it can be tested after the wait,
    // when the session may have gone.
    QPointer<SessionContext> session = m_session;
    if (block && m_partnerId && session) {
        auto blocking = session->friends().block(*m_partnerId);
        const bool blocked = co_await std::move(blocking);
        // A block that did not go through must not pass for one: the request stays as it was.
        if (!guard || !session || !answerTaken(blocked))
            co_return;
    }
    auto call = session->dms().declineRequest(m_conversationId);
    const bool ok = co_await std::move(call);
    if (!guard || !answerTaken(ok))
        co_return;
    // m_pending is not cleared, so pending() can still be true after a decline; read declined()
    // along with it.
    m_declined = true;
    Q_EMIT answered();
}

bool DmRequestBanner::answerTaken(bool ok)
{
    if (!ok)
        m_notice(trRequestBanner("action_failed"));
    return ok;
}

} // namespace dm_view
