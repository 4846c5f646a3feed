/*
 * Shows a server's audit log as a painted list that grows by pages while the user scrolls.
 * AuditPager holds the entries, the expanded state and the loading and failure flags; its changed
 * signal runs rebuild(), which picks the pane, brings the row model up to date and lays the rows
 * out again. The delegate takes heights and texts from the page, which reads them from the pager
 * by row number, so model and pager must agree on the rows. Scrolling, a new scroll range and each
 * rebuild lead to maybeLoadMore(), which asks for older entries near the end of the list.
 */
#include "features/server_settings/audit_log_page.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/audit_pager.h"
#include "core/server_settings/server_scope.h"
#include "core/theme/app_colors.h"
#include "core/utils/audit/audit_sentence.h"
#include "core/utils/format/time_ago.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/painted_list/painted_list_model.h"
#include "kit/controls/painted_list/painted_row_delegate.h"
#include "kit/controls/settings/settings_tab_header.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kAuditLine = 20;    // px a line of a row
constexpr int kAuditPad = 10;     // px above and below a row's lines
constexpr int kAuditAvatar = 36;  // px
constexpr int kAuditSide = 12;    // px
constexpr int kAuditChevron = 24; // px
constexpr Glyph kHistoryGlyph{0xe889};
constexpr Glyph kUpdateGlyph{0xe923};
constexpr Glyph kLockGlyph{0xe897};
constexpr Glyph kExpandMoreGlyph{0xe5cf};
constexpr Glyph kExpandLessGlyph{0xe5ce};
constexpr QRgb kAuditOrange = 0xFFFB8C00;
constexpr QRgb kAddedLight = 0xFF035E44, kAddedDark = 0xFF10B981;

// Judges the theme by the background's lightness each time it is asked, so a theme change counts
// from the next paint. It picks between the two colours for added values.
bool darkTheme()
{
    return AppColors::background().lightnessF() < 0.5;
}

// The lines of a change list: (text, kind) with kind 0 a label, 1 plain, 2 added, 3 removed.
QList<QPair<QString, int>> changeLines(const QList<audit::Change> &changes)
{
    // Each change gives its label and at least one line below it. A change with both from and to
    // and two added names gives three lines: the label, one from-to line and one line with both
    // names joined by a comma. lineCountOf() counts these lines for the row height, so a new kind
    // of line is included there by itself.
    QList<QPair<QString, int>> lines;
    for (const audit::Change &c : changes) {
        lines.append({c.label, 0});
        bool any = false;
        // One side is enough: if only from or only to is set, the other is written as the "none"
        // text.
        if (c.from || c.to) {
            lines.append({i18n::trArgs(QStringLiteral("audit_from_to"),
                                       {{QStringLiteral("from"), c.from.value_or(i18n::tr("audit_value_none"))},
                                        {QStringLiteral("to"), c.to.value_or(i18n::tr("audit_value_none"))}}),
                          1});
            any = true;
        }
        if (c.value) {
            lines.append({*c.value, 1});
            any = true;
        }
        if (!c.added.isEmpty()) {
            lines.append({i18n::trArgs(QStringLiteral("audit_added"),
                                       {{QStringLiteral("list"), c.added.join(QStringLiteral(", "))}}),
                          2});
            any = true;
        }
        if (!c.removed.isEmpty()) {
            lines.append({i18n::trArgs(QStringLiteral("audit_removed"),
                                       {{QStringLiteral("list"), c.removed.join(QStringLiteral(", "))}}),
                          3});
            any = true;
        }
        // The fallback for a change that names what was changed but carries no values, so that its
        // label never stands alone.
        if (!any)
            lines.append({i18n::tr("audit_value_changed"), 1});
    }
    return lines;
}
} // namespace

// Keeps its own list of entry ids as the rows the view knows about. The delegate uses the same row
// numbers on the pager's entries, so follow() has to run after every change there; otherwise a row
// could point past the end or at another entry.
class AuditRowsModel : public painted_list::ListModel
{
public:
    AuditRowsModel(const AuditPager &pager, QObject *parent) : ListModel(parent), m_pager(pager) {}

