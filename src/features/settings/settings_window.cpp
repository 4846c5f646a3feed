/*
 * Runs the settings as a modal dialog with a navigation list and a stack of pages, side by side
 * when wide and one at a time when narrow. openOver brings forward a visible window or makes a new
 * one, whose constructor builds the frame and the rows before showing the first page. Row clicks
 * and links inside pages both end in showPage, which makes a page on first use and keeps it. The
 * current key, the wide flag and the open-detail flag together decide what is visible and which
 * row is marked. Every way of closing passes through done, which tells the pages before the dialog
 * hides.
 */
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
#include "kit/navigation/split_nav_frame.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"

namespace {

// Gives the position of a page, or -1. An exact key wins; otherwise the key is resolved to its tab
// and searched again under the tab's own key. If general is at position 1, "games" gives 1 as
// well. The test for other == key ends the recursion when the tab is known but not among these
// pages.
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

// Starts empty; retranslate sends the text through the frame. Long titles are elided rather than
// widening the layout.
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
        // The card lies over the bottom of the page, so clicks must pass through to the controls
        // beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Read only while painting. Changing it does not repaint the card, so showStatus calls update
    // afterwards.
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

    m_frame = new SplitNavFrame({.prefix = QStringLiteral("settings"),
                                 .navColumnName = QStringLiteral("settings_nav_column"),
                                 .headingName = QStringLiteral("settings_heading"),
                                 .detailPageName = QStringLiteral("settings_detail_page"),
                                 .navWidth = kNavWidth,
                                 .wideHeading = [] { return heading(18); },
                                 .narrowHeading = [] { return heading(18); },
                                 .wideTitle = [] { return heading(22); },
                                 .narrowTitle = [] { return heading(18); }});
    m_frame->setNavName(QStringLiteral("settings_nav"));
    m_navList = m_frame->navList();
    m_navColumn = m_frame->navColumn();
    connect(m_frame, &SplitNavFrame::closeRequested, this, &QDialog::reject);
    connect(m_frame, &SplitNavFrame::backRequested, this, &SettingsWindow::backToList);

    // The slot outlives each rebuild of the navigation, so the footer widget is made once and
    // keeps its state when the language changes. Without a factory, or when the factory returns
    // null, the slot stays hidden.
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
    // A child of the content but in no layout, so it floats over the page. placeStatus sets its
    // geometry, and the event filter below repeats that whenever the content is resized.
    m_statusCard = new StatusCard(m_statusLabel, m_content);
    m_statusCard->setObjectName(QStringLiteral("settings_status"));
    m_statusCard->hide();
    m_content->installEventFilter(this);

