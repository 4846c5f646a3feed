/*
 * Builds and runs the modal settings window of one server, with a list of tabs beside or before
 * their pages. Changes of the server's scope or of its pet lead to updateTabs(), which works out
 * the tabs offered and, when they differ, rebuilds the rows and shows the selected page. Pages are
 * made on first showing and kept in m_built until the dialog dies, so switching tabs loses nothing
 * typed. Resizes of the watched window choose between the wide and the narrow layout. Closing goes
 * through done(), which may first ask about unsaved edits and then flushes the pending saves.
 */
#include "features/server_settings/server_settings_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include <algorithm>

#include "core/api/community_target.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_states.h"
#include "core/server_settings/server_scope.h"
#include "core/server_settings/settings_saver.h"
#include "core/theme/app_colors.h"
#include "features/home/account_pane.h"
#include "features/pets/pet_reports_count.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/split_nav_frame.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"

using namespace server_settings;

namespace {

// The kit's glyph of a tab's icon name.
Glyph glyphOf(const QString &name)
{
    // Built once, on the first call. A name that is not listed gets the fallback below, which is
    // the same glyph as "settings", so a new tab icon has to be added here to look like itself.
    static const QHash<QString, char16_t> codes{
        {QStringLiteral("person_outline"), 0xe7ff},
        {QStringLiteral("settings"), 0xe8b8},
        {QStringLiteral("shield"), 0xe9e0},
        {QStringLiteral("people"), 0xe7fb},
        {QStringLiteral("link"), 0xe157},
        {QStringLiteral("waving_hand_outlined"), 0xe766},
        {QStringLiteral("notifications_outlined"), 0xe7f5},
        {QStringLiteral("gavel_outlined"), 0xe90e},
        {QStringLiteral("block"), 0xe14b},
        {QStringLiteral("flag_outlined"), 0xe16e},
        {QStringLiteral("history"), 0xe889},
        {QStringLiteral("pets_outlined"), 0xe91d},
        {QStringLiteral("auto_awesome"), 0xe65f},
        {QStringLiteral("emoji_emotions_outlined"), 0xea22},
        {QStringLiteral("sticky_note_2_outlined"), 0xf1fc},
        {QStringLiteral("music_note_outlined"), 0xe405},
        {QStringLiteral("smart_toy_outlined"), 0xf06c},
    };
    return Glyph{codes.value(name, 0xe8b8)};
}

// Given to the frame as a factory for the heading of both layouts. The text starts empty:
// retranslate() hands the server's name to the frame, so a rename needs no new widget.
KitText *serverNameText()
{
    auto *text = new KitText(
        {}, TextStyleSpec{16, 800}, [] { return AppColors::onSurface(); }, KitText::Mode::elide);
    return text;
}

// The factory of the tab title in both layouts, also empty until retranslate() passes a title to
// the frame.
KitText *headerTitle()
{
    return new KitText(
        {}, TextStyleSpec{20, 800}, [] { return AppColors::onSurface(); }, KitText::Mode::elide);
}

} // namespace

