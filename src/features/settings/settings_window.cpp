#include "features/settings/settings_window.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace {
constexpr int kMargin = 24;  // px kept free around the window inside its host
constexpr int kPadding = 16; // px inside the window
constexpr Glyph kCloseGlyph{0xe5cd};

int indexOf(const QList<SettingsPage> &pages, const QString &key)
{
    const auto it = std::find_if(pages.cbegin(), pages.cend(), [&key](const SettingsPage &p) { return p.key == key; });
    return it == pages.cend() ? -1 : int(it - pages.cbegin());
}
} // namespace

SettingsWindow::SettingsWindow(SessionContext &session, SettingsInputs inputs, QList<SettingsPage> pages,
                               settings_pages::FooterFactory footer, QWidget *parent)
    : QDialog(parent), m_session(&session), m_inputs(std::move(inputs)), m_pages(std::move(pages)),
      m_stack(new QStackedWidget),
      m_heading(new KitText({}, TextStyleSpec{18, 800}, [] { return AppColors::onSurface(); })),
      m_footerSlot(new QWidget)
{
    setObjectName(QStringLiteral("settings_window"));
    setModal(true);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kPadding);

    auto *nav = new QWidget;
    nav->setObjectName(QStringLiteral("settings_nav"));
    nav->setFixedWidth(kNavWidth);
    auto *navColumn = new QVBoxLayout(nav);
    navColumn->setContentsMargins(0, 0, 0, 0);
    navColumn->setSpacing(2);
    m_heading->setObjectName(QStringLiteral("settings_heading"));
    navColumn->addWidget(m_heading);
    navColumn->addSpacing(8);
    for (const SettingsPage &page : m_pages) {
        const QString key = page.key;
        auto *navRow = new SettingsNavRow(page.icon, QString(), false, [this, key] { showPage(key); });
        navRow->setObjectName(QStringLiteral("settings-nav-") + key);
        navColumn->addWidget(navRow);
        m_rows.append(navRow);
        m_built.append(nullptr);
    }
    navColumn->addStretch(1);
    m_footerSlot->setObjectName(QStringLiteral("settings_footer"));
    auto *footerColumn = new QVBoxLayout(m_footerSlot);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    if (QWidget *made = footer ? footer(session, m_inputs) : nullptr)
        footerColumn->addWidget(made);
    else
        m_footerSlot->hide();
    navColumn->addWidget(m_footerSlot);
    row->addWidget(nav);

    auto *main = new QVBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    auto *close = new GlyphButton(QString(), kCloseGlyph, 20, ButtonVariant::text);
    close->setObjectName(QStringLiteral("settings_close"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    main->addWidget(close, 0, Qt::AlignRight);
    main->addWidget(m_stack, 1);
    row->addLayout(main, 1);

    ToastMessenger::install(this);
    retranslate();
    const QString first = m_inputs.initialTab.value_or(m_pages.isEmpty() ? QString() : m_pages.first().key);
    if (!showPage(first) && !m_pages.isEmpty())
        showPage(m_pages.first().key);
    fit();
}

SettingsWindow *SettingsWindow::openOver(QWidget *context, SessionContext &session, SettingsInputs inputs)
{
    return openOver(context, session, std::move(inputs), settings_pages::registered(), settings_pages::footer());
}

SettingsWindow *SettingsWindow::openOver(QWidget *context, SessionContext &session, SettingsInputs inputs,
                                         QList<SettingsPage> pages, settings_pages::FooterFactory footer)
{
    QWidget *host = overlay::hostFor(context);
    if (!host || pages.isEmpty() || (inputs.initialTab && indexOf(pages, *inputs.initialTab) < 0))
        return nullptr;
    // One window at a time (one that is closing does not count).
    for (SettingsWindow *shown : host->findChildren<SettingsWindow *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!shown->isVisible())
            continue;
        if (inputs.initialTab)
            shown->showPage(*inputs.initialTab);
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

bool SettingsWindow::showPage(const QString &key)
{
    const int index = indexOf(m_pages, key);
    if (index < 0 || !m_session)
        return false;
    if (!m_built[index]) {
        QWidget *page = m_pages[index].make(*m_session, m_inputs);
        page->setProperty("settingsPage", key);
        m_built[index] = page;
        m_stack->addWidget(page);
    }
    m_stack->setCurrentWidget(m_built[index]);
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == index);
    m_current = key;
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
    const int index = indexOf(m_pages, key);
    return index < 0 ? nullptr : m_rows[index];
}

void SettingsWindow::retranslate()
{
    setWindowTitle(i18n::tr(QStringLiteral("settings")));
    m_heading->setText(i18n::tr(QStringLiteral("settings")));
    for (int i = 0; i < m_pages.size(); ++i)
        m_rows[i]->setLabel(i18n::tr(m_pages[i].titleKey));
}

// As large as the host allows, up to kWidth x kHeight.
void SettingsWindow::fit()
{
    const QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    const QSize room = host ? host->size() - QSize(2 * kMargin, 2 * kMargin) : QSize(kWidth, kHeight);
    resize(std::clamp(room.width(), kNavWidth * 2, kWidth), std::clamp(room.height(), kNavWidth * 2, kHeight));
}

void SettingsWindow::paintEvent(QPaintEvent *)
{
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), 0, theme.dialog.fill, theme.dialog.border);
}

void SettingsWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
