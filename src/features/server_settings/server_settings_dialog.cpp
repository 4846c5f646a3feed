#include "features/server_settings/server_settings_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/api/community_target.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/server_scope.h"
#include "core/server_settings/settings_saver.h"
#include "core/theme/app_colors.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"

using namespace server_settings;

namespace {

constexpr Glyph kCloseGlyph{0xe5cd};
constexpr Glyph kBackGlyph{0xe5c4};
constexpr int kPadding = 16; // px inside the dialog

// The kit's glyph of a tab's icon name.
Glyph glyphOf(const QString &name)
{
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

QWidget *divider()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppColors::divider());
    line->setPalette(palette);
    return line;
}

KitText *serverNameText()
{
    auto *text = new KitText({}, TextStyleSpec{16, 800}, [] { return AppColors::onSurface(); }, KitText::Mode::elide);
    return text;
}

KitText *headerTitle()
{
    return new KitText({}, TextStyleSpec{20, 800}, [] { return AppColors::onSurface(); }, KitText::Mode::elide);
}

} // namespace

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

    m_navList = new QWidget;
    m_navList->setObjectName(QStringLiteral("server_settings_nav"));
    m_navColumn = new QVBoxLayout(m_navList);
    m_navColumn->setContentsMargins(0, 0, 0, 0);
    m_navColumn->setSpacing(2);
    m_navScroll = new QScrollArea;
    m_navScroll->setWidgetResizable(true);
    m_navScroll->setFrameShape(QFrame::NoFrame);
    m_navScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_navScroll->setWidget(m_navList);
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("server_settings_pages"));

    m_modes = new QStackedWidget;
    m_modes->addWidget(buildWide());
    m_modes->addWidget(buildNarrow());
    m_toastHost = new DialogToastHost(m_modes, false);
    m_toastHost->setObjectName(QStringLiteral("server_settings_toasts"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_toastHost);
    ToastMessenger::install(m_toastHost, &session.app().timers());

    connect(m_scope.data(), &ServerScope::changed, this, &ServerSettingsDialog::updateTabs);
    // The lists the tabs and the bits read, loaded for this server only.
    async::detach(m_scope.data(), m_scope->loadMembers(), "server settings members");
    async::detach(m_scope.data(), m_scope->loadRoles(), "server settings roles");
    async::detach(m_scope.data(), m_scope->reloadBans(), "server settings bans");
    async::detach(m_scope.data(), m_scope->loadInvites(), "server settings invites");

    if (parent) {
        m_watchedWindow = parent->window();
        m_watchedWindow->installEventFilter(this);
    }
    retranslate();
    relayout();
    updateTabs();
    fit();
}

ServerSettingsDialog::~ServerSettingsDialog()
{
    flushSaves();
}

QWidget *ServerSettingsDialog::buildWide()
{
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("server_settings_wide"));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kPadding);
    auto *nav = new QWidget;
    nav->setFixedWidth(kNavWidth);
    m_wideNavSlot = new QVBoxLayout(nav);
    m_wideNavSlot->setContentsMargins(0, 0, 0, 0);
    m_wideNavSlot->setSpacing(8);
    m_wideName = serverNameText();
    m_wideName->setObjectName(QStringLiteral("server_settings_name"));
    m_wideNavSlot->addWidget(m_wideName);
    row->addWidget(nav);

    auto *main = new QWidget;
    m_wideContentSlot = new QVBoxLayout(main);
    m_wideContentSlot->setContentsMargins(0, 0, 0, 0);
    m_wideContentSlot->setSpacing(12);
    auto *header = new QHBoxLayout;
    m_wideTitle = headerTitle();
    m_wideTitle->setObjectName(QStringLiteral("server_settings_title"));
    header->addWidget(m_wideTitle, 1);
    auto *close = new GlyphButton(QString(), kCloseGlyph, 20, ButtonVariant::text);
    close->setObjectName(QStringLiteral("server_settings_close"));
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    m_wideContentSlot->addLayout(header);
    row->addWidget(main, 1);
    return frame;
}

QWidget *ServerSettingsDialog::buildNarrow()
{
    m_narrowPages = new QStackedWidget;
    m_narrowPages->setObjectName(QStringLiteral("server_settings_narrow"));

    auto *menu = new QWidget;
    menu->setObjectName(QStringLiteral("server_settings_menu_page"));
    m_menuNavSlot = new QVBoxLayout(menu);
    m_menuNavSlot->setContentsMargins(kPadding, 8, kPadding, kPadding);
    m_menuNavSlot->setSpacing(8);
    auto *menuHeader = new QHBoxLayout;
    auto *close = new GlyphButton(QString(), kCloseGlyph, 20, ButtonVariant::text);
    close->setObjectName(QStringLiteral("server_settings_menu_close"));
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    menuHeader->addWidget(close);
    m_narrowName = serverNameText();
    menuHeader->addWidget(m_narrowName, 1);
    m_menuNavSlot->addLayout(menuHeader);
    m_menuNavSlot->addWidget(divider());
    m_narrowPages->addWidget(menu);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("server_settings_content_page"));
    m_narrowContentSlot = new QVBoxLayout(content);
    m_narrowContentSlot->setContentsMargins(kPadding, 8, kPadding, kPadding);
    m_narrowContentSlot->setSpacing(8);
    auto *contentHeader = new QHBoxLayout;
    auto *back = new GlyphButton(QString(), kBackGlyph, 20, ButtonVariant::text);
    back->setObjectName(QStringLiteral("server_settings_back"));
    back->setToolTip(i18n::tr(QStringLiteral("back")));
    connect(back, &QAbstractButton::clicked, this, &ServerSettingsDialog::showMenu);
    contentHeader->addWidget(back);
    m_narrowTitle = headerTitle();
    contentHeader->addWidget(m_narrowTitle, 1);
    m_narrowContentSlot->addLayout(contentHeader);
    m_narrowContentSlot->addWidget(divider());
    m_narrowPages->addWidget(content);
    return m_narrowPages;
}

