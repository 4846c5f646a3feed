/*
 * Runs sign-in and account creation against one self-hosted server. Each screen builds its form in
 * the constructor, checks the input in submit() and then starts the coroutine run(), which sends
 * the request and passes the answer to enterOffgridSession(). Failures are first turned into text,
 * and widgets are touched only after the owner guard shows that the screen is still there. A busy
 * flag spans the request and blocks a second one; run() lifts it only on failure. The two screens
 * open each other with the same server info and an invite code.
 */
#include "features/auth/offgrid/server_auth_screens.h"

#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/forms/form_field.h"
#include "kit/navigation/navigator.h"
#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/offgrid_server_store.h"
#include "core/shell/offgrid_service.h"
#include "core/theme/app_colors.h"
#include "features/auth/offgrid/offgrid_flow_host.h"
#include "features/auth/offgrid/offgrid_glyphs.h"
#include "features/auth/offgrid/offgrid_server_card.h"
#include "features/auth/offgrid/offgrid_widgets.h"

namespace offgrid_ui {
bool isPlainHttpToRemote(const QString &url)
{
    const QUrl parsed(url);
    if (parsed.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = parsed.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return false;
    const QHostAddress address(host);
    // A host name does not parse as an IP address and leaves the address null, so any name but
    // localhost counts as remote.
    return address.isNull() || !address.isLoopback();
}
} // namespace offgrid_ui

namespace {
// A closed server still has a way in while an owner claim is open: closed and claimable gives
// true, closed without a claim gives false.
bool serverHasRegistration(const OffgridServerInfo &info)
{
    return !(info.isClosed() && !info.claimAvailable());
}

KitText *makePlainHttpWarning(const OffgridServerInfo &info)
{
    auto *warning = new KitText(
        i18n::tr(QStringLiteral("offgrid_plain_http_warning")), TextStyleSpec{12, 500},
        [] { return AppColors::statusText(QColor::fromRgba(0xFFF59E0B)); }, KitText::Mode::wrap);
    warning->setObjectName(QStringLiteral("offgrid_plain_http_warning"));
    warning->setVisible(offgrid_ui::isPlainHttpToRemote(info.url()));
    return warning;
}

void addGap(QVBoxLayout *column, int px)
{
    column->addSpacing(px);
}

// Makes a widget with an empty column and hands the column out through the pointer. Its spacing is
// zero, so gaps come from addGap() and from the margins of single items. The widget has no parent
// yet; widgets added to the column become its children.
QWidget *column(QVBoxLayout **out)
{
    auto *content = new QWidget;
    auto *c = new QVBoxLayout(content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    *out = c;
    return content;
}

void noAssist(FormField *field)
{
    field->input()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
}
} // namespace

// ---- ServerLoginScreen --------------------------------------------------------------------------

ServerLoginScreen::ServerLoginScreen(AppContext &app, OffgridServerInfo info, QString inviteCode,
                                     OnOffgridSession onSession, QWidget *parent)
    : QWidget(parent), m_app(app), m_info(std::move(info)), m_inviteCode(std::move(inviteCode)),
      m_onSession(std::move(onSession)), m_username(new FormField(QStringLiteral("username"))),
      m_password(new FormField(QStringLiteral("password"))), m_plainHttp(makePlainHttpWarning(m_info)),
      m_submit(new BusyButton(ButtonVariant::filled)), m_error(offgrid_ui::makeErrorText()),
      m_toRegister(offgrid_ui::makeTextButton())
{
    // Members are initialised in the order the class declares them, so m_info is already filled
    // when makePlainHttpWarning(m_info) reads it. The parameter info has been moved from by then
    // and must not be used in its place.
    setObjectName(QStringLiteral("offgrid_login_screen"));
    noAssist(m_username);
    m_password->setPassword(true);
    connect(m_username, &FormField::submitted, m_password->input(), qOverload<>(&QWidget::setFocus));
    connect(m_password, &FormField::submitted, this, [this] {
        if (!m_busy)
            submit();
    });
    connect(m_submit, &QPushButton::clicked, this, &ServerLoginScreen::submit);
    connect(m_toRegister, &QPushButton::clicked, this, &ServerLoginScreen::openRegister);

    QVBoxLayout *c = nullptr;
    QWidget *content = column(&c);
    c->addWidget(new OffgridServerCard(m_app.ui().images(), m_info));
    addGap(c, 24);
    c->addWidget(m_username);
    addGap(c, 16);
    c->addWidget(m_password);
    addGap(c, 8);
    KitText *note = offgrid_ui::makeNote();
    note->setText(i18n::tr(QStringLiteral("offgrid_local_account_note")));
    c->addWidget(note);
    c->addWidget(m_plainHttp);
    addGap(c, 16);
    m_submit->setText(i18n::tr(QStringLiteral("sign_in")));
    c->addWidget(m_submit);
    c->addWidget(m_error);
    m_toRegister->setText(i18n::tr(QStringLiteral("offgrid_no_account")));
    m_toRegister->setVisible(serverHasRegistration(m_info));
    addGap(c, 8);
    c->addWidget(m_toRegister, 0, Qt::AlignHCenter);
    m_body = new OffgridDialogBody(QStringLiteral("sign_in"), content, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body);

    // The account last used on this server.
    if (const auto saved = m_app.offgridServers().byUrlNow(m_info.url());
        saved && saved->username && !saved->username->isEmpty() && m_username->text().isEmpty())
        m_username->setText(*saved->username);
}

// isHidden() reads the label's own flag, so the text is found even while the screen itself is not
// on show; isVisible() would be false then.
QString ServerLoginScreen::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

// Refused credentials get the general sign-in text even when the server sent its own message, and
// so does an unknown code that comes with no message. Any other code passes the server's message
// on unchanged. Being static, it can be called by run() after the screen is gone.
QString ServerLoginScreen::messageForCode(const QString &code, const QString &message)
{
    if (code == QLatin1String("ACCOUNT_LOCKED"))
        return i18n::tr(QStringLiteral("offgrid_account_locked"));
    if (code == QLatin1String("ACCOUNT_DISABLED"))
        return i18n::tr(QStringLiteral("offgrid_account_disabled"));
    if (code == QLatin1String("INVALID_CREDENTIALS") || message.isEmpty())
        return i18n::tr(QStringLiteral("offgrid_login_failed"));
    return message;
}

void ServerLoginScreen::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    if (!error.isEmpty())
        m_error->setContentsMargins(0, 16, 0, 0);
}

void ServerLoginScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setBusy(busy);
    m_toRegister->setEnabled(!busy);
}

