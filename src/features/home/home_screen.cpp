#include "features/home/home_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/controls/buttons/kit_text.h"
#include "app/controls/dialogs/dialog_wait.h"
#include "app/controls/dialogs/overlay_host.h"
#include "app/theme/style_roles.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/user.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "features/auth/guest_dialogs.h"

namespace {
constexpr int kTextWidth = 420;

// The name the access token carries, until the profile is read.
QString nameFromToken(const TokenManager &tokens)
{
    const auto &token = tokens.accessToken();
    if (!token)
        return {};
    const auto claims = TokenManager::claimsOf(*token);
    if (!claims || !claims->contains("username") || !(*claims)["username"].is_string())
        return {};
    return QString::fromStdString((*claims)["username"].get<std::string>());
}
} // namespace

HomeScreen::HomeScreen(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(&session), m_userId(session.identity().userId.value_or(QString())),
      m_name(nameFromToken(session.app().tokens())),
      m_tag(new KitText({}, TextStyleSpec{11, 700}, [] { return AppColors::primary(); })),
      m_title(new KitText({}, TextStyleSpec{22, 900}, [] { return AppColors::onSurface(); })),
      m_body(new KitText({}, TextStyleSpec{14, 400}, [] { return AppColors::onSurface60(); })),
      m_signOut(new QPushButton), m_upgrade(new QPushButton)
{
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    for (KitText *text : {m_tag, m_title, m_body}) {
        text->setAlignment(Qt::AlignHCenter);
        text->setMaximumWidth(kTextWidth);
        column->addWidget(text, 0, Qt::AlignHCenter);
    }
    column->addSpacing(20);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    setButtonVariant(m_upgrade, ButtonVariant::filled);
    setButtonVariant(m_signOut, ButtonVariant::outlined);
    buttons->addWidget(m_upgrade);
    buttons->addWidget(m_signOut);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    connect(m_signOut, &QPushButton::clicked, this, [this] { async::detach(this, signOut(), "sign-out"); });
    connect(m_upgrade, &QPushButton::clicked, this, [this] {
        Q_EMIT upgradeRequested();
        if (m_session && m_session->app().shellHooks().guestUpgradeOpener)
            m_session->app().shellHooks().guestUpgradeOpener(this);
    });
    session.app().tokens().isGuestNotifier().listen(this, [this](const bool &) {
        refreshGuest();
        // A guest upgraded (or a session of the same user id changed): the name follows the account.
        if (!m_session)
            return;
        if (const QString name = nameFromToken(m_session->app().tokens()); !name.isEmpty())
            m_name = name;
        retranslate();
        async::detach(this, loadName(), "home screen profile");
    });
    refreshGuest();
    retranslate();
    async::detach(this, loadName(), "home screen profile");
}

QString HomeScreen::titleText() const
{
    return m_title->text();
}

QCoro::Task<> HomeScreen::loadName()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    auto task = m_session->profiles().getMyProfile();
    const std::optional<User> me = co_await std::move(task);
    if (!guard || !me || me->id() != m_userId)
        co_return;
    const QString name = me->displayName().value_or(me->username());
    if (!name.trimmed().isEmpty())
        m_name = name;
    retranslate();
}

void HomeScreen::refreshGuest()
{
    m_isGuest = m_session && m_session->app().tokens().isGuest();
    m_upgrade->setVisible(m_isGuest && bool(m_session->app().shellHooks().guestUpgradeOpener));
}

QCoro::Task<> HomeScreen::signOut()
{
    if (m_guestWarning || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    QPointer<AppContext> app(&m_session->app());
    if (m_isGuest) {
        // A guest account has no way back in once its tokens are gone.
        auto *body = new QLabel(i18n::tr(QStringLiteral("guest_sign_out_body")));
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        auto *dialog =
            new ChoiceDialog(i18n::tr(QStringLiteral("guest_sign_out_title")), body, i18n::tr(QStringLiteral("cancel")),
                             i18n::tr(QStringLiteral("sign_out")), 440, overlay::hostFor(this));
        dialog->setObjectName(QStringLiteral("guestSignOutDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_guestWarning = dialog;
        auto asking = dialogs::openAndWait(dialog);
        const int answer = co_await std::move(asking);
        if (!guard || answer != QDialog::Accepted)
            co_return;
    }
    // Signing out ends this session, and its root with this screen goes at once: the sign-out
    // starts after the click (or the warning's answer) has been handled.
    QTimer::singleShot(0, app, [app] {
        if (app)
            async::detach(app->tokens().clearTokens(QStringLiteral("user signed out")), "sign-out");
    });
}

void HomeScreen::retranslate()
{
    m_tag->setText(QLocale().toUpper(i18n::tr(QStringLiteral("shell_placeholder_tag"))));
    m_title->setText(i18n::trArgs(QStringLiteral("home_placeholder_title"), {{QStringLiteral("name"), m_name}}));
    m_body->setText(i18n::tr(QStringLiteral("home_placeholder_body")));
    m_signOut->setText(i18n::tr(QStringLiteral("sign_out")));
    m_upgrade->setText(i18n::tr(QStringLiteral("home_placeholder_upgrade")));
}

void HomeScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background());
}

void HomeScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
