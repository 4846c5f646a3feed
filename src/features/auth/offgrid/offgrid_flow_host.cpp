/*
 * Lets the same step screens run in two places, the sign-in panel and the offgrid dialog, by
 * working out from their ancestors where they are. A flow host among the ancestors means the
 * panel: the body drops its scroll area and margins, and back goes through the host's callback.
 * Without one the content scrolls under the header, and back pops the navigator or closes the
 * dialog. Ancestors can change after construction, so header and body look them up again when
 * shown and move their signal connections along.
 */
#include "features/auth/offgrid/offgrid_flow_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/navigation/navigator.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/auth/offgrid/offgrid_dialog_chrome.h"
#include "features/auth/offgrid/offgrid_glyphs.h"

namespace {
constexpr int kButtonIcon = 20;  // px
constexpr int kEndSpace = 40;    // px at the right end, as wide as the button
constexpr int kHeaderMargin = 8; // px left, top and right
const TextStyleSpec kOffgridFlowHostTitleStyle{16, 600};
} // namespace

// ---- OffgridFlowHost ----------------------------------------------------------------------------

OffgridFlowHost::OffgridFlowHost(QWidget *parent) : QWidget(parent) {}

void OffgridFlowHost::setCanGoBack(bool canGoBack)
{
    // Without this test an unchanged value would still make header and body refresh.
    if (m_canGoBack == canGoBack)
        return;
    m_canGoBack = canGoBack;
    Q_EMIT canGoBackChanged(canGoBack);
}

OffgridFlowHost *OffgridFlowHost::maybeOf(const QWidget *widget)
{
    // The search starts at the parent, so a host passed in does not find itself.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *host = qobject_cast<OffgridFlowHost *>(w))
            return host;
    return nullptr;
}

// ---- OffgridDialogHeader ------------------------------------------------------------------------

OffgridDialogHeader::OffgridDialogHeader(QString titleKey, QWidget *parent)
    : QWidget(parent), m_titleKey(std::move(titleKey)),
      m_button(new GlyphButton(QString(), offgrid_glyphs::close, kButtonIcon, ButtonVariant::text, this)),
      m_title(new KitText(
          {}, kOffgridFlowHostTitleStyle, [] { return AppColors::onSurface(); }, KitText::Mode::elide, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kHeaderMargin, kHeaderMargin, kHeaderMargin, 0);
    row->setSpacing(0);
    m_button->setFixedSize(kEndSpace, kEndSpace);
    m_title->setAlignment(Qt::AlignHCenter);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    // Balances the button so that the title is centred in the whole header: at 460 px wide, 8 + 40
    // px go on each side and the title gets the 364 between.
    row->addSpacing(kEndSpace);
    connect(m_button, &QPushButton::clicked, this, &OffgridDialogHeader::press);
    m_title->setText(i18n::tr(m_titleKey));
    refresh();
}

QString OffgridDialogHeader::titleText() const
{
    return m_title->text();
}

bool OffgridDialogHeader::canGoBack() const
{
    // A host outranks a navigator: inside the panel, screens stacked further up have no say in
    // this header's back button.
    if (m_host)
        return m_host->canGoBack();
    return m_navigator && m_navigator->canPop();
}

bool OffgridDialogHeader::showsBack() const
{
    return m_button->glyph() == offgrid_glyphs::arrowBack;
}

// Can be called at any time and repeatedly. Connections move only when the host or navigator found
// differs from the last one, so repeated calls do not stack up duplicate connections.
void OffgridDialogHeader::refresh()
{
    OffgridFlowHost *host = OffgridFlowHost::maybeOf(this);
    if (host != m_host) {
        if (m_host)
            disconnect(m_host, nullptr, this, nullptr);
        m_host = host;
        if (host)
            connect(host, &OffgridFlowHost::canGoBackChanged, this, &OffgridDialogHeader::refresh);
    }
    // With a host present the navigator is taken as none, which also drops an earlier connection
    // to it.
    Navigator *navigator = host ? nullptr : Navigator::of(this);
    if (navigator != m_navigator) {
        if (m_navigator)
            disconnect(m_navigator, nullptr, this, nullptr);
        m_navigator = navigator;
        if (navigator)
            connect(navigator, &Navigator::stackChanged, this, &OffgridDialogHeader::refresh);
    }
    const bool back = canGoBack();
    // A fresh button face: the glyph is fixed at construction.
    const Glyph wanted = back ? offgrid_glyphs::arrowBack : offgrid_glyphs::close;
    if (m_button->glyph() != wanted) {
        auto *button = new GlyphButton(QString(), wanted, kButtonIcon, ButtonVariant::text, this);
        button->setFixedSize(kEndSpace, kEndSpace);
        connect(button, &QPushButton::clicked, this, &OffgridDialogHeader::press);
        delete layout()->replaceWidget(m_button, button); // the replaced layout item is ours
        // press() calls refresh() first, so the old button may still be delivering its click;
        // deleting it at once would pull it from under its own signal.
        m_button->deleteLater();
        m_button->hide();
        m_button = button;
    }
    m_button->setToolTip(i18n::tr(back ? QStringLiteral("back") : QStringLiteral("close")));
    m_button->setAccessibleName(m_button->toolTip());
}