// The initialisers depend on the order of the members in the class: m_scope reads m_server, not
// the parameter that was moved from, and m_selection, m_petFocus and m_showContent read m_options
// for the same reason. A caller that names an initial tab starts on the content in the narrow
// layout; without one the menu of tabs comes first.
ServerSettingsDialog::ServerSettingsDialog(SessionContext &session, Server server, ServerSettingsOptions options,
                                           QWidget *parent)
    : QDialog(parent), m_session(&session), m_server(std::move(server)),
      m_scope(&session.serverScopes().scopeFor(CommunityTarget::of(m_server), m_server.ownerId())),
      m_options(std::move(options)), m_selection(m_options.initialTab), m_petFocus(m_options.petFocus),
      m_showContent(m_options.initialTab.has_value())
{
    setObjectName(QStringLiteral("server_settings_dialog"));
    setProperty("serverId", m_server.id());
    setModal(true);

    m_frame = new SplitNavFrame({.prefix = QStringLiteral("server_settings"),
                                 .headingName = QStringLiteral("server_settings_name"),
                                 .detailPageName = QStringLiteral("server_settings_content_page"),
                                 .navWidth = kNavWidth,
                                 .wideHeading = serverNameText,
                                 .narrowHeading = serverNameText,
                                 .wideTitle = headerTitle,
                                 .narrowTitle = headerTitle});
    m_frame->setNavName(QStringLiteral("server_settings_nav"));
    m_navColumn = m_frame->navColumn();
    for (QAbstractButton *close : m_frame->closeButtons())
        close->setToolTip(i18n::tr(QStringLiteral("close")));
    m_frame->backButton()->setToolTip(i18n::tr(QStringLiteral("back")));
    // QDialog::reject() ends in the virtual done(), so the close buttons pass the same question
    // about unsaved edits and the same flush as every other way through reject().
    connect(m_frame, &SplitNavFrame::closeRequested, this, &QDialog::reject);
    connect(m_frame, &SplitNavFrame::backRequested, this, &ServerSettingsDialog::showMenu);
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("server_settings_pages"));

    m_frame->setContent(m_pages);
    // The frame sits inside the toast host, which is therefore the only widget the outer layout
    // holds.
    m_toastHost = new DialogToastHost(m_frame, false);
    m_toastHost->setObjectName(QStringLiteral("server_settings_toasts"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_toastHost);
    // showStatus() looks the messenger up from this host and shows nothing when there is none, so
    // it has to be installed before a page reports through it.
    ToastMessenger::install(m_toastHost, &session.app().timers());

    // Connected before the loads below start, so what they bring in reaches updateTabs(), and
    // after the frame and the page stack exist, since updateTabs() fills both. The constructor
    // waits for no load: the first tabs come from what the scope holds already.
    connect(m_scope.data(), &ServerScope::changed, this, &ServerSettingsDialog::updateTabs);
    // A record without an id has no pet to watch; m_pet stays null and updateTabs() takes that as
    // no pet.
    if (!m_server.id().isEmpty()) {
        m_pet = session.pets().watch(m_server.id());
        m_petSub = m_pet->state().listen(this, [this](const PetLoad &) { updateTabs(); });
    }
    // The lists the tabs and the bits read, loaded for this server only.
    async::detach(m_scope.data(), m_scope->loadMembers(), "server settings members");
    async::detach(m_scope.data(), m_scope->loadRoles(), "server settings roles");
    async::detach(m_scope.data(), m_scope->reloadBans(), "server settings bans");
    async::detach(m_scope.data(), m_scope->loadInvites(), "server settings invites");

    if (parent) {
        // A widget is not told when another one is resized, so the dialog filters the events of
        // the window it hangs over. Without a parent there is nothing to watch, and fit() leaves
        // the size alone.
        m_watchedWindow = parent->window();
        m_watchedWindow->installEventFilter(this);
    }
    // The order matters: relayout() settles m_wide before updateTabs() makes the first page, which
    // may ask through its context whether the layout is narrow, and before fit(), which sizes by
    // the same flag.
    retranslate();
    relayout();
    updateTabs();
    fit();
}

ServerSettingsDialog::~ServerSettingsDialog()
{
    m_tearingDown = true; // the header takes nothing back from the pages as they go
    // Does nothing after a normal close, where done() has flushed already. It matters when the
    // dialog is deleted without being closed, for example together with its parent.
    flushSaves();
    // The pages reach back into this dialog while they die (header slot, narrow test): they go
    // while it is still whole, not from QWidget's destructor after this one has run.
    const QList<QWidget *> pages = m_built.values();
    // Emptied before the deletes, so that code running while a page dies cannot get a dangling
    // pointer from page() or m_built.
    m_built.clear();
    qDeleteAll(pages);
}

ServerSettingsDialog *ServerSettingsDialog::find(QWidget *context, const QString &serverId)
{
    QWidget *host = overlay::hostFor(context);
    if (!host)
        return nullptr;
    // Direct children are enough, because open() parents each dialog to this host. A closed dialog
    // can remain a child for a moment until its deferred deletion, hence the visibility test.
    for (auto *shown : host->findChildren<ServerSettingsDialog *>(QString(), Qt::FindDirectChildrenOnly))
        // One that is closing does not count.
        if (shown->isVisible() && shown->server().id() == serverId)
            return shown;
    return nullptr;
}

