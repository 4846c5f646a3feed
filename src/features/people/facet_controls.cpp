/*
 * Draws the controls that show and pick facet answers: a drop-down filtering a fixed list of
 * options, a strip of pills paged sideways, and a picker searching the session's catalogue. The
 * drop-down and the picker do not change their own selection on a tap: they call m_onToggle, and
 * new ticks appear once setSelected() is called. That call deletes and rebuilds the rows, so the
 * callback is put off until the click is over. In the strip, onMetrics() turns the scroll bar's
 * position into two flags, from which placeEdges() shows the fades and arrows.
 */
#include "features/people/facet_controls.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/people/directory_rules.h"
#include "core/theme/app_colors.h"
#include "features/people/people_chips.h"
#include "features/people/people_layouts.h"

namespace people_ui {

namespace {

constexpr int kRowHeight = 36;   // px of a list row
constexpr int kPillGap = 8;      // px between pills
constexpr auto kPaging = 150;    // ms of a strip's paging

QColor faded(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

// A list row: a check box, the label cut with an ellipsis, and an optional count at the end.
class CheckRow : public QAbstractButton
{
public:
    CheckRow(const QString &label, bool ticked, std::optional<qint64> count, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_ticked(ticked), m_count(count)
    {
        setText(label);
        // A click must not flip the row by itself: the tick is fixed when the row is made, and a
        // changed selection brings a new row.
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint on enter and leave, which keeps the underMouse() test in paintEvent()
        // current.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(kRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool ticked() const { return m_ticked; }
    QSize sizeHint() const override { return {200, kRowHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        if (m_ticked)
            p.fillPath(box, accentTint());
        else if (underMouse())
            p.fillPath(box, AppColors::hover());
        glyph::paint(&p, QRectF(8, (height() - 20) / 2.0, 20, 20), m_ticked ? icons::boxChecked : icons::boxEmpty, 20,
                     m_ticked ? AppColors::primaryLight() : AppColors::textTertiary());
        // The count is laid out from the right edge and the label gets what remains. At width 200
        // with a count 20 px wide, the count covers 170 to 190, right drops to 162, and the label
        // runs from 36 for 126 px.
        int right = width() - 10;
        if (m_count) {
            TextStyleSpec c;
            c.size = 11;
            QFont f = fontOf(c);
            p.setFont(f);
            p.setPen(AppColors::textTertiary());
            const QString n = QString::number(*m_count);
            const int w = int(std::ceil(QFontMetricsF(f).horizontalAdvance(n)));
            p.drawText(QRect(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, n);
            right -= w + 8;
        }
        TextStyleSpec t;
        t.size = 14;
        t.weight = m_ticked ? 600 : 400;
        p.setFont(fontOf(t));
        p.setPen(m_ticked ? AppColors::onSurface() : AppColors::textSecondary());
        const QRect label(36, 0, right - 36, height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(p.font()).elidedText(text(), Qt::ElideRight, label.width()));
    }

private:
    bool m_ticked;
    std::optional<qint64> m_count;
};

// The drop-down's panel: a raised card in the card colour, drawn with the palette in force.
class RaisedPanel : public QFrame
{
public:
    // Qt::Popup makes a click outside close the panel. The anchor is its parent, so the panel
    // belongs to the drop-down although it is a window of its own.
    explicit RaisedPanel(QWidget *anchor) : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint)
    {
        // Without this the corners outside the rounded shape would be filled with the window
        // colour.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset centres the 1 px border on whole pixels, which keeps the line
        // sharp.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(shape, AppColors::cardBackground());
        p.setPen(QPen(AppColors::divider(), 1));
        p.drawPath(shape);
    }
};

QLabel *smallText(int px, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // Wrapping is on for hints and footers; the empty strip turns it off again because its height
    // is fixed.
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(px);
    label->setFont(f);
    return label;
}

// A scroll area's parts paint nothing of their own: the card shows through.
void transparent(QWidget *w)
{
    QPalette pal = w->palette();
    // The palette matters as well as the flag below: QScrollArea::setWidget() turns
    // autoFillBackground back on for the widget it is given, which then fills with this
    // transparent colour.
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Base, Qt::transparent);
    w->setPalette(pal);
    w->setAutoFillBackground(false);
}

// Deletes the widgets at once, not later, so it must not run inside a click handler of one of
// them. A stretch item has no widget and only the item itself is freed.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        delete item;
    }
}

} // namespace

// ---- FacetDropdown

FacetDropdown::FacetDropdown(Facet facet, QString label, QList<FacetOption> options, QStringList selected,
                             std::function<void(const QString &)> onToggle, QWidget *parent)
    : QAbstractButton(parent), m_facet(facet), m_label(std::move(label)), m_options(std::move(options)),
      m_selected(std::move(selected)), m_onToggle(std::move(onToggle))
{
    setObjectName(QStringLiteral("facet-dropdown-") + facetWireName(facet));
    setText(m_label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isOpen())
            closePanel();
        else
            openPanel();
    });
}

