/*
 * Builds the general tab in one of two shapes, hosted or self-hosted, and turns what the user
 * changes into saves. Controls write into `m_edits` while `m_record` holds the server as given; a
 * save copies both into a job, so it can finish after the tab has gone. Typed text goes through
 * the saver's debounce, pictures are saved at once, and the slug waits until its field loses focus
 * or the tab is destroyed. Answers arrive in coroutines, which test their guarded pointers again
 * after waiting before they touch the tab.
 */
#include "features/server_settings/general_tab.h"
#include "features/server_settings/hosted_section.h"
#include "features/server_settings/clan_panels.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/server_scope.h"
#include "core/server_settings/settings_tabs.h"
#include "core/services/community/server_service.h"
#include "core/services/offgrid_server_store.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/share_links.h"
#include "features/home/account_pane.h"
#include "features/server_settings/icon_banner_section.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr Glyph kCopyGlyph{0xe14d};
constexpr int kGeneralGap = 20; // px between sections
constexpr int kDangerZoneGap = 28;  // px above the danger zone

// Starts hidden, so the empty line takes no room in its column until there is something to say.
KitText *errorLine()
{
    auto *text = new KitText({}, TextStyleSpec{12, 500}, [] { return AppColors::danger(); });
    text->hide();
    return text;
}

QPushButton *dangerButton(const QString &name)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    setButtonVariant(button, ButtonVariant::outlined);
    return button;
}
} // namespace

// What one save sends and where it reports: copies, never the view (which may be gone).
struct GeneralTab::SaveJob
{
    // The three guarded pointers turn null when their object is destroyed, so `runSave` tests each
    // before using it, again after a wait.
    QPointer<SessionContext> session;
    // Left null, like `toasts`, for the save sent from the destructor.
    QPointer<GeneralTab> view;
    QPointer<DialogToastHost> toasts;
    std::function<void()> onUpdated;
    Server record;
    GeneralEdits edits;
    bool includeSlug = false;
    bool offgrid = false;
};

// The order of the body matters: the page builders create the picture slot and the danger buttons,
// so styling, `buildPictures` and `refresh` come after them.
GeneralTab::GeneralTab(const TabPageContext &context, QWidget *parent)
    : QWidget(parent), m_session(&context.session), m_scope(&context.scope), m_toasts(&context.toasts),
      m_onUpdated(context.onUpdated), m_record(context.server ? *context.server : Server()),
      m_edits(GeneralEdits::fromRecord(m_record)), m_offgrid(context.session.app().offgridMode())
{
    setObjectName(QStringLiteral("server_settings_general"));
    m_tabOpener = context.tabOpener;
    const std::optional<QString> me = context.session.app().tokens().currentUserId();
    // A missing or empty user id never counts as the owner, even if the record's owner id is empty
    // too. The clan panels, the hosted section and the delete button depend on this flag.
    m_isOwner = me && !me->isEmpty() && *me == m_record.ownerId();

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_offgrid ? buildSelfHosted() : buildCore());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    styleDangerButtons();
    buildPictures(context);
    refresh();

    // Both loads are detached, so the tab shows at once with what the record holds and is
    // refreshed when an answer comes. The verdict is asked for only when the record already says
    // the listing is banned.
    if (!m_offgrid && m_record.publicListingBanned())
        async::detach(this, loadListingVerdict(), "server settings listing verdict");
    if (m_offgrid)
        async::detach(this, loadRegistrationMode(), "server settings registration mode");
}

// The icon and banner at the top: each new picture or position goes into the edits and saves.
void GeneralTab::buildPictures(const TabPageContext &context)
{
    auto *pictures = new IconBannerSection(context);
    m_pictureSlot->addWidget(pictures);
    // The opening pictures are set before the signals are connected, so filling the section cannot
    // start a save.
    pictures->setPictures(m_edits.iconUrl, m_edits.bannerUrl, m_edits.bannerPosition, m_edits.name);
    connect(pictures, &IconBannerSection::iconChosen, this, [this](const QString &url) {
        m_edits.iconUrl = url;
        saveNow();
    });
    connect(pictures, &IconBannerSection::bannerChosen, this, [this](const QString &url) {
        m_edits.bannerUrl = url;
        // A new banner does not inherit the position chosen for the previous picture. Marking the
        // position as touched records that it was set here and not merely read from the record.
        m_edits.bannerPosition = 0.5;
        m_edits.bannerPositionTouched = true;
        saveNow();
    });
    connect(pictures, &IconBannerSection::bannerRemoved, this, [this] {
        m_edits.bannerUrl = QString();
        saveNow();
    });
    connect(pictures, &IconBannerSection::bannerPositionChosen, this, [this](double position) {
        m_edits.bannerPosition = position;
        m_edits.bannerPositionTouched = true;
        saveNow();
    });
}