// Returns nullptr when the context has no overlay host or the server has no id, so callers must
// expect that. The pointer is not the caller's to delete: the dialog deletes itself on closing.
ServerSettingsDialog *ServerSettingsDialog::open(QWidget *context, SessionContext &session, const Server &server,
                                                 ServerSettingsOptions options)
{
    QWidget *host = overlay::hostFor(context);
    if (!host || server.id().isEmpty())
        return nullptr;
    if (ServerSettingsDialog *shown = find(host, server.id())) {
        if (options.initialTab)
            shown->selectTab(*options.initialTab);
        shown->raise();
        shown->activateWindow();
        return shown;
    }
    auto *dialog = new ServerSettingsDialog(session, server, std::move(options), host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qualified because the static open() of this class hides QDialog's. It shows the dialog and
    // returns at once, without an event loop of its own.
    dialog->QDialog::open();
    return dialog;
}

void ServerSettingsDialog::followRecord(const Server &fresh)
{
    if (fresh.id() != m_server.id() || fresh.name() == m_server.name())
        return;
    // Assigned in place: pages were given the address of m_server in their context, so they keep a
    // valid pointer and read the new record through it.
    m_server = fresh;
    retranslate();
}

void ServerSettingsDialog::updateTabs()
{
    if (!m_session)
        return;
    // Both the missing and the empty user id count as not being the owner, even if the record's
    // owner id is empty too.
    const std::optional<QString> me = m_session->app().tokens().currentUserId();
    TabConditions conditions;
    conditions.isOwner = me && !me->isEmpty() && *me == m_server.ownerId();
    conditions.permissions = m_scope->permissions();
    conditions.offgrid = m_session->app().offgridMode();
    conditions.sparksAvailable = !conditions.offgrid;
    // Reports about the pet stay reachable while it is shown or the server has a pet.
    const PetLoad *pet = m_pet ? &m_pet->state().read() : nullptr;
    conditions.petReportsToModerate =
        m_selection.selected() == kPetReportsTab || (pet && pet->view && pet->view->pet.has_value());
    QList<SettingsTab> tabs = serverSettingsTabs(conditions);
    // Read before settle() can change it. Equal tabs alone are no reason to stop: on the first
    // call m_tabs is still empty, and an empty result must go on to show a page as well. Once
    // settled, a change of the scope that leaves the tabs alike costs no rebuild.
    const bool settledBefore = m_selection.settled();
    m_selection.settle(tabs);
    if (tabs == m_tabs && settledBefore)
        return;
    m_tabs = std::move(tabs);
    rebuildNav();
    showSelected();
}

void ServerSettingsDialog::rebuildNav()
{
    // takeAt() hands over the layout item but not its widget, so both are disposed of. The stretch
    // at the end has no widget, only an item. Widgets go by deleteLater() because one of them may
    // still be handling an event.
    while (QLayoutItem *item = m_navColumn->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The old rows are on their way out, so navRow() must not find them any more.
    m_rows.clear();
    QPointer<ServerSettingsDialog> self(this);
    const QList<QWidget *> views = groupedNav(
        m_tabs, [](const SettingsTab &tab) { return i18n::tr(tab.groupKey); },
        [this, self](const SettingsTab &tab) -> QWidget * {
            // Copied because the tap handler outlives this call, while the tab is only a reference
            // for its duration.
            const int id = tab.id;
            auto *row =
                new SettingsNavRow(glyphOf(tab.icon), i18n::tr(tab.labelKey), id == m_selection.selected(), [self, id] {
                    // After the tap's own event has ended.
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, id] {
                            if (self)
                                self->selectTab(id);
                        },
                        Qt::QueuedConnection);
                });
            row->setObjectName(QStringLiteral("server-settings-tab-%1").arg(id));
            row->setAccent(tab.accent);
            m_rows.insert(id, row);
            return row;
        });
    for (QWidget *view : views)
        m_navColumn->addWidget(view);
    // Takes up the spare height below the rows, which keeps them together at the top.
    m_navColumn->addStretch(1);
    // New rows start without a badge, so the count is put on again after each rebuild.
    followPetReports();
}