void ServerLoginScreen::submit()
{
    if (m_busy)
        return;
    // Blanks around the name are dropped; the password goes out exactly as typed, since blanks may
    // belong to it.
    const QString username = m_username->text().trimmed();
    const QString password = m_password->text();
    if (username.isEmpty() || password.isEmpty()) {
        setError(i18n::tr(QStringLiteral("offgrid_login_failed")));
        return;
    }
    // Set before the coroutine starts: its failure path calls setBusy(false), and a later
    // setBusy(true) could leave the form locked.
    setBusy(true);
    setError({});
    async::detach(this, run(username, password), "offgrid sign-in");
}

// Takes its arguments by value because the coroutine outlives submit() and its locals. The screen
// may be gone after each wait, so what is needed then is held in locals and weak pointers, and the
// handlers only collect the error text. On success the busy state stays, so the form cannot send
// again.
QCoro::Task<> ServerLoginScreen::run(QString username, QString password)
{
    async::OwnerGuard guard(this);
    const QPointer<Navigator> navigator = Navigator::of(this);
    const QPointer<ServerLoginScreen> self(this);
    // Read before the first wait: the handlers below run whether or not the screen is still there.
    const QString host = m_info.host();
    QString error;
    try {
        auto signingIn = m_app.offgrid().login(m_info.url(), username, password);
        const Json answer = co_await std::move(signingIn);
        // The screen was closed before the answer came: no session is entered, and members such as
        // m_info must not be read.
        if (!guard)
            co_return;
        auto entering = offgrid_ui::enterOffgridSession(
            &m_app, navigator, [self] { return self.isNull(); }, m_info, m_onSession, answer, username);
        co_await std::move(entering);
    } catch (const ApiException &e) {
        // An error without a code is treated like an unknown one, so the server's own text is
        // shown if there is any.
        error = messageForCode(e.code.value_or(QString()), e.error);
    } catch (const OffgridConnectException &e) {
        qCDebug(lcAuth).noquote() << QStringLiteral("[auth] offgrid login transport failure: ") + e.toString();
        error = i18n::trArgs(QStringLiteral("offgrid_err_unknown"), {{QStringLiteral("host"), host}});
    } catch (...) {
        error = offgrid_ui::errorPrefixed(async::describe(std::current_exception()));
    }
    if (!guard || error.isEmpty())
        co_return;
    setError(error);
    setBusy(false);
}

