/*
 * Searches the messages of one conversation as the user types and pages back through older ones. A
 * change of the field restarts a debounce timer; when it fires, run() filters m_history through
 * recompute(), refreshes the widgets through rebuild() and may start scanOlder(), which prepends
 * older pages and filters again after each. m_history keeps its oldest message first, with
 * m_historyIds as its duplicate check, and m_results and the list model are replaced together so
 * that row numbers agree. The delegate paints rows from the model and asks for the current query
 * to highlight it.
 */
#include "features/dm/dm_search_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/painted_list/painted_list_model.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/dm/dm_search.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/utils/text/message_helpers.h"
#include "core/utils/text/message_whitespace.h"

namespace {

constexpr int kAvatarSize = 32; // px
// Shared by the painted rows and the panel's bar, heading and note, so that their edges line up.
constexpr int kPadding = 12;    // px
constexpr qreal kHighlightAlpha = 0.25;

} // namespace

// ---- the results as a list model ----------------------------------------------------------------

class DmSearchResultsModel : public painted_list::RowModel<DmMessage>
{
public:
    explicit DmSearchResultsModel(QObject *parent)
        : RowModel([](const DmMessage &m) { return QStringLiteral("dm_search_result_") + m.id(); }, nullptr, parent)
    {}
    void setRows(QList<DmMessage> rows) { resetRows(std::move(rows)); }
};