FacetDropdown::~FacetDropdown()
{
    // The panel is a child and would be deleted by the base class anyway, but too late: its
    // destroyed handler writes to members of this class, which must still exist then.
    if (m_panel)
        delete m_panel.data();
}

void FacetDropdown::setLabel(const QString &label)
{
    m_label = label;
    // The button's own text is kept equal to the painted label, since paintEvent() draws m_label
    // and Qt reads text().
    setText(label);
    updateGeometry();
    update();
}

void FacetDropdown::setOptions(const QList<FacetOption> &options)
{
    // The button itself shows nothing of the options, so only an open panel has to be refreshed.
    m_options = options;
    refresh();
}

void FacetDropdown::setSelected(const QStringList &selected)
{
    m_selected = selected;
    // Two things depend on the selection: the ticks in an open panel, and the button's highlighted
    // look, which the update() repaints.
    refresh();
    update();
}

QSize FacetDropdown::sizeHint() const
{
    TextStyleSpec t;
    t.size = 14;
    // Measured in the bolder weight used when something is selected, so the button keeps its width
    // and its label is not clipped on activation.
    t.weight = 600;
    const qreal text = QFontMetricsF(fontOf(t)).horizontalAdvance(m_label);
    // The fixed parts add up to 74 px, the same amount paintEvent() takes off for the label: a
    // text of 80.3 px gives a width of 155 and a label box of 81. Change the two together.
    return QSize(int(std::ceil(text)) + 14 + 18 + 6 + 18 + 6 + 12, 40);
}

void FacetDropdown::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A single selected slug is enough to switch the pill to the accent colours and the heavier
    // font.
    const bool active = !m_selected.isEmpty();
    const QRectF box = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(pill, active ? accentTint() : AppColors::inputFill());
    p.setPen(QPen(active ? accentBorder() : AppColors::divider(), 1));
    p.drawPath(pill);
    const QColor ink = active ? AppColors::primaryLight() : AppColors::textSecondary();
    glyph::paint(&p, QRectF(14, (height() - 18) / 2.0, 18, 18), facetGlyph(m_facet), 18, ink);
    TextStyleSpec t;
    t.size = 14;
    t.weight = active ? 600 : 400;
    p.setFont(fontOf(t));
    p.setPen(ink);
    const QRectF label(14 + 18 + 6, 0, width() - (14 + 18 + 6) - 18 - 6 - 12, height());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, m_label);
    glyph::paint(&p, QRectF(width() - 12 - 18, (height() - 18) / 2.0, 18, 18),
                 isOpen() ? icons::arrowUp : icons::arrowDown, 18, ink);
}

void FacetDropdown::openPanel()
{
    if (m_panel)
        return;
    auto *panel = new RaisedPanel(this);
    panel->setObjectName(QStringLiteral("facet-panel"));
    // Each opening builds a new panel, and closing deletes it together with the typed search.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFixedWidth(kPanelWidth);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    m_search = new QLineEdit(panel);
    m_search->setObjectName(QStringLiteral("facet-search"));
    m_search->setFixedHeight(34);
    m_search->setPlaceholderText(
        i18n::trArgs(QStringLiteral("people_facet_search"), {{QStringLiteral("n"), QString::number(m_options.size())}}));
    column->addWidget(m_search);
    auto *scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    scroll->setWidget(rows);
    column->addWidget(scroll);
    m_scroll = scroll;
    auto *line = new QFrame(panel);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    m_footer = smallText(11, panel);
    m_footer->setObjectName(QStringLiteral("facet-footer"));
    m_footer->setMinimumHeight(30); // two lines
    column->addWidget(m_footer);
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Closing by a click outside, Escape or the button clears the search with the panel.
    connect(panel, &QObject::destroyed, this, [this] {
        // These widgets are children of the panel and go with it. Clearing the pointers lets
        // refresh(), shownSlugs() and footerText() notice that the panel is closed; the repaint
        // turns the arrow back.
        m_search = nullptr;
        m_rows = nullptr;
        m_footer = nullptr;
        m_scroll = nullptr;
        update();
    });
    // Has to be set before refresh(), which returns without doing anything while there is no
    // panel.
    m_panel = panel;
    refresh();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Right to left, the panel's right edge lines up with the button's: starting at width() -
    // kPanelWidth, it ends at width().
    const QPoint corner = rtl ? mapToGlobal(QPoint(width() - kPanelWidth, height() + kPanelGap))
                              : mapToGlobal(QPoint(0, height() + kPanelGap));
    panel->move(corner);
    panel->show();
    // Typing can start right away, without a click into the field.
    m_search->setFocus();
    update();
}