// Passing false for `fromView` leaves the job without a view or toasts, while the session, the
// record and the edits travel with it. The slug needs this because typing it does not start the
// debounce.
GeneralTab::~GeneralTab()
{
    // A slug typed and not sent yet goes with the rest; nothing reports back to this view.
    if (m_slugDirty && m_scope)
        m_scope->saver().saveNow(makeSave(true, false));
}

// The hosted page. Owner sections depend on `m_isOwner`, so for other users `m_clanColumn` and
// `m_delete` are not set here, and code that uses them has to test for null.
QWidget *GeneralTab::buildCore()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 16);
    column->setSpacing(kGeneralGap);
    m_pictureSlot = new QVBoxLayout;
    m_pictureSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pictureSlot);
    column->addWidget(buildNameSection());
    column->addWidget(buildSlugSection());
    if (m_isOwner)
        column->addWidget(buildClanPanels());
    auto *description = new QWidget;
    auto *descriptionColumn = new QVBoxLayout(description);
    descriptionColumn->setContentsMargins(0, 0, 0, 0);
    descriptionColumn->setSpacing(6);
    descriptionColumn->addWidget(keptAs(new SettingsFieldLabel(QString()), QStringLiteral("description")));
    m_description = new QPlainTextEdit(m_edits.description);
    m_description->setObjectName(QStringLiteral("server_description"));
    kept(m_description, QStringLiteral("description"), "placeholder");
    // Three lines of the current font plus 20 px, fixed when the tab is built; longer text scrolls
    // inside the box.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 3 + 20);
    // Connected after the constructor has put in the opening text, because `textChanged` also
    // fires for text set by code and would otherwise start a save on opening.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        m_edits.description = m_description->toPlainText();
        refreshChecklist();
        typed();
    });
    descriptionColumn->addWidget(m_description);
    column->addWidget(description);
    column->addWidget(buildListingSection());
    column->addWidget(buildCategorySection());
    column->addWidget(buildTagsSection());
    column->addWidget(buildColorSection());
    if (m_isOwner) {
        // Shown only for a server the service hosts.
        column->addWidget(new HostedSection(*m_session, m_record, *m_toasts));
        // The column already puts 20 px between sections, so 8 more give the 28 px above the
        // danger zone.
        column->addSpacing(kDangerZoneGap - kGeneralGap);
        column->addWidget(buildDangerZone());
    }
    column->addStretch(1);
    return content;
}

// The owner's clan: the tag, the banner (rebuilt from scratch after a new tag) and the fortress.
QWidget *GeneralTab::buildClanPanels()
{
    auto *clan = new QWidget;
    clan->setObjectName(QStringLiteral("server_clan_panels"));
    m_clanColumn = new QVBoxLayout(clan);
    m_clanColumn->setContentsMargins(0, 0, 0, 0);
    m_clanColumn->setSpacing(kGeneralGap);
    QPointer<GeneralTab> self(this);
    // Runs after a tag was saved, possibly when this tab has gone, hence the guarded pointer
    // instead of `this`. It is tested a second time because `m_onUpdated` is outside code that may
    // destroy the tab.
    m_clanTag = new ClanTagField(*m_session, m_record.id(), m_record.clanTag(), [self](const QString &) {
        if (!self)
            return;
        if (self->m_onUpdated)
            self->m_onUpdated();
        if (!self)
            return;
        // Raised before the panel is made, since the panel's `clanKey` property carries the
        // number: after `clan_banner_0` comes `clan_banner_1`.
        ++self->m_clanBannerEpoch;
        self->makeClanBannerPanel();
    });
    m_clanColumn->addWidget(m_clanTag);
    // Made between the tag and the fortress because the first panel is appended to the column.
    // Later ones take the place of the old panel, so the order holds.
    makeClanBannerPanel();
    m_clanFortress = new ClanFortressPanel(*m_session, *m_toasts, m_record.id());
    m_clanColumn->addWidget(m_clanFortress);
    return clan;
}