    // Follows the pager: appended entries are inserted, anything else resets.
    void follow()
    {
        const QList<AuditEntry> &entries = m_pager.entries();
        QStringList ids;
        ids.reserve(entries.size());
        for (const AuditEntry &e : entries)
            ids << e.id();
        // The old ids must be an exact prefix of the new ones. Going from [a, b] to [a, b, c, d]
        // inserts rows 2 to 3 and keeps the scroll position. An empty list is a prefix of
        // anything, so the first page is inserted too.
        if (ids.size() > m_ids.size() && ids.mid(0, m_ids.size()) == m_ids) {
            const int first = int(m_ids.size());
            beginInsertRows({}, first, int(ids.size()) - 1);
            // Changed between the begin and end calls, because rowTotal() counts these ids and the
            // view must see the old count before and the new one after.
            m_ids = ids;
            endInsertRows();
            return;
        }
        // The rows are the same but their content may not be, for example after an entry is
        // expanded or a member's name becomes known. Announcing the range keeps the selection,
        // which a reset would drop.
        if (ids == m_ids) {
            announceRange(0, int(m_ids.size()) - 1);
            return;
        }
        resetWith([&] { m_ids = ids; });
    }

protected:
    int rowTotal() const override { return int(m_ids.size()); }
    QString accessibleTextAt(int row) const override { return QStringLiteral("audit-row-") + m_ids.at(row); }

private:
    const AuditPager &m_pager;
    QStringList m_ids;
};

class AuditRowDelegate : public painted_list::RowDelegate
{
public:
    AuditRowDelegate(AuditLogPage &page, const painted_list::RowView &view) : RowDelegate(view, &page), m_page(page) {}

    // Used for painting and for the hit zone in zonesOf(), so the drawn arrow and its tooltip area
    // stay together. For a row from x = 0 that is 600 px wide, the box starts at 599 - 12 - 24 =
    // 563, or at 12 when the layout runs right to left.
    static QRect chevronBox(const QRect &row, bool rtl)
    {
        const int y = row.top() + kAuditPad;
        return rtl ? QRect(row.left() + kAuditSide, y, kAuditChevron, kAuditChevron)
                   : QRect(row.right() - kAuditSide - kAuditChevron, y, kAuditChevron, kAuditChevron);
    }

protected:
    int rowHeight(int row) const override
    {
        // An entry without info lines has two lines when collapsed: 2 * 10 + 2 * 20 = 60 px,
        // enough for the 36 px avatar. Expanding one change with a label and one value makes it
        // 100 px.
        return 2 * kAuditPad + kAuditLine * m_page.lineCountOf(row);
    }

    void paintRow(QPainter &p, const painted_list::RowPaint &paint) const override
    {
        const AuditPager &pager = m_page.pager();
        const AuditEntry &entry = pager.entries().at(paint.row);
        const QRect box = paint.rect;
        const QList<audit::Change> changes = audit::auditChanges(entry);
        // Only rows with changes react to the pointer, matching rowClicked(), which ignores the
        // others.
        if (paint.hovered && !changes.isEmpty())
            p.fillRect(box, AppColors::hover());
        QRect room = box.adjusted(kAuditSide, 0, -kAuditSide, 0);
        const QRect slot = takeStart(room, kAuditAvatar, paint.rtl, 12);
        const QRect circle(slot.left(), box.top() + kAuditPad, kAuditAvatar, kAuditAvatar);
        p.setPen(Qt::NoPen);
        p.setBrush(avatar::colorForUser(entry.actorId()));
        p.drawEllipse(circle);
        // Only the first two lines, the actor and the sentence, are used from here. The info and
        // change lines are fetched again below, because the change lines need their kind for font
        // and colour.
        const QStringList lines = m_page.linesOf(paint.row);
        QFont bold = m_page.font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(avatar::initialColor());
        p.drawText(circle, Qt::AlignCenter, lines.value(0).left(1).toUpper());
        if (!changes.isEmpty()) {
            // Takes the arrow's width off the text area before any text is measured, so long lines
            // are cut short in front of it.
            takeEnd(room, kAuditChevron, paint.rtl, 8);
            glyph::paint(&p, chevronBox(box, paint.rtl),
                         pager.isExpanded(entry.id()) ? kExpandLessGlyph : kExpandMoreGlyph, 20,
                         AppColors::textSecondary());
        }
        const Qt::Alignment side = paint.rtl ? Qt::AlignRight : Qt::AlignLeft;
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics plain(m_page.font());
        int y = box.top() + kAuditPad;
        // The actor and, after it, how long ago.
        const QString actor = boldMetrics.elidedText(lines.value(0), Qt::ElideRight, room.width() / 2);
        p.setPen(AppColors::onSurface());
        p.drawText(QRect(room.left(), y, room.width(), kAuditLine), side | Qt::AlignVCenter, actor);
        p.setFont(m_page.font());
        p.setPen(AppColors::textSecondary());
        const int after = boldMetrics.horizontalAdvance(actor) + 8;
        // When the layout runs right to left the name sits at the right edge, so the time's box
        // keeps its left edge and gives up the space on the right.
        const QRect ago = paint.rtl ? QRect(room.left(), y, room.width() - after, kAuditLine)
                                    : QRect(room.left() + after, y, room.width() - after, kAuditLine);
        p.drawText(ago, side | Qt::AlignVCenter,
                   display::formatTimeAgo(entry.createdAt(), m_page.m_session.app().clock().now()));
        y += kAuditLine;
        p.setPen(AppColors::onSurface());
        p.drawText(QRect(room.left(), y, room.width(), kAuditLine), side | Qt::AlignVCenter,
                   plain.elidedText(lines.value(1), Qt::ElideRight, room.width()));
        y += kAuditLine;
        const QStringList info = audit::auditInfoLines(entry);
        p.setPen(AppColors::textSecondary());
        // Every line drawn moves y by kAuditLine, and the number of lines must equal what
        // lineCountOf() reports, or the text would run out of the row or leave a gap.
        for (const QString &line : info) {
            p.drawText(QRect(room.left(), y, room.width(), kAuditLine), side | Qt::AlignVCenter,
                       plain.elidedText(line, Qt::ElideRight, room.width()));
            y += kAuditLine;
        }
        if (changes.isEmpty() || !pager.isExpanded(entry.id()))
            return;
        const bool dark = darkTheme();
        // Fills what is left of the row above the bottom padding. In a 100 px row from y = 0 with
        // no info lines, y is 50 and bottom() is 99, so the panel is 39 px high for its two lines.
        const QRect panel(room.left(), y, room.width(), box.bottom() - kAuditPad - y);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::inputFill());
        p.drawRoundedRect(panel, 8, 8);
        for (const auto &[text, kind] : changeLines(changes)) {
            p.setFont(kind == 0 ? bold : m_page.font());
            p.setPen(kind == 2   ? QColor(dark ? kAddedDark : kAddedLight)
                     : kind == 3 ? AppColors::danger()
                                 : AppColors::onSurface());
            const QRect line(panel.left() + 12, y, panel.width() - 24, kAuditLine);
            p.drawText(line, side | Qt::AlignVCenter, plain.elidedText(text, Qt::ElideRight, line.width()));
            y += kAuditLine;
        }
    }