// Runs after each rebuild of the rows and again whenever the counter changes, so it has to work
// with the counter present or absent. The counter lives only while the tab is offered.
void ServerSettingsDialog::followPetReports()
{
    const bool offered = std::any_of(m_tabs.cbegin(), m_tabs.cend(),
                                     [](const SettingsTab &tab) { return tab.id == kPetReportsTab; });
    if (!offered || !m_session) {
        // Deleting null is harmless, and the QPointer clears itself, so a later offer of the tab
        // makes a fresh counter.
        delete m_petReports.data();
        return;
    }
    if (!m_petReports) {
        m_petReports = new pets_ui::PetReportsCount(*m_session, m_server.id(), this);
        connect(m_petReports.data(), &pets_ui::PetReportsCount::changed, this, [this] { followPetReports(); });
    }
    // The badge counts the open reports; none while there are none.
    if (SettingsNavRow *row = navRow(kPetReportsTab)) {
        // Unknown and zero both clear the badge: an open count of 3 shows 3, while 0 or no value
        // yet shows none.
        const std::optional<qint64> open = m_petReports->open();
        row->setBadgeCount(open && *open > 0 ? std::optional<int>(int(*open)) : std::nullopt);
    }
}

void ServerSettingsDialog::selectTab(int id)
{
    m_selection.select(id);
    // Set before showSelected(), which passes it on to the frame.
    m_showContent = true;
    showSelected();
}

void ServerSettingsDialog::showPetTab(const QString &focus)
{
    // Focus and generation are set before selectTab(), because showSelected() hands both to the
    // page. The generation goes up even for the same focus: asking twice for one section gives
    // serials 1 and 2, and the page can tell the second request from a mere return to the tab.
    m_petFocus = focus;
    ++m_petFocusGeneration;
    selectTab(kPetSettingsTab);
}

void ServerSettingsDialog::showMenu()
{
    m_showContent = false;
    m_frame->showDetail(false);
}

void ServerSettingsDialog::showSelected()
{
    if (!m_session)
        return;
    const int id = m_selection.selected();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(it.key() == id);
    // A page is made once per tab id and then reused, keeping its state while other tabs show. The
    // callbacks hold the dialog by QPointer because the page may call them much later. The opener
    // checks the tabs at the time it is asked and gives an empty function for a tab not offered,
    // which lets a page leave out the link.
    QWidget *page = m_built.value(id);
    if (!page) {
        QPointer<ServerSettingsDialog> self(this);
        const auto opener = [self](int tabId) -> std::function<void()> {
            if (!self || std::none_of(self->m_tabs.cbegin(), self->m_tabs.cend(),
                                      [tabId](const server_settings::SettingsTab &t) { return t.id == tabId; }))
                return {};
            return [self, tabId] {
                if (self)
                    self->selectTab(tabId);
            };
        };
        const auto narrow = [self] { return self && !self->m_wide; };
        const auto headerAction = [self](QWidget *action) {
            if (self && !self->m_tearingDown)
                self->m_frame->setNarrowAction(action);
        };
        const TabPageContext context{*m_session,          *m_scope, *m_toastHost, &m_server,
                                     m_options.onUpdated, opener,   narrow,       headerAction};
        // Made without a parent; addWidget() below gives it to the stack, which must happen before
        // it can become the current widget.
        page = makeTabPage(id, context, nullptr);
        page->setProperty("tabId", id);
        m_built.insert(id, page);
        m_pages->addWidget(page);
    }
    m_pages->setCurrentWidget(page);
    // Sent on every showing with the current generation, so returning to the tab repeats an old
    // serial and is no new request.
    if (id == kPetSettingsTab)
        notePetFocus(page, m_petFocus, m_petFocusGeneration);
    retranslate();
    m_frame->showDetail(m_showContent);
}

QWidget *ServerSettingsDialog::currentPage() const
{
    return m_pages->currentWidget();
}

SettingsNavRow *ServerSettingsDialog::navRow(int id) const
{
    return m_rows.value(id);
}

QString ServerSettingsDialog::titleText() const
{
    return m_frame->title();
}