// Inside a flow host the switch is left to the host, and without an onRegister callback nothing
// happens. Otherwise this page is replaced in the navigator.
void ServerLoginScreen::openRegister()
{
    if (OffgridFlowHost *host = OffgridFlowHost::maybeOf(this)) {
        if (host->onRegister)
            host->onRegister(m_info, m_inviteCode);
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        AppContext *app = &m_app;
        // The page builder holds copies and a pointer to the context instead of this, since
        // replacing the page can destroy the screen. The context itself has to outlive the
        // builder.
        navigator->replace(
            {QStringLiteral("offgrid_register"), [app, info = m_info, code = m_inviteCode, onSession = m_onSession] {
                 return new ServerRegisterScreen(*app, info, code, onSession);
             }});
    }
}

// ---- ServerRegisterScreen -----------------------------------------------------------------------

ServerRegisterScreen::ServerRegisterScreen(AppContext &app, OffgridServerInfo info, QString inviteCode,
                                           OnOffgridSession onSession, QWidget *parent)
    : QWidget(parent), m_app(app), m_info(std::move(info)), m_onSession(std::move(onSession)),
      m_username(new FormField(QStringLiteral("username"))), m_password(new FormField(QStringLiteral("password"))),
      m_confirm(new FormField(QStringLiteral("confirm_password"))),
      m_invite(new FormField(QStringLiteral("offgrid_invite_code"))), m_claimToggle(nullptr),
      m_claim(new FormField(QStringLiteral("offgrid_claim_token"))), m_claimHint(offgrid_ui::makeNote()),
      m_plainHttp(makePlainHttpWarning(m_info)), m_submit(new BusyButton(ButtonVariant::filled)),
      m_error(offgrid_ui::makeErrorText()), m_toLogin(offgrid_ui::makeTextButton())
{
    setObjectName(QStringLiteral("offgrid_register_screen"));
    m_claimToggle = new GlyphButton(i18n::tr(QStringLiteral("offgrid_owner_claim")), offgrid_glyphs::expandMore, 20,
                                    ButtonVariant::text);
    noAssist(m_username);
    noAssist(m_invite);
    noAssist(m_claim);
    m_password->setPassword(true);
    // Masked through the input itself: the confirmation follows the password field's visibility
    // switch below, so both are readable or hidden together.
    m_confirm->input()->setEchoMode(QLineEdit::Password);
    connect(m_password, &FormField::passwordVisibilityToggled, this, [this](bool visible) {
        m_confirm->input()->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    });
    m_invite->setText(inviteCode);
    connect(m_username, &FormField::submitted, m_password->input(), qOverload<>(&QWidget::setFocus));
    connect(m_password, &FormField::submitted, m_confirm->input(), qOverload<>(&QWidget::setFocus));
    connect(m_invite, &FormField::submitted, this, [this] {
        if (!m_busy)
            submit();
    });
    connect(m_submit, &QPushButton::clicked, this, &ServerRegisterScreen::submit);
    connect(m_toLogin, &QPushButton::clicked, this, &ServerRegisterScreen::openLogin);
    connect(m_claimToggle, &QPushButton::clicked, this, [this] { setShowClaim(!m_showClaim); });
    // Each field checks itself once a submit has shown errors, so an error goes as soon as the
    // value is right; the confirmation follows the password.
    const std::pair<const char *, FormField *> checked[] = {
        {"username", m_username}, {"password", m_password}, {"confirm", m_confirm}, {"invite_code", m_invite}};
    // The key is copied into a QString because the validator is called long after this loop and
    // its variables are gone. The claim token has no validator of its own, but it counts in the
    // check of the invite code.
    for (const auto &[key, field] : checked)
        field->setValidator([this, key = QString::fromLatin1(key)](const QString &) { return fieldProblem(key); });
    // A changed password can make or break the match. The confirmation is checked again only after
    // a first submit and once it has text, so nobody is told of a mismatch before typing it.
    connect(m_password, &FormField::edited, this, [this] {
        if (m_confirm->autovalidate() && !m_confirm->text().isEmpty())
            m_confirm->validate();
    });
    // The line below the button speaks of the last request, so an edit in one of these fields, the
    // claim token included, makes it outdated.
    for (FormField *field : {m_username, m_password, m_confirm, m_invite, m_claim})
        connect(field, &FormField::edited, this, [this] { setError({}); });

    QVBoxLayout *c = nullptr;
    QWidget *content = column(&c);
    c->addWidget(new OffgridServerCard(m_app.ui().images(), m_info));
    addGap(c, 24);
    c->addWidget(m_username);
    addGap(c, 16);
    c->addWidget(m_password);
    addGap(c, 16);
    c->addWidget(m_confirm);
    // The field sits in a box that carries the 16 px margin above it, so hiding the box closes the
    // gap as well.
    auto *inviteBox = new QWidget;
    auto *inviteColumn = new QVBoxLayout(inviteBox);
    inviteColumn->setContentsMargins(0, 16, 0, 0);
    inviteColumn->addWidget(m_invite);
    inviteBox->setVisible(m_info.needsInvite());
    c->addWidget(inviteBox);
    auto *claimBox = new QWidget;
    auto *claimColumn = new QVBoxLayout(claimBox);
    claimColumn->setContentsMargins(0, 8, 0, 0);
    claimColumn->setSpacing(0);
    claimColumn->addWidget(m_claimToggle, 0, Qt::AlignLeading);
    claimColumn->addWidget(m_claim);
    m_claimHint->setText(i18n::tr(QStringLiteral("offgrid_claim_hint")));
    claimColumn->addWidget(m_claimHint);
    claimBox->setVisible(m_info.claimAvailable());
    c->addWidget(claimBox);
    addGap(c, 8);
    KitText *note = offgrid_ui::makeNote();
    note->setText(i18n::tr(QStringLiteral("offgrid_local_account_note")));
    c->addWidget(note);
    c->addWidget(m_plainHttp);
    addGap(c, 16);
    m_submit->setText(i18n::tr(QStringLiteral("create_account")));
    c->addWidget(m_submit);
    c->addWidget(m_error);
    addGap(c, 8);
    m_toLogin->setText(i18n::tr(QStringLiteral("offgrid_have_account")));
    c->addWidget(m_toLogin, 0, Qt::AlignHCenter);
    m_body = new OffgridDialogBody(QStringLiteral("create_account"), content, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body);

    // A closed server that can still be claimed lets in only its owner.
    const bool claimFirst = m_info.isClosed() && m_info.claimAvailable();
    // setShowClaim() returns at once when the state already matches, so the flag is first set to
    // the opposite. With claimFirst false it goes from true to false, which hides the token and
    // its hint. This must come after the toggle is in its layout, because the call replaces it
    // there.
    m_showClaim = !claimFirst;
    setShowClaim(claimFirst);
}

