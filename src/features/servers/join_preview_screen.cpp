/*
 * Shows what a join link leads to and carries the visitor through joining, as a signed-in user or
 * as a new guest. The constructor builds the widgets once and starts load, which either moves on
 * to the server or fills m_preview and m_error. Handlers and coroutines change the state fields
 * and then call rebuild, which brings the widgets in line with them. Coroutines check an owner
 * guard after each wait before touching the screen again. The ways out store or clear the pending
 * join first and then call leave, which replaces the whole navigation stack.
 */
#include "features/servers/join_preview_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <stdexcept>

#include "core/api/token_manager.h"
#include "core/auth/guest_auth.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/server_service.h"
#include "core/services/messaging/message_actions.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/open_link.h"
#include "core/utils/links/pending_join.h"
#include "features/auth/sign_in_views.h"
#include "features/reports/report_dialog.h"
#include "features/shell/shell_hooks.h"
#include "features/servers/join_preview_parts.h"
#include "kit/banners/banner_icons.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/navigation/navigator.h"
#include "kit/theme/style_roles.h"

namespace {

constexpr Glyph kLock{0xe897};
constexpr Glyph kFlag{0xe153};
constexpr Glyph kVerified{0xef76};
constexpr Glyph kBrokenLink{0xe16f};
constexpr int kCardPadding = 20;
constexpr int kSpinner = 28;

// A glyph painted in a colour read at paint time.
class GlyphMark : public QWidget
{
public:
    GlyphMark(Glyph glyph, int size, std::function<QColor()> color, QWidget *parent = nullptr)
        : QWidget(parent), m_glyph(glyph), m_size(size), m_color(std::move(color))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        glyph::paint(&p, rect(), m_glyph, m_size, m_color());
    }

private:
    Glyph m_glyph;
    int m_size;
    std::function<QColor()> m_color;
};

// The card's rounded panel.
class CardPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half a pixel of inset centres the 1 wide outline on pixels and keeps it inside the
        // widget. The radius of 16 equals the one the header uses for its band, so change both
        // together.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(path, AppColors::cardBackground());
        p.setPen(QPen(AppColors::divider(), 1));
        p.drawPath(path);
    }
};

QColor statusRed()
{
    return AppColors::pick(QColor(0xFFF44336), QColor(0xFFB42318));
}

// ---- the steps over the session in force when each is called

QCoro::Task<std::optional<Json>> slugPreviewOf(QPointer<AppContext> app, QString slug, QString code)
{
    // A step may be called after the context has gone, so it looks before using it. The pointer is
    // not used after the wait, so one check is enough; the steps below follow the same pattern.
    if (!app)
        co_return std::nullopt;
    auto fetching = app->session().invites().fetchSlugPreview(std::move(slug), std::move(code));
    std::optional<Json> preview = co_await std::move(fetching);
    co_return preview;
}

QCoro::Task<std::optional<Json>> invitePreviewOf(QPointer<AppContext> app, QString code)
{
    if (!app)
        co_return std::nullopt;
    auto fetching = app->session().invites().fetchInvitePreview(std::move(code));
    std::optional<Json> preview = co_await std::move(fetching);
    co_return preview;
}

QCoro::Task<bool> isMemberOf(QPointer<AppContext> app, QString serverId)
{
    // Without an access token the answer is no, and the server list is not asked for.
    if (!app || !app->tokens().accessToken())
        co_return false;
    auto loading = app->session().servers().loadServers();
    const ListLoad<Server> loaded = co_await std::move(loading);
    // A list that failed to load also counts as no, so false does not prove that the user is
    // outside the server.
    if (loaded.failed())
        co_return false;
    co_return std::any_of(loaded.items.cbegin(), loaded.items.cend(),
                          [&serverId](const Server &server) { return server.id() == serverId; });
}

QCoro::Task<JoinResult> joinWithCodeOf(QPointer<AppContext> app, QString apiUrl, QString code, QString serverId)
{
    if (!app)
        co_return JoinResult::failed();
    auto joining = app->session().invites().joinServerWithParams(std::move(apiUrl), std::move(code), std::move(serverId));
    const JoinResult result = co_await std::move(joining);
    co_return result;
}

