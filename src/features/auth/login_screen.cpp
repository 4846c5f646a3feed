/*
 * Turns a small set of state members into one visible sign-in form. Event handlers and coroutines
 * change those members and then call rebuild(), which derives the texts, visibility and enabled
 * state from them. The request coroutines set m_busy before they wait, look through a QPointer
 * whether the screen still exists when they resume, store the outcome as a message or field error
 * and rebuild again. Field errors from the server reach the fields through their validators, so
 * they must be stored before validate() runs. Size changes take a separate path:
 * applyArrangement() picks the layout direction and fitColumn() then sets the column's minimum
 * height.
 */
#include "features/auth/login_screen.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/banners/app_mode_toggle.h"
#include "kit/banners/core_unreachable_banner.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/forms/form_field.h"
#include "app/navigation/navigator.h"
#include "app/root/least_screens.h"
#include "kit/theme/app_logo.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"
#include "core/auth/auth_flows.h"
#include "core/base/async.h"
#include "core/base/preferences.h"
#include "core/base/state.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/offgrid_server_store.h"
#include "core/shell/core_health.h"
#include "core/shell/username_rule.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/theme/theme_state.h"
#include "core/utils/format/responsive.h"
#include "features/auth/forgot_password_screen.h"
#include "features/auth/offgrid/offgrid_connect_panel.h"
#include "features/auth/sign_in_views.h"

namespace {
// Upper bound of the card's width; resizeEvent() sets the actual width and makes it smaller in a
// narrow window.
constexpr int kCardMaxWidth = 480;
constexpr int kCardRadius = 26;
constexpr int kWideCardFrom = 420;    // window width from which the card has its wide margins
// At exactly 900 the row still fits: margins 24 + 24, logo section 300, gap 56 and a card of 480
// add up to 884. Raising any of these means checking this threshold again.
constexpr int kSideBySideFrom = 900;  // window width from which the logo section stands beside the card
constexpr int kSideHeaderWidth = 300; // px of the logo section beside the card
constexpr int kSideGap = 56;          // px between the logo section and the card side by side
constexpr int kHeaderGap = 32;        // px between the logo section and the card one above the other
// Length of the scroll animation in revealMessage().
constexpr std::chrono::milliseconds kRevealDuration{250};

// Builds one line of the message block. It starts empty and uncoloured, because rebuild() sets its
// text, visibility and palette from the state.
QLabel *statusLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // server texts (reasons, addresses) are never markup
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Draws a soft round light: the colour has alpha 0.08 at the centre and fades to 0 at the rim, so
// the circle has no visible edge. A diameter of 320 reaches 160 px from the centre.
void paintGlow(QPainter &p, QPointF centre, qreal diameter, const QColor &color)
{
    QRadialGradient gradient(centre, diameter / 2.0);
    gradient.setColorAt(0, colors::withAlpha(color, 0.08));
    gradient.setColorAt(1, colors::withAlpha(color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(centre, diameter / 2.0, diameter / 2.0);
}
} // namespace

// The form card: rounded, on the card colour, with a soft border.
class LoginScreen::Card : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the middle of the 1 px border on pixel centres; without it
        // half of the stroke would fall outside the widget and be cut off.
        decoration::paintBox(&p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius,
                             AppColors::cardBackground(), BorderSide{AppColors::divider(), 1});
    }
};

// build() comes first because everything after it ends in rebuild(), which writes to the controls.
// From then on each change of the central service's health rebuilds the screen, so the controls
// lock and unlock without user action.
LoginScreen::LoginScreen(AppContext &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    build();
    auth::track(m_app, QStringLiteral("auth_screen_viewed"), Json{{"mode", "login"}});
    state::watch<CoreHealthState>(m_app.coreHealth().state(), this, [this](const CoreHealthState &) { rebuild(); });
    async::detach(this, m_app.coreHealth().probe(), "core health probe");
    // Asked early so that the self-hosted switch usually has its answer ready; selectOffgrid()
    // asks again if it has none.
    async::detach(this, probeSavedServers(), "saved self-hosted servers");
    retranslate();
    rebuild();
}

// Nothing to release by hand: the controls are children of the screen and Qt deletes them with it.
LoginScreen::~LoginScreen() = default;