    m_frame->setContent(m_content);
    m_toastHost = new DialogToastHost(m_frame, false);
    m_toastHost->setObjectName(QStringLiteral("settings_toasts"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_toastHost);
    ToastMessenger::install(m_toastHost, &session.app().timers());

    m_versionLabel =
        user_settings::versionLabel(QCoreApplication::applicationVersion(), process_flags::buildNumber());
    // Without a parent there is no window to follow: relayout then uses the dialog's own width and
    // fit leaves the size alone.
    if (parent) {
        m_watchedWindow = parent->window();
        m_watchedWindow->installEventFilter(this);
    }
    // The rows must exist and the width must be judged before showPage runs, since it marks the
    // selected row according to m_wide.
    rebuildNav();
    relayout();
    retranslate();
    // A missing or unknown tab gives -1, which max turns into page 0. That page is built either
    // way, but a narrow window starts on the list. A tab found at position 3 shows page 3 with its
    // detail open.
    const int initial = m_inputs.initialTab ? indexOf(m_pages, *m_inputs.initialTab) : -1;
    if (!m_pages.isEmpty())
        showPage(m_pages[std::max(initial, 0)].key);
    // Opened on a named tab, the narrow layout shows that tab; without one, the list.
    m_detailOpen = initial >= 0;
    // Hands the new m_detailOpen to the frame; showPage above ran before it was set.
    relayout();
    fit();
}

SettingsWindow::~SettingsWindow() = default;

SettingsWindow *SettingsWindow::openOver(QWidget *context, SessionContext &session, SettingsInputs inputs)
{
    return openOver(context, session, std::move(inputs), settings_pages::forSession(session), settings_pages::footer());
}

// Returns null when there is no host or no page. When a window is already visible, only initialTab
// is used; the other inputs, the pages and the footer passed here are dropped.
SettingsWindow *SettingsWindow::openOver(QWidget *context, SessionContext &session, SettingsInputs inputs,
                                         QList<SettingsPage> pages, settings_pages::FooterFactory footer)
{
    QWidget *host = overlay::hostFor(context);
    if (!host || pages.isEmpty())
        return nullptr;
    // One window at a time (one that is closing does not count).
    if (SettingsWindow *shown = shownOver(context)) {
        // A tab the visible window does not have falls back to its first page. Without a requested
        // tab the window stays on its current page.
        if (inputs.initialTab && !shown->showPage(*inputs.initialTab, true))
            shown->showPage(shown->m_pages.first().key, true);
        shown->raise();
        shown->activateWindow();
        return shown;
    }
    // The host becomes the direct parent, which is where shownOver looks for an open window.
    auto *window = new SettingsWindow(session, std::move(inputs), std::move(pages), std::move(footer), host);
    // The window deletes itself after closing, so a caller that keeps the returned pointer needs a
    // QPointer.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->QDialog::open();
    return window;
}

SettingsWindow *SettingsWindow::shownOver(const QWidget *context)
{
    QWidget *host = overlay::hostFor(const_cast<QWidget *>(context));
    if (!host)
        return nullptr;
    // A closed window remains a child until its deferred deletion runs, so hidden ones are
    // skipped.
    for (SettingsWindow *shown : host->findChildren<SettingsWindow *>(QString(), Qt::FindDirectChildrenOnly))
        if (shown->isVisible())
            return shown;
    return nullptr;
}

ToastMessenger *SettingsWindow::toasts() const
{
    return ToastMessenger::of(m_toastHost);
}

// Starts at the widget itself and climbs its parents. A page still under construction has no
// parent yet and gets null.
SettingsWindow *SettingsWindow::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *window = qobject_cast<SettingsWindow *>(const_cast<QWidget *>(w)))
            return window;
    return nullptr;
}

// Empties the navigation column and builds it anew, because row labels are translated when the
// rows are made.
void SettingsWindow::rebuildNav()
{
    // takeAt hands over the layout item, which is deleted here. Row widgets go through deleteLater
    // in case one is still handling an event. The footer slot is spared, and the version text and
    // licences button survive too: they sit in a nested layout, whose item has no widget and whose
    // deletion leaves its widgets alive.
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
                                                       // The window may be deleted between the click and
                                                       // this queued call. Passing true opens the detail,
                                                       // so a click in the narrow list leads to the page.
                                                       if (self)
                                                           self->showPage(key, true);
                                                   },
                                                   Qt::QueuedConnection);
                                           });
            row->setObjectName(QStringLiteral("settings-nav-") + key);
            row->setAccent(page.accent);
            // showPage, relayout and navRow find rows through this map, so it must only hold rows
            // of the current build.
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
    // The row layout is new on each rebuild, while the two widgets placed in it are the ones made
    // in the constructor.
    auto *versionRow = new QHBoxLayout;
    versionRow->setContentsMargins(12, 4, 12, 4);
    versionRow->addWidget(m_version, 1);
    versionRow->addWidget(m_licences);
    m_navColumn->addLayout(versionRow);
    m_navColumn->addStretch(1);
}

// Switches to a page by key or by another name of its tab. Returns false and changes nothing when
// no page matches or the session is gone.
bool SettingsWindow::showPage(const QString &asked, bool openDetail)
{
    const int index = indexOf(m_pages, asked);
    if (index < 0 || !m_session)
        return false;
    // From here on the page's own key is used, not the name asked for. Otherwise "games" and
    // "general" would each get a separate copy of the same page.
    const QString key = m_pages[index].key;
    QWidget *page = m_built.value(key);
    if (!page) {
        // Made once and kept in the stack, so a page holds its state while others are shown.
        page = m_pages[index].make(*m_session, m_inputs);
        page->setProperty("settingsPage", key);
        m_built.insert(key, page);
        m_stack->addWidget(page);
    }
    m_stack->setCurrentWidget(page);
    const QString previous = std::exchange(m_current, key);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(m_wide && it.key() == key);
    // The flag is only ever raised here. Without openDetail a narrow window stays where it is, on
    // the list or on the detail; backToList lowers it.
    if (openDetail)
        m_detailOpen = true;
    m_frame->showDetail(m_detailOpen);
    retranslate();
    // Sent last, so listeners find the new page, title and selection in place. Showing the current
    // page again sends nothing.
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
    return m_frame->title();
}