void FacetDropdown::closePanel()
{
    // The pointers are not cleared here: closing leads to deletion, and the destroyed handler set
    // in openPanel() does the rest.
    if (m_panel)
        m_panel->close();
}

QLineEdit *FacetDropdown::searchField() const
{
    return m_search;
}

// Makes the rows of an open panel again from the options, the selection and the search text. With
// the panel closed it does nothing, so setOptions() and setSelected() may be called at any time.
void FacetDropdown::refresh()
{
    if (!m_panel || !m_rows)
        return;
    const QString query = m_search->text();
    const QList<FacetOption> matches = people::matchingOptions(m_options, query);
    // The rows are capped, while the footer gets the full number of matches next to the number
    // shown.
    const int shown = std::min(int(matches.size()), people::kMaxShownRows);
    clearLayout(m_rows);
    for (int i = 0; i < shown; ++i) {
        const FacetOption &o = matches.at(i);
        auto *row = new CheckRow(o.label, m_selected.contains(o.slug), o.count);
        row->setObjectName(QStringLiteral("facet-row-") + o.slug);
        // The slug is copied into the handler because o refers to matches, which ends with this
        // call.
        connect(row, &QAbstractButton::clicked, this, [this, slug = o.slug] {
            // The rows are made again after a toggle: it runs once the tap has been handled.
            QTimer::singleShot(0, this, [this, slug] {
                if (m_onToggle)
                    m_onToggle(slug);
            });
        });
        m_rows->addWidget(row);
    }
    m_rows->addStretch(1);
    // The list is as tall as its rows up to kListHeight: three rows ask for 108 px, and no match
    // still keeps the height of one row, 36 px.
    if (m_scroll)
        m_scroll->setFixedHeight(std::min(kListHeight, std::max(1, shown) * kRowHeight));
    m_footer->setText(people::dropdownFooter(query, int(matches.size()), shown));
    // Comes last because the row count and the footer text both change the height the panel needs.
    m_panel->adjustSize();
}

// Recovers the slugs from the rows' object names; the stretch at the end has no widget and is
// skipped.
QStringList FacetDropdown::shownSlugs() const
{
    QStringList slugs;
    if (!m_rows)
        return slugs;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget *w = m_rows->itemAt(i)->widget())
            slugs.append(w->objectName().mid(QStringLiteral("facet-row-").size()));
    return slugs;
}

QString FacetDropdown::footerText() const
{
    return m_footer ? m_footer->text() : QString();
}

// Null when the panel is closed, and also when the option is filtered out or lies beyond the row
// cap.
QAbstractButton *FacetDropdown::rowFor(const QString &slug) const
{
    return m_panel ? m_panel->findChild<QAbstractButton *>(QStringLiteral("facet-row-") + slug) : nullptr;
}

// ---- FacetStrip