private:
    AuditLogPage &m_page;
};

AuditLogPage::AuditLogPage(const TabPageContext &ctx, QWidget *parent)
    : QWidget(parent), m_session(ctx.session), m_scope(ctx.scope),
      m_pager(std::make_unique<AuditPager>(ctx.session.auditLog(), ctx.scope.target()))
{
    setObjectName(QStringLiteral("audit_log_page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Created without a text; the key given to keptAs is what retranslateKept() works from, both
    // at the end of the constructor and after a language change.
    m_refresh = keptAs(new GlyphButton(QString(), glyphs::refresh, 18, ButtonVariant::text), QStringLiteral("audit_refresh"),
                       "tooltip");
    m_refresh->setObjectName(QStringLiteral("audit_refresh"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { async::detach(this, m_pager->reload(), "audit log"); });
    m_header = new SettingsTabHeader(i18n::tr("audit_log_hint"), QString(), m_refresh);
    column->addWidget(m_header);

    m_body = new QStackedWidget(this);
    m_spinner = new QWidget;
    m_spinner->setObjectName(QStringLiteral("audit_loading"));
    (new QVBoxLayout(m_spinner))->addWidget(new CustomLoader(24), 0, Qt::AlignCenter);
    auto *empty = new EmptyState(kHistoryGlyph, QString());
    kept(empty->subtitleText(), QStringLiteral("audit_empty"));
    m_empty = empty;
    m_empty->setObjectName(QStringLiteral("audit_empty"));
    m_needsUpdate = new StatusPane(kUpdateGlyph, i18n::tr("audit_needs_update_title"), i18n::tr("audit_needs_update_body"));
    m_needsUpdate->setObjectName(QStringLiteral("audit_needs_update"));
    m_forbidden = new StatusPane(kLockGlyph, i18n::tr("audit_forbidden_title"), i18n::tr("audit_forbidden_body"));
    m_forbidden->setObjectName(QStringLiteral("audit_forbidden"));
    m_failed = new StatusPane(glyphs::cloudOff, i18n::tr("audit_load_failed"), std::nullopt, QColor(kAuditOrange),
                              StatusPaneAction{i18n::tr("retry"),
                                               [this] { async::detach(this, m_pager->reload(), "audit log"); },
                                               glyphs::refresh});
    m_failed->setObjectName(QStringLiteral("audit_failed"));

    // The list pane also holds the spinner and the error for older entries, so while they load or
    // fail the entries already shown stay in view.
    m_listBox = new QWidget;
    m_listBox->setObjectName(QStringLiteral("audit_list"));
    auto *listColumn = new QVBoxLayout(m_listBox);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_model = new AuditRowsModel(*m_pager, this);
    m_view = new painted_list::RowView(*this, QStringLiteral("audit_rows"), m_listBox);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new AuditRowDelegate(*this, *m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    // Makes the scroll bar count in pixels and not in rows, which is the unit maybeLoadMore()
    // measures the distance to the end in.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    listColumn->addWidget(m_view, 1);
    m_moreSpinner = new CustomLoader(24);
    listColumn->addWidget(m_moreSpinner, 0, Qt::AlignCenter);
    m_moreFailed = new QWidget;
    auto *failedColumn = new QVBoxLayout(m_moreFailed);
    failedColumn->addWidget(kept(new QLabel, QStringLiteral("audit_load_more_failed")), 0, Qt::AlignCenter);
    m_moreRetry = keptAs(new QPushButton, QStringLiteral("retry"));
    m_moreRetry->setObjectName(QStringLiteral("audit_more_retry"));
    setButtonVariant(m_moreRetry, ButtonVariant::outlined);
    connect(m_moreRetry, &QPushButton::clicked, this,
            [this] { async::detach(this, m_pager->retryMore(), "older audit entries"); });
    failedColumn->addWidget(m_moreRetry, 0, Qt::AlignCenter);
    listColumn->addWidget(m_moreFailed);
    // rebuild() may choose any of these six, and a stacked widget can only switch to a page that
    // has been added to it.
    for (QWidget *w : {m_spinner, m_empty, m_needsUpdate, m_forbidden, m_failed, m_listBox})
        m_body->addWidget(w);
    column->addWidget(m_body, 1);

    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &AuditLogPage::maybeLoadMore);
    // The range changes when rows are laid out or the page is resized, and then the end can come
    // closer without any scrolling.
    connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, this, &AuditLogPage::maybeLoadMore);
    // Connected before the first reload() below, so that no state change of that load is missed.
    connect(m_pager.get(), &AuditPager::changed, this, &AuditLogPage::rebuild);
    // members() is null until the list has loaded. The pager needs it to turn user ids into names,
    // so it is passed on at once if it is there and again at each change of the scope.
    const auto followMembers = [this] {
        if (m_scope.members())
            m_pager->setMembers(*m_scope.members());
    };
    connect(&m_scope, &ServerScope::changed, this, followMembers);
    followMembers();
    retranslateKept(this);
    // Puts a first pane in place before any request is started. The entries and the members then
    // load independently, and the log does not wait for the names.
    rebuild();
    if (!m_scope.members())
        async::detach(this, m_scope.loadMembers(), "loading members");
    async::detach(this, m_pager->reload(), "audit log");
}

// Defined here, where AuditPager is a complete type, because the unique_ptr that owns it must be
// able to delete it.
AuditLogPage::~AuditLogPage() = default;

void AuditLogPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_view) {
        retranslateKept(this);
        m_header->setText(i18n::tr("audit_log_hint"));
        // The rows hold no widgets with texts; their words are looked up while painting, so a
        // repaint is enough to bring in the new language.
        m_view->viewport()->update();
    }
    QWidget::changeEvent(event);
}