// Creates every lasting control once and connects it. Only the rate-limit notice and the resend
// control are made later, by rebuild(), because they depend on a wait time or an address. Texts
// that depend on language or mode are left empty here.
void LoginScreen::build()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The viewport and the column stay unfilled so that the gradient and glows from paintEvent()
    // show through behind the card.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    m_scroll->setWidget(m_column);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    // Logo section above the card, or beside it in a wide window (so the whole card fits a window
    // of a laptop's height without scrolling).
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, m_column);
    m_layout->setSpacing(0);
    // Together with the stretch after the card this centres the content along the layout's
    // direction when there is room to spare.
    m_layout->addStretch(1);
    m_header = new QWidget(m_column);
    auto *header = new QVBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    auto *logo = new AppLogo(80, m_app.ui().theme(), std::nullopt, m_header);
    header->addWidget(logo, 0, Qt::AlignHCenter);
    header->addSpacing(12);
    m_productName = new KitText(
        QStringLiteral("Vebrin"), TextStyleSpec{34, 900}, [] { return AppColors::onSurface(); }, KitText::Mode::elide,
        m_header);
    m_productName->setAlignment(Qt::AlignHCenter);
    header->addWidget(m_productName);
    header->addSpacing(4);
    m_subtitle = new KitText(
        {}, TextStyleSpec{15, 500, 0, 1.3}, [] { return AppColors::textSecondary(); }, KitText::Mode::wrap, m_header);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setMaximumHeight(40); // two lines
    header->addWidget(m_subtitle);
    m_layout->addWidget(m_header);
    // Kept as a member because applyArrangement() turns it from a vertical gap into a horizontal
    // one.
    m_headerGap = new QSpacerItem(kHeaderGap, kHeaderGap, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout->addItem(m_headerGap);

    // Card.
    m_card = new Card(m_column);
    m_card->setMaximumWidth(kCardMaxWidth);
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setSpacing(16);
    m_layout->addWidget(m_card, 0, Qt::AlignHCenter);
    m_layout->addStretch(1);
    // The column is at least as high as its content at its width (wrapped lines included), so a
    // longer notice makes the page scroll instead of squeezing the fields above it.
    m_column->installEventFilter(this);
    // Needs the header, the gap and the card to exist already. The window's final width is not
    // known yet, so resizeEvent() calls it again.
    applyArrangement();

    // The first callback asks the health probe again, passing true, unlike the probe at start-up;
    // the second takes the same path as switching the mode toggle on.
    m_unreachable = new CoreUnreachableBanner(
        m_app.coreHealth().state(),
        [this] { async::detach(this, m_app.coreHealth().probe(true), "core health probe"); },
        [this] { async::detach(this, selectOffgrid(true), "self-hosted choice"); }, m_card);
    m_cardLayout->addWidget(m_unreachable);
    m_modeToggle = new AppModeToggle(
        false, [this](bool value) { async::detach(this, selectOffgrid(value), "self-hosted choice"); }, m_card);
    m_cardLayout->addWidget(m_modeToggle);

    // An installed factory may replace the self-hosted panel. The built-in panel is used both when
    // there is no factory and when the factory returns null, so m_offgridPanel is never null after
    // this.
    if (const auto &factory = m_app.shellHooks().offgridPanelFactory)
        m_offgridPanel = factory(m_card);
    if (!m_offgridPanel)
        m_offgridPanel = new OffgridConnectPanel(m_app, m_card);
    m_cardLayout->addWidget(m_offgridPanel);

    // Central-service body.
    m_centralBody = new QWidget(m_card);
    auto *body = new QVBoxLayout(m_centralBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    m_username = new FormField(QStringLiteral("username"), m_centralBody);
    m_email = new FormField(QStringLiteral("email"), m_centralBody);
    m_password = new FormField(QStringLiteral("password"), m_centralBody);
    m_password->setPassword(true);
    m_email->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // The address of the last sign-in on this machine, so signing in again takes the password only.
    if (const std::optional<Json> last = m_app.preferences().value(QString::fromLatin1(auth::kLastSignInEmailKey));
        last && last->is_string())
        m_email->setText(QString::fromStdString(last->get<std::string>()));
    m_username->input()->setInputMethodHints(Qt::ImhNoAutoUppercase);
    body->addWidget(m_username);
    body->addWidget(m_email);
    body->addWidget(m_password);

    m_forgotRow = new QWidget(m_centralBody);
    auto *forgotRow = new QHBoxLayout(m_forgotRow);
    forgotRow->setContentsMargins(0, 0, 0, 0);
    forgotRow->addStretch(1);
    m_forgot = new QPushButton(m_forgotRow);
    setButtonVariant(m_forgot, ButtonVariant::text);
    forgotRow->addWidget(m_forgot);
    body->addWidget(m_forgotRow);

    m_termsRow = new QWidget(m_centralBody);
    auto *termsColumn = new QVBoxLayout(m_termsRow);
    termsColumn->setContentsMargins(0, 0, 0, 0);
    termsColumn->setSpacing(6);
    auto *termsLine = new QHBoxLayout;
    termsLine->setSpacing(4);
    m_termsCheck = new TermsCheck(m_termsRow);
    m_termsLinks = new TermsLine(QString(), Qt::AlignLeading, m_termsRow);
    termsLine->addWidget(m_termsCheck);
    termsLine->addWidget(m_termsLinks, 1);
    termsColumn->addLayout(termsLine);
    m_mustAccept = new KitText(
        {}, TextStyleSpec{12.5, 500, 0, 1.3}, [] { return AppColors::statusText(AppColors::danger()); },
        KitText::Mode::wrap, m_termsRow);
    termsColumn->addWidget(m_mustAccept);
    body->addWidget(m_termsRow);

    // The button, and Enter in the password field, both end in submit(), which picks sign-in or
    // registration by the current mode.
    m_primary = new GamifiedPrimaryButton(
        QString(), [this] { submit(); }, {}, false, m_centralBody);
    m_primary->setSizePolicy(QSizePolicy::Expanding, m_primary->sizePolicy().verticalPolicy());
    body->addWidget(m_primary);

    m_divider = new QWidget(m_centralBody);
    auto *dividerRow = new QHBoxLayout(m_divider);
    dividerRow->setContentsMargins(0, 4, 0, 4);
    dividerRow->setSpacing(10);
    const auto line = [this] {
        auto *l = new QFrame(m_divider);
        l->setFrameShape(QFrame::HLine);
        l->setFixedHeight(1);
        l->setStyleSheet(QString());
        return l;
    };
    dividerRow->addWidget(line(), 1);
    m_dividerText = new KitText(
        {}, TextStyleSpec{12.5, 500}, [] { return AppColors::textSecondary(); }, KitText::Mode::elide, m_divider);
    dividerRow->addWidget(m_dividerText);
    dividerRow->addWidget(line(), 1);
    body->addWidget(m_divider);
    // The factory receives the screen itself, through which the row can report its progress;
    // adding the row to the layout then moves it under the central body. Without a factory the
    // pointer stays null, and later uses test for that.
    if (const auto &factory = m_app.shellHooks().ssoRowFactory)
        m_ssoRow = factory(this);
    if (m_ssoRow)
        body->addWidget(m_ssoRow);

    m_guestBlock = new QWidget(m_centralBody);
    auto *guest = new QVBoxLayout(m_guestBlock);
    guest->setContentsMargins(0, 0, 0, 0);
    guest->setSpacing(8);
    m_guestButton = new DashedBorderButton(glyphs::person, m_guestBlock);
    guest->addWidget(m_guestButton);
    guest->addWidget(new TermsLine(QStringLiteral("continue_terms_prefix"), Qt::AlignHCenter, m_guestBlock));
    body->addWidget(m_guestBlock);

    m_modeButton = new QPushButton(m_centralBody);
    setButtonVariant(m_modeButton, ButtonVariant::text);
    body->addWidget(m_modeButton, 0, Qt::AlignHCenter);
    m_cardLayout->addWidget(m_centralBody);

    // Message block: right under the fields, above the button, where the eye is after a refusal.
    m_messages = new QWidget(m_centralBody);
    m_messagesLayout = new QVBoxLayout(m_messages);
    m_messagesLayout->setContentsMargins(0, 0, 0, 0);
    m_messagesLayout->setSpacing(8);
    m_formErrorLabel = statusLabel(m_messages);
    m_messageLabel = statusLabel(m_messages);
    m_messagesLayout->addWidget(m_formErrorLabel);
    m_messagesLayout->addWidget(m_messageLabel);
    // Inserted at the index of the primary button, which pushes the button down one place. The
    // block is created last, so a plain addWidget() would put it below the mode button.
    body->insertWidget(body->indexOf(m_primary), m_messages);

    // Behaviour.
    m_username->setValidator([this](const QString &v) -> std::optional<QString> {
        // The local rule wins over a stored server refusal. No mode test is needed as in the other
        // two validators, since this field is shown and validated in sign-up mode only.
        if (auto e = usernameFieldError(v))
            return e;
        return serverError(auth::SignUpField::username);
    });
    m_email->setValidator([this](const QString &v) -> std::optional<QString> {
        // Signing in puts no local rules on the address or the password: an existing account may
        // have values that the sign-up rules would reject, and the server decides.
        if (!m_signUpMode)
            return std::nullopt;
        if (auto e = auth::emailFieldError(v))
            return e;
        return serverError(auth::SignUpField::email);
    });
    m_password->setValidator([this](const QString &v) -> std::optional<QString> {
        if (!m_signUpMode)
            return std::nullopt;
        if (auto e = auth::passwordFieldError(v))
            return e;
        return serverError(auth::SignUpField::password);
    });
    // A server refusal concerns the value that was sent, so the first edit of that field drops it.
    // The refusals of the other fields stay.
    connect(m_username, &FormField::edited, this, [this] { clearServerError(auth::SignUpField::username); });
    connect(m_email, &FormField::edited, this, [this] {
        clearServerError(auth::SignUpField::email);
        if (m_resend) // the resend control belongs to the address it was made for
            rebuild();
    });
    connect(m_password, &FormField::edited, this, [this] { clearServerError(auth::SignUpField::password); });
    connect(m_password, &FormField::submitted, this, [this] {
        // Enter reaches this even though the button is what gets disabled, so the blocked state is
        // tested here too.
        if (!isBlocked())
            submit();
    });
    // Enter walks through the form from username to email to password, and submits only from the
    // last field.
    connect(m_email, &FormField::submitted, this, [this] { m_password->setFocus(); });
    connect(m_username, &FormField::submitted, this, [this] { m_email->setFocus(); });
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        // Outside a navigator there is nowhere to push to and the click does nothing. The page
        // factory holds the application context rather than this screen, so it doesn't depend on
        // the screen's lifetime.
        if (Navigator *navigator = Navigator::of(this))
            navigator->push(
                {QStringLiteral("forgot_password"), [app = &m_app] { return new ForgotPasswordScreen(*app); }});
    });
    // m_termsAccepted is the truth and the check box only mirrors it. Accepting also removes the
    // reminder; unticking doesn't bring it back until the next attempt to register.
    connect(m_termsCheck, &QAbstractButton::toggled, this, [this](bool on) {
        m_termsAccepted = on;
        if (on)
            m_showTermsRequired = false;
        rebuild();
    });
    connect(m_guestButton, &QAbstractButton::clicked, this,
            [this] { async::detach(this, continueAsGuest(), "guest start"); });
    connect(m_modeButton, &QPushButton::clicked, this, [this] { setSignUpMode(!m_signUpMode); });
}