QCoro::Task<std::optional<QString>> joinBySlugOf(QPointer<AppContext> app, QString slug)
{
    if (!app)
        co_return std::nullopt;
    auto joining = app->session().invites().joinBySlug(std::move(slug));
    const std::optional<QString> joined = co_await std::move(joining);
    co_return joined;
}

// The outermost navigator holding `widget`, else the window's.
Navigator *outermostNavigator(QWidget *widget)
{
    // The walk goes on after the first match, so with nested navigators the last one found, the
    // outermost, wins. The widget itself is looked at too.
    Navigator *found = nullptr;
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w))
            found = navigator;
    return found ? found : Navigator::root();
}

} // namespace

join_flow::JoinSteps JoinPreviewScreen::stepsOf(QPointer<AppContext> app)
{
    // The lambdas are plain functions that hand a copy of the pointer to the coroutines above.
    // Each coroutine therefore owns its arguments and can go on after this bundle of steps is
    // destroyed. Turning a lambda itself into a coroutine would tie it to captures that die with
    // the bundle.
    join_flow::JoinSteps steps;
    steps.slugPreview = [app](QString slug, QString code) {
        return slugPreviewOf(app, std::move(slug), std::move(code));
    };
    steps.invitePreview = [app](QString code) { return invitePreviewOf(app, std::move(code)); };
    steps.isMember = [app](QString id) { return isMemberOf(app, std::move(id)); };
    steps.joinWithCode = [app](QString apiUrl, QString code, QString id) {
        return joinWithCodeOf(app, std::move(apiUrl), std::move(code), std::move(id));
    };
    steps.joinBySlug = [app](QString slug) { return joinBySlugOf(app, std::move(slug)); };
    return steps;
}

JoinPreviewScreen::JoinPreviewScreen(AppContext &app, links::JoinPreviewRequest request, QWidget *parent)
    : QWidget(parent), m_app(&app), m_request(std::move(request))
{
    setObjectName(QStringLiteral("join-preview"));
    setFocusPolicy(Qt::StrongFocus);
    // Must come first: the next line fills the code field, and its textChanged signal runs
    // rebuild, which touches nearly every widget made here.
    build();
    m_code->setText(m_request.code.value_or(QString()));
    m_signedIn = app.tokens().isAuthenticated();
    // Signing in or out while the screen is open changes the button's label, the signed-out block
    // and the route onPrimary takes, so each change of status rebuilds. During a guest join this
    // also happens midway, while m_joining keeps the button disabled.
    m_authWatch = app.tokens().authStateStream().listen(this, [this](const AuthStatus &status) {
        m_signedIn = status == AuthStatus::authenticated;
        rebuild();
    });
    retranslate();
    rebuild();
    // Started last, because load reads the code field that was filled above.
    async::detach(this, load(), "join preview load");
}

JoinPreviewScreen::~JoinPreviewScreen() = default;

JoinPreviewScreen *JoinPreviewScreen::fromPendingJoin(AppContext &app, QWidget *parent)
{
    // The pending join is only read here and stays stored; cancel and goToServer clear it. A
    // missing slug becomes an empty string.
    const links::PendingJoin &join = app.pendingJoin();
    return new JoinPreviewScreen(
        app, links::JoinPreviewRequest{join.slug().value_or(QString()), join.code(), join.channel(), join.message()},
        parent);
}

void JoinPreviewScreen::setRequest(links::JoinPreviewRequest request)
{
    // Compared with the old request before that is replaced, so repeating the same code keeps what
    // the user typed: with "abc" requested and "xyz" typed, another request for "abc" leaves
    // "xyz". A missing or empty code leaves the field alone as well.
    if (request.code && !request.code->isEmpty() && request.code != m_request.code)
        m_code->setText(*request.code);
    m_request = std::move(request);
}