// Serves both the first build and each rebuild. A new panel starts with no state of the old one,
// so a banner picked there but not claimed is dropped.
void GeneralTab::makeClanBannerPanel()
{
    if (!m_session || !m_toasts || !m_clanColumn)
        return;
    ClanBannerPanel *old = m_clanBanner;
    // Without a tab opener the panel gets an empty function, so it has to test the callback before
    // calling it.
    std::function<void()> fund = m_tabOpener ? m_tabOpener(kSparksTab) : std::function<void()>();
    m_clanBanner = new ClanBannerPanel(*m_session, *m_toasts, m_record.id(), std::move(fund));
    m_clanBanner->setProperty("clanKey", QStringLiteral("clan_banner_%1").arg(m_clanBannerEpoch));
    if (old) {
        delete m_clanColumn->replaceWidget(old, m_clanBanner); // the replaced layout item is ours
        // Taken out of the layout, the old panel is still a child widget and would stay visible
        // until the event loop runs the deferred delete.
        old->hide();
        old->deleteLater();
    } else {
        m_clanColumn->addWidget(m_clanBanner);
    }
}

// The self-hosted page has no slug, listing, category, tag or colour section. Their widgets are
// not created here, which is why `setSlugError` tests for null and `changeEvent` skips the colours
// in this mode.
QWidget *GeneralTab::buildSelfHosted()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 16);
    column->setSpacing(kGeneralGap);
    m_pictureSlot = new QVBoxLayout;
    m_pictureSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pictureSlot);
    column->addWidget(buildNameSection());
    column->addWidget(buildRegistrationSection());
    column->addSpacing(kDangerZoneGap - kGeneralGap);
    m_forget = dangerButton(QStringLiteral("server_forget"));
    kept(m_forget, QStringLiteral("offgrid_forget_server"));
    connect(m_forget, &QPushButton::clicked, this,
            [this] { async::detach(this, confirmForget(), "server settings forget"); });
    column->addWidget(m_forget, 0, Qt::AlignLeft);
    column->addStretch(1);
    return content;
}

QWidget *GeneralTab::buildNameSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(keptAs(new SettingsFieldLabel(QString()), QStringLiteral("server_name")));
    m_name = new QLineEdit(m_edits.name);
    m_name->setObjectName(QStringLiteral("server_name"));
    kept(m_name, QStringLiteral("server_name"), "placeholder");
    m_name->setMaxLength(kMaxName);
    // `textEdited` fires only for the user's own typing, so text set by code does not start a
    // save. `refresh` runs before `typed` so that the tab already reflects the new name while the
    // save waits.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_edits.name = text;
        refresh();
        typed();
    });
    column->addWidget(m_name);
    m_nameError = errorLine();
    m_nameError->setObjectName(QStringLiteral("server_name_error"));
    kept(m_nameError, QStringLiteral("server_name_required"));
    column->addWidget(m_nameError);
    return section;
}

