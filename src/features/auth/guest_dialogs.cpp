/*
 * Builds the dialogs that turn a guest into a full account, and hooks them into the shell. An
 * upgrade runs by form (submit) or by Google sign-in (SsoController through its Host callbacks);
 * both end in completeUpgrade, which renews the stored session and drops the guest claim. These
 * coroutines can outlive their dialog, so they hold QPointers or guards and test them after each
 * await before touching it. If the dialog has gone, the account side is still finished.
 * UpgradeAccountDialog reports its end once, through finishedWith, which showUpgradeAccountDialog
 * turns into a value to await.
 */
#include "features/auth/guest_dialogs.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/forms/form_field.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"
#include "core/analytics/analytics.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/token_manager.h"
#include "core/auth/auth_support.h"
#include "core/auth/guest_auth.h"
#include "core/auth/loopback_signin.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/pending_join.h"
#include "features/auth/login_screen.h"
#include "features/auth/sign_in_views.h"
#include "features/home/home_screen.h"
#include "features/shell/shell_hooks.h"

namespace {

constexpr int kDialogWidth = 440;
// Space on each side. The upgrade dialog adds it twice to its content width: 440 + 2 * 24 = 488.
constexpr int kPadding = 24;

// The size is cut to whole pixels. The colour is copied into the label's palette, so it stays as
// it was at the call until the label is styled again.
void styleLabel(QLabel *label, qreal size, int weight, const QColor &color)
{
    QFont font = label->font();
    font.setPixelSize(int(size));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Plain text, wrapping: server texts and texts holding them are never read as markup.
QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// `text` as a button shows it literally: every "&" doubled, so none is read as a shortcut marker
// (a translated "Accept & continue" keeps its "&").
QString literalButtonText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QColor dangerText()
{
    // The error line's red, readable on either brightness.
    return AppColors::isLight() ? QColor(0xB4, 0x23, 0x18) : QColor(0xF4, 0x43, 0x36);
}

// The theme record of the palette in force (the one the appearance host applied).
AppTheme currentTheme()
{
    return buildAppTheme(AppColors::palette());
}

// The account is a full one now: the cached profile goes, the new tokens (if any) are stored and
// the guest claim is dropped; this runs to its end even when the dialog has gone.
QCoro::Task<bool> completeUpgrade(QPointer<AppContext> app, std::optional<TokenPair> tokens)
{
    if (!app)
        co_return false;
    // Read before new tokens are stored, so the cache entry dropped is that of the user signed in
    // until now.
    if (const auto uid = app->tokens().currentUserId())
        app->session().profiles().invalidateCache(*uid);
    // Without a pair the present tokens stay in use; the form's upgrade comes this way.
    if (tokens) {
        auto storing = app->tokens().setTokens(tokens->first, tokens->second);
        co_await std::move(storing);
    }
    // The context may have gone while the tokens were being stored, so it is checked again before
    // it is dereferenced.
    if (!app)
        co_return false;
    auto dropping = guest::dropGuestClaim(*app);
    // False here, or from the checks above, tells finishUpgrade that the session couldn't be
    // brought up to date, and it then shows the stale-session error instead of closing.
    const bool dropped = co_await std::move(dropping);
    co_return dropped;
}

// The upgrade's end when its dialog has gone meanwhile.
QCoro::Task<> completeUpgradeOnly(QPointer<AppContext> app)
{
    auto completing = completeUpgrade(std::move(app), std::nullopt);
    co_await std::move(completing);
}

// Takes the anchor as a QPointer, so one destroyed before the question is asked becomes null and
// the dialog opens without a parent.
QCoro::Task<bool> askTerms(QPointer<QWidget> anchor)
{
    auto asking = confirmSsoTerms(anchor.data());
    const bool accepted = co_await std::move(asking);
    co_return accepted;
}

QCoro::Task<bool> runChoice(ChoiceDialog *dialog)
{
    // Completes when the dialog closes, even when it is destroyed with its parent.
    QPointer<ChoiceDialog> guard(dialog);
    // The signal and the answer are shared with the handlers below, so they stay valid whichever
    // of the dialog and this coroutine ends first.
    auto done = std::make_shared<async::CompletionSignal>();
    auto accepted = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, done.get(), [accepted, done](int result) {
        *accepted = result == QDialog::Accepted;
        done->complete();
    });
    // A dialog destroyed without finishing leaves the answer at false, so callers see it as a
    // refusal.
    QObject::connect(dialog, &QObject::destroyed, done.get(), [done] { done->complete(); });
    dialog->open();
    co_await done->wait();
    // The dialog belongs to this function once passed in, and callers must not use it afterwards.
    // It is deleted later because this code may be resuming from inside the dialog's own finished
    // signal.
    if (guard)
        guard->deleteLater();
    co_return *accepted;
}

} // namespace