// Sets the texts that depend on the language alone; those that also depend on the mode are set by
// the rebuild() at the end.
void LoginScreen::retranslate()
{
    m_forgot->setText(i18n::tr(QStringLiteral("forgot_password")));
    m_mustAccept->setText(i18n::tr(QStringLiteral("must_accept_terms")));
    m_dividerText->setText(i18n::tr(QStringLiteral("or_continue_with")));
    m_guestButton->setText(i18n::tr(QStringLiteral("continue_as_guest")));
    rebuild();
}

bool LoginScreen::coreUnreachable() const
{
    return m_app.coreHealth().state().value().reachability == CoreReachability::unreachable;
}

// Blocked means that a request runs or that the service is known to be unreachable. Any other
// reachability value leaves the form usable.
bool LoginScreen::isBlocked() const
{
    return m_busy || coreUnreachable();
}

QString LoginScreen::coreUnreachableText() const
{
    return coreUnreachableMessage(m_app.coreHealth().state().value());
}

QString LoginScreen::subtitleText() const
{
    return m_subtitle->text();
}

// Returns nothing when the server had no complaint about the field, which the validators pass on
// as "valid".
std::optional<QString> LoginScreen::serverError(auth::SignUpField field) const
{
    const auto it = m_serverFieldErrors.constFind(int(field));
    if (it == m_serverFieldErrors.constEnd())
        return std::nullopt;
    return it.value();
}