QString AuditLogPage::paneName() const
{
    // Answers with the object name given in the constructor, such as audit_loading or audit_list,
    // so a new pane needs a name of its own.
    return m_body->currentWidget()->objectName();
}

QStringList AuditLogPage::linesOf(int row) const
{
    const AuditEntry &entry = m_pager->entries().at(row);
    const audit::NameLookup nameOf = [this](const QString &id) { return m_pager->nameOf(id); };
    // The order is fixed: the actor, the sentence, the info lines, then the change lines if the
    // entry is expanded. paintRow() relies on the first two positions. An actor whose name is not
    // known gets the "unknown user" text, so the first line is still there.
    QStringList lines{m_pager->nameOf(entry.actorId()).value_or(i18n::tr("audit_unknown_user")),
                      audit::auditSentence(entry, nameOf)};
    lines << audit::auditInfoLines(entry);
    if (m_pager->isExpanded(entry.id()))
        for (const auto &line : changeLines(audit::auditChanges(entry)))
            lines << line.first;
    return lines;
}

int AuditLogPage::lineCountOf(int row) const
{
    // As many as linesOf gives, without writing them: a row's height is asked for often.
    const AuditEntry &entry = m_pager->entries().at(row);
    // The 2 stands for the actor and the sentence. One info line and an expanded change with a
    // label and one value make 2 + 1 + 2 = 5 lines, a row of 120 px. Any line added to linesOf()
    // or paintRow() has to be counted here too.
    int lines = 2 + int(audit::auditInfoLines(entry).size());
    if (m_pager->isExpanded(entry.id()))
        lines += int(changeLines(audit::auditChanges(entry)).size());
    return lines;
}