// ---- SsoButtons ----------------------------------------------------------------------------------

SsoButtons::SsoButtons(SsoController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_google(new QPushButton(QStringLiteral("Google"), this))
{
    setButtonVariant(m_google, ButtonVariant::outlined);
    m_google->setMinimumHeight(48);
    QFont font = m_google->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    m_google->setFont(font);
    m_google->setIcon(QIcon());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_google);
    // The sign-in is detached with the controller as its owner, not this row of buttons.
    connect(m_google, &QPushButton::clicked, this, [this] {
        if (m_controller)
            async::detach(m_controller, m_controller->signInWithGoogle(), "Google sign-in");
    });
}

void SsoButtons::setDisabled(bool disabled)
{
    m_google->setEnabled(!disabled);
}

// ---- ChoiceDialog --------------------------------------------------------------------------------

ChoiceDialog::ChoiceDialog(QString title, QWidget *body, QString cancelText, QString confirmText, int width,
                           QWidget *parent)
    : QDialog(parent), m_cancel(new QPushButton(literalButtonText(std::move(cancelText)))),
      m_confirm(new QPushButton(literalButtonText(std::move(confirmText))))
{
    // The dialog takes over body, so callers may pass one without a parent. Both buttons end in
    // the standard accept and reject, and runChoice reads its answer from the result code they
    // set.
    setModal(true);
    setWindowTitle(title);
    setFixedWidth(width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, 16);
    column->setSpacing(14);
    auto *heading = plainLabel(this);
    heading->setText(title);
    styleLabel(heading, 18, 700, AppColors::onSurface());
    column->addWidget(heading);
    body->setParent(this);
    column->addWidget(body);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    setButtonVariant(m_cancel, ButtonVariant::text);
    setButtonVariant(m_confirm, ButtonVariant::filled);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

void ChoiceDialog::paintEvent(QPaintEvent *)
{
    // Taken from the palette at each paint, so an open dialog follows a theme change when it is
    // repainted.
    const AppTheme theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), 0, theme.dialog.fill, theme.dialog.border);
}

ChoiceDialog *makeSsoTermsDialog(QWidget *parent)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *text = plainLabel(body);
    text->setText(i18n::tr(QStringLiteral("sso_terms_body")));
    styleLabel(text, 14, 400, AppColors::textSecondary());
    column->addWidget(text);
    column->addWidget(new TermsLine(QString(), Qt::AlignLeft, body));
    // The dialog is returned unopened. confirmSsoTerms hands it to runChoice, which opens it and
    // deletes it.
    auto *dialog =
        new ChoiceDialog(i18n::tr(QStringLiteral("sso_terms_title")), body, i18n::tr(QStringLiteral("cancel")),
                         i18n::tr(QStringLiteral("accept_and_continue")), 420, parent);
    dialog->setObjectName(QStringLiteral("ssoTermsDialog"));
    return dialog;
}

// True only when the confirm button was used; cancelling, Escape and the dialog going with its
// parent all give false. The parent is the anchor's window, so the question is modal over that
// whole window.
QCoro::Task<bool> confirmSsoTerms(QWidget *anchor)
{
    auto asking = runChoice(makeSsoTermsDialog(anchor ? anchor->window() : nullptr));
    const bool accepted = co_await std::move(asking);
    co_return accepted;
}