void LoginScreen::clearServerError(auth::SignUpField field)
{
    // Without a stored refusal the field is left alone, so typing doesn't disturb an error that
    // came from a local rule.
    if (!m_serverFieldErrors.remove(int(field)))
        return;
    FormField *f = field == auth::SignUpField::username ? m_username
                   : field == auth::SignUpField::email  ? m_email
                                                        : m_password;
    // With autovalidation on, the new text may still break a local rule, so the field is checked
    // again; otherwise the error is simply removed.
    if (m_autovalidate)
        f->validate();
    else
        f->setErrorText(std::nullopt);
}

// Can run at any time and as often as needed: it reads the state and brings every control in line
// with it. Code that changes a state member must call it afterwards, or the screen shows the old
// state.
void LoginScreen::rebuild()
{
    if (!m_primary)
        return;
    const bool blocked = isBlocked();
    const bool unreachable = coreUnreachable();

    m_subtitle->setText(i18n::tr(m_offgridPanelShown ? QStringLiteral("offgrid_connect_cta")
                                 : m_signUpMode      ? QStringLiteral("create_account")
                                                     : QStringLiteral("sign_in")));
    // The self-hosted panel replaces the whole central body, so news about the central service is
    // hidden with it.
    m_unreachable->setVisible(!m_offgridPanelShown && unreachable);
    m_modeToggle->setValue(m_offgridPanelShown);
    m_offgridPanel->setVisible(m_offgridPanelShown);
    m_centralBody->setVisible(!m_offgridPanelShown);

    m_username->setVisible(m_signUpMode);
    m_forgotRow->setVisible(!m_signUpMode);
    m_termsRow->setVisible(m_signUpMode);
    m_mustAccept->setVisible(m_signUpMode && m_showTermsRequired);
    m_guestBlock->setVisible(!m_signUpMode && bool(m_app.shellHooks().guestStarter));
    // isVisibleTo() asks whether the block would show if its parent did. isVisible() would be
    // false until the window itself is shown, and the divider would be missing on the first build.
    m_divider->setVisible(m_ssoRow || m_guestBlock->isVisibleTo(m_centralBody));

    for (FormField *f : {m_username, m_email, m_password})
        f->setEnabled(!blocked);
    m_forgot->setEnabled(!blocked);
    m_termsCheck->setEnabled(!blocked);
    if (m_termsCheck->isChecked() != m_termsAccepted) {
        // Setting the box from the state must not emit toggled(), whose handler would call
        // rebuild() again from inside this one.
        const QSignalBlocker block(m_termsCheck);
        m_termsCheck->setChecked(m_termsAccepted);
    }
    m_primary->setText(i18n::tr(m_signUpMode ? QStringLiteral("register") : QStringLiteral("sign_in")));
    m_primary->setLoading(m_busy);
    m_primary->setEnabled(!blocked);
    if (m_ssoRow)
        m_ssoRow->setEnabled(!blocked);
    m_guestButton->setEnabled(!m_busy && !unreachable);
    // Switching between sign-in and sign-up needs no connection, so only a running request
    // disables it, not an unreachable service.
    m_modeButton->setEnabled(!m_busy);
    m_modeButton->setText(
        i18n::tr(m_signUpMode ? QStringLiteral("already_have_account") : QStringLiteral("no_account")));

    // Message block.
    m_formErrorLabel->setVisible(m_formError.has_value());
    m_formErrorLabel->setText(m_formError.value_or(QString()));
    m_messageLabel->setVisible(m_message.has_value());
    m_messageLabel->setText(m_message.value_or(QString()));
    // The colours are set again on each rebuild because the message label changes between the
    // normal text colour for a notice and the danger colour for a failure. The form error is
    // always shown as a failure.
    for (QLabel *label : {m_formErrorLabel, m_messageLabel}) {
        QPalette palette = label->palette();
        const bool notice = label == m_messageLabel && m_messageIsNotice;
        palette.setColor(QPalette::WindowText,
                         notice ? AppColors::onSurface() : AppColors::statusText(AppColors::danger()));
        label->setPalette(palette);
    }

    const bool noticeAction = !m_busy;
    // The notice is replaced only when its wait time or the presence of its button changes. A
    // rebuild for another reason, such as a health update, keeps the existing widget and whatever
    // state it holds.
    if (m_guestWait != m_noticeWait || (m_guestWait && noticeAction != m_noticeHasAction)) {
        delete m_rateLimitNotice;
        m_rateLimitNotice = nullptr;
        if (m_guestWait) {
            // Left empty while a request runs, so the notice then gets no action to switch to
            // sign-up.
            std::function<void()> onCreateAccount;
            if (noticeAction)
                onCreateAccount = [this] {
                    m_guestWait.reset();
                    m_message.reset();
                    setSignUpMode(true, "guest_rate_limited");
                };
            m_rateLimitNotice = new GuestRateLimitNotice(*m_guestWait, std::move(onCreateAccount), m_messages);
            m_messagesLayout->addWidget(m_rateLimitNotice);
        }
        // Records what the current notice was built from, for the comparison on the next rebuild.
        m_noticeWait = m_guestWait;
        m_noticeHasAction = noticeAction;
    }

    const QString resendEmail = m_email->text().trimmed();
    const bool showResend = m_emailNotVerified && m_message.has_value();
    // Replaced when the address in the field differs from the one it was made for, and removed
    // when the refusal or its message is gone. Surrounding spaces don't count as a change, because
    // both sides are compared trimmed.
    if (!showResend || !m_resend || m_resend->email() != resendEmail) {
        delete m_resend;
        m_resend = nullptr;
        if (showResend) {
            m_resend = new ResendConfirmation(m_app, resendEmail, QStringLiteral("login"), m_messages);
            m_messagesLayout->addWidget(m_resend);
        }
    }
    // An empty block is hidden as a whole, so it doesn't leave a doubled gap above the button.
    m_messages->setVisible(m_formError || m_message || m_rateLimitNotice || m_resend);

    // Only one text is scrolled to, and the form error goes first. Forgetting the last text once
    // nothing is shown lets the same message scroll into view again after the next attempt.
    const std::optional<QString> reveal = m_formError ? m_formError : m_message;
    if (!reveal)
        m_lastRevealed.reset();
    else
        revealMessage(*reveal);
}