void OffgridDialogHeader::press()
{
    // The surroundings may have changed since the last refresh, and the choice below has to rest
    // on the current ones.
    refresh();
    if (m_host) {
        if (m_host->canGoBack() && m_host->onBack)
            m_host->onBack();
        // In the panel a press never goes on to the navigator or the dialog, even when the host
        // has no step to go back to.
        return;
    }
    if (m_navigator && m_navigator->canPop()) {
        m_navigator->pop();
        return;
    }
    closeOffgridDialog(this);
}

void OffgridDialogHeader::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_title->setText(i18n::tr(m_titleKey));
        refresh();
    }
    QWidget::changeEvent(event);
}

void OffgridDialogHeader::showEvent(QShowEvent *event)
{
    refresh();
    QWidget::showEvent(event);
}

// ---- OffgridDialogBody --------------------------------------------------------------------------

OffgridDialogBody::OffgridDialogBody(QString titleKey, QWidget *content, QWidget *parent)
    : QWidget(parent), m_header(new OffgridDialogHeader(std::move(titleKey), this)), m_content(content),
      m_gap(new QWidget(this)), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_gap->setFixedHeight(8);
    m_column->addWidget(m_header);
    m_column->addWidget(m_gap);
    m_content->setParent(this);
    m_column->addWidget(m_content);
    // Installed once on the content itself, so it stays in force when the content moves into or
    // out of the scroll area.
    m_content->installEventFilter(this);
    resolveFrame();
}

bool OffgridDialogBody::eventFilter(QObject *watched, QEvent *event)
{
    // The content's layout changed (a card or an error shown): the dialog fits it again.
    // A child shown or hidden re-lays the content at once and asks the scroll area's viewport for a
    // new layout; a change inside the content asks the content itself.
    if (event->type() == QEvent::LayoutRequest && m_scroll && (watched == m_content || watched == m_scroll->viewport()))
        if (OffgridDialog *dialog = OffgridDialog::of(this))
            dialog->requestFit();
    return QWidget::eventFilter(watched, event);
}

bool OffgridDialogBody::hasHeightForWidth() const
{
    // In the dialog the height depends on the width through the scrolled content, which the scroll
    // area does not pass on.
    return m_scroll != nullptr || QWidget::hasHeightForWidth();
}

int OffgridDialogBody::heightForWidth(int width) const
{
    if (!m_scroll)
        return QWidget::heightForWidth(width);
    // The gap is left out because it is hidden whenever there is a scroll area. A header of 48 px
    // and content of 300 px give 348.
    const int header = m_header->isHidden() ? 0 : m_header->sizeHint().height();
    const int content =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    return header + content;
}

bool OffgridDialogBody::event(QEvent *event)
{
    // This event reaches the widget that is reparented, not its descendants. When an ancestor
    // moves instead, showEvent() catches up.
    if (event->type() == QEvent::ParentChange)
        resolveFrame();
    return QWidget::event(event);
}

void OffgridDialogBody::showEvent(QShowEvent *event)
{
    resolveFrame();
    QWidget::showEvent(event);
}

QSize OffgridDialogBody::sizeHint() const
{
    // A scroll area caps its own size hint, so in the dialog the hint is put together from the
    // header and the full content.
    if (!m_scroll)
        return QWidget::sizeHint();
    const QSize header = m_header->isVisible() || !m_header->isHidden() ? m_header->sizeHint() : QSize();
    const QSize content = m_content->sizeHint();
    return {std::max(header.width(), content.width()), header.height() + content.height()};
}

void OffgridDialogBody::resolveFrame()
{
    OffgridFlowHost *host = OffgridFlowHost::maybeOf(this);
    // Without m_resolved the first call outside a host would compare null with null, return here
    // and never build the scroll area.
    if (m_resolved && host == m_host)
        return;
    m_resolved = true;
    if (m_host)
        disconnect(m_host, nullptr, this, nullptr);
    m_host = host;
    if (host) {
        // Sign-in panel: no scroll area, no margins.
        if (m_scroll) {
            // Takes the content back from the scroll area, which would otherwise delete it along
            // with itself.
            m_scroll->takeWidget();
            m_column->removeWidget(m_scroll);
            m_scroll->deleteLater();
            m_scroll = nullptr;
            m_content->setParent(this);
            m_column->addWidget(m_content);
            // Reparenting hides a widget, so it has to be shown again.
            m_content->show();
        }
        m_content->setContentsMargins(0, 0, 0, 0);
        connect(host, &OffgridFlowHost::canGoBackChanged, this, &OffgridDialogBody::applyHostState);
    } else if (!m_scroll) {
        // Dialog: the content scrolls below the header.
        m_column->removeWidget(m_content);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->viewport()->installEventFilter(this);
        m_scroll->setAutoFillBackground(false);
        m_content->setContentsMargins(24, 8, 24, 24);
        m_scroll->setWidget(m_content);
        // After setWidget() for a reason: that call switches auto-fill on.
        m_content->setAutoFillBackground(false);
        m_column->addWidget(m_scroll, 1);
    }
    applyHostState();
}

void OffgridDialogBody::applyHostState()
{
    // The dialog keeps its header at all times, as it holds the close button; the panel shows it
    // just while there is a step to go back to, so the address step has none.
    const bool showHeader = !m_host || m_host->canGoBack();
    m_header->setVisible(showHeader);
    m_gap->setVisible(m_host && m_host->canGoBack());
    // The header keeps its own host pointer, which may lag behind the one just resolved here.
    m_header->refresh();
}