// Only "apple" reads as Apple; any other provider, an empty one included, reads as Google. With no
// masked address a separate text is used, so no gap is left in the sentence.
QString accountExistsText(const QString &provider, const QString &maskedEmail)
{
    const QString label = provider == QLatin1String("apple") ? QStringLiteral("Apple") : QStringLiteral("Google");
    if (!maskedEmail.isEmpty())
        return i18n::trArgs(QStringLiteral("sso_account_exists_body"),
                            {{QStringLiteral("provider"), label}, {QStringLiteral("email"), maskedEmail}});
    return i18n::trArgs(QStringLiteral("sso_account_exists_body_no_email"), {{QStringLiteral("provider"), label}});
}

ChoiceDialog *makeAccountExistsDialog(const QString &text, QWidget *parent)
{
    // Made without a parent because the ChoiceDialog below takes it over.
    auto *body = plainLabel(nullptr);
    body->setObjectName(QStringLiteral("accountExistsText"));
    body->setText(text);
    styleLabel(body, 14, 400, AppColors::textSecondary());
    auto *dialog =
        new ChoiceDialog(i18n::tr(QStringLiteral("sso_account_exists_title")), body, i18n::tr(QStringLiteral("cancel")),
                         i18n::tr(QStringLiteral("sign_in")), 400 + 2 * kPadding, parent);
    dialog->setObjectName(QStringLiteral("accountExistsDialog"));
    return dialog;
}

// ---- UpgradeAccountDialog ------------------------------------------------------------------------