// Unlike the name and description, the slug does not call `typed`: a half-typed address would
// otherwise be sent during a pause. Typing only marks it dirty, and leaving the field sends it.
QWidget *GeneralTab::buildSlugSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(keptAs(new SettingsFieldLabel(QString()), QStringLiteral("vanity_url")));
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    // Only the scheme is cut from the base address for display; the host and any path stay,
    // followed by `/j/`. The copy button does not use this text but builds the full link.
    QString base = links::appBaseUrl();
    for (const QString &scheme : {QStringLiteral("https://"), QStringLiteral("http://")})
        if (base.startsWith(scheme))
            base = base.mid(scheme.size());
    auto *prefix = new KitText(base + QStringLiteral("/j/"), TextStyleSpec{14, 500},
                               [] { return AppColors::textSecondary(); }, KitText::Mode::elide);
    prefix->setObjectName(QStringLiteral("server_slug_prefix"));
    // An address reads left to right, also when the interface language runs right to left; the
    // slug field is set the same way.
    prefix->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(prefix);
    m_slug = new QLineEdit(m_edits.slug);
    m_slug->setObjectName(QStringLiteral("server_slug"));
    m_slug->setPlaceholderText(QStringLiteral("cozy-corner"));
    m_slug->setLayoutDirection(Qt::LeftToRight);
    m_slug->installEventFilter(this);
    connect(m_slug, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_edits.slug = text;
        m_slugDirty = true;
        // The last refusal was about the old text, so it disappears with the first edit.
        setSlugError({});
    });
    row->addWidget(m_slug, 1);
    // A server without a slug has no link to copy, so the button is not made at all.
    if (!m_record.slug().isEmpty()) {
        auto *copy = new GlyphButton(QString(), kCopyGlyph, 18, ButtonVariant::text);
        copy->setObjectName(QStringLiteral("server_slug_copy"));
        kept(copy, QStringLiteral("copy"), "tooltip");
        // The link of the slug the server had when the dialog opened.
        connect(copy, &QAbstractButton::clicked, this, [this] {
            QGuiApplication::clipboard()->setText(links::buildJoinLink(m_record.slug()));
            if (m_toasts)
                showStatus(*m_toasts, i18n::tr(QStringLiteral("link_copied")));
        });
        m_copySlug = copy;
        row->addWidget(copy);
    }
    column->addLayout(row);
    m_slugError = errorLine();
    m_slugError->setObjectName(QStringLiteral("server_slug_error"));
    column->addWidget(m_slugError);
    return section;
}

QWidget *GeneralTab::buildDangerZone()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(keptAs(new SettingsSectionTitle(QString()), QStringLiteral("danger_zone")));
    m_delete = dangerButton(QStringLiteral("server_delete"));
    kept(m_delete, QStringLiteral("delete_server"));
    connect(m_delete, &QPushButton::clicked, this,
            [this] { async::detach(this, confirmDelete(), "server settings delete"); });
    column->addWidget(m_delete, 0, Qt::AlignLeft);
    return section;
}

// The destructive buttons take the danger colour of the current theme.
void GeneralTab::styleDangerButtons()
{
    // At most one of the two exists: `m_delete` on the hosted page of an owner, `m_forget` on the
    // self-hosted page. The single `arg` fills both `%1` places, text and border.
    for (QPushButton *button : {m_delete, m_forget})
        if (button)
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 12px; "
                                                 "padding: 8px 16px; font-weight: 600; }")
                                      .arg(AppColors::danger().name()));
}

void GeneralTab::changeEvent(QEvent *event)
{
    // Kept texts are translated again from their stored keys; `refresh` follows for texts that
    // depend on the tab's state.
    if (event->type() == QEvent::LanguageChange) {
        retranslateKept(this);
        retranslateCategories();
        refresh();
    } else if (event->type() == QEvent::PaletteChange && !m_restyling) {
        // Setting style sheets can raise palette changes of its own. The flag keeps such an event
        // from starting another round inside this one.
        m_restyling = true;
        styleDangerButtons();
        if (!m_offgrid)
            refreshColors();
        m_restyling = false;
    }
    QWidget::changeEvent(event);
}

// Sends a dirty slug when its field loses focus. The event is passed on to the base class and not
// swallowed, so the line edit still handles the focus change itself.
bool GeneralTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_slug && event->type() == QEvent::FocusOut && m_slugDirty)
        saveNow(true);
    return QWidget::eventFilter(watched, event);
}

void GeneralTab::typed()
{
    if (!m_scope)
        return;
    QPointer<GeneralTab> self(this);
    // The saver gets a function that makes the save, not a finished one, so the edits are copied
    // when it is called and include later keystrokes. If the tab has gone by then, it returns an
    // empty save.
    m_scope->saver().debounce(this, [self]() -> SettingsSaver::Save {
        return self ? self->makeSave(false) : SettingsSaver::Save();
    });
}

void GeneralTab::saveNow(bool includeSlug)
{
    if (m_scope)
        m_scope->saver().saveNow(makeSave(includeSlug));
}

// Takes a snapshot: edits made after this call belong to the next save. `runSave` receives the
// shared pointer by value, so the coroutine keeps the job alive even if the returned function is
// dropped while a request is running.
SettingsSaver::Save GeneralTab::makeSave(bool includeSlug, bool fromView)
{
    auto job = std::make_shared<SaveJob>();
    job->session = m_session;
    if (fromView) {
        job->view = this;
        job->toasts = m_toasts;
    }
    job->onUpdated = m_onUpdated;
    job->record = m_record;
    job->edits = m_edits;
    job->includeSlug = includeSlug;
    job->offgrid = m_offgrid;
    return [job]() { return runSave(job); };
}