// The page stays current in the stack behind the list, so no pageChanged is sent.
void SettingsWindow::backToList()
{
    m_detailOpen = false;
    m_frame->showDetail(false);
}

void SettingsWindow::showStatus(const QString &text, bool isError)
{
    // Work started by a page can finish after the window has closed; its message is then dropped.
    if (m_closed || !m_session)
        return;
    // A timer left over from an earlier message would hide the new one too soon.
    if (m_statusTimer)
        m_statusTimer->cancel();
    m_statusText = text;
    m_statusIsError = isError;
    static_cast<StatusCard *>(m_statusCard)->error = isError;
    m_statusLabel->setText(text);
    // Must come before placeStatus, which skips a hidden card.
    m_statusCard->show();
    m_statusCard->raise();
    placeStatus();
    m_statusCard->update();
    QPointer<SettingsWindow> self(this);
    // Errors use their own display time. The handler clears the stored text and flag along with
    // hiding the card, so both describe only what is visible.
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
    // isVisibleTo asks whether the card would show if the content did, so the card is also placed
    // while the window itself is not yet on screen.
    if (!m_statusCard->isVisibleTo(m_content))
        return;
    // Full width less a margin on both sides, never negative, and anchored to the bottom edge. If
    // the margin were 10, a 600 by 400 content with a card 40 high would give x 10, y 350 and
    // width 580. heightForWidth is not positive when the height does not depend on the width; the
    // size hint serves then.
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
    m_frame->showDetail(m_detailOpen);
    // A width equal to kNarrowBelow already counts as wide. When setWide returns false, m_wide and
    // the row marks stay as they are.
    if (!m_frame->setWide(width >= kNarrowBelow))
        return;
    m_wide = m_frame->isWide();
    // A narrow list marks no row, since the list and the page are not seen together.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(m_wide && it.key() == m_current);
}

// Wide: as large as the window allows inside its inset, up to the maximum; narrow: the window.
void SettingsWindow::fit()
{
    if (!m_watchedWindow)
        return;
    resize(SplitNavFrame::fittedSize(m_watchedWindow->size(), m_wide, kInset, {kMaxWidth, kMaxHeight}));
}

bool SettingsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        // relayout goes first because fit sizes the dialog according to m_wide.
        relayout();
        fit();
    } else if (watched == m_content && event->type() == QEvent::Resize) {
        placeStatus();
    }
    // Both resizes are only observed; the event still reaches its widget.
    return QDialog::eventFilter(watched, event);
}

void SettingsWindow::retranslate()
{
    setWindowTitle(i18n::tr(QStringLiteral("settings")));
    m_frame->setHeading(i18n::tr(QStringLiteral("settings")));
    // Before the first page is shown no page matches the current key, and the title stays blank.
    const int index = indexOf(m_pages, m_current);
    const QString title = index < 0 ? QString() : i18n::tr(m_pages[index].titleKey);
    m_frame->setTitle(title);
    m_version->setText(versionText());
    m_version->setVisible(!m_versionLabel.isEmpty());
    m_licences->setText(i18n::tr(QStringLiteral("settings_licenses")));
    m_licences->setVisible(!m_versionLabel.isEmpty());
    // Finds the buttons by object name: settings_close and settings_menu_close both match.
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

// Accepting, rejecting and closing a QDialog all arrive here. The flag is set before the signal,
// so closing is sent once even if a listener closes the window again, and showStatus ignores calls
// from then on. The signal precedes QDialog::done, which hides the dialog and starts its deletion.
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
    // The theme is built from the current palette at each paint, so a colour change needs only a
    // repaint. Corners are rounded by 16 when wide and square when narrow, where the dialog covers
    // the whole window.
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), m_wide ? 16 : 0, theme.dialog.fill, theme.dialog.border);
}
