#include "features/settings/settings_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/base/process_flags.h"
#include "core/settings/settings_tabs.h"
#include "core/theme/app_colors.h"
#include "features/settings/licences_dialog.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"

namespace {
constexpr int kPadding = 16; // px inside the window
constexpr Glyph kCloseGlyph{0xe5cd};
constexpr Glyph kBackGlyph{0xe5c4};

int indexOf(const QList<SettingsPage> &pages, const QString &key)
{
    const auto it = std::find_if(pages.cbegin(), pages.cend(), [&key](const SettingsPage &p) { return p.key == key; });
    if (it != pages.cend())
        return int(it - pages.cbegin());
    // Another name of a tab ("games" is the general tab's game library).
    const std::optional<user_settings::Tab> tab = user_settings::tabFromKey(key);
    const QString other = tab ? user_settings::tabKey(*tab) : QString();
    return other.isEmpty() || other == key ? -1 : indexOf(pages, other);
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

KitText *heading(int size)
{
    return new KitText({}, TextStyleSpec{qreal(size), 800}, [] { return AppColors::onSurface(); },
                       KitText::Mode::elide);
}

// The status card: white text on the error red or on green.
class StatusCard : public QWidget
{
public:
    explicit StatusCard(KitText *label, QWidget *parent) : QWidget(parent)
    {
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(16, 12, 16, 12);
        box->addWidget(label);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool error = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(error ? AppColors::danger() : AppColors::success());
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};
} // namespace

SettingsWindow::SettingsWindow(SessionContext &session, SettingsInputs inputs, QList<SettingsPage> pages,
                               settings_pages::FooterFactory footer, QWidget *parent)
    : QDialog(parent), m_session(&session), m_inputs(std::move(inputs)), m_pages(std::move(pages)),
      m_footerFactory(std::move(footer)), m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("settings_window"));
    setModal(true);

    m_navList = new QWidget;
    m_navList->setObjectName(QStringLiteral("settings_nav"));
    m_navColumn = new QVBoxLayout(m_navList);
    m_navColumn->setContentsMargins(0, 0, 0, 0);
    m_navColumn->setSpacing(2);
    m_navScroll = new QScrollArea;
    m_navScroll->setWidgetResizable(true);
    m_navScroll->setFrameShape(QFrame::NoFrame);
    m_navScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_navScroll->setWidget(m_navList);

    m_footerSlot = new QWidget;
    m_footerSlot->setObjectName(QStringLiteral("settings_footer"));
    auto *footerColumn = new QVBoxLayout(m_footerSlot);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    if (QWidget *made = m_footerFactory ? m_footerFactory(session, m_inputs) : nullptr) {
        footerColumn->addWidget(made);
    } else {
        m_footerSlot->hide();
    }
    m_version = new KitText({}, TextStyleSpec{12, 500}, [] { return AppColors::textSecondary(); },
                            KitText::Mode::elide);
    m_version->setObjectName(QStringLiteral("settings_version"));
    auto *licences = new GlyphButton(QString(), Glyph{0}, 0, ButtonVariant::text);
    licences->setObjectName(QStringLiteral("settings_licences"));
    connect(licences, &QAbstractButton::clicked, this, &SettingsWindow::openLicences);
    m_licences = licences;

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("settings_content"));
    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->addWidget(m_stack);
    m_statusLabel = new KitText({}, TextStyleSpec{14, 600}, [] { return QColor(Qt::white); });
    m_statusLabel->setObjectName(QStringLiteral("settings_status_text"));
    m_statusCard = new StatusCard(m_statusLabel, m_content);
    m_statusCard->setObjectName(QStringLiteral("settings_status"));
    m_statusCard->hide();
    m_content->installEventFilter(this);

    m_modes = new QStackedWidget;
    m_modes->addWidget(buildWide());
    m_modes->addWidget(buildNarrow());
    m_toastHost = new DialogToastHost(m_modes, false);
    m_toastHost->setObjectName(QStringLiteral("settings_toasts"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_toastHost);
    ToastMessenger::install(m_toastHost, &session.app().timers());

    m_versionLabel =
        user_settings::versionLabel(QCoreApplication::applicationVersion(), process_flags::buildNumber());
    if (parent) {
        m_watchedWindow = parent->window();
        m_watchedWindow->installEventFilter(this);
    }
    rebuildNav();
    relayout();
    retranslate();
    const int initial = m_inputs.initialTab ? indexOf(m_pages, *m_inputs.initialTab) : -1;
    if (!m_pages.isEmpty())
        showPage(m_pages[std::max(initial, 0)].key);
    // Opened on a named tab, the narrow layout shows that tab; without one, the list.
    m_detailOpen = initial >= 0;
    relayout();
    fit();
}