// Static in effect: it works only from the job. True means saved or nothing to send, false means
// refused, failed or the session has gone. Self-hosted servers take the first branch and never
// reach the slug or profile requests.
QCoro::Task<bool> GeneralTab::runSave(std::shared_ptr<SaveJob> job)
{
    SessionContext *session = job->session;
    if (!session)
        co_return false;
    if (job->offgrid) {
        // No patch means there is nothing to send: the save ends as a success without a request or
        // a toast.
        const std::optional<ServerSettingsPatch> patch = offgridSaveBody(job->edits, job->record);
        if (!patch)
            co_return true;
        auto sending = session->servers().updateServerSettings(CommunityTarget::of(job->record), *patch);
        const bool ok = co_await std::move(sending);
        if (job->session) {
            OffgridBookmark bookmark;
            bookmark.url = OffgridServerStore::normalizeUrl(job->record.apiUrl());
            bookmark.serverId = job->record.id();
            bookmark.name = job->edits.name.trimmed();
            bookmark.iconUrl = job->edits.iconUrl;
            job->session->app().offgridServers().upsertNow(bookmark);
        }
        if (job->onUpdated)
            job->onUpdated();
        if (job->toasts)
            showStatus(*job->toasts, i18n::tr(ok ? QStringLiteral("saved") : QStringLiteral("error_prefix")), !ok);
        co_return ok;
    }
    // The body is worked out before anything is sent. Without one the save ends here, before the
    // slug is looked at.
    const std::optional<ServerProfilePatch> body = generalSaveBody(job->edits, job->record);
    if (!body)
        co_return true;
    if (job->view)
        job->view->setSlugError({});
    // The slug goes first and as a request of its own, because its refusal belongs under its
    // field. A failed slug ends the save, so the profile is not sent and no "saved" toast
    // contradicts the error.
    if (job->includeSlug) {
        if (const std::optional<QString> slug = slugToSend(job->edits, job->record)) {
            // Lowered before the wait, not after it: a slug typed while the request runs raises
            // the flag again and is sent later, where a late reset would lose it.
            if (job->view)
                job->view->m_slugDirty = false;
            // `caught` hands a failure back as a value, which is rethrown below just to sort it by
            // type. An `ApiException` may become a text for the field; anything else leaves
            // `refusal` empty.
            auto sending = caught(session->servers().updateSlugStrict(job->record.id(), *slug));
            const Caught<Server> answer = co_await std::move(sending);
            if (answer.failed()) {
                std::optional<QString> refusal;
                try {
                    std::rethrow_exception(answer.error);
                } catch (const ApiException &refused) {
                    // The service's own words, when its answer carries any.
                    const Json *said = refused.body ? json::member(*refused.body, "error") : nullptr;
                    // An answer without a readable `error` text passes an empty string, leaving
                    // the status code to decide the wording.
                    refusal = slugRefusalText(said ? json::text(*said).value_or(QString()) : QString(),
                                              int(refused.status));
                } catch (...) {
                }
                // A refusal goes under the field, a failure without one becomes a toast. If the
                // refusal comes after the view has gone, neither is shown.
                if (refusal && job->view)
                    job->view->setSlugError(*refusal);
                // Lost on the way: nothing under the field, but the user learns it did not go.
                else if (!refusal && job->toasts)
                    showStatus(*job->toasts, i18n::tr(QStringLiteral("action_failed")), true);
                co_return false;
            }
        }
    }
    // The slug request may have taken a while, so the session is tested again, through the guarded
    // pointer and not the raw one read at the start.
    if (!job->session)
        co_return false;
    auto saving = job->session->servers().updateServer(job->record.id(), *body);
    const std::optional<Server> saved = co_await std::move(saving);
    if (!saved) {
        if (job->toasts)
            showStatus(*job->toasts, i18n::tr(QStringLiteral("action_failed")), true);
        co_return false;
    }
    // The server list learns the change even when the dialog closed meanwhile.
    if (job->onUpdated)
        job->onUpdated();
    if (job->toasts)
        showStatus(*job->toasts, i18n::tr(QStringLiteral("saved")));
    co_return true;
}