UpgradeAccountDialog::UpgradeAccountDialog(AppContext &app, std::optional<QString> reason, QWidget *parent)
    : QDialog(parent), m_app(&app), m_reason(std::move(reason)),
      m_description(new KitText(
          {}, TextStyleSpec{14, 500, 0, 1.35}, [] { return AppColors::textSecondary(); }, KitText::Mode::wrap)),
      m_ssoButtons(nullptr),
      m_or(new KitText(
          {}, TextStyleSpec{12, 500, 0, 1.2}, [] { return AppColors::textSecondary(); }, KitText::Mode::wrap)),
      m_email(new FormField(QStringLiteral("email"))), m_username(new FormField(QStringLiteral("username"))),
      m_password(new FormField(QStringLiteral("password"))), m_errorLabel(plainLabel(nullptr)),
      m_cancel(new QPushButton), m_submit(new GamifiedPrimaryButton(QString()))
{
    setModal(true);
    setObjectName(QStringLiteral("upgradeAccountDialog"));
    setFixedWidth(kDialogWidth + 2 * kPadding);

    // The sign-in flow may call back after the dialog has gone, so the callbacks hold a QPointer
    // and test it instead of capturing this.
    QPointer<UpgradeAccountDialog> self(this);
    SsoController::Host host;
    // A finished dialog counts as not shown even though the object may live a little longer.
    host.isShown = [self] { return self && !self->m_finished; };
    host.onBusy = [self](bool busy) {
        if (self)
            self->setBusy(busy);
    };
    host.onMessage = [self](std::optional<QString> message) {
        if (self)
            self->setError(std::move(message));
    };
    // The context is captured next to the dialog, so an upgrade the server has already made can be
    // completed without the dialog. Tokens are passed on only as a full pair; if either is
    // missing, none are stored and the present session is kept.
    host.onUpgraded = [self, app = m_app](Json answer) {
        std::optional<TokenPair> tokens;
        const auto access = auth::tokenText(answer, "access_token");
        const auto refresh = auth::tokenText(answer, "refresh_token");
        if (access && refresh)
            tokens = TokenPair{*access, *refresh};
        return finishUpgradeFor(self, app, std::move(tokens));
    };
    host.onAccountExists = [self](SsoAccountExists info) { return accountExistsFor(self, std::move(info)); };
    host.confirmTerms = [self] { return askTerms(self.data()); };
    m_sso = new SsoController(app, SsoMode::upgradeGuest, std::move(host), this);
    m_sso->init();
    m_ssoButtons = new SsoButtons(m_sso);

    m_email->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_password->setPassword(true);
    // A field's own rule first, then what the service said about it; once a submit showed errors
    // every edit checks the field again, so an error goes as soon as the value is right.
    m_email->setValidator([this](const QString &value) -> std::optional<QString> {
        // Just a rough check for an "@", with outer spaces ignored as in submit; the finer
        // judgement comes back from the server as a refusal.
        const QString t = value.trimmed();
        if (t.isEmpty() || !t.contains(QLatin1Char('@')))
            return i18n::tr(QStringLiteral("email_invalid"));
        return serverError(QStringLiteral("email"));
    });
    m_username->setValidator([this](const QString &value) -> std::optional<QString> {
        // Counted after trimming, because submit sends the trimmed name: "ab " has 2 characters
        // and fails.
        if (value.trimmed().size() < 3)
            return i18n::tr(QStringLiteral("username_too_short"));
        return serverError(QStringLiteral("username"));
    });
    m_password->setValidator([this](const QString &value) -> std::optional<QString> {
        // The password is counted as typed, spaces included, and submit sends it the same way.
        if (value.size() < 8)
            return i18n::tr(QStringLiteral("password_too_short"));
        return serverError(QStringLiteral("password"));
    });
    const std::pair<const char *, FormField *> fields[] = {
        {"username", m_username}, {"email", m_email}, {"password", m_password}};
    // The handlers below copy key and field by value, since the loop's own variables are gone by
    // the time an edit arrives.
    for (const auto &[key, field] : fields) {
        // The field checked itself before this edit reached us: check again without the refusal.
        connect(field, &FormField::edited, this, [this, key = QString::fromLatin1(key), field = field] {
            clearServerError(key);
            // Autovalidation is switched on by the first submit, so a form still being filled in
            // for the first time shows no errors while typing.
            if (field->autovalidate())
                field->validate();
        });
        connect(field, &FormField::submitted, this, [this] {
            if (!m_busy)
                async::detach(this, submit(), "guest upgrade");
        });
    }
    styleLabel(m_errorLabel, 13, 500, dangerText());
    m_errorLabel->setObjectName(QStringLiteral("upgradeError"));
    m_errorLabel->hide();
    m_or->setAlignment(Qt::AlignHCenter);
    setButtonVariant(m_cancel, ButtonVariant::text);
    m_submit->setOnPressed([this] { async::detach(this, submit(), "guest upgrade"); });
    // Cancel answers false, while closing the window or pressing Escape gives no answer at all;
    // callers can tell the two apart.
    connect(m_cancel, &QPushButton::clicked, this, [this] { finishWith(false); });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = plainLabel(content);
    title->setObjectName(QStringLiteral("upgradeTitle"));
    styleLabel(title, 20, 700, AppColors::onSurface());
    column->addWidget(title);
    column->addWidget(m_description);
    column->addWidget(m_ssoButtons);
    column->addWidget(m_or);
    // The order of the sign-up form.
    column->addWidget(m_username);
    column->addWidget(m_email);
    column->addWidget(m_password);
    column->addWidget(m_errorLabel);
    column->addWidget(new TermsLine(QStringLiteral("continue_terms_prefix"), Qt::AlignHCenter, content));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come after setWidget, which turns the background fill on for the widget it is given.
    // With it off, here and on the viewport, the box painted by paintEvent shows through.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPadding, kPadding, kPadding, 16);
    outer->setSpacing(16);
    outer->addWidget(scroll, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_submit);
    outer->addLayout(actions);
    // Called once the layouts are built, because retranslate looks the title up by name among this
    // dialog's children, and before that the title isn't one of them.
    retranslate();
    resize(width(), 640);
}