QString ServerRegisterScreen::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

// Stops at the first failure, and fieldProblem() relies on this order. The name is measured after
// trimming and the password as typed, and the limits are inclusive: two letters with blanks around
// them fail as a name, a password of exactly 256 passes. size() counts UTF-16 units, so an emoji
// counts as two or more.
std::optional<ServerRegisterScreen::Failure>
ServerRegisterScreen::check(const OffgridServerInfo &info, const QString &username, const QString &password,
                            const QString &confirmation, const QString &inviteCode, const QString &claimToken)
{
    const qsizetype nameLength = username.trimmed().size();
    if (nameLength < kMinUsername || nameLength > kMaxUsername)
        return Failure{QStringLiteral("username"), QStringLiteral("username_invalid")};
    if (password.size() < kMinPassword)
        return Failure{QStringLiteral("password"), QStringLiteral("password_too_short")};
    if (password.size() > kMaxPassword)
        return Failure{QStringLiteral("password"), QStringLiteral("password_too_long")};
    if (confirmation != password)
        return Failure{QStringLiteral("confirm"), QStringLiteral("passwords_no_match")};
    // A claim token takes the place of the invite, so an owner needs no code.
    if (info.needsInvite() && inviteCode.trimmed().isEmpty() && claimToken.trimmed().isEmpty())
        return Failure{QStringLiteral("invite_code"), QStringLiteral("offgrid_invite_required")};
    return std::nullopt;
}