ServerSettingsDialog *ServerSettingsDialog::find(QWidget *context, const QString &serverId)
{
    QWidget *host = overlay::hostFor(context);
    if (!host)
        return nullptr;
    for (auto *shown : host->findChildren<ServerSettingsDialog *>(QString(), Qt::FindDirectChildrenOnly))
        // One that is closing does not count.
        if (shown->isVisible() && shown->server().id() == serverId)
            return shown;
    return nullptr;
}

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
    dialog->QDialog::open();
    return dialog;
}

void ServerSettingsDialog::updateTabs()
{
    if (!m_session)
        return;
    const std::optional<QString> me = m_session->app().tokens().currentUserId();
    TabConditions conditions;
    conditions.isOwner = me && !me->isEmpty() && *me == m_server.ownerId();
    conditions.permissions = m_scope->permissions();
    conditions.offgrid = m_session->app().offgridMode();
    QList<SettingsTab> tabs = serverSettingsTabs(conditions);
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
    while (QLayoutItem *item = m_navColumn->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_rows.clear();
    QPointer<ServerSettingsDialog> self(this);
    const QList<QWidget *> views = groupedNav(
        m_tabs, [](const SettingsTab &tab) { return i18n::tr(tab.groupKey); },
        [this, self](const SettingsTab &tab) -> QWidget * {
            const int id = tab.id;
            auto *row = new SettingsNavRow(glyphOf(tab.icon), i18n::tr(tab.labelKey), id == m_selection.selected(),
                                           [self, id] {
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
    m_navColumn->addStretch(1);
}

void ServerSettingsDialog::selectTab(int id)
{
    m_selection.select(id);
    m_showContent = true;
    showSelected();
}

void ServerSettingsDialog::showPetTab(const QString &focus)
{
    m_petFocus = focus;
    ++m_petFocusGeneration;
    selectTab(kPetSettingsTab);
}

void ServerSettingsDialog::showMenu()
{
    m_showContent = false;
    if (!m_wide)
        m_narrowPages->setCurrentIndex(0);
}

void ServerSettingsDialog::showSelected()
{
    if (!m_session)
        return;
    const int id = m_selection.selected();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(it.key() == id);
    QWidget *page = m_built.value(id);
    if (!page) {
        const TabPageContext context{*m_session, *m_scope, *m_toastHost, &m_server, m_options.onUpdated};
        page = makeTabPage(id, context, nullptr);
        page->setProperty("tabId", id);
        m_built.insert(id, page);
        m_pages->addWidget(page);
    }
    m_pages->setCurrentWidget(page);
    retranslate();
    if (!m_wide)
        m_narrowPages->setCurrentIndex(m_showContent ? 1 : 0);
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
    return m_wideTitle->text();
}

// The layout follows the width of the window the dialog hangs over (its own without one).
void ServerSettingsDialog::relayout()
{
    const int width = m_watchedWindow ? m_watchedWindow->width() : this->width();
    const bool wide = width >= kWideFrom;
    const bool first = m_navScroll->parentWidget() == nullptr;
    if (!first && wide == m_wide)
        return;
    m_wide = wide;
    if (wide) {
        m_wideNavSlot->addWidget(m_navScroll, 1);
        m_wideContentSlot->addWidget(m_pages, 1);
        m_modes->setCurrentIndex(0);
    } else {
        m_menuNavSlot->addWidget(m_navScroll, 1);
        m_narrowContentSlot->addWidget(m_pages, 1);
        m_modes->setCurrentIndex(1);
        m_narrowPages->setCurrentIndex(m_showContent ? 1 : 0);
    }
}

// Wide: as large as the window allows inside its inset, up to the maximum; narrow: the window.
void ServerSettingsDialog::fit()
{
    if (!m_watchedWindow)
        return;
    const QSize window = m_watchedWindow->size();
    if (m_wide)
        resize(std::min(window.width() - 2 * kInset, kMaxWidth), std::min(window.height() - 2 * kInset, kMaxHeight));
    else
        resize(window);
}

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
    m_wideName->setText(m_server.name());
    m_narrowName->setText(m_server.name());
    const QString key = tabTitleKey(m_selection.selected());
    const QString title = key.isEmpty() ? QString() : i18n::tr(key);
    m_wideTitle->setText(title);
    m_narrowTitle->setText(title);
}

void ServerSettingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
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
    QDialog::keyPressEvent(event);
}

void ServerSettingsDialog::paintEvent(QPaintEvent *)
{
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), m_wide ? 16 : 0, theme.dialog.fill, theme.dialog.border);
}

// What the pages were typing goes out now; the saves belong to the session and finish after the
// dialog has gone.
void ServerSettingsDialog::flushSaves()
{
    if (m_flushed)
        return;
    m_flushed = true;
    if (m_scope)
        m_scope->saver().flush();
}

void ServerSettingsDialog::done(int result)
{
    flushSaves();
    QDialog::done(result);
}
