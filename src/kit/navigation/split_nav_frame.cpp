/*
 * Builds the wide and the narrow layout once, as two pages of the outer stack, and moves a single
 * scroll area with the list, and the owner's content, between them. Neither is in a layout after
 * construction: the first setWide() places them, and later calls move them when the mode changes.
 * Headings and titles exist once per layout and are set in pairs, so a switch copies no text.
 * Close and back clicks go out as signals; which narrow page shows is decided by showDetail().
 */
#include "kit/navigation/split_nav_frame.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"

namespace {

constexpr Glyph kCloseGlyph{0xe5cd};
constexpr Glyph kBackGlyph{0xe5c4};

QWidget *divider()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    // A child widget does not paint its own Window colour unless this is on; without it the line
    // would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppColors::divider());
    line->setPalette(palette);
    return line;
}

} // namespace

SplitNavFrame::SplitNavFrame(Parts parts, QWidget *parent)
    : QStackedWidget(parent), m_parts(std::move(parts)), m_navList(new QWidget), m_navScroll(new QScrollArea)
{
    m_navColumn = new QVBoxLayout(m_navList);
    m_navColumn->setContentsMargins(0, 0, 0, 0);
    m_navColumn->setSpacing(2);
    // The list follows the viewport's width; with the horizontal bar off, a wider list could not
    // be scrolled to its end.
    m_navScroll->setWidgetResizable(true);
    m_navScroll->setFrameShape(QFrame::NoFrame);
    m_navScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_navScroll->setWidget(m_navList);
    // The order fixes the indexes setWide() selects: 0 is wide, 1 is narrow. Both builders read
    // `m_parts`, which the initialiser list has already filled.
    addWidget(buildWide());
    addWidget(buildNarrow());
}

QWidget *SplitNavFrame::buildWide()
{
    auto *frame = new QWidget;
    frame->setObjectName(m_parts.prefix + QStringLiteral("_wide"));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kPadding);
    auto *nav = new QWidget;
    if (!m_parts.navColumnName.isEmpty())
        nav->setObjectName(m_parts.navColumnName);
    nav->setFixedWidth(m_parts.navWidth);
    m_wideNavSlot = new QVBoxLayout(nav);
    m_wideNavSlot->setContentsMargins(0, 0, 0, 0);
    m_wideNavSlot->setSpacing(8);
    // All four text makers in Parts must be set, since calling an empty std::function throws, and
    // each must return a widget, since the result is used at once.
    m_wideHeading = m_parts.wideHeading();
    if (!m_parts.headingName.isEmpty())
        m_wideHeading->setObjectName(m_parts.headingName);
    m_wideNavSlot->addWidget(m_wideHeading);
    row->addWidget(nav);

    auto *main = new QWidget;
    m_wideContentSlot = new QVBoxLayout(main);
    m_wideContentSlot->setContentsMargins(0, 0, 0, 0);
    m_wideContentSlot->setSpacing(12);
    auto *header = new QHBoxLayout;
    m_wideTitle = m_parts.wideTitle();
    m_wideTitle->setObjectName(m_parts.prefix + QStringLiteral("_title"));
    // The stretch gives the title all spare width, which keeps the close button at the far end.
    header->addWidget(m_wideTitle, 1);
    auto *close = new GlyphButton(QString(), kCloseGlyph, 20, ButtonVariant::text);
    close->setObjectName(m_parts.prefix + QStringLiteral("_close"));
    connect(close, &QAbstractButton::clicked, this, &SplitNavFrame::closeRequested);
    header->addWidget(close);
    m_wideClose = close;
    m_wideContentSlot->addLayout(header);
    row->addWidget(main, 1);
    return frame;
}

void SplitNavFrame::setNarrowAction(QWidget *action)
{
    if (m_narrowAction == action)
        return;
    // The QPointer reads null once the action has been deleted elsewhere, so a dead widget is
    // never handed to the layout.
    if (m_narrowAction)
        m_detailHeader->removeWidget(m_narrowAction);
    m_narrowAction = action;
    // Added last, so it lands after the stretched title, at the end of the row.
    if (action)
        m_detailHeader->addWidget(action, 0, Qt::AlignVCenter);
}