// Codes with a text of their own are looked up in a table built on first use. An unknown or empty
// code gives the server's message, and only when that is empty too does the bare error word
// appear.
QString ServerRegisterScreen::messageForCode(const QString &code, const QString &message)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("USERNAME_TAKEN"), QStringLiteral("username_taken")},
        {QStringLiteral("PASSWORD_TOO_SHORT"), QStringLiteral("password_too_short")},
        {QStringLiteral("PASSWORD_TOO_LONG"), QStringLiteral("password_too_long")},
        {QStringLiteral("REGISTRATION_CLOSED"), QStringLiteral("offgrid_registration_closed")},
        {QStringLiteral("INVITE_REQUIRED"), QStringLiteral("offgrid_invite_required")},
    };
    if (const auto it = keys.constFind(code); it != keys.constEnd())
        return i18n::tr(*it);
    return message.isEmpty() ? i18n::tr(QStringLiteral("error_prefix")) : message;
}

// Takes the field names of a server error as well as those used by check(). An unknown key gives
// null, and run() then puts the message below the button.
FormField *ServerRegisterScreen::fieldFor(const QString &key) const
{
    if (key == QLatin1String("username"))
        return m_username;
    if (key == QLatin1String("password"))
        return m_password;
    if (key == QLatin1String("confirm"))
        return m_confirm;
    if (key == QLatin1String("invite_code"))
        return m_invite;
    if (key == QLatin1String("claim_token"))
        return m_claim;
    return nullptr;
}

std::optional<QString> ServerRegisterScreen::fieldProblem(const QString &key) const
{
    // The checks run in order: the other fields get values that pass, so only this one can fail.
    QString username = QStringLiteral("valid");
    // The fillers pass every rule: "valid" has 5 characters within 3 to 32, this password has 14
    // within 8 to 256, and "-" is not empty.
    QString password = QStringLiteral("valid password");
    QString confirmation = password;
    QString invite = QStringLiteral("-");
    if (key == QLatin1String("username"))
        username = m_username->text();
    // The confirmation is judged against the real password. If that is itself too short, as with
    // "abc" against "abd", check() stops at the password, the failing field differs from the key,
    // and the confirmation shows no error.
    if (key == QLatin1String("password") || key == QLatin1String("confirm")) {
        password = m_password->text();
        confirmation = key == QLatin1String("confirm") ? m_confirm->text() : password;
    }
    if (key == QLatin1String("invite_code"))
        invite = m_invite->text();
    const auto failure = check(m_info, username, password, confirmation, invite, m_claim->text());
    if (failure && failure->field == key)
        return i18n::tr(failure->messageKey);
    return std::nullopt;
}

void ServerRegisterScreen::clearFieldErrors()
{
    for (FormField *f : {m_username, m_password, m_confirm, m_invite, m_claim})
        f->setErrorText(std::nullopt);
}

// Shows or hides the token and its hint and puts in a new toggle with the matching arrow. A
// pointer got from claimToggle() is therefore good only until the next switch.
void ServerRegisterScreen::setShowClaim(bool show)
{
    if (show == m_showClaim)
        return;
    m_showClaim = show;
    m_claim->setVisible(show);
    m_claimHint->setVisible(show);
    auto *toggle =
        new GlyphButton(i18n::tr(QStringLiteral("offgrid_owner_claim")),
                        show ? offgrid_glyphs::expandLess : offgrid_glyphs::expandMore, 20, ButtonVariant::text);
    connect(toggle, &QPushButton::clicked, this, [this] { setShowClaim(!m_showClaim); });
    // replaceWidget() hands back the old layout item, which the caller has to delete, and makes
    // the new toggle a child of the box.
    delete m_claimToggle->parentWidget()->layout()->replaceWidget(m_claimToggle, toggle); // the item is ours
    m_claimToggle->hide();
    // This may run inside the old button's own clicked signal, where deleting it at once would
    // destroy the sender. It is hidden until the event loop removes it.
    m_claimToggle->deleteLater();
    m_claimToggle = toggle;
}