SettingsWindow::~SettingsWindow() = default;

QWidget *SettingsWindow::buildWide()
{
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("settings_wide"));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kPadding);
    auto *nav = new QWidget;
    nav->setObjectName(QStringLiteral("settings_nav_column"));
    nav->setFixedWidth(kNavWidth);
    m_wideNavSlot = new QVBoxLayout(nav);
    m_wideNavSlot->setContentsMargins(0, 0, 0, 0);
    m_wideNavSlot->setSpacing(8);
    m_heading = heading(18);
    m_heading->setObjectName(QStringLiteral("settings_heading"));
    m_wideNavSlot->addWidget(m_heading);
    row->addWidget(nav);

    auto *main = new QWidget;
    m_wideContentSlot = new QVBoxLayout(main);
    m_wideContentSlot->setContentsMargins(0, 0, 0, 0);
    m_wideContentSlot->setSpacing(12);
    auto *header = new QHBoxLayout;
    m_wideTitle = heading(22);
    m_wideTitle->setObjectName(QStringLiteral("settings_title"));
    header->addWidget(m_wideTitle, 1);
    auto *close = new GlyphButton(QString(), kCloseGlyph, 20, ButtonVariant::text);
    close->setObjectName(QStringLiteral("settings_close"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    m_wideContentSlot->addLayout(header);
    row->addWidget(main, 1);
    return frame;
}

QWidget *SettingsWindow::buildNarrow()
{
    m_narrowPages = new QStackedWidget;
    m_narrowPages->setObjectName(QStringLiteral("settings_narrow"));

    auto *menu = new QWidget;
    menu->setObjectName(QStringLiteral("settings_menu_page"));
    m_menuNavSlot = new QVBoxLayout(menu);
    m_menuNavSlot->setContentsMargins(kPadding, 8, kPadding, kPadding);
    m_menuNavSlot->setSpacing(8);
    auto *menuHeader = new QHBoxLayout;
    auto *close = new GlyphButton(QString(), kCloseGlyph, 20, ButtonVariant::text);
    close->setObjectName(QStringLiteral("settings_menu_close"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    menuHeader->addWidget(close);
    m_narrowHeading = heading(18);
    menuHeader->addWidget(m_narrowHeading, 1);
    m_menuNavSlot->addLayout(menuHeader);
    m_menuNavSlot->addWidget(divider());
    m_narrowPages->addWidget(menu);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("settings_detail_page"));
    m_narrowContentSlot = new QVBoxLayout(content);
    m_narrowContentSlot->setContentsMargins(kPadding, 8, kPadding, kPadding);
    m_narrowContentSlot->setSpacing(8);
    auto *contentHeader = new QHBoxLayout;
    auto *back = new GlyphButton(QString(), kBackGlyph, 20, ButtonVariant::text);
    back->setObjectName(QStringLiteral("settings_back"));
    connect(back, &QAbstractButton::clicked, this, &SettingsWindow::backToList);
    contentHeader->addWidget(back);
    m_narrowTitle = heading(18);
    contentHeader->addWidget(m_narrowTitle, 1);
    m_narrowContentSlot->addLayout(contentHeader);
    m_narrowContentSlot->addWidget(divider());
    m_narrowPages->addWidget(content);
    return m_narrowPages;
}

SettingsWindow *SettingsWindow::openOver(QWidget *context, SessionContext &session, SettingsInputs inputs)
{
    return openOver(context, session, std::move(inputs), settings_pages::forSession(session), settings_pages::footer());
}

SettingsWindow *SettingsWindow::openOver(QWidget *context, SessionContext &session, SettingsInputs inputs,
                                         QList<SettingsPage> pages, settings_pages::FooterFactory footer)
{
    QWidget *host = overlay::hostFor(context);
    if (!host || pages.isEmpty())
        return nullptr;
    // One window at a time (one that is closing does not count).
    for (SettingsWindow *shown : host->findChildren<SettingsWindow *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!shown->isVisible())
            continue;
        if (inputs.initialTab && !shown->showPage(*inputs.initialTab, true))
            shown->showPage(shown->m_pages.first().key, true);
        shown->raise();
        shown->activateWindow();
        return shown;
    }
    auto *window = new SettingsWindow(session, std::move(inputs), std::move(pages), std::move(footer), host);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->QDialog::open();
    return window;
}

SettingsWindow *SettingsWindow::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *window = qobject_cast<SettingsWindow *>(const_cast<QWidget *>(w)))
            return window;
    return nullptr;
}