// An empty text clears and hides the line, so callers use one method for both showing and removing
// an error.
void GeneralTab::setSlugError(const QString &text)
{
    if (!m_slugError)
        return;
    m_slugError->setText(text);
    m_slugError->setVisible(!text.isEmpty());
}

QCoro::Task<> GeneralTab::loadListingVerdict()
{
    QPointer<GeneralTab> self(this);
    if (!m_session)
        co_return;
    auto loading = m_session->servers().fetchServerModeration(m_record.id());
    const std::optional<Json> verdict = co_await std::move(loading);
    // A failed request or a reply that is not an object changes nothing: the ban read from the
    // record stays, without a reason from the service.
    if (!self || !verdict || !verdict->is_object())
        co_return;
    const ListingVerdict read = ListingVerdict::fromReply(*verdict);
    m_edits.publicListingBanned = read.banned;
    m_banReason = read.reason;
    refresh();
}

QCoro::Task<> GeneralTab::loadRegistrationMode()
{
    QPointer<GeneralTab> self(this);
    if (!m_session)
        co_return;
    auto loading = m_session->servers().getServerSettings(CommunityTarget::of(m_record));
    const std::optional<Json> settings = co_await std::move(loading);
    // A choice made meanwhile stands.
    if (!self || !settings || m_edits.registrationMode)
        co_return;
    // A missing, non-text or empty mode leaves the edits unset, so the tab does not present a mode
    // the server never reported.
    const Json *mode = json::member(*settings, "registration_mode");
    const std::optional<QString> text = mode ? json::text(*mode) : std::nullopt;
    if (text && !text->isEmpty()) {
        m_edits.registrationMode = *text;
        refresh();
    }
}

QCoro::Task<> GeneralTab::confirmDelete()
{
    QPointer<GeneralTab> self(this);
    auto asking = DangerConfirmDialog::ask(this, i18n::tr(QStringLiteral("delete_server")),
                                           i18n::tr(QStringLiteral("delete_server_confirm")),
                                           i18n::tr(QStringLiteral("delete")));
    const bool yes = co_await std::move(asking);
    // The question can stay open for any length of time, so the tab and the session are both
    // tested again before anything is deleted.
    if (!yes || !self || !m_session)
        co_return;
    auto deleting = m_session->servers().deleteServer(m_record.id());
    const bool deleted = co_await std::move(deleting);
    if (!self)
        co_return;
    if (!deleted) {
        if (ToastMessenger *messenger = m_toasts ? ToastMessenger::of(m_toasts) : nullptr)
            messenger->show(Toast{i18n::tr(QStringLiteral("action_failed"))});
        co_return;
    }
    // Copied to a local because closing the dialog may destroy this tab; after `reject` no member
    // is read. The dialog closes before the callback runs, so the update does not reach an open
    // dialog for a deleted server.
    const std::function<void()> onUpdated = m_onUpdated;
    if (auto *dialog = qobject_cast<QDialog *>(window()))
        dialog->reject();
    if (onUpdated)
        onUpdated();
}

QCoro::Task<> GeneralTab::confirmForget()
{
    QPointer<GeneralTab> self(this);
    auto asking = DangerConfirmDialog::ask(this, i18n::tr(QStringLiteral("offgrid_forget_server")),
                                           i18n::tr(QStringLiteral("offgrid_forget_server_confirm")),
                                           i18n::tr(QStringLiteral("offgrid_forget_server")));
    const bool yes = co_await std::move(asking);
    if (!yes || !self || !m_session)
        co_return;
    // Dialog and callback are fetched before the wait, since this coroutine does not test `self`
    // afterwards. From there on it uses locals only, and the callback still runs if the dialog was
    // closed meanwhile.
    QPointer<QDialog> dialog = qobject_cast<QDialog *>(window());
    const std::function<void()> onUpdated = m_onUpdated;
    auto forgetting = m_session->servers().forgetOffgridServerByUrl(m_record.apiUrl());
    co_await std::move(forgetting);
    if (dialog)
        dialog->accept();
    if (onUpdated)
        onUpdated();
}

} // namespace server_settings