void LoginScreen::revealMessage(const QString &text)
{
    // rebuild() runs for many reasons while a message stands. Without this test each run would
    // pull the user back to it after scrolling away.
    if (m_lastRevealed == text)
        return;
    m_lastRevealed = text;
    QPointer<LoginScreen> self(this);
    // Waits for the next turn of the event loop, because a label that was just filled has no final
    // height or position yet. The message may be hidden again by then, hence the test inside.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() || !m_messages->isVisible())
            return;
        QScrollBar *bar = m_scroll->verticalScrollBar();
        const QPoint bottom = m_messages->mapTo(m_column, QPoint(0, m_messages->height()));
        // Puts the lower edge of the block 16 px above the bottom of the viewport: with the edge
        // at 700 and a viewport of 500 the target is 216. The clamp keeps it in the bar's range,
        // so a page that fits gives 0.
        const int target = std::clamp(bottom.y() - m_scroll->viewport()->height() + 16, bar->minimum(), bar->maximum());
        // Scrolls down only; if the block's lower edge is already in view or above it, the page
        // stays where it is.
        if (target <= bar->value())
            return;
        auto *animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(int(kRevealDuration.count()));
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// Clears whatever the previous mode left behind, errors and notices alike, but keeps the typed
// texts and the accepted terms. It also counts as a new screen view, with `from` naming the
// trigger when there is one.
void LoginScreen::setSignUpMode(bool on, const char *from)
{
    m_signUpMode = on;
    m_message.reset();
    m_messageIsNotice = false;
    m_guestWait.reset();
    m_formError.reset();
    m_showTermsRequired = false;
    m_emailNotVerified = false;
    m_serverFieldErrors.clear();
    for (FormField *f : {m_username, m_email, m_password}) {
        f->setErrorText(std::nullopt);
        // Sign-in never validates while typing. Sign-up does so only after an earlier attempt was
        // refused, so a fresh form doesn't show errors at the first letter.
        f->setAutovalidate(on && m_autovalidate);
    }
    Json props{{"mode", on ? "signup" : "login"}};
    if (from)
        props["from"] = from;
    auth::track(m_app, QStringLiteral("auth_screen_viewed"), props);
    rebuild();
}

void LoginScreen::setBusyFromFlow(bool busy)
{
    m_busy = busy;
    rebuild();
}

void LoginScreen::setMessageFromFlow(const std::optional<QString> &message)
{
    m_message = message;
    // A text from another flow is shown as a failure, even if the message before it was a notice.
    m_messageIsNotice = false;
    rebuild();
}

// Tests the blocked state itself, so no caller can start a second request while one runs.
void LoginScreen::submit()
{
    if (isBlocked())
        return;
    if (m_signUpMode)
        async::detach(this, registerAccount(), "registration");
    else
        async::detach(this, signInWithPassword(), "password sign-in");
}

// Runs one password sign-in and leaves the result in the state. registerAccount() awaits it too
// and then reads m_emailNotVerified, so that member has to be final when this returns.
QCoro::Task<> LoginScreen::signInWithPassword()
{
    m_busy = true;
    m_message.reset();
    m_messageIsNotice = false;
    m_emailNotVerified = false;
    rebuild();
    QPointer<LoginScreen> self(this);
    auto task = auth::signInWithPassword(m_app, m_email->text(), m_password->text(), m_avatarPending);
    const auth::SignInOutcome outcome = co_await std::move(task);
    // The screen may be destroyed while the request runs, for instance when the stored tokens
    // bring up the home screen. No member may be touched before this test.
    if (!self)
        co_return;
    // Set after a registration and handed to each sign-in until one succeeds, so it survives a
    // first sign-in that is refused for an unconfirmed address.
    if (outcome.signedIn)
        m_avatarPending = false;
    switch (outcome.failure) {
    case auth::FailureKind::none:
        break;
    case auth::FailureKind::refused:
        m_message = outcome.message;
        // Together with the message, this makes rebuild() add the resend control.
        m_emailNotVerified = outcome.emailNotVerified;
        break;
    case auth::FailureKind::transport:
        // A connection failure shows the same wording as the health state instead of a text from
        // the outcome.
        m_message = coreUnreachableText();
        break;
    case auth::FailureKind::other:
        m_message = outcome.message;
        break;
    }
    m_busy = false;
    rebuild();
}

// Validates, creates the account and then signs in with the same fields. After a refusal the form
// stays in sign-up mode; after success it is in sign-in mode, whether or not the sign-in worked.
QCoro::Task<> LoginScreen::registerAccount()
{
    bool valid = true;
    for (FormField *f : {m_username, m_email, m_password})
        valid = f->validate() && valid;
    if (!valid || !m_termsAccepted) {
        // Bad fields and missing consent are reported together. From here on the fields validate
        // while typing, so the user sees each error disappear.
        m_showTermsRequired = !m_termsAccepted;
        m_autovalidate = true;
        for (FormField *f : {m_username, m_email, m_password})
            f->setAutovalidate(true);
        if (!m_termsAccepted)
            auth::track(m_app, QStringLiteral("signup_failed"),
                        Json{{"reason", "terms_not_accepted"}, {"stage", "client"}});
        rebuild();
        co_return;
    }
    m_busy = true;
    m_message.reset();
    m_formError.reset();
    m_showTermsRequired = false;
    m_serverFieldErrors.clear();
    rebuild();
    QPointer<LoginScreen> self(this);
    auto task = auth::registerAccount(m_app, m_email->text(), m_username->text(), m_password->text());
    const auth::RegisterOutcome outcome = co_await std::move(task);
    if (outcome.created) {
        if (!self)
            co_return;
        m_avatarPending = true;
        // Set directly rather than through setSignUpMode(), which would record another screen view
        // and reset more than is needed. In sign-in mode the email and password validators accept
        // anything, so the sign-in below starts without old errors.
        m_signUpMode = false;
        for (FormField *f : {m_username, m_email, m_password})
            f->setErrorText(std::nullopt);
        rebuild();
        // Copied before the wait so that the notice names the address that was registered.
        const QString email = m_email->text().trimmed();
        auto signIn = signInWithPassword();
        co_await std::move(signIn);
        if (!self)
            co_return;
        // The sign-in just stored its refusal as a failure; this replaces the text and marks it as
        // a notice. m_emailNotVerified stays set, so the resend control remains below it.
        if (m_emailNotVerified) {
            // Not a failure: the account exists and waits for its address to be confirmed.
            m_message = i18n::trArgs(QStringLiteral("register_check_email"), {{QStringLiteral("email"), email}});
            m_messageIsNotice = true;
            m_password->setText(QString());
            m_password->setPasswordVisible(false);
        }
        m_busy = false;
        rebuild();
        co_return;
    }
    if (!self)
        co_return;
    switch (outcome.failure) {
    case auth::FailureKind::refused: {
        const auth::RegisterRefusal &refusal = outcome.refusal;
        // A refusal that names no field goes to the message block; any other is stored under its
        // field.
        if (refusal.field == auth::SignUpField::none)
            m_formError = refusal.text;
        else
            m_serverFieldErrors.insert(int(refusal.field), refusal.text);
        m_autovalidate = true;
        // Must follow the insert above: validate() runs the validators, which look up the stored
        // refusal and put it on the field. For a taken username, for example, the local rule
        // passes and the server's text is returned.
        for (FormField *f : {m_username, m_email, m_password}) {
            f->setAutovalidate(true);
            f->validate();
        }
        break;
    }
    case auth::FailureKind::transport:
        m_formError = coreUnreachableText();
        break;
    case auth::FailureKind::other:
        m_formError = outcome.message;
        break;
    case auth::FailureKind::none:
        break;
    }
    m_busy = false;
    rebuild();
}

// Starts a guest session through the installed hook. On success it only ends the busy state,
// without a message.
QCoro::Task<> LoginScreen::continueAsGuest()
{
    // Held by the coroutine itself, so the call doesn't depend on the hook staying installed
    // during the wait.
    const auto starter = m_app.shellHooks().guestStarter;
    if (!starter || m_busy || coreUnreachable())
        co_return;
    m_busy = true;
    m_message.reset();
    m_messageIsNotice = false;
    m_guestWait.reset();
    rebuild();
    QPointer<LoginScreen> self(this);
    auto task = starter();
    const auth::GuestStart start = co_await std::move(task);
    if (!self)
        co_return;
    if (!start.ok) {
        // A refusal with a wait time is shown by the rate-limit notice and any other failure as a
        // plain message, never both.
        m_guestWait = start.retryAfter;
        if (!m_guestWait)
            m_message = auth::guestStartFailureMessage(start);
    }
    m_busy = false;
    rebuild();
}

// Fills m_savedServer, which has three states: no value means not asked yet, false means no server
// was chosen before, true means there is one to go back to. An empty address counts as none.
QCoro::Task<> LoginScreen::probeSavedServers()
{
    const std::optional<QString> url = m_app.offgridServers().lastSelectedUrlNow();
    m_savedServer = url.has_value() && !url->isEmpty();
    co_return;
}

// Switching on leads to one of two places: with a known server the whole application changes mode,
// without one the connect panel opens in the card. Switching off just closes the panel and clears
// the messages.
QCoro::Task<> LoginScreen::selectOffgrid(bool selected)
{
    if (!selected) {
        m_offgridPanelShown = false;
        m_message.reset();
        m_formError.reset();
        rebuild();
        co_return;
    }
    QPointer<LoginScreen> self(this);
    // Tests whether the answer is known, not whether it is true; a known false goes straight on to
    // the panel.
    if (!m_savedServer) {
        auto probe = probeSavedServers();
        co_await std::move(probe);
        if (!self)
            co_return;
    }
    if (m_savedServer.value_or(false)) {
        auto task = AppModeToggle::setMode(m_app.mode(), AppMode::offgrid);
        co_await std::move(task);
        co_return;
    }
    m_offgridPanelShown = true;
    m_message.reset();
    m_formError.reset();
    rebuild();
}

// Paints the ground behind the transparent scroll area. The glows are mirrored for right-to-left
// languages: in a window 1000 px wide the small one sits at x = 120, or at 880 when mirrored.
void LoginScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, height());
    ground.setColorAt(0, AppColors::deepBackground());
    ground.setColorAt(1, AppColors::background());
    p.fillRect(rect(), ground);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal endX = rtl ? 0 : width();
    const qreal startX = rtl ? width() : 0;
    paintGlow(p, QPointF(endX, 0), 320, AppColors::primary());
    paintGlow(p, QPointF(startX, height()), 280, AppColors::secondary());
    paintGlow(p, QPointF(rtl ? width() - 120 : 120, 90), 180, AppColors::secondary());
}

