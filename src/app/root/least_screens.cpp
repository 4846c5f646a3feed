#include "app/root/least_screens.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/navigator.h"
#include "app/root/session_root.h"
#include "kit/theme/style_roles.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/services/offgrid_server_store.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/pending_join.h"
#include "app/root/auth_gate.h"
#include "features/auth/offgrid/connect_server_screen.h"
#include "features/auth/offgrid/offgrid_change_password_screen.h"
#include "features/auth/offgrid/offgrid_session_ui.h"
#include "features/auth/offgrid/offgrid_welcome_landing.h"
#include "features/home/home_screen.h"

namespace {
constexpr int kCardWidth = 420; // px, the widest a line of text gets
const TextStyleSpec kTagStyle{11, 700};
const TextStyleSpec kTitleStyle{22, 900};
const TextStyleSpec kBodyStyle{14, 400};
} // namespace

PlaceholderPage::PlaceholderPage(QString titleKey, QString bodyKey, QWidget *parent)
    : QWidget(parent), m_titleKey(std::move(titleKey)), m_bodyKey(std::move(bodyKey)),
      m_tag(new KitText(
          {}, kTagStyle, [] { return AppColors::primary(); }, KitText::Mode::wrap, this)),
      m_title(new KitText(
          {}, kTitleStyle, [] { return AppColors::onSurface(); }, KitText::Mode::wrap, this)),
      m_body(new KitText(
          {}, kBodyStyle, [] { return AppColors::onSurface60(); }, KitText::Mode::wrap, this)),
      m_column(new QVBoxLayout(this))
{
    QVBoxLayout *column = m_column;
    column->addStretch(1);
    for (KitText *text : {m_tag, m_title, m_body}) {
        text->setAlignment(Qt::AlignHCenter);
        text->setMaximumWidth(kCardWidth);
        column->addWidget(text, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    retranslate();
}

QString PlaceholderPage::titleText() const
{
    return m_title->text();
}
QString PlaceholderPage::bodyText() const
{
    return m_body->text();
}
QString PlaceholderPage::title() const
{
    return i18n::tr(m_titleKey);
}
QString PlaceholderPage::body() const
{
    return i18n::tr(m_bodyKey);
}

void PlaceholderPage::retranslate()
{
    m_tag->setText(QLocale().toUpper(i18n::tr(QStringLiteral("shell_placeholder_tag"))));
    m_title->setText(title());
    m_body->setText(body());
}

void PlaceholderPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background());
}

void PlaceholderPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

OffgridGate::OffgridGate(AppContext &app, QWidget *parent) : QWidget(parent), m_app(&app)
{
    setObjectName(QStringLiteral("offgrid_gate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_identity = app.tokens().identity().listen(this, [this](const SessionIdentity &) { refresh(); });
    connect(&app, &AppContext::sessionEnding, this, &OffgridGate::endSession);
    connect(&app, &AppContext::sessionChanged, this, &OffgridGate::refresh);
    refresh();
}

SessionRoot *OffgridGate::sessionRoot() const
{
    return qobject_cast<SessionRoot *>(m_content);
}

// The root of the ending session goes now, synchronously: none of its screens may see the context
// shut down or freed.
void OffgridGate::endSession(SessionContext *session)
{
    SessionRoot *root = sessionRoot();
    if (!root || (root->session() && root->session() != session))
        return;
    m_content = nullptr;
    delete root;
}

void OffgridGate::refresh()
{
    if (!m_app)
        return;
    AppContext &app = *m_app;
    const TokenManager &tokens = app.tokens();
    const QString server = tokens.baseUrl().value_or(QString());
    const QPointer<AppContext> context = m_app;
    const auto leave = [context] {
        if (context)
            async::detach(offgrid_ui::leaveOffgrid(*context), "leaving offgrid mode");
    };
    QWidget *next = nullptr;
    if (app.offgridMode() && tokens.isAuthenticated() && !server.isEmpty()) {
        // The home window of the self-hosted server, in a root of its session.
        SessionContext &session = app.session();
        if (const SessionRoot *root = sessionRoot(); root && root->session() == &session)
            return;
        QPointer<SessionContext> owner(&session);
        next = new SessionRoot(session, {QStringLiteral("home"),
                                         [owner]() -> QWidget * {
                                             if (!owner)
                                                 throw std::logic_error("the session has ended");
                                             return new HomeScreen(*owner);
                                         },
                                         RouteTransition::none});
    } else {
        auto *landing = new OffgridWelcomeLanding([this] { openConnectDialog(); }, leave);
        landing->setSavedServers(app.offgridServers().listNow(),
                                 [this](const OffgridBookmark &bookmark) { openSavedServer(bookmark); });
        next = landing;
    }
    if (m_content) {
        delete layout()->replaceWidget(m_content, next); // the replaced layout item is ours
        m_content->deleteLater();
        m_content->hide();
    } else {
        layout()->addWidget(next);
    }
    next->show(); // now, not on the layout's next turn: its buttons are usable at once
    m_content = next;
}

void OffgridGate::openConnectDialog()
{
    async::detach(this, connectFlow(), "offgrid connect dialog");
}

void OffgridGate::openSavedServer(const OffgridBookmark &bookmark)
{
    async::detach(this, savedServerFlow(bookmark), "offgrid saved server");
}

QCoro::Task<> OffgridGate::connectFlow()
{
    async::OwnerGuard guard(this);
    if (!m_app)
        co_return;
    auto showing = showConnectServerDialog(this, *m_app);
    const std::optional<OffgridSessionResult> result = co_await std::move(showing);
    if (!guard || !result)
        co_return;
    handleSession(*result);
}

QCoro::Task<> OffgridGate::savedServerFlow(OffgridBookmark bookmark)
{
    async::OwnerGuard guard(this);
    if (!m_app)
        co_return;
    auto showing = showServerLoginDialog(this, *m_app, std::move(bookmark));
    const std::optional<OffgridSessionResult> result = co_await std::move(showing);
    if (!guard || !result)
        co_return;
    handleSession(*result);
}

void OffgridGate::handleSession(const OffgridSessionResult &result)
{
    if (result.displacedUsername && !result.displacedUsername->isEmpty())
        if (ToastMessenger *toasts = ToastMessenger::of(this))
            toasts->show({i18n::trArgs(QStringLiteral("offgrid_account_replaced"),
                                       {{QStringLiteral("name"), *result.displacedUsername}})});
    refresh();
    if (result.mustChangePassword)
        if (Navigator *navigator = Navigator::of(this))
            navigator->push({QStringLiteral("offgrid_change_password"),
                             [app = m_app, server = CommunityTarget::atUrl(result.url, result.serverId)]() -> QWidget * {
                                 if (!app)
                                     throw std::logic_error("the application context has gone");
                                 return new OffgridChangePasswordScreen(*app, server, true);
                             }});
}