namespace {

// The fade at one end of a strip: the background colour at the outer edge to transparent.
class StripEdge : public QWidget
{
public:
    StripEdge(bool atStart, QWidget *parent) : QWidget(parent), m_atStart(atStart)
    {
        // The fade lies over the pills, so mouse events have to pass through to what is below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor ground = AppColors::cardBackground();
        // Start means left, except in right-to-left layouts. The inequality covers all four cases:
        // a start edge is left-to-right on the left (true != false) and right-to-left on the right
        // (true != true).
        const bool leftOuter = m_atStart != (layoutDirection() == Qt::RightToLeft);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(leftOuter ? 0 : 1, ground);
        // The same colour at alpha 0, so that only the opacity changes along the fade.
        g.setColorAt(leftOuter ? 1 : 0, faded(ground, 0));
        p.fillRect(rect(), g);
    }

private:
    bool m_atStart;
};

class StripArrow : public QAbstractButton
{
public:
    StripArrow(bool atStart, QWidget *parent) : QAbstractButton(parent), m_atStart(atStart)
    {
        setFixedSize(FacetStrip::kArrow, FacetStrip::kArrow);
        setCursor(Qt::PointingHandCursor);
        // Clicking an arrow leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(AppColors::cardBackground());
        p.setPen(QPen(AppColors::divider(), 1));
        p.drawEllipse(box);
        // The same rule as for the fades: the arrow points to the side on which it stands.
        const bool pointsLeft = m_atStart != (layoutDirection() == Qt::RightToLeft);
        glyph::paint(&p, box, pointsLeft ? icons::chevronLeft : icons::chevronRight, 18, AppColors::textSecondary());
    }

private:
    bool m_atStart;
};

} // namespace

FacetStrip::FacetStrip(Facet facet, const QList<Answer> &shared, const QList<Answer> &others, int labelWidth,
                       int height, QWidget *parent)
    : QWidget(parent), m_labelWidth(labelWidth)
{
    setObjectName(QStringLiteral("strip-") + facetWireName(facet));
    setAccessibleName(labelFor(facet));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *label = new SectionLabel(labelFor(facet), this);
    label->setFixedWidth(labelWidth);
    row->addWidget(label);
    // On this path no scroll area, fades or arrows are made. The m_scroll tests in pageTarget(),
    // page(), onMetrics() and placeEdges() are what let hover and resize events reach an empty
    // strip.
    if (shared.isEmpty() && others.isEmpty()) {
        auto *empty = smallText(13, this);
        empty->setObjectName(QStringLiteral("strip-empty"));
        empty->setWordWrap(false);
        empty->setText(i18n::tr(QStringLiteral("people_facet_empty")));
        empty->setStyleSheet(QString());
        row->addWidget(empty, 1);
        return;
    }
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    transparent(m_scroll);
    transparent(m_scroll->viewport());
    auto *pills = new QWidget;
    transparent(pills);
    auto *line = new QHBoxLayout(pills);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kPillGap);
    // Shared answers come first, so they are the ones in view before any scrolling. The third pill
    // argument tells the two groups apart.
    for (const Answer &a : shared)
        line->addWidget(new AnswerPill(facet, a.label(), false, false));
    for (const Answer &a : others)
        line->addWidget(new AnswerPill(facet, a.label(), true, false));
    // Keeps a few pills together at the start instead of spreading them over the whole width.
    line->addStretch(1);
    m_scroll->setWidget(pills);
    m_scroll->setWidgetResizable(true);
    row->addWidget(m_scroll, 1);
    // The fades and arrows are children of the strip but not in its layout, because they overlap
    // the pills; placeEdges() gives them their positions.
    m_startFade = new StripEdge(true, this);
    m_startFade->setObjectName(QStringLiteral("strip-fade-start"));
    m_endFade = new StripEdge(false, this);
    m_endFade->setObjectName(QStringLiteral("strip-fade-end"));
    m_startArrow = new StripArrow(true, this);
    m_endArrow = new StripArrow(false, this);
    m_startArrow->setObjectName(QStringLiteral("strip-arrow-start"));
    m_endArrow->setObjectName(QStringLiteral("strip-arrow-end"));
    connect(m_startArrow, &QAbstractButton::clicked, this, [this] { page(-1); });
    connect(m_endArrow, &QAbstractButton::clicked, this, [this] { page(1); });
    m_paging = new QVariantAnimation(this);
    m_paging->setDuration(kPaging);
    m_paging->setEasingCurve(QEasingCurve::OutCubic);
    // The animation moves only the scroll bar. The bar's valueChanged signal then updates the
    // fades and arrows along the way.
    connect(m_paging, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_scroll->horizontalScrollBar()->setValue(v.toInt()); });
    // Connected after the fades and arrows exist, since onMetrics() uses them. The range has to be
    // watched too: a resize can hide pills while the value stays the same.
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { onMetrics(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { onMetrics(); });
    onMetrics();
}