QString AuditLogPage::timeTipOf(int row) const
{
    return auditFullTime(m_pager->entries().at(row).createdAt());
}

void AuditLogPage::rebuild()
{
    const AuditPager &p = *m_pager;
    QWidget *pane = m_listBox;
    // The order decides: loading comes first, so a retry shows the spinner even if the last
    // failure is still set, and a failure comes before the empty state, so a failed load is not
    // shown as an empty log.
    if (p.isLoading())
        pane = m_spinner;
    else if (p.failure())
        pane = *p.failure() == AuditLogFailure::needsUpdate ? m_needsUpdate
               : *p.failure() == AuditLogFailure::forbidden ? m_forbidden
                                                            : m_failed;
    else if (p.entries().isEmpty())
        pane = m_empty;
    m_body->setCurrentWidget(pane);
    // The header and its refresh hide behind a failure that offers nothing to do.
    const bool stuck = p.failure() && *p.failure() != AuditLogFailure::failed;
    m_header->setVisible(!stuck);
    m_model->follow();
    // Expanding an entry changes its row's height but not the number of rows, so the rows are laid
    // out again even when the model only announced new content.
    m_view->doItemsLayout();
    m_moreSpinner->setVisible(p.isLoadingMore());
    m_moreFailed->setVisible(p.loadMoreFailed());
    // Fills the view: the next page once this one is laid out, while the entries do not reach
    // past its end.
    QTimer::singleShot(0, this, &AuditLogPage::maybeLoadMore);
}

void AuditLogPage::maybeLoadMore()
{
    const AuditPager &p = *m_pager;
    // A running request must not be doubled. After a failed one, scrolling does not try again by
    // itself; that is left to the retry button, or each small movement could send another request.
    if (!p.hasMore() || p.isLoading() || p.isLoadingMore() || p.loadMoreFailed() || p.failure() ||
        m_body->currentWidget() != m_listBox)
        return;
    const QScrollBar *bar = m_view->verticalScrollBar();
    // A list that does not fill the view has a maximum and a value of 0, so it counts as being at
    // its end. Each page that arrives leads through rebuild() back here, until the view is full or
    // nothing older is left.
    if (bar->maximum() - bar->value() < kFetchAhead)
        async::detach(this, m_pager->loadMore(), "older audit entries");
}

QString AuditLogPage::accessibleIdOfRow(int row) const
{
    // The same text as the model's accessibleTextAt(), here taken from the pager's entry.
    return QStringLiteral("audit-row-") + m_pager->entries().at(row).id();
}

QList<painted_list::HitZone> AuditLogPage::zonesOf(int row, const QRect &rowBox) const
{
    // The time's tooltip: the full date in the language's own form.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect line(rowBox.left() + kAuditSide + kAuditAvatar + 12, rowBox.top() + kAuditPad,
                     rowBox.width() - 2 * kAuditSide - kAuditAvatar - 12, kAuditLine);
    QList<painted_list::HitZone> zones;
    // The arrow's zone is listed before the time's because the two overlap: the time's zone covers
    // the whole first line, including the part under the arrow.
    if (!audit::auditChanges(m_pager->entries().at(row)).isEmpty())
        zones.append({2, AuditRowDelegate::chevronBox(rowBox, rtl),
                      i18n::tr(m_pager->isExpanded(m_pager->entries().at(row).id()) ? "audit_hide_changes"
                                                                                      : "audit_show_changes")});
    zones.append({1, line, timeTipOf(row)});
    return zones;
}

// The zone is ignored, so a click anywhere on the row opens or closes it, not only one on the
// arrow. The row is checked first, as the entries may have become fewer since the row was drawn.
void AuditLogPage::rowClicked(int row, int, const QPoint &)
{
    if (row < 0 || row >= m_pager->entries().size())
        return;
    const AuditEntry &entry = m_pager->entries().at(row);
    if (!audit::auditChanges(entry).isEmpty())
        m_pager->toggleExpanded(entry.id());
}

} // namespace server_settings