// The arrangement is decided first because the card's margins depend on it, and the column is
// fitted last because its height depends on the card's width and margins.
void LoginScreen::resizeEvent(QResizeEvent *event)
{
    applyArrangement();
    const int width = int(display::clampDialogWidth(this->width(), kCardMaxWidth));
    // Leaves at least 16 px on both sides: a window of 400 gives a card of at most 368. The inner
    // max() keeps the width from going negative in a window narrower than 32.
    m_card->setFixedWidth(std::min(width, std::max(0, this->width() - 32)));
    // Gives 24 beside the logo section, otherwise 28 from a width of 420 and 20 below that.
    const int margin = isSideBySide() ? 24 : this->width() >= kWideCardFrom ? 28 : 20;
    m_cardLayout->setContentsMargins(margin, margin, margin, margin);
    QWidget::resizeEvent(event);
    fitColumn();
}

// Read from the layout itself, so there is no second flag to keep in step with it. Gives false
// before the layout exists.
bool LoginScreen::isSideBySide() const
{
    return m_layout && m_layout->direction() == QBoxLayout::LeftToRight;
}

void LoginScreen::applyArrangement()
{
    const bool side = width() >= kSideBySideFrom;
    // Does work only when the threshold is crossed, such as from 899 to 900. The first call always
    // goes through, since the new layout's direction says nothing yet about margins and alignment.
    if (m_arranged && side == isSideBySide())
        return;
    m_arranged = true;
    m_layout->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // One above the other the logo section spans the column (its texts centred in it).
    m_layout->setAlignment(m_header, side ? Qt::AlignVCenter : Qt::Alignment());
    m_layout->setAlignment(m_card, side ? Qt::AlignVCenter : Qt::AlignHCenter);
    m_header->setMinimumWidth(side ? kSideHeaderWidth : 0);
    // Equal minimum and maximum fix the width beside the card; QWIDGETSIZE_MAX lifts the limit
    // again for the stacked form.
    m_header->setMaximumWidth(side ? kSideHeaderWidth : QWIDGETSIZE_MAX);
    m_headerGap->changeSize(side ? kSideGap : 0, side ? 0 : kHeaderGap, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout->setContentsMargins(side ? 24 : 16, side ? 8 : 32, side ? 24 : 16, side ? 8 : 32);
    // A layout doesn't notice changeSize() on one of its spacers; without this it would keep using
    // the old gap.
    m_layout->invalidate();
}

void LoginScreen::fitColumn()
{
    const int viewportWidth = m_scroll->viewport()->width();
    // Before the first layout the viewport may have no width, and without wrapping content the
    // normal size hints are enough.
    if (viewportWidth <= 0 || !m_layout->hasHeightForWidth())
        return;
    const int wanted = m_layout->totalHeightForWidth(viewportWidth);
    // Setting the height only on a difference also ends the cycle: a new minimum height causes
    // another layout request, which comes back here through eventFilter() and then finds nothing
    // to change.
    if (wanted != m_column->minimumHeight())
        m_column->setMinimumHeight(wanted);
}

bool LoginScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Queued so that the column handles the request before it is measured. The event is only
    // observed, and goes on to the column as usual.
    if (watched == m_column && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &LoginScreen::fitColumn, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void LoginScreen::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed, so an open screen changes its
    // language in place and keeps its input.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