// Destroyed along with its parent, without having been closed: listeners still get their one
// answer, which is none. After finishWith has run, nothing more is sent.
UpgradeAccountDialog::~UpgradeAccountDialog()
{
    if (!m_finished)
        Q_EMIT finishedWith(m_outcome);
}

void UpgradeAccountDialog::retranslate()
{
    if (auto *title = findChild<QLabel *>(QStringLiteral("upgradeTitle")))
        title->setText(i18n::tr(QStringLiteral("upgrade_account_title")));
    // A reason given by the caller is shown as it came and isn't translated again; only the
    // default text follows the language.
    m_description->setText(m_reason.value_or(i18n::tr(QStringLiteral("upgrade_account_desc"))));
    m_or->setText(i18n::tr(QStringLiteral("upgrade_or_email")));
    m_cancel->setText(literalButtonText(i18n::tr(QStringLiteral("cancel"))));
    m_submit->setText(i18n::tr(QStringLiteral("upgrade_account_cta")));
}

void UpgradeAccountDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void UpgradeAccountDialog::paintEvent(QPaintEvent *)
{
    const AppTheme theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), 0, theme.dialog.fill, theme.dialog.border);
}

void UpgradeAccountDialog::closeEvent(QCloseEvent *event)
{
    // Closed from outside (the window's close button): dismissed, no answer.
    finishWith(std::nullopt);
    QDialog::closeEvent(event);
}

// Escape arrives here. The base reject isn't called, because finishWith closes the dialog itself
// and must run first to send the answer.
void UpgradeAccountDialog::reject()
{
    finishWith(std::nullopt);
}

// Every way of closing ends here, and only the first call counts. m_finished is set before
// anything else, so code resumed by the steps below already sees the dialog as over.
void UpgradeAccountDialog::finishWith(std::optional<bool> outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    m_outcome = outcome;
    // Closing the question on top ends its runChoice with false, so onSsoAccountExists stops
    // instead of waiting on.
    if (m_exists)
        m_exists->reject();
    Q_EMIT finishedWith(outcome);
    hide();
    // The result code can't tell false from no answer, both being Rejected; the full answer
    // travels by finishedWith alone. With WA_DeleteOnClose set, done also gets the dialog deleted,
    // so callers should leave its members alone afterwards.
    QDialog::done(outcome.value_or(false) ? QDialog::Accepted : QDialog::Rejected);
}

// Busy switches off Cancel, the submit button and the Google button, but Escape and the window's
// close button still dismiss the dialog. That is why a running upgrade must be able to finish
// without it.
void UpgradeAccountDialog::setBusy(bool busy)
{
    if (m_finished)
        return;
    m_busy = busy;
    m_submit->setLoading(busy);
    m_submit->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_ssoButtons->setDisabled(busy);
}