class DmSearchDelegate : public QStyledItemDelegate
{
public:
    // The query comes as a function because it changes during the delegate's life and is read
    // again at each paint. The inputs are kept by reference, so they must outlive all painting;
    // the panel passes its own m_in.
    DmSearchDelegate(DmSearchResultsModel &model, std::function<QString()> query, const DmSearchInputs &in,
                     QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_query(std::move(query)), m_in(in)
    {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {0, DmSearchPanel::kRowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const DmMessage &m = m_model.rowAt(index.row());
        QPainter &p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = option.direction == Qt::RightToLeft;
        if (option.state & QStyle::State_MouseOver)
            p.fillRect(option.rect, AppColors::hover());
        QRect room = option.rect.adjusted(kPadding, 8, -kPadding, -6);
        const QString name = m_in.nameOf ? m_in.nameOf(m) : m.senderId();
        UserAvatarSpec spec;
        spec.name = name;
        spec.userId = m.senderId();
        spec.radius = kAvatarSize / 2.0;
        spec.avatarUrl = m_in.avatarOf ? m_in.avatarOf(m) : std::nullopt;
        avatar::Frame frame;
        frame.direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
        // QRect::right() is the last pixel inside, hence the + 1: in a row 300 wide starting at 0,
        // room ends at 287 and a right-to-left avatar fills 256 to 287.
        avatar::paint(&p,
                      QRectF(rtl ? room.right() - kAvatarSize + 1 : room.left(), room.top(), kAvatarSize, kAvatarSize),
                      spec, frame);
        // Takes the avatar and a gap of 10 off the text's room: left to right, in a row starting
        // at 0, its left edge moves from 12 to 54.
        if (rtl)
            room.setRight(room.right() - kAvatarSize - 10);
        else
            room.setLeft(room.left() + kAvatarSize + 10);

        QFont f = p.font();
        f.setPixelSize(13);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(AppColors::pick(Qt::white, QColor(0x1E, 0x1F, 0x22)));
        // A message with no creation text gets no time, and its name may then use the whole line.
        const QString time =
            m.createdAt().text().isEmpty()
                ? QString()
                : messages::formatMessageTime(m.createdAt().text(),
                                              m_in.clock ? m_in.clock->now() : QDateTime::currentDateTime());
        QFont small = f;
        small.setPixelSize(11);
        small.setWeight(QFont::Normal);
        const int timeWidth = time.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(time) + 8;
        const QRect top(room.left(), room.top(), room.width(), 18);
        // timeWidth already holds a gap of 8: a time 32 wide takes 40 from the name, on the side
        // where the time stands, and the name is elided to what is left.
        const QRect nameBox = top.adjusted(rtl ? timeWidth : 0, 0, rtl ? 0 : -timeWidth, 0);
        p.drawText(nameBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetrics(f).elidedText(name, Qt::ElideRight, nameBox.width()));
        if (!time.isEmpty()) {
            p.setFont(small);
            p.setPen(AppColors::textTertiary());
            p.drawText(top, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), time);
        }
        f.setPixelSize(12);
        f.setWeight(QFont::Normal);
        paintSnippet(p, QRect(room.left(), top.bottom() + 3, room.width(), room.bottom() - top.bottom() - 3), f,
                     text::collapseBlankLines(dm::dmSearchText(m, m_in.me)), rtl);
        p.restore();
    }

private:
    // At most kSnippetLines lines, every occurrence of the query highlighted, the last line cut.
    void paintSnippet(QPainter &p, const QRect &box, const QFont &font, const QString &text, bool rtl) const
    {
        QString plain;
        QList<QTextLayout::FormatRange> formats;
        for (const auto &[run, highlighted] : DmSearchPanel::snippetRuns(text, m_query())) {
            // The range has to be made before the run is appended, as plain.size() is then the
            // run's start: for the runs "Say " and a highlighted "hi" it gets start 4 and length
            // 2.
            if (highlighted) {
                QTextLayout::FormatRange range;
                range.start = int(plain.size());
                range.length = int(run.size());
                range.format.setFontWeight(QFont::Bold);
                range.format.setBackground(colors::withAlpha(AppColors::primary(), kHighlightAlpha));
                formats.append(range);
            }
            plain += run;
        }
        // QTextLayout breaks lines at the line separator, not at a newline. One character replaces
        // one, so the ranges collected above still fit.
        plain.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(plain, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        layout.setTextOption(option);
        layout.setFormats(formats);
        const QFontMetricsF fm(font);
        const qreal ellipsis = fm.horizontalAdvance(QChar(0x2026));
        layout.beginLayout();
        qreal y = 0;
        bool cut = false;
        for (int i = 0; i < DmSearchPanel::kSnippetLines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(box.width());
            line.setPosition(QPointF(0, y));
            y += line.height();
            // Text is left over after the last allowed line, so that line is laid out again,
            // narrower by the ellipsis: 190 for a box of 200 and an ellipsis of 10. Text that ends
            // within the allowed lines keeps its full width and gets no mark.
            if (i == DmSearchPanel::kSnippetLines - 1 && line.textStart() + line.textLength() < plain.size()) {
                line.setLineWidth(std::max<qreal>(0, box.width() - ellipsis));
                cut = true;
            }
        }
        layout.endLayout();
        p.setPen(AppColors::textSecondary());
        p.setFont(font);
        layout.draw(&p, box.topLeft());
        if (cut && layout.lineCount() > 0) {
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            const qreal x = rtl ? box.left() + last.x() + box.width() - last.naturalTextWidth() - ellipsis
                                : box.left() + last.naturalTextWidth();
            p.drawText(QPointF(x, box.top() + last.y() + last.ascent()), QString(QChar(0x2026)));
        }
    }

    DmSearchResultsModel &m_model;
    std::function<QString()> m_query;
    const DmSearchInputs &m_in;
};

// A list that selects and edits nothing; a left click released over a row is handed to m_onTap
// with the row's number.
class DmSearchResultsView : public QListView
{
public:
    DmSearchResultsView(std::function<void(int)> onTap, QWidget *parent) : QListView(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("dm-search-results"));
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Rows have to learn of the mouse with no button pressed, or the delegate's hover fill
        // would not follow the pointer.
        setMouseTracking(true);
        viewport()->setAttribute(Qt::WA_Hover);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Below the last row indexAt() gives an invalid index, whose row is -1, so a click on
        // empty space does nothing.
        const int row = indexAt(event->position().toPoint()).row();
        if (event->button() == Qt::LeftButton && row >= 0)
            m_onTap(row);
    }

private:
    std::function<void(int)> m_onTap;
};

// ---- the panel ----------------------------------------------------------------------------------

DmSearchPanel::DmSearchPanel(TimerSource &timers, DmSearchInputs inputs, QWidget *parent)
    : QWidget(parent), m_timers(timers), m_in(std::move(inputs)), m_history(m_in.messages), m_hasMore(m_in.hasMore)
{
    // The history and the more-pages flag are initialised from m_in, since inputs has been moved
    // from by then. This needs m_in to be declared before both of them in the class.
    setObjectName(QStringLiteral("dm-search-panel"));
    // Seeds the duplicate check with the messages already at hand, which later pages and
    // setMessages() may bring again.
    for (const DmMessage &m : m_history)
        m_historyIds.insert(m.id());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(kPadding, 10, kPadding, 6);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("dm_search_field"));
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("dm-search-clear"));
    m_clear->setText(QStringLiteral("×"));
    m_clear->setAutoRaise(true);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("dm-search-close"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setAutoRaise(true);
    bar->addWidget(m_field, 1);
    bar->addWidget(m_clear);
    bar->addWidget(m_close);
    column->addLayout(bar);

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("dm-search-heading"));
    m_heading->setContentsMargins(kPadding, 4, kPadding, 4);
    column->addWidget(m_heading);
    m_progress = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator, as the number of pages to come is not
    // known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    column->addWidget(m_progress);
    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    column->addWidget(m_divider);
    m_failedNote = new QLabel(this);
    m_failedNote->setObjectName(QStringLiteral("dm-search-page-failed"));
    m_failedNote->setContentsMargins(kPadding, 4, kPadding, 4);
    m_failedNote->setWordWrap(true);
    column->addWidget(m_failedNote);

    m_body = new QStackedWidget(this);
    m_placeholder = new QLabel;
    m_placeholder->setObjectName(QStringLiteral("dm-search-placeholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setWordWrap(true);
    m_body->addWidget(m_placeholder);
    m_model = new DmSearchResultsModel(this);
    // The callbacks below hold this guarded pointer rather than the bare panel, and do nothing
    // once it is gone.
    const QPointer<DmSearchPanel> self(this);
    auto *list = new DmSearchResultsView(
        [self](int row) {
            if (self && self->m_in.onSelect && row < self->m_results.size())
                self->m_in.onSelect(self->m_results.at(row));
        },
        this);
    list->setModel(m_model);
    list->setItemDelegate(new DmSearchDelegate(
        *m_model, [self] { return self ? self->query() : QString(); }, m_in, list));
    m_list = list;
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    connect(m_field, &QLineEdit::textChanged, this, &DmSearchPanel::onChanged);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_field->clear();
        m_field->setFocus();
    });
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_in.onClose)
            m_in.onClose();
    });
    retranslate();
    rebuild();
    // Focus given to the panel itself lands in the field.
    setFocusProxy(m_field);
    m_field->setFocus();
}