void JoinPreviewScreen::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("join-page"));
    scroll->setWidget(page);
    // At most kMaxWidth wide, centred both ways.
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 24, 16, 24);
    pageColumn->addStretch();
    auto *centre = new QHBoxLayout;
    pageColumn->addLayout(centre);
    pageColumn->addStretch();
    auto *column = new QWidget(page);
    column->setMaximumWidth(kMaxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addStretch();
    centre->addWidget(column);
    centre->addStretch();
    m_views = new QStackedLayout(column);

    // Loading.
    m_loadingView = new QWidget;
    auto *loading = new QHBoxLayout(m_loadingView);
    loading->addStretch(1);
    loading->addWidget(new banners::BusySpinner(kSpinner));
    loading->addStretch(1);
    m_views->addWidget(m_loadingView);

    // Error.
    m_errorView = new QWidget;
    m_errorView->setObjectName(QStringLiteral("join_error"));
    auto *error = new QVBoxLayout(m_errorView);
    error->setSpacing(12);
    error->addWidget(new GlyphMark(kBrokenLink, 48, [] { return AppColors::textTertiary(); }), 0, Qt::AlignHCenter);
    m_errorViewText = new KitText(QString(), TextStyleSpec{15, 500}, [] { return AppColors::onSurface(); });
    m_errorViewText->setAlignment(Qt::AlignHCenter);
    error->addWidget(m_errorViewText);
    m_continue = new QPushButton;
    m_continue->setObjectName(QStringLiteral("join_continue"));
    setButtonVariant(m_continue, ButtonVariant::text);
    // With nothing to join, continuing does the same as cancelling: the pending join is cleared
    // and the screen left.
    connect(m_continue, &QPushButton::clicked, this, &JoinPreviewScreen::cancel);
    error->addWidget(m_continue, 0, Qt::AlignHCenter);
    m_views->addWidget(m_errorView);

    // The card, and the report link under it.
    m_cardView = new QWidget;
    auto *cardColumn = new QVBoxLayout(m_cardView);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(8);
    auto *card = new CardPanel;
    card->setObjectName(QStringLiteral("join_card"));
    cardColumn->addWidget(card);
    auto *body = new QVBoxLayout(card);
    body->setContentsMargins(0, 0, 0, kCardPadding);
    body->setSpacing(10);
    m_header = new servers_ui::JoinPreviewHeader(*m_app);
    body->addWidget(m_header);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(kCardPadding, 0, kCardPadding, 0);
    inner->setSpacing(10);
    body->addLayout(inner);

    m_inviter = new KitText(QString(), TextStyleSpec{13, 500}, [] { return AppColors::textSecondary(); });
    m_inviter->setObjectName(QStringLiteral("join-inviter"));
    m_inviter->setAlignment(Qt::AlignHCenter);
    inner->addWidget(m_inviter);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addStretch(1);
    m_title = new KitText(QString(), TextStyleSpec{24, 700}, [] { return AppColors::onSurface(); });
    m_title->setObjectName(QStringLiteral("join-title"));
    m_title->setAlignment(Qt::AlignHCenter);
    // 2 * 24 * 1.4 is 67.2, cut to 67: room for about two lines, so a long name cannot stretch the
    // card.
    m_title->setMaximumHeight(int(2 * 24 * 1.4));
    titleRow->addWidget(m_title, 10);
    m_verified = new GlyphMark(kVerified, 22, [] { return AppColors::primary(); });
    m_verified->setObjectName(QStringLiteral("join-verified"));
    titleRow->addWidget(m_verified, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    inner->addLayout(titleRow);

    m_counts = new servers_ui::JoinCounts;
    inner->addWidget(m_counts);

    m_description = new KitText(QString(), TextStyleSpec{14, 400, 0, 1.4}, [] { return AppColors::textSecondary(); });
    m_description->setObjectName(QStringLiteral("join-description"));
    m_description->setAlignment(Qt::AlignHCenter);
    // 4 * 14 * 1.4 is 78.4, cut to 78, plus 2 makes 80: four lines at the style's own line height
    // of 1.4, with a little to spare.
    m_description->setMaximumHeight(int(4 * 14 * 1.4) + 2);
    inner->addWidget(m_description);

    m_inviteOnly = new QWidget;
    auto *invite = new QVBoxLayout(m_inviteOnly);
    invite->setContentsMargins(0, 4, 0, 0);
    invite->setSpacing(8);
    auto *lockRow = new QHBoxLayout;
    lockRow->addStretch(1);
    lockRow->addWidget(new GlyphMark(kLock, 18, [] { return AppColors::textSecondary(); }));
    m_inviteOnlyText = new KitText(QString(), TextStyleSpec{13, 600}, [] { return AppColors::textSecondary(); },
                                   KitText::Mode::elide);
    lockRow->addWidget(m_inviteOnlyText);
    lockRow->addStretch(1);
    invite->addLayout(lockRow);
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("join-code"));
    m_code->setMinimumHeight(44);
    // Each change of the text may enable or disable the primary button through needsCode. setText
    // fires this too, so filling the field from code also rebuilds; rebuild never sets the text
    // itself, which keeps this from looping.
    connect(m_code, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(m_code, &QLineEdit::returnPressed, this, [this] { onPrimary(); });
    invite->addWidget(m_code);
    inner->addWidget(m_inviteOnly);

    m_primary = new GamifiedPrimaryButton(QString(), [this] { onPrimary(); });
    m_primary->setObjectName(QStringLiteral("join_primary"));
    // Only the horizontal policy is changed; the button keeps its own vertical one.
    QSizePolicy wide = m_primary->sizePolicy();
    wide.setHorizontalPolicy(QSizePolicy::Expanding);
    m_primary->setSizePolicy(wide);
    inner->addSpacing(4);
    inner->addWidget(m_primary);

    m_signedOutBlock = new QWidget;
    auto *signedOut = new QVBoxLayout(m_signedOutBlock);
    signedOut->setContentsMargins(0, 0, 0, 0);
    signedOut->setSpacing(10);
    m_terms = new TermsLine(QStringLiteral("continue_terms_prefix"), Qt::AlignHCenter);
    signedOut->addWidget(m_terms);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    signedOut->addWidget(line);
    m_login = new QPushButton;
    m_login->setObjectName(QStringLiteral("join_login"));
    setButtonVariant(m_login, ButtonVariant::outlined);
    m_login->setMinimumHeight(44);
    // Logging in shares the slot for joining: without an access token onJoinPressed stores the
    // request and leaves for the sign-in instead of joining.
    connect(m_login, &QPushButton::clicked, this, &JoinPreviewScreen::onJoinPressed);
    signedOut->addWidget(m_login);
    inner->addWidget(m_signedOutBlock);

    m_cancel = new QPushButton;
    m_cancel->setObjectName(QStringLiteral("join_cancel"));
    setButtonVariant(m_cancel, ButtonVariant::text);
    connect(m_cancel, &QPushButton::clicked, this, &JoinPreviewScreen::cancel);
    inner->addWidget(m_cancel, 0, Qt::AlignHCenter);

    // Carries errors that happen while a card is there, such as a failed join; without a preview
    // the separate error view shows the text.
    m_errorLine = new KitText(QString(), TextStyleSpec{13, 500}, [] { return statusRed(); });
    m_errorLine->setObjectName(QStringLiteral("join-error-line"));
    m_errorLine->setAlignment(Qt::AlignHCenter);
    inner->addWidget(m_errorLine);

    m_report = new QPushButton;
    m_report->setObjectName(QStringLiteral("join_report_server"));
    setButtonVariant(m_report, ButtonVariant::text);
    connect(m_report, &QPushButton::clicked, this, &JoinPreviewScreen::reportServer);
    auto *reportRow = new QHBoxLayout;
    reportRow->addStretch(1);
    m_reportFlag = new GlyphMark(kFlag, 16, [] { return AppColors::textTertiary(); });
    reportRow->addWidget(m_reportFlag);
    reportRow->addWidget(m_report);
    reportRow->addStretch(1);
    cardColumn->addLayout(reportRow);
    m_views->addWidget(m_cardView);
}

void JoinPreviewScreen::retranslate()
{
    // The error is kept as a Message and asked for its text on each run, not stored as a finished
    // string. The general sentence fills the label while there is no error, when this view is not
    // chosen.
    m_errorViewText->setText(m_error.isEmpty() ? i18n::tr(QStringLiteral("join_something_wrong")) : m_error.text());
    m_continue->setText(i18n::tr(QStringLiteral("join_continue")));
    m_inviteOnlyText->setText(i18n::tr(QStringLiteral("join_invite_only")));
    m_code->setPlaceholderText(i18n::tr(QStringLiteral("paste_invite_code")));
    m_login->setText(i18n::tr(QStringLiteral("join_login_to_join")));
    m_cancel->setText(i18n::tr(QStringLiteral("cancel")));
    m_report->setText(i18n::tr(QStringLiteral("report_this_server")));
    m_primary->setText(i18n::tr(m_signedIn ? QStringLiteral("join_accept") : QStringLiteral("join_as_guest")));
    m_errorLine->setText(m_error.text());
    // The inviter's line depends on the preview, so it stays empty until one has loaded. A card
    // without an inviter gets the general invitation.
    if (m_preview) {
        const join_flow::Card card = join_flow::cardOf(*m_preview, m_request.slug);
        m_inviter->setText(card.inviter.isEmpty()
                               ? i18n::tr(QStringLiteral("join_invited_to_join"))
                               : i18n::trArgs(QStringLiteral("join_inviter"), {{QStringLiteral("name"), card.inviter}}));
    }
}

bool JoinPreviewScreen::needsCode() const
{
    // A blank field is fine only for a preview known to be public. With no preview yet, or a
    // private server and only spaces typed, this is true; a private server with "abc" typed gives
    // false, whether or not that code works.
    return m_code->text().trimmed().isEmpty() && !(m_preview && join_flow::effectivelyPublic(*m_preview));
}

QString JoinPreviewScreen::errorText() const
{
    return m_error.text();
}

QString JoinPreviewScreen::view() const
{
    // The order decides: loading hides everything else, and an error takes over the whole screen
    // only without a preview. After a failed join the preview is still there, so the card stays
    // and the user can try again.
    if (m_loading)
        return QStringLiteral("loading");
    if (!m_error.isEmpty() && !m_preview)
        return QStringLiteral("error");
    return QStringLiteral("card");
}

void JoinPreviewScreen::rebuild()
{
    // Sets widgets from the state fields alone, so it can be called at any time after build and as
    // often as needed. Code that changes m_loading, m_joining, m_signedIn, m_preview or m_error
    // has to call it for the change to show.
    const QString shown = view();
    m_views->setCurrentWidget(shown == QLatin1String("loading") ? m_loadingView
                              : shown == QLatin1String("error") ? m_errorView
                                                                : m_cardView);
    if (m_preview) {
        const join_flow::Card card = join_flow::cardOf(*m_preview, m_request.slug);
        // Cheap to repeat, as the header fetches pictures only for a changed address.
        m_header->setServer(card.name, card.iconUrl, card.bannerUrl, card.bannerPosition);
        m_title->setText(card.name);
        // The card's own colour is copied into the function; without one, the theme's colour is
        // looked up when the function is called and can follow a change of theme.
        m_title->setColorRole([color = card.nameColor] { return color ? *color : AppColors::onSurface(); });
        m_verified->setVisible(card.official);
        m_counts->setCounts(card.memberCount, card.onlineCount);
        m_description->setText(card.description);
        m_description->setVisible(!card.description.isEmpty());
        m_inviteOnly->setVisible(!card.isPublic);
    }
    m_primary->setLoading(m_joining);
    // The same code test guards onPrimary, because the return key gets there without passing
    // through the button.
    m_primary->setEnabled(!m_joining && !needsCode());
    m_signedOutBlock->setVisible(!m_signedIn);
    // Offgrid there is no one to report to.
    const bool reportable = !m_app || !m_app->offgridMode();
    m_report->setVisible(reportable);
    m_reportFlag->setVisible(reportable);
    m_login->setEnabled(!m_joining);
    m_code->setEnabled(!m_joining);
    m_errorLine->setVisible(!m_error.isEmpty());
    // The labels depend on m_signedIn, m_error and m_preview, so they are set again along with the
    // rest.
    retranslate();
}

QCoro::Task<> JoinPreviewScreen::load()
{
    // The screen can be closed during the wait. The guard is tested before any member is used
    // again, and the coroutine ends quietly if its owner has gone.
    async::OwnerGuard guard(this);
    auto loading = join_flow::load(stepsOf(m_app), m_request.slug, m_code->text());
    const join_flow::Loaded loaded = co_await std::move(loading);
    if (!guard)
        co_return;
    // Someone who is already a member skips the card and goes straight to the server.
    if (loaded.kind == join_flow::Loaded::Kind::member) {
        goToServer(loaded.serverId);
        co_return;
    }
    m_preview = loaded.preview;
    // A code that comes with the result replaces the text in the field. That already runs rebuild
    // through textChanged, before m_loading and m_error are settled, so the rebuild at the end is
    // still needed.
    if (loaded.code)
        m_code->setText(*loaded.code);
    m_loading = false;
    // Any other outcome resets the error to an empty message, which rebuild takes as no error.
    m_error = loaded.kind == join_flow::Loaded::Kind::invalid ? join_flow::Message::of(QStringLiteral("join_link_invalid"))
                                                              : join_flow::Message{};
    rebuild();
}

void JoinPreviewScreen::onPrimary()
{
    // The return key can arrive while the page is loading, a join is running or the code is
    // missing, so the button's disabled state alone would not be enough.
    if (m_joining || m_loading || needsCode())
        return;
    if (m_signedIn)
        onJoinPressed();
    else
        async::detach(this, joinAsGuest(), "join preview guest join");
}

void JoinPreviewScreen::onJoinPressed()
{
    if (!m_preview || m_joining || !m_app)
        return;
    // Tests the token and not m_signedIn, because the login button ends here too; a signed-in
    // state without a token also leads to the login.
    if (!m_app->tokens().accessToken()) {
        bounceToLogin();
        return;
    }
    async::detach(this, performJoin(), "join preview join");
}

QCoro::Task<> JoinPreviewScreen::performJoin()
{
    async::OwnerGuard guard(this);
    // Does not test m_joining, since joinAsGuest calls this with the flag already set. The test
    // against a second join sits in onPrimary and onJoinPressed.
    if (!m_preview)
        co_return;
    // Set before the first wait, so a second press finds the flag and does nothing. The old error
    // goes at the same time, so it does not stand beside a running attempt.
    m_joining = true;
    m_error = {};
    rebuild();
    auto joining = join_flow::join(stepsOf(m_app), *m_preview, m_request.slug, m_code->text());
    const join_flow::Joined joined = co_await std::move(joining);
    if (!guard)
        co_return;
    m_joining = false;
    // On success the screen is left, so only the failure below needs a rebuild.
    if (joined.ok) {
        goToServer(joined.serverId);
        co_return;
    }
    // The preview is kept, so view still answers with the card, and the message appears in its
    // error line.
    m_error = joined.error;
    rebuild();
}

QCoro::Task<> JoinPreviewScreen::joinAsGuest()
{
    async::OwnerGuard guard(this);
    if (!m_preview || !m_app)
        co_return;
    // Stays set from here through performJoin, so the button shows one unbroken busy state over
    // both waits.
    m_joining = true;
    m_error = {};
    rebuild();
    auto starting = guest::continueAsGuest(*m_app, QStringLiteral("join_link"));
    const GuestStart start = co_await std::move(starting);
    if (!guard)
        co_return;
    // The context can vanish during the wait even if the screen is still there, so it is tested
    // again. The flag must be taken back here because performJoin, which otherwise resets it, is
    // not reached.
    if (!start.ok || !m_app) {
        m_joining = false;
        m_error = join_flow::Message::verbatim(auth::guestStartFailureMessage(start));
        rebuild();
        co_return;
    }
    // Now with the guest's session.
    auto joining = performJoin();
    // performJoin builds its steps anew and they ask for the session when called, which is after
    // the guest start has finished. It has its own guard, and nothing of the screen is touched
    // after this wait.
    co_await std::move(joining);
}

void JoinPreviewScreen::bounceToLogin()
{
    if (!m_app)
        return;
    const QString typed = m_code->text().trimmed();
    // What the user typed wins over the code from the link: with "abc" in the request, a field of
    // " xyz " stores "xyz" and a blank field stores "abc". These are the four values
    // fromPendingJoin reads to build this screen again, so they must be stored before leaving.
    m_app->pendingJoin().set(m_request.slug, typed.isEmpty() ? m_request.code : std::optional<QString>(typed),
                             m_request.channel, m_request.message);
    leave();
}

void JoinPreviewScreen::goToServer(const QString &serverId)
{
    if (!m_app)
        return;
    links::PendingJoin &join = m_app->pendingJoin();
    // Cleared first, so that clearing cannot undo the mark set next. An empty id marks nothing,
    // but the request is still dropped and the screen left.
    join.clear();
    if (!serverId.isEmpty())
        join.markJoined(serverId, m_request.channel, m_request.message);
    leave();
}

void JoinPreviewScreen::cancel()
{
    // The cancel button, the continue button of the error view and the escape key all end here, so
    // none of them leaves the request pending.
    if (m_app)
        m_app->pendingJoin().clear();
    leave();
}

void JoinPreviewScreen::leave()
{
    Navigator *navigator = outermostNavigator(this);
    // Without a navigator, a context or a modeRoot hook there is nowhere to go, and the screen
    // stays as it is.
    if (!navigator || !m_app || !shellHooks(*m_app).modeRoot)
        return;
    const QPointer<AppContext> app = m_app;
    // The page builder holds only a guarded pointer to the context and nothing of this screen,
    // which is itself among the pages being replaced.
    navigator->replaceAll({QStringLiteral("auth_gate"),
                           [app]() -> QWidget * {
                               // A builder that runs after the context has gone throws, as the
                               // root cannot be made without it.
                               if (!app)
                                   throw std::logic_error("the application context has gone");
                               return shellHooks(*app).modeRoot(*app, AppMode::core);
                           },
                           RouteTransition::none});
}

void JoinPreviewScreen::reportServer()
{
    // Repeats the test that hides the button in rebuild, so a call from elsewhere does nothing
    // offgrid either.
    if (!m_app || m_app->offgridMode())
        return;
    if (m_signedIn) {
        // The dialog pointer may be null, so it is tested before it is named. Signed-out visitors
        // get the report page for the same slug instead.
        if (auto *dialog = reports::showReportDialog(this, m_app->session(), {QStringLiteral("invite"), m_request.slug}))
            dialog->setObjectName(QStringLiteral("join-report-dialog"));
        return;
    }
    links::openUrl(join_flow::reportPageUrl(m_request.slug), nullptr);
}

void JoinPreviewScreen::keyPressEvent(QKeyEvent *event)
{
    // Keys arrive here when the screen has the focus or a focused child has passed them on. Escape
    // cancels even while a join is running; return and the keypad's enter go through the checks in
    // onPrimary.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        cancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        onPrimary();
        return;
    }
    QWidget::keyPressEvent(event);
}

void JoinPreviewScreen::changeEvent(QEvent *event)
{
    // Only the labels are set again; the counts widget handles the same event for its own texts.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void JoinPreviewScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Takes the focus on the first show only, so the keys work at once, while a later show does
    // not pull the focus out of the code field.
    if (!m_started) {
        m_started = true;
        setFocus(Qt::OtherFocusReason);
    }
}