// Passing none empties and hides the line. Calls after the end are ignored, so a late message from
// the sign-in flow changes nothing.
void UpgradeAccountDialog::setError(std::optional<QString> error)
{
    if (m_finished)
        return;
    m_error = std::move(error);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

bool UpgradeAccountDialog::validateForm()
{
    bool ok = true;
    for (FormField *field : {m_username, m_email, m_password}) {
        field->setAutovalidate(true);
        // validate stands on the left so that it runs for every field. The other way round, the
        // first failure would skip the rest, and their errors wouldn't show.
        ok = field->validate() && ok;
    }
    return ok;
}

std::optional<QString> UpgradeAccountDialog::serverError(const QString &key) const
{
    const auto it = m_serverErrors.constFind(key);
    if (it == m_serverErrors.constEnd())
        return std::nullopt;
    return *it;
}

// Editing one field drops that field's refusal and the general line, while refusals on the other
// fields stay until they are edited or the form is sent again.
void UpgradeAccountDialog::clearServerError(const QString &key)
{
    m_serverErrors.remove(key);
    setError(std::nullopt);
}

void UpgradeAccountDialog::clearServerErrors()
{
    m_serverErrors.clear();
    setError(std::nullopt);
}

// Known codes are filed under a field name, and anything else goes to the line under the form.
// EMAIL_TAKEN, for example, stores the "email_taken" text under "email". An unknown code with no
// message shows the status number instead.
void UpgradeAccountDialog::handleRefusal(const ApiException &e)
{
    static const QHash<QString, QPair<QString, QString>> table = {
        {QStringLiteral("EMAIL_TAKEN"), {QStringLiteral("email"), QStringLiteral("email_taken")}},
        {QStringLiteral("USERNAME_TAKEN"), {QStringLiteral("username"), QStringLiteral("username_taken")}},
        {QStringLiteral("EMAIL_INVALID"), {QStringLiteral("email"), QStringLiteral("email_invalid")}},
        {QStringLiteral("USERNAME_INVALID"), {QStringLiteral("username"), QStringLiteral("username_invalid")}},
        {QStringLiteral("PASSWORD_TOO_SHORT"), {QStringLiteral("password"), QStringLiteral("password_too_short")}},
        {QStringLiteral("PASSWORD_REQUIRED"), {QStringLiteral("password"), QStringLiteral("password_too_short")}},
        {QStringLiteral("PASSWORD_TOO_LONG"), {QStringLiteral("password"), QStringLiteral("password_too_long")}},
    };
    const auto it = table.constFind(e.code.value_or(QString()));
    if (it != table.cend())
        m_serverErrors.insert(it->first, i18n::tr(it->second));
    else
        setError(e.error.isEmpty()
                     ? i18n::tr(QStringLiteral("error_prefix")) + QStringLiteral(": ") + QString::number(e.status)
                     : e.error);
    // The stored refusal becomes visible only through the validators, which return it once the
    // field's own rule passes, so they are run again here.
    validateForm();
}

QCoro::Task<> UpgradeAccountDialog::submit()
{
    if (m_busy || m_finished)
        co_return;
    // Must come before validateForm: the validators also return stored refusals, so one left from
    // the last attempt would block this one before it was sent.
    clearServerErrors();
    if (!validateForm())
        co_return;
    // Guard and context pointer are both taken before the request, since members can't be read
    // once the dialog has gone.
    async::OwnerGuard guard(this);
    const QPointer<AppContext> app = m_app;
    if (!app)
        co_return;
    setBusy(true);
    Json body{{"email", m_email->text().trimmed()},
              {"username", m_username->text().trimmed()},
              {"password", m_password->text()},
              {"terms_accepted", true}};
    if (const auto &code = app->pendingReferral().code())
        body["referral_code"] = *code;
    // This coroutine's own share of the client keeps it alive until the request ends.
    std::shared_ptr<ApiClient> core = app->session().api().coreApi;
    auto posting = auth::caught(core->post(QStringLiteral("/auth/upgrade"), body));
    const auth::Caught<Json> answer = co_await std::move(posting);
    if (!answer.error) {
        // Tested again because the context may have gone during the request. The referral code is
        // cleared only after a success, so a failed attempt can send it again.
        if (app) {
            app->pendingReferral().clear();
            async::detach(app->analytics().capture(QStringLiteral("guest_upgraded"), Json{{"provider", "email"}}),
                          "upgrade analytics");
        }
        const auto it = answer.value->find("email_verification_required");
        // Only a JSON true asks for the mail notice; a missing key or any other value counts as
        // no.
        const bool verify = answer.value->is_object() && it != answer.value->end() && *it == Json(true);
        // The server has made the upgrade by now, so with the dialog gone the account side is
        // still completed, just without a notice or an answer.
        auto finishing = guard ? finishUpgrade(verify, std::nullopt) : completeUpgradeOnly(app);
        co_await std::move(finishing);
    } else if (auth::isRefusal(answer.error, 0, QStringLiteral("NOT_GUEST"))) {
        // The server says this account is no longer a guest, so the aim is already met. It is
        // handled as a success, without a mail notice, and not shown as an error.
        auto finishing = guard ? finishUpgrade(false, std::nullopt) : completeUpgradeOnly(app);
        co_await std::move(finishing);
    } else if (guard) {
        // Rethrown to sort it by type: an answer from the service can be tied to a field, while
        // anything else gets a general line with its description.
        try {
            std::rethrow_exception(answer.error);
        } catch (const ApiException &e) {
            handleRefusal(e);
        } catch (...) {
            setError(i18n::tr(QStringLiteral("error_prefix")) + QStringLiteral(": ") + failureText(answer.error));
        }
    }
    // The awaits above may have ended the dialog, so the guard is asked once more. If the dialog
    // has finished but still exists, setBusy does nothing.
    if (guard)
        setBusy(false);
}

QCoro::Task<> UpgradeAccountDialog::finishUpgrade(bool emailVerificationRequired, std::optional<TokenPair> tokens)
{
    // After the await the code goes through this pointer, because the dialog can be closed or
    // deleted while the session is renewed.
    QPointer<UpgradeAccountDialog> self(this);
    auto completing = completeUpgrade(m_app, std::move(tokens));
    const bool ok = co_await std::move(completing);
    if (!self || self->m_finished)
        co_return;
    if (!ok) {
        // The dialog stays open with the error and isn't finished, so the caller doesn't take this
        // for a completed upgrade.
        self->setError(i18n::tr(QStringLiteral("upgrade_session_stale")));
        co_return;
    }
    if (emailVerificationRequired) {
        self->m_notice = i18n::tr(QStringLiteral("check_email"));
        // Shown through the parent when there is one, because this dialog closes right after and
        // the toast has to outlast it.
        if (ToastMessenger *toasts = ToastMessenger::of(self->parentWidget() ? self->parentWidget() : self.data()))
            toasts->show(Toast{self->m_notice, std::chrono::milliseconds(4000)});
    }
    self->finishWith(true);
}

QCoro::Task<> UpgradeAccountDialog::finishUpgradeFor(QPointer<UpgradeAccountDialog> dialog, QPointer<AppContext> app,
                                                     std::optional<TokenPair> tokens)
{
    // With the dialog still there, its own finishUpgrade also handles errors and closing. No mail
    // notice is asked for on this path.
    if (dialog) {
        auto finishing = dialog->finishUpgrade(false, std::move(tokens));
        co_await std::move(finishing);
        co_return;
    }
    // The dialog was dismissed while the upgrade ran: the session still becomes the full account.
    auto completing = completeUpgrade(std::move(app), std::move(tokens));
    co_await std::move(completing);
}

QCoro::Task<> UpgradeAccountDialog::accountExistsFor(QPointer<UpgradeAccountDialog> dialog, SsoAccountExists info)
{
    // Unlike an upgrade, this needs the user's choice, so without a dialog nothing is done and the
    // guest session stays.
    if (!dialog)
        co_return;
    auto asking = dialog->onSsoAccountExists(std::move(info));
    co_await std::move(asking);
}

QCoro::Task<> UpgradeAccountDialog::onSsoAccountExists(SsoAccountExists info)
{
    if (m_finished)
        co_return;
    QPointer<UpgradeAccountDialog> self(this);
    // Kept in a member so that finishWith can close the question if the upgrade dialog ends first.
    m_exists = makeAccountExistsDialog(accountExistsText(info.credential.provider, info.maskedEmail), this);
    auto asking = runChoice(m_exists);
    const bool signIn = co_await std::move(asking);
    if (!signIn || !self || self->m_finished)
        co_return;
    auto switching = info.signInInstead();
    const std::optional<TokenPair> pair = co_await std::move(switching);
    // No pair means there is nothing to switch to: the upgrade dialog stays open and the guest
    // session is untouched. The same test stops a switch the user dismissed while waiting.
    if (!pair || !self || self->m_finished)
        co_return;
    if (!self->m_app)
        co_return;
    const ShellHooks &hooks = shellHooks(*self->m_app);
    AppContext *app = self->m_app;
    // A switcher set in the hooks takes precedence, and guest::switchCoreSession is used when
    // there is none. It is copied into a local, so it can be called after the dialog has finished.
    const auto switcher = hooks.sessionSwitcher
                              ? hooks.sessionSwitcher
                              : decltype(hooks.sessionSwitcher)([app](QString access, QString refresh) {
                                    return guest::switchCoreSession(*app, std::move(access), std::move(refresh));
                                });
    // The switch ends this session, and this dialog goes with its session's root.
    self->finishWith(false);
    // From here on only locals are used. The dialog is closed and can't show a failure any more,
    // so one is caught and written to the log.
    auto moving = auth::caughtVoid(switcher(pair->first, pair->second));
    const auth::Failure failure = co_await std::move(moving);
    if (failure.error)
        qCWarning(lcAuth).noquote() << QStringLiteral("[auth] switching to the existing account failed: ") +
                                           async::describe(failure.error);
}

QCoro::Task<std::optional<bool>> showUpgradeAccountDialog(AppContext &app, QWidget *anchor,
                                                          std::optional<QString> reason)
{
    auto *dialog = new UpgradeAccountDialog(app, std::move(reason), overlay::hostFor(anchor));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto done = std::make_shared<async::CompletionSignal>();
    // Starts as no answer, which is what a dismissal returns. True means upgraded; false means
    // cancelled, or left to sign in to the existing account.
    auto outcome = std::make_shared<std::optional<bool>>();
    QObject::connect(dialog, &UpgradeAccountDialog::finishedWith, done.get(),
                     [done, outcome](std::optional<bool> result) {
                         *outcome = result;
                         done->complete();
                     });
    // A dialog that goes with its session's root ends the wait too (as a dismissal).
    QObject::connect(dialog, &QObject::destroyed, done.get(), &async::CompletionSignal::complete);
    // Opened only after both handlers are connected, so an early end can't be missed.
    dialog->open();
    co_await done->wait();
    co_return std::optional<bool>(*outcome);
}

// ---- wiring ------------------------------------------------------------------------------------

namespace {
QCoro::Task<> openUpgradeDialog(QPointer<AppContext> app, QPointer<QWidget> anchor)
{
    if (!app)
        co_return;
    // The answer isn't needed here, since the dialog has done its work on the session by itself.
    auto showing = showUpgradeAccountDialog(*app, anchor.data());
    co_await std::move(showing);
}
} // namespace

// Fills three entries in the shell's hooks, so code that uses them needs no knowledge of these
// dialogs: starting as a guest, the sign-in row of the login screen, and opening the upgrade.
void installGuestFeature(AppContext &app)
{
    ShellHooks &hooks = shellHooks(app);
    hooks.guestStarter = [context = &app] { return guest::continueAsGuest(*context, QStringLiteral("auth_screen")); };
    hooks.ssoRowFactory = [context = QPointer<AppContext>(&app)](LoginScreen *screen) -> QWidget * {
        if (!context)
            return nullptr;
        QPointer<LoginScreen> target(screen);
        SsoController::Host host;
        // The flow reports to the login screen through a QPointer, so messages that arrive after
        // the screen has been replaced are dropped.
        host.isShown = [target] { return !target.isNull(); };
        host.onBusy = [target](bool busy) {
            if (target)
                target->setBusyFromFlow(busy);
        };
        host.onMessage = [target](std::optional<QString> message) {
            if (target)
                target->setMessageFromFlow(message);
        };
        host.confirmTerms = [target] { return askTerms(target.data()); };
        // The login screen owns the controller. onUpgraded and onAccountExists are left unset, as
        // those belong to the dialog's upgradeGuest mode.
        auto *controller = new SsoController(*context, SsoMode::signIn, std::move(host), screen);
        controller->init();
        return new SsoButtons(controller);
    };
    // Returns at once while the dialog runs on in a detached task. Context and anchor travel as
    // QPointers, and with the context gone nothing opens.
    hooks.guestUpgradeOpener = [context = QPointer<AppContext>(&app)](QWidget *anchor) {
        async::detach(openUpgradeDialog(context, anchor), "guest upgrade dialog");
    };
}