DmSearchPanel::~DmSearchPanel()
{
    if (m_debounce)
        m_debounce->cancel();
}

QString DmSearchPanel::query() const
{
    // Text of spaces alone counts as no query, and "  hi " searches for "hi".
    return m_field->text().trimmed();
}

QAbstractItemView *DmSearchPanel::resultsView() const
{
    return m_list;
}

std::optional<QRect> DmSearchPanel::resultRect(const QString &messageId) const
{
    // Rows of m_results and of the model match, so the position found here serves as the model
    // row. The rectangle is in the coordinates of the list's viewport; an id that is not among the
    // results gives nullopt.
    for (int i = 0; i < m_results.size(); ++i)
        if (m_results.at(i).id() == messageId)
            return m_list->visualRect(m_model->index(i));
    return std::nullopt;
}

// Sets texts, palettes and fonts again from their sources, then lets rebuild() redo the heading
// and placeholder, whose words depend on the search's state. It runs at construction and on each
// language change.
void DmSearchPanel::retranslate()
{
    m_field->setPlaceholderText(i18n::tr(QStringLiteral("search_messages")));
    m_close->setToolTip(i18n::tr(QStringLiteral("close")));
    m_failedNote->setText(i18n::tr(QStringLiteral("dm_search_page_failed")));
    QPalette quiet = m_heading->palette();
    quiet.setColor(QPalette::WindowText, AppColors::textTertiary());
    m_heading->setPalette(quiet);
    m_placeholder->setPalette(quiet);
    m_failedNote->setPalette(quiet);
    QPalette line = m_divider->palette();
    line.setColor(QPalette::Window, AppColors::divider());
    m_divider->setPalette(line);
    QFont f = m_heading->font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    m_heading->setFont(f);
    rebuild();
}

void DmSearchPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void DmSearchPanel::keyPressEvent(QKeyEvent *event)
{
    // Without an onClose handler Escape goes on to the default handling like other keys.
    if (event->key() == Qt::Key_Escape && m_in.onClose) {
        m_in.onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString DmSearchPanel::headingText() const
{
    if (query().isEmpty())
        return i18n::tr(QStringLiteral("search_messages"));
    return i18n::trArgs(QStringLiteral("search_results"),
                        {{QStringLiteral("count"), QString::number(m_results.size())}})
        .toUpper();
}

// Derives what is visible from the query, the results and the scan flags without searching, so it
// has to be called after a change to one of them.
void DmSearchPanel::rebuild()
{
    const bool typed = !query().isEmpty();
    // Tests the raw text, not the trimmed query: a field holding only spaces shows the placeholder
    // but can still be cleared.
    m_clear->setVisible(!m_field->text().isEmpty());
    m_heading->setText(headingText());
    m_progress->setVisible(m_scanning && typed);
    // The divider and the progress bar take turns, so one of the two lines stands under the
    // heading.
    m_divider->setVisible(!(m_scanning && typed));
    m_failedNote->setVisible(m_pageFailed && typed);
    // With results present the text is left as it is, because the placeholder is not the page
    // shown then.
    if (!typed)
        m_placeholder->setText(i18n::tr(QStringLiteral("search_messages")));
    else if (m_results.isEmpty())
        m_placeholder->setText(m_scanning ? i18n::tr(QStringLiteral("searching")) + QStringLiteral("...")
                                          : i18n::tr(QStringLiteral("no_search_results")));
    // Results found so far stay on view while older pages are still being searched.
    m_body->setCurrentWidget(typed && !m_results.isEmpty() ? static_cast<QWidget *>(m_list) : m_placeholder);
}

void DmSearchPanel::onChanged()
{
    // Updates the clear button and the placeholder at once; the results stay those of the previous
    // query until the timer fires.
    rebuild();
    // Each keystroke drops the timer of the one before, so typing "abc" quickly runs one search,
    // for "abc".
    if (m_debounce)
        m_debounce->cancel();
    const QPointer<DmSearchPanel> self(this);
    m_debounce = m_timers.start(this, kDebounce, [self] {
        if (self)
            self->run();
    });
}

// Filters the whole history with the query as it stands now. The model gets the same list as
// m_results, since a click and resultRect() carry a row number from one to the other.
void DmSearchPanel::recompute()
{
    m_results = dm::searchDmMessages(m_history, query(), m_in.me);
    m_model->setRows(m_results);
}

void DmSearchPanel::run()
{
    recompute();
    rebuild();
    // One scan at a time: a query typed during a scan needs no second one, because the running
    // scan calls recompute() after each page and that reads the current query.
    if (!query().isEmpty() && m_hasMore && !m_scanning && m_in.loadPage)
        async::detach(this, scanOlder(), "searching older messages");
}

// Loads older pages one after another, at most kMaxPages in one scan. m_history and m_hasMore
// outlast the scan, so a later search goes on from the oldest message reached rather than starting
// over.
QCoro::Task<> DmSearchPanel::scanOlder()
{
    async::OwnerGuard guard(this);
    m_scanning = true;
    rebuild();
    for (int i = 0; i < kMaxPages && m_hasMore; ++i) {
        if (m_history.isEmpty())
            break;
        // The oldest known message marks where the next page begins; with no time text there is
        // nothing to page from, and the scan ends.
        const QString cursor = m_history.first().createdAt().text();
        if (cursor.isEmpty())
            break;
        auto loading = m_in.loadPage(cursor);
        const dm::DmMessagePage page = co_await std::move(loading);
        // The panel may have been destroyed during the wait; no member can be touched before this
        // check.
        if (!guard)
            co_return;
        ++m_pagesLoaded;
        if (page.failed) { // noted under the heading; what was found stays
            m_pageFailed = true;
            // Nothing sets this flag back to true, so after a failed page the panel starts no
            // further scan, whatever is typed.
            m_hasMore = false;
            break;
        }
        QList<DmMessage> fresh;
        // Ids are entered as the loop goes, so a message repeated within one page is dropped as
        // well as one known from before.
        for (const DmMessage &m : page.messages)
            if (!m_historyIds.contains(m.id())) {
                m_historyIds.insert(m.id());
                fresh.append(m);
            }
        // Older messages go in front, which makes the first of them the cursor of the next round.
        m_history = fresh + m_history;
        // A page with nothing new would leave the cursor where it was and the same request would
        // repeat, so it ends the scan even if the service reports more.
        m_hasMore = page.hasMore && !fresh.isEmpty();
        recompute();
        rebuild();
    }
    // The breaks above lead here too; if the flag stayed set, run() would start no other scan and
    // the progress bar would keep showing.
    m_scanning = false;
    rebuild();
}

// Takes in messages that reach the conversation while the panel is open. New ones go to the end,
// leaving the paging cursor of a non-empty history alone.
void DmSearchPanel::setMessages(const QList<DmMessage> &messages)
{
    bool added = false;
    for (const DmMessage &m : messages)
        if (!m_historyIds.contains(m.id())) {
            m_historyIds.insert(m.id());
            m_history.append(m);
            added = true;
        }
    // A list of known messages changes nothing, so the model is not reset for it.
    if (!added)
        return;
    recompute();
    rebuild();
}

// Cuts the text into runs, true for an occurrence of the query, ignoring case; joined in order
// they give the text back. "Hello hello" with the query "hello" gives "Hello" true, " " false and
// "hello" true.
QList<std::pair<QString, bool>> DmSearchPanel::snippetRuns(const QString &text, const QString &query)
{
    QList<std::pair<QString, bool>> runs;
    const QString needle = query.trimmed().toLower();
    const QString lower = text.toLower();
    // Matches are found in the lower-case copy but cut from the original, so both need the same
    // length. Some characters grow when lowered, such as the dotted capital İ, and the text then
    // comes back as one plain run, as it does for an empty query.
    if (needle.isEmpty() || lower.size() != text.size()) {
        runs.append({text, false});
        return runs;
    }
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype found = lower.indexOf(needle, at);
        if (found < 0)
            break;
        // Skipped when a match starts right where the last one ended, which would give an empty
        // run.
        if (found > at)
            runs.append({text.mid(at, found - at), false});
        runs.append({text.mid(found, needle.size()), true});
        // The search goes on behind the match, so occurrences never overlap: "aaa" with the query
        // "aa" gives "aa" true and "a" false.
        at = found + needle.size();
    }
    // Adds the rest after the last match. Empty text skips the loop and still gets one empty run,
    // so the list never comes back empty.
    if (at < text.size() || runs.isEmpty())
        runs.append({text.mid(at), false});
    return runs;
}