// The layout follows the width of the window the dialog hangs over (its own without one).
void ServerSettingsDialog::relayout()
{
    // The window's width decides, not the dialog's, which fit() derives from it: a window of 599
    // px is narrow and one of 600 px wide, although the wide dialog itself is smaller than the
    // window.
    const int width = m_watchedWindow ? m_watchedWindow->width() : this->width();
    m_frame->showDetail(m_showContent);
    if (m_frame->setWide(width >= kWideFrom))
        m_wide = m_frame->isWide();
}

// Wide: as large as the window allows inside its inset, up to the maximum; narrow: the window.
void ServerSettingsDialog::fit()
{
    if (!m_watchedWindow)
        return;
    // Depends on m_wide, so relayout() has to run first wherever both are called.
    resize(SplitNavFrame::fittedSize(m_watchedWindow->size(), m_wide, kInset, {kMaxWidth, kMaxHeight}));
}

// Only listens: the event is passed on to the base class, and the window still gets its resize.
bool ServerSettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        relayout();
        fit();
    }
    return QDialog::eventFilter(watched, event);
}

void ServerSettingsDialog::retranslate()
{
    setWindowTitle(i18n::tr(QStringLiteral("server_settings")));
    m_frame->setHeading(m_server.name());
    // A tab without a title key clears the title rather than leaving that of the tab before.
    const QString key = tabTitleKey(m_selection.selected());
    const QString title = key.isEmpty() ? QString() : i18n::tr(key);
    m_frame->setTitle(title);
}

void ServerSettingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Row and group labels are translated when they are made, so a new language needs new
        // rows.
        rebuildNav();
    }
    QDialog::changeEvent(event);
}

// Enter belongs to the field that has it (a tag, a name): it never presses a button of the page.
void ServerSettingsDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Other keys keep QDialog's handling. Escape among them calls reject() and so reaches done().
    QDialog::keyPressEvent(event);
}

void ServerSettingsDialog::paintEvent(QPaintEvent *)
{
    // Built at each paint, so a changed palette shows with the next repaint. The corners are
    // rounded by 16 only in the wide layout; the narrow dialog fills its window and is square.
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), m_wide ? 16 : 0, theme.dialog.fill, theme.dialog.border);
}

// What the pages were typing goes out now; the saves belong to the session and finish after the
// dialog has gone.
void ServerSettingsDialog::flushSaves()
{
    // Both done() and the destructor come here, and the first one wins. The flag is set before the
    // flush, so a call made during it returns at once.
    if (m_flushed)
        return;
    m_flushed = true;
    // The scope belongs to the session and may be gone before the dialog.
    if (m_scope)
        m_scope->saver().flush();
}

void ServerSettingsDialog::done(int result)
{
    // Unsaved edits of a page are lost on closing: ask first.
    const bool unsaved =
        std::any_of(m_built.cbegin(), m_built.cend(), [](QWidget *page) { return holdsUnsavedEdits(page); });
    // A first close with unsaved edits starts the question and returns with the dialog still open.
    // Further attempts return here while the question is up. After a yes, askBeforeClosing() sets
    // m_leaveAsked and calls done() again, which then goes through; after a no, the next attempt
    // asks anew.
    if (unsaved && !m_leaveAsked) {
        if (!m_asking)
            async::detach(this, askBeforeClosing(result), "server settings unsaved");
        return;
    }
    flushSaves();
    QDialog::done(result);
}

// Runs up to the co_await within the call from done(), so m_asking is already set when done()
// returns. The result is kept across the wait to repeat the close with the same code.
QCoro::Task<> ServerSettingsDialog::askBeforeClosing(int result)
{
    QPointer<ServerSettingsDialog> self(this);
    m_asking = true;
    auto asking = DangerConfirmDialog::ask(this, i18n::tr(QStringLiteral("pet_settings_unsaved_title")),
                                           i18n::tr(QStringLiteral("pet_settings_unsaved_body")),
                                           i18n::tr(QStringLiteral("pet_settings_discard")));
    const bool leave = co_await std::move(asking);
    // The dialog can be destroyed while the question is open, so no member may be touched before
    // this check.
    if (!self)
        co_return;
    m_asking = false;
    if (!leave)
        co_return;
    m_leaveAsked = true;
    done(result);
}