QString FacetStrip::labelFor(Facet facet)
{
    return people::facetLabel(facet);
}

// Measures the labels in upper case and takes the widest of the three. Strips given this width as
// labelWidth start their pills at the same x.
int FacetStrip::labelColumnWidth()
{
    const QFontMetricsF fm(fontOf(SectionLabel::style()));
    qreal widest = 0;
    for (Facet f : {Facet::lang, Facet::game, Facet::interest})
        widest = std::max(widest, fm.horizontalAdvance(labelFor(f).toUpper()));
    return int(std::ceil(widest));
}

// A page is 80 % of the visible width, so some pills stay in view as a landmark. With a viewport
// of 300 a page is 240: from 100 forward gives 340, cut to 250 if that is the maximum, and
// backward gives -140, cut to 0.
int FacetStrip::pageTarget(int direction) const
{
    if (!m_scroll)
        return 0;
    const QScrollBar *bar = m_scroll->horizontalScrollBar();
    const int target = bar->value() + int(std::lround(direction * 0.8 * m_scroll->viewport()->width()));
    return std::clamp(target, bar->minimum(), bar->maximum());
}

void FacetStrip::page(int direction)
{
    if (!m_scroll)
        return;
    // Stopped and started again from where the bar is now, so a second click during the movement
    // goes on without a jump. Its target is also counted from that point, not from the earlier
    // target.
    m_paging->stop();
    m_paging->setStartValue(m_scroll->horizontalScrollBar()->value());
    m_paging->setEndValue(pageTarget(direction));
    m_paging->start();
}

// Runs for each step of the bar, so it stops early when nothing on the edges would change.
void FacetStrip::onMetrics()
{
    if (!m_scroll)
        return;
    const QScrollBar *bar = m_scroll->horizontalScrollBar();
    const bool back = hidesBefore(bar->value(), bar->minimum());
    const bool forward = hidesAfter(bar->value(), bar->maximum());
    // isVisible() is also false while the strip itself is hidden, so a start fade that should be
    // on view is placed again even though the flags are unchanged.
    if (back == m_back && forward == m_forward && m_startFade->isVisible() == back)
        return;
    m_back = back;
    m_forward = forward;
    placeEdges();
}

void FacetStrip::placeEdges()
{
    if (!m_scroll)
        return;
    const QRect area = m_scroll->geometry();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect left(area.left(), 0, kFade, height());
    // QRect::right() is the last pixel inside, hence the + 1: an area from 100 with width 300 has
    // right() 399, and the fade must end at 400.
    const QRect right(area.right() + 1 - kFade, 0, kFade, height());
    m_startFade->setGeometry(rtl ? right : left);
    m_endFade->setGeometry(rtl ? left : right);
    m_startFade->setVisible(m_back);
    m_endFade->setVisible(m_forward);
    const int arrowTop = (height() - kArrow) / 2;
    // The arrows stand at the outer edges of the fades and swap sides with them in right-to-left
    // layouts.
    m_startArrow->move(rtl ? right.right() + 1 - kArrow : left.left(), arrowTop);
    m_endArrow->move(rtl ? left.left() : right.right() + 1 - kArrow, arrowTop);
    // An arrow needs both hidden pills on its side and the mouse over the strip; the fades show
    // without the mouse.
    m_startArrow->setVisible(m_back && m_hovered);
    m_endArrow->setVisible(m_forward && m_hovered);
    // The order of the calls sets the stacking: fades above the pills, arrows above the fades.
    m_startFade->raise();
    m_endFade->raise();
    m_startArrow->raise();
    m_endArrow->raise();
}

void FacetStrip::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    placeEdges();
    QWidget::enterEvent(event);
}

void FacetStrip::leaveEvent(QEvent *event)
{
    m_hovered = false;
    placeEdges();
    QWidget::leaveEvent(event);
}

void FacetStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The fades and arrows have no layout to move them, so a new size has to place them by hand.
    placeEdges();
}

// ---- CataloguePicker