void SettingsWindow::rebuildNav()
{
    while (QLayoutItem *item = m_navColumn->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != m_footerSlot)
            w->deleteLater();
        delete item;
    }
    m_rows.clear();
    QPointer<SettingsWindow> self(this);
    const QList<QWidget *> views = groupedNav(
        m_pages, [](const SettingsPage &page) { return page.groupKey.isEmpty() ? QString() : i18n::tr(page.groupKey); },
        [this, self](const SettingsPage &page) -> QWidget * {
            const QString key = page.key;
            auto *row = new SettingsNavRow(page.icon, i18n::tr(page.labelKey.isEmpty() ? page.titleKey : page.labelKey),
                                           key == m_current && m_wide, [self, key] {
                                               // After the tap's own event has ended.
                                               QMetaObject::invokeMethod(
                                                   self.data(),
                                                   [self, key] {
                                                       if (self)
                                                           self->showPage(key, true);
                                                   },
                                                   Qt::QueuedConnection);
                                           });
            row->setObjectName(QStringLiteral("settings-nav-") + key);
            row->setAccent(page.accent);
            m_rows.insert(key, row);
            return row;
        });
    for (QWidget *view : views) {
        // Pages without a group get no heading.
        if (auto *group = qobject_cast<SettingsNavGroup *>(view); group && group->label().isEmpty()) {
            view->deleteLater();
            continue;
        }
        m_navColumn->addWidget(view);
    }
    m_navColumn->addSpacing(12);
    m_navColumn->addWidget(m_footerSlot);
    auto *versionRow = new QHBoxLayout;
    versionRow->setContentsMargins(12, 4, 12, 4);
    versionRow->addWidget(m_version, 1);
    versionRow->addWidget(m_licences);
    m_navColumn->addLayout(versionRow);
    m_navColumn->addStretch(1);
}

bool SettingsWindow::showPage(const QString &asked, bool openDetail)
{
    const int index = indexOf(m_pages, asked);
    if (index < 0 || !m_session)
        return false;
    const QString key = m_pages[index].key;
    QWidget *page = m_built.value(key);
    if (!page) {
        page = m_pages[index].make(*m_session, m_inputs);
        page->setProperty("settingsPage", key);
        m_built.insert(key, page);
        m_stack->addWidget(page);
    }
    m_stack->setCurrentWidget(page);
    const QString previous = std::exchange(m_current, key);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(m_wide && it.key() == key);
    if (openDetail)
        m_detailOpen = true;
    if (!m_wide)
        m_narrowPages->setCurrentIndex(m_detailOpen ? 1 : 0);
    retranslate();
    if (previous != key)
        Q_EMIT pageChanged(previous, key);
    return true;
}

QWidget *SettingsWindow::currentPage() const
{
    return m_stack->currentWidget();
}

QStringList SettingsWindow::pageKeys() const
{
    QStringList keys;
    for (const SettingsPage &page : m_pages)
        keys.append(page.key);
    return keys;
}

SettingsNavRow *SettingsWindow::navRow(const QString &key) const
{
    return m_rows.value(key);
}

QString SettingsWindow::titleText() const
{
    return m_wideTitle->text();
}

void SettingsWindow::backToList()
{
    m_detailOpen = false;
    if (!m_wide)
        m_narrowPages->setCurrentIndex(0);
}