QWidget *SplitNavFrame::buildNarrow()
{
    m_narrowPages = new QStackedWidget;
    m_narrowPages->setObjectName(m_parts.prefix + QStringLiteral("_narrow"));

    auto *menu = new QWidget;
    menu->setObjectName(m_parts.prefix + QStringLiteral("_menu_page"));
    m_menuNavSlot = new QVBoxLayout(menu);
    m_menuNavSlot->setContentsMargins(kPadding, 8, kPadding, kPadding);
    m_menuNavSlot->setSpacing(8);
    auto *menuHeader = new QHBoxLayout;
    auto *close = new GlyphButton(QString(), kCloseGlyph, 20, ButtonVariant::text);
    close->setObjectName(m_parts.prefix + QStringLiteral("_menu_close"));
    connect(close, &QAbstractButton::clicked, this, &SplitNavFrame::closeRequested);
    menuHeader->addWidget(close);
    m_menuClose = close;
    m_narrowHeading = m_parts.narrowHeading();
    menuHeader->addWidget(m_narrowHeading, 1);
    m_menuNavSlot->addLayout(menuHeader);
    m_menuNavSlot->addWidget(divider());
    // Becomes index 0 of the inner stack and the detail page below index 1, the numbers setWide()
    // and showDetail() use.
    m_narrowPages->addWidget(menu);

    auto *detail = new QWidget;
    detail->setObjectName(m_parts.detailPageName);
    m_narrowContentSlot = new QVBoxLayout(detail);
    m_narrowContentSlot->setContentsMargins(kPadding, 8, kPadding, kPadding);
    m_narrowContentSlot->setSpacing(8);
    auto *detailHeader = new QHBoxLayout;
    m_detailHeader = detailHeader;
    auto *back = new GlyphButton(QString(), kBackGlyph, 20, ButtonVariant::text);
    back->setObjectName(m_parts.prefix + QStringLiteral("_back"));
    connect(back, &QAbstractButton::clicked, this, &SplitNavFrame::backRequested);
    detailHeader->addWidget(back);
    m_back = back;
    m_narrowTitle = m_parts.narrowTitle();
    detailHeader->addWidget(m_narrowTitle, 1);
    m_narrowContentSlot->addLayout(detailHeader);
    // Header and divider go in first, because setWide() and setContent() append the content under
    // them.
    m_narrowContentSlot->addWidget(divider());
    m_narrowPages->addWidget(detail);
    return m_narrowPages;
}

void SplitNavFrame::setNavName(const QString &objectName)
{
    m_navList->setObjectName(objectName);
}

// Before the first setWide() the content is only remembered, and that call places it; afterwards
// it goes straight into the layout in use.
void SplitNavFrame::setContent(QWidget *content)
{
    m_content = content;
    if (m_placed)
        (m_wide ? m_wideContentSlot : m_narrowContentSlot)->addWidget(m_content, 1);
}

void SplitNavFrame::setHeading(const QString &text)
{
    m_wideHeading->setText(text);
    m_narrowHeading->setText(text);
}

void SplitNavFrame::setTitle(const QString &text)
{
    m_wideTitle->setText(text);
    m_narrowTitle->setText(text);
}

QString SplitNavFrame::title() const
{
    // setTitle() writes both labels, so either one could answer, whichever layout is shown.
    return m_wideTitle->text();
}

bool SplitNavFrame::setWide(bool wide)
{
    // `m_wide` starts as true, so without `m_placed` a first setWide(true) would count as no
    // change and leave the list unplaced. With it, the first call returns true and a second
    // setWide(true) returns false.
    if (m_placed && wide == m_wide) {
        if (!m_wide)
            m_narrowPages->setCurrentIndex(m_detail ? 1 : 0);
        return false;
    }
    m_placed = true;
    m_wide = wide;
    if (wide) {
        // Adding a widget to a layout under another parent reparents it, which takes it out of the
        // old layout. The same list and content widgets are reused, not rebuilt.
        m_wideNavSlot->addWidget(m_navScroll, 1);
        if (m_content)
            m_wideContentSlot->addWidget(m_content, 1);
        setCurrentIndex(0);
    } else {
        m_menuNavSlot->addWidget(m_navScroll, 1);
        if (m_content)
            m_narrowContentSlot->addWidget(m_content, 1);
        setCurrentIndex(1);
        m_narrowPages->setCurrentIndex(m_detail ? 1 : 0);
    }
    return true;
}

void SplitNavFrame::showDetail(bool detail)
{
    // In wide mode, and before the first setWide(), only the flag is kept; the next switch to
    // narrow opens the page it names.
    m_detail = detail;
    if (!m_wide)
        m_narrowPages->setCurrentIndex(m_detail ? 1 : 0);
}

QSize SplitNavFrame::fittedSize(QSize window, bool wide, int inset, QSize most)
{
    if (!wide)
        return window;
    // Each side is limited on its own. A 1000 x 700 window with inset 24 and `most` 960 x 640
    // gives min(952, 960) = 952 by min(652, 640) = 640.
    return {std::min(window.width() - 2 * inset, most.width()), std::min(window.height() - 2 * inset, most.height())};
}