CataloguePicker::CataloguePicker(SessionContext &session, Facet facet, QList<Answer> selected,
                                 std::function<void(const Answer &)> onToggle, QString hint,
                                 QList<Answer> suggestions, QWidget *parent)
    : QWidget(parent), m_session(&session), m_facet(facet), m_selected(std::move(selected)),
      m_suggestions(std::move(suggestions)), m_onToggle(std::move(onToggle))
{
    setObjectName(QStringLiteral("catalogue-picker-") + facetWireName(facet));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *field = new QWidget(this);
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(field);
    m_search->setObjectName(QStringLiteral("picker-search"));
    m_search->setPlaceholderText(hint);
    m_search->setFixedHeight(40);
    fieldRow->addWidget(m_search, 1);
    m_searchIcon = new QLabel(field);
    m_searchIcon->setObjectName(QStringLiteral("picker-search-icon"));
    QFont iconFont = glyph::iconFont(20);
    m_searchIcon->setFont(iconFont);
    fieldRow->addWidget(m_searchIcon);
    column->addWidget(field);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("picker-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(kListHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    m_listRows = new QVBoxLayout(m_list);
    m_listRows->setContentsMargins(0, 0, 0, 0);
    m_listRows->setSpacing(0);
    scroll->setWidget(m_list);
    column->addWidget(scroll);
    m_empty = smallText(13, this);
    m_empty->setObjectName(QStringLiteral("picker-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    // Must stay the first item of the list's layout: rebuild() leaves index 0 alone and clears the
    // rest. Adding it here also moves it from the picker into the list widget.
    m_listRows->addWidget(m_empty);

    m_footer = smallText(12, this);
    m_footer->setObjectName(QStringLiteral("picker-footer"));
    m_footer->setMinimumHeight(34);
    column->addWidget(m_footer);
    m_picked = new QWidget(this);
    m_picked->setObjectName(QStringLiteral("picker-picked"));
    column->addWidget(m_picked);
    m_suggested = new QWidget(this);
    m_suggested->setObjectName(QStringLiteral("picker-suggested"));
    column->addWidget(m_suggested);
    // textEdited fires for typing but not for setText(), so setting the field from code would
    // start no search.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { onChanged(text); });
    // Needs all the widgets made above. It runs before the first fetch, whose empty query asks for
    // the catalogue's unfiltered start.
    rebuild();
    async::detach(this, fetch(QString()), "loading the catalogue");
}

CataloguePicker::~CataloguePicker()
{
    // A search still waiting for its delay must not start for a picker that is going away.
    if (m_debounce)
        m_debounce->cancel();
}

// Keeps the query and the results, so a toggle redraws ticks, picks and suggestions without a new
// request.
void CataloguePicker::setSelected(const QList<Answer> &selected, const QList<Answer> &suggestions)
{
    m_selected = selected;
    m_suggestions = suggestions;
    rebuild();
}

// Each edit cancels the waiting search and starts the delay again: typing "go" quickly sends one
// request for "go" and none for "g". The rebuild at the end shows the new query in the footer at
// once, still above the old results.
void CataloguePicker::onChanged(const QString &text)
{
    m_query = text;
    if (m_debounce)
        m_debounce->cancel();
    if (m_session)
        m_debounce = m_session->app().timers().start(this, std::chrono::milliseconds(kDebounceMs), [this, text] {
            async::detach(this, fetch(text), "searching the catalogue");
        });
    rebuild();
}

// Asks the catalogue for at most kLimit answers. The query is taken by value because the coroutine
// outlives the call that started it.
QCoro::Task<> CataloguePicker::fetch(QString query)
{
    async::OwnerGuard guard(this);
    // Numbers the requests so that late replies can be told from the current one. If request 4
    // answers after 5 was sent, 4 is dropped and m_fetching stays true until 5 has replied.
    const quint64 seq = ++m_requestSeq;
    m_fetching = true;
    rebuild();
    if (!m_session)
        co_return;
    auto asking = m_session->people().catalogue(m_facet, kLimit, query);
    QList<Answer> reply = co_await std::move(asking);
    // The guard has to be tested first: comparing seq reads a member, which is gone if the picker
    // is.
    if (!guard || seq != m_requestSeq)
        co_return; // gone, or a newer search was sent meanwhile
    m_results = std::move(reply);
    m_fetching = false;
    rebuild();
}

// Makes the list, the footer, the picks and the suggestions again from the members. It deletes the
// widgets that send the taps, which is why those go through toggleLater().
void CataloguePicker::rebuild()
{
    m_searchIcon->setText(QString(QChar(m_fetching ? icons::hourglass.code : icons::search.code)));
    // The list.
    while (m_listRows->count() > 1) {
        // Index 1 is taken again and again as the later items move up; the message label at 0
        // survives.
        QLayoutItem *item = m_listRows->takeAt(1);
        delete item->widget();
        delete item;
    }
    const int shown = std::min(int(m_results.size()), people::kMaxShownRows);
    m_empty->setVisible(shown == 0);
    if (shown == 0) {
        const QString q = m_query.trimmed();
        // Blank while a request is running, so "no match" is not claimed before the answer is in.
        // A query of only spaces counts as no query.
        m_empty->setText(m_fetching ? QString()
                         : q.isEmpty()
                             ? i18n::tr(QStringLiteral("people_picker_empty"))
                             : i18n::trArgs(QStringLiteral("people_picker_no_match"), {{QStringLiteral("q"), q}}));
    }
    for (int i = 0; i < shown; ++i) {
        const Answer &entry = m_results.at(i);
        // Compared by slug, not by label, so the shown wording does not decide whether a row is
        // ticked.
        const bool ticked = std::any_of(m_selected.begin(), m_selected.end(),
                                        [&](const Answer &a) { return a.slug() == entry.slug(); });
        auto *row = new CheckRow(entry.label(), ticked, std::nullopt, m_list);
        row->setObjectName(QStringLiteral("picker-row-") + entry.slug());
        // entry refers into m_results, which a later reply replaces; the handler therefore keeps a
        // copy.
        connect(row, &QAbstractButton::clicked, this, [this, entry] { toggleLater(entry); });
        m_listRows->addWidget(row);
    }
    // Left out when there are no rows, so that the centred message has the whole list area to
    // itself.
    if (shown > 0)
        m_listRows->addStretch(1);
    m_footer->setText(people::pickerFooter(m_query, int(m_results.size()), shown));

    // The picks and the suggestions.
    for (QWidget *box : {m_picked, m_suggested}) {
        // Direct children only: the pills inside them are deleted with their parent, and a
        // recursive list would delete those twice.
        qDeleteAll(box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        // A widget that still has a layout does not accept a new one, and fill() makes one each
        // time.
        delete box->layout();
    }
    const auto fill = [this](QWidget *box, const QString &title, const QList<Answer> &answers, bool removable) {
        // With no answers the whole box is hidden, title included, and it gets no layout until a
        // later rebuild has something to show.
        box->setVisible(!answers.isEmpty());
        if (answers.isEmpty())
            return;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 4, 0, 0);
        column->setSpacing(8);
        column->addWidget(new SectionLabel(title, box));
        auto *pills = new QWidget(box);
        auto *wrap = new WrapLayout(kPillGap, kPillGap, pills);
        for (const Answer &a : answers) {
            // A tap on a pick and a tap on a suggestion send the same toggle; only the look of the
            // pill differs.
            auto tap = [this, a] { toggleLater(a); };
            if (removable)
                wrap->addWidget(new RemovablePill(m_facet, a.label(), tap, pills));
            else
                wrap->addWidget(new SuggestionChip(a.label(), tap, pills));
        }
        column->addWidget(pills);
    };
    fill(m_picked, i18n::tr(QStringLiteral("people_picked")), m_selected, true);
    fill(m_suggested, i18n::tr(QStringLiteral("people_seen_in_activity")), m_suggestions, false);
}

void CataloguePicker::toggleLater(const Answer &answer)
{
    // The rows and pills are made again after a toggle: it runs once the tap has been handled.
    QTimer::singleShot(0, this, [this, answer] {
        if (m_onToggle)
            m_onToggle(answer);
    });
}

QStringList CataloguePicker::shownLabels() const
{
    QStringList labels;
    // Reads the labels from the row buttons, so answers beyond the row cap are not included.
    for (auto *row : m_list->findChildren<QAbstractButton *>())
        labels.append(row->text());
    return labels;
}

QString CataloguePicker::footerText() const
{
    return m_footer->text();
}

QString CataloguePicker::emptyText() const
{
    // isVisibleTo() ignores whether the picker itself is on screen, so the answer is right before
    // it is shown too.
    return m_empty->isVisibleTo(this) ? m_empty->text() : QString();
}

QAbstractButton *CataloguePicker::rowFor(const QString &slug) const
{
    // Null for a slug that is not among the rows now listed, even if it is one of the picks.
    return m_list->findChild<QAbstractButton *>(QStringLiteral("picker-row-") + slug);
}

} // namespace people_ui