void SettingsWindow::showStatus(const QString &text, bool isError)
{
    if (m_closed || !m_session)
        return;
    if (m_statusTimer)
        m_statusTimer->cancel();
    m_statusText = text;
    m_statusIsError = isError;
    static_cast<StatusCard *>(m_statusCard)->error = isError;
    m_statusLabel->setText(text);
    m_statusCard->show();
    m_statusCard->raise();
    placeStatus();
    m_statusCard->update();
    QPointer<SettingsWindow> self(this);
    m_statusTimer = m_session->app().timers().start(this, isError ? kErrorShown : kStatusShown, [self] {
        if (!self)
            return;
        self->m_statusText.clear();
        self->m_statusIsError = false;
        self->m_statusCard->hide();
    });
}

void SettingsWindow::placeStatus()
{
    if (!m_statusCard->isVisibleTo(m_content))
        return;
    const int width = std::max(0, m_content->width() - 2 * kStatusMargin);
    const int height = m_statusCard->heightForWidth(width) > 0 ? m_statusCard->heightForWidth(width)
                                                                : m_statusCard->sizeHint().height();
    m_statusCard->setGeometry(kStatusMargin, m_content->height() - kStatusMargin - height, width, height);
}

QString SettingsWindow::versionText() const
{
    return m_versionLabel.isEmpty() ? QString() : QStringLiteral("Vebrin ") + m_versionLabel;
}

void SettingsWindow::openLicences()
{
    if (!m_session)
        return;
    auto *dialog = new LicencesDialog(m_session->app().licenses(), m_versionLabel, overlay::hostFor(this));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// The layout follows the width of the window the dialog hangs over (its own without one).
void SettingsWindow::relayout()
{
    const int width = m_watchedWindow ? m_watchedWindow->width() : this->width();
    const bool wide = width >= kNarrowBelow;
    const bool first = m_navScroll->parentWidget() == nullptr;
    if (!first && wide == m_wide) {
        if (!m_wide)
            m_narrowPages->setCurrentIndex(m_detailOpen ? 1 : 0);
        return;
    }
    m_wide = wide;
    if (wide) {
        m_wideNavSlot->addWidget(m_navScroll, 1);
        m_wideContentSlot->addWidget(m_content, 1);
        m_modes->setCurrentIndex(0);
    } else {
        m_menuNavSlot->addWidget(m_navScroll, 1);
        m_narrowContentSlot->addWidget(m_content, 1);
        m_modes->setCurrentIndex(1);
        m_narrowPages->setCurrentIndex(m_detailOpen ? 1 : 0);
    }
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(m_wide && it.key() == m_current);
}

// Wide: as large as the window allows inside its inset, up to the maximum; narrow: the window.
void SettingsWindow::fit()
{
    if (!m_watchedWindow)
        return;
    const QSize window = m_watchedWindow->size();
    if (m_wide)
        resize(std::min(window.width() - 2 * kInset, kMaxWidth), std::min(window.height() - 2 * kInset, kMaxHeight));
    else
        resize(window);
}

bool SettingsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        relayout();
        fit();
    } else if (watched == m_content && event->type() == QEvent::Resize) {
        placeStatus();
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsWindow::retranslate()
{
    setWindowTitle(i18n::tr(QStringLiteral("settings")));
    m_heading->setText(i18n::tr(QStringLiteral("settings")));
    m_narrowHeading->setText(i18n::tr(QStringLiteral("settings")));
    const int index = indexOf(m_pages, m_current);
    const QString title = index < 0 ? QString() : i18n::tr(m_pages[index].titleKey);
    m_wideTitle->setText(title);
    m_narrowTitle->setText(title);
    m_version->setText(versionText());
    m_version->setVisible(!m_versionLabel.isEmpty());
    m_licences->setText(i18n::tr(QStringLiteral("settings_licenses")));
    m_licences->setVisible(!m_versionLabel.isEmpty());
    for (QAbstractButton *close : findChildren<QAbstractButton *>(QRegularExpression(QStringLiteral("^settings_(menu_)?close$"))))
        close->setToolTip(i18n::tr(QStringLiteral("close")));
}

void SettingsWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        rebuildNav();
    }
    QDialog::changeEvent(event);
}

void SettingsWindow::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        if (m_statusTimer)
            m_statusTimer->cancel();
        // Pages send what is pending; their work belongs to the session and finishes after them.
        Q_EMIT closing();
    }
    QDialog::done(result);
}

void SettingsWindow::paintEvent(QPaintEvent *)
{
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), m_wide ? 16 : 0, theme.dialog.fill, theme.dialog.border);
}