void ServerRegisterScreen::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    if (!error.isEmpty())
        m_error->setContentsMargins(0, 16, 0, 0);
}

void ServerRegisterScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setBusy(busy);
    m_toLogin->setEnabled(!busy);
}

void ServerRegisterScreen::submit()
{
    if (m_busy)
        return;
    clearFieldErrors();
    setError({});
    // Every field shows its own error once, under it; none is repeated below the button.
    bool valid = true;
    for (FormField *field : {m_username, m_password, m_confirm, m_invite}) {
        field->setAutovalidate(true);
        // validate() stands on the left so that it runs for every field; the other way round, the
        // first failure would skip the rest.
        valid = field->validate() && valid;
    }
    if (!valid)
        return;
    setBusy(true);
    setError({});
    // What is sent matches what was checked: name, invite and token trimmed, the password
    // untouched.
    async::detach(
        this,
        run(m_username->text().trimmed(), m_password->text(), m_invite->text().trimmed(), m_claim->text().trimmed()),
        "offgrid registration");
}

// Works like the sign-in's run(), with one addition: the field name, its message and the wish to
// open the claim part are copied out of the exception, because it is gone after the catch and the
// widgets may be touched only behind the guard.
QCoro::Task<> ServerRegisterScreen::run(QString username, QString password, QString invite, QString claim)
{
    async::OwnerGuard guard(this);
    const QPointer<Navigator> navigator = Navigator::of(this);
    const QPointer<ServerRegisterScreen> self(this);
    // Read before the first wait: the handlers below run whether or not the screen is still there.
    const QString host = m_info.host();
    QString error;
    std::optional<QString> field;
    QString fieldMessage;
    bool openClaim = false;
    try {
        auto registering = m_app.offgrid().registerAccount(m_info.url(), username, password, invite, claim);
        const Json answer = co_await std::move(registering);
        if (!guard)
            co_return;
        auto entering = offgrid_ui::enterOffgridSession(
            &m_app, navigator, [self] { return self.isNull(); }, m_info, m_onSession, answer, username);
        co_await std::move(entering);
    } catch (const ApiException &e) {
        field = e.field;
        fieldMessage = e.error;
        error = messageForCode(e.code.value_or(QString()), e.error);
        openClaim = e.code == QStringLiteral("CLAIM_INVALID");
    } catch (const OffgridConnectException &e) {
        qCDebug(lcAuth).noquote() << QStringLiteral("[auth] offgrid register transport failure: ") + e.toString();
        error = i18n::trArgs(QStringLiteral("offgrid_err_unknown"), {{QStringLiteral("host"), host}});
    } catch (...) {
        error = offgrid_ui::errorPrefixed(async::describe(std::current_exception()));
    }
    if (!guard || error.isEmpty())
        co_return;
    // Old field errors go before the new one is set, and the claim part opens before the field is
    // looked up, so the token field is no longer hidden itself when its error is placed.
    clearFieldErrors();
    if (openClaim)
        setShowClaim(true);
    FormField *errorField = field ? fieldFor(*field) : nullptr;
    if (errorField && !errorField->isHidden()) {
        // Under its field only; the field's next edit checks it again.
        errorField->setErrorText(fieldMessage.isEmpty() ? error : fieldMessage);
        error.clear();
    }
    setError(error);
    setBusy(false);
}

// Takes the code as it stands in the field now, so an edited or pasted invite survives the way to
// sign-in and back.
void ServerRegisterScreen::openLogin()
{
    const QString code = m_invite->text().trimmed();
    if (OffgridFlowHost *host = OffgridFlowHost::maybeOf(this)) {
        if (host->onLogin)
            host->onLogin(m_info, code);
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        AppContext *app = &m_app;
        navigator->replace({QStringLiteral("offgrid_login"), [app, info = m_info, code, onSession = m_onSession] {
                                return new ServerLoginScreen(*app, info, code, onSession);
                            }});
    }
}
