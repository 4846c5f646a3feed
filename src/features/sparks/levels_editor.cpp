/*
 * Lets an owner edit the ladder in two halves: each `Row` holds the name, icon and colour, while
 * the threshold and role live only in that row's line edit and combo box. `editBadge` and `reset`
 * change a row and then call `showBadge`, since the cell paints its own copy of the level.
 * `editedLevels` joins both halves into the list that `save` checks and sends. `m_saving` keeps a
 * second save or a new badge pick from starting while requests run. Both coroutines test an owner
 * guard after each wait before they touch the dialog again.
 */
#include "features/sparks/levels_editor.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/l10n/translations.h"
#include "core/sparks/level_rules.h"
#include "core/sparks/sparks_service.h"
#include "core/sparks/supporter_levels.h"
#include "core/theme/app_colors.h"
#include "features/sparks/level_badge.h"
#include "features/sparks/level_badge_picker.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/buttons/glyph.h"

namespace {

constexpr int kRowsGap = 12;
constexpr int kErrorGap = 8;
// Extra width beside the content for the vertical scroll bar. The horizontal bar is off, so
// content wider than the view could not be scrolled to: 460 + 24 gives a minimum width of 484.
constexpr int kScrollBarRoom = 24;
constexpr QLatin1StringView kDangerSoftLight{"#A8231C"};
constexpr QLatin1StringView kDangerSoftDark{"#E57373"};
constexpr int kMinimumContentHeight = 560;
constexpr Glyph kEditorPencil{0xe3c9};
constexpr int kEditorPencilPx = 14;
constexpr int kSparkPx = 14; // the Sparks icon before a threshold

// A row's badge with a pencil: a tap (or Space) opens the badge picker of its level.
class LevelBadgeCell : public QAbstractButton
{
public:
    explicit LevelBadgeCell(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(SparksLevelsEditor::kBadgeWidth, 30);
    }
    void setLevel(const SparksLevel &level)
    {
        m_level = level;
        setAccessibleName(level.name());
        update();
    }
    const SparksLevel &level() const { return m_level; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // This paints the whole button without the style, so the disabled look that `setSaving`
        // asks for has to be drawn here.
        if (!isEnabled())
            p.setOpacity(0.5);
        const QSizeF pill = sparks::levelBadgeSize(m_level, {.compact = true});
        // The pill may take 156 - 14 - 8 = 134 px. At that width the pencil starts 4 px after it,
        // at 138, and ends at 152, inside the cell.
        const qreal room = width() - kEditorPencilPx - 8;
        const QRectF box(0, (height() - pill.height()) / 2, std::min(pill.width(), room), pill.height());
        sparks::paintLevelBadge(p, box, m_level, {.compact = true});
        // The pencil's colour is the cell's only sign of keyboard focus.
        glyph::paint(&p, QRectF(box.right() + 4, (height() - kEditorPencilPx) / 2.0, kEditorPencilPx, kEditorPencilPx),
                     kEditorPencil, kEditorPencilPx, hasFocus() ? AppColors::primaryLight() : AppColors::onSurface54());
    }

private:
    SparksLevel m_level;
};

// Finds a key without regard to case and returns the set's own spelling, so a row holds keys as
// the set lists them: with "Ab" in the set, "aB" gives "Ab". An unknown key gives an empty string.
QString keyIn(const QString &key, const QStringList &set)
{
    for (const QString &k : set)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return k;
    return {};
}

// A failed save as the user reads it: the error's own key, else its status, never the reply's text.
QString failureLine(const std::exception_ptr &error)
{
    if (const std::optional<QString> key = sparks::errorKey(error))
        return i18n::tr(*key);
    try {
        // Needs a non-null error, since rethrowing a null one is undefined; `save` calls this only
        // after testing it.
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return QString::number(e.status);
    } catch (...) {
        return i18n::tr(QStringLiteral("sparks_levels_unreachable"));
    }
}

} // namespace

SparksLevelsEditor::SparksLevelsEditor(std::shared_ptr<ApiClient> core, std::shared_ptr<ApiClient> community,
                                       QString serverId, const QList<SparksLevelConfig> &configs,
                                       const QList<Role> &roles, QWidget *parent)
    : QDialog(parent), m_core(std::move(core)), m_community(std::move(community)), m_serverId(std::move(serverId))
{
    setWindowTitle(i18n::tr(QStringLiteral("sparks_levels_title")));
    // Without a community client the list stays empty, so each combo box holds only its first
    // entry and `roleIdOf` gives an empty id.
    if (m_community)
        m_grantable = sparks::grantableLevelRoles(roles);

    // The rows index `configs` by position, so it is read only at the full length. With any other
    // count the rows start from the default thresholds with empty names, icons and colours.
    const bool own = configs.size() == sparks::kLevelCount;
    const QList<SparksLevel> &ladder = sparks::defaultLadder();

    auto *content = new QWidget;
    content->setFixedWidth(kContentWidth);
    auto *column = new QVBoxLayout(content);
    auto *hint = new QLabel(i18n::tr(QStringLiteral("sparks_levels_hint")));
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(kRowsGap);

    auto *grid = new QGridLayout;
    // One validator, owned by the dialog, serves all the threshold fields. It accepts an empty
    // field, so a number can be deleted and retyped, and `editedLevels` may therefore read empty
    // text.
    auto *digits = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(sparks::kThresholdDigitsMax)), this);
    for (int i = 0; i < sparks::kLevelCount; ++i) {
        const int level = i + 1;
        Row row;
        if (own) {
            row.name = configs[i].name;
            row.icon = keyIn(configs[i].icon, sparks::levelIconKeys());
            row.color = keyIn(configs[i].color, sparks::levelColorKeys());
        }
        row.badge = new LevelBadgeCell;
        row.badge->setObjectName(QStringLiteral("sparks_level_badge_%1").arg(level));
        row.badge->setToolTip(i18n::tr(QStringLiteral("sparks_level_badge_edit")));
        // The level is captured by value because the loop variable is gone by the time of a click.
        // The returned task is dropped: a QCoro task starts at once and runs on without its
        // handle.
        connect(row.badge, &QAbstractButton::clicked, this, [this, level] { editBadge(level); });
        row.threshold = new QLineEdit(QString::number(own ? configs[i].threshold : ladder[i].threshold));
        row.threshold->setObjectName(QStringLiteral("sparks_level_threshold_%1").arg(level));
        row.threshold->setValidator(digits);
        row.threshold->setInputMethodHints(Qt::ImhDigitsOnly);
        row.threshold->setFixedWidth(kThresholdWidth);
        row.role = new QComboBox;
        row.role->setObjectName(QStringLiteral("sparks_level_role_%1").arg(level));
        row.role->addItem(i18n::tr(QStringLiteral("sparks_levels_no_role")), QString());
        // The id travels as item data, so the choice does not depend on the shown name, which two
        // roles may share.
        for (const Role &r : m_grantable)
            row.role->addItem(QLatin1Char('@') + r.name(), r.id());
        if (own) {
            // A stored role that is not among the offered ones gives -1 and falls back to index 0,
            // the entry for no role.
            const int at = row.role->findData(configs[i].roleId);
            row.role->setCurrentIndex(configs[i].roleId.isEmpty() || at < 0 ? 0 : at);
        }
        auto *spark = new SparkIcon(kSparkPx, AppColors::primaryLight());
        spark->setObjectName(QStringLiteral("sparks_level_spark_%1").arg(level));
        grid->addWidget(row.badge, i, 0);
        grid->addWidget(spark, i, 1, Qt::AlignCenter);
        grid->addWidget(row.threshold, i, 2);
        grid->addWidget(row.role, i, 3);
        m_rows.push_back(row);
    }
    grid->setColumnStretch(3, 1); // the role choice fills what the badge, spark and threshold leave
    column->addLayout(grid);
    column->addSpacing(kErrorGap);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("sparks_levels_error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::isLight() ? kDangerSoftLight : kDangerSoftDark));
    m_error->hide();
    column->addWidget(m_error);

    auto *scroll = new QScrollArea;
    // The scroll area takes ownership of `content`, which has no parent until here.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumSize(kContentWidth + kScrollBarRoom, kMinimumContentHeight);

    m_reset = new QPushButton(i18n::tr(QStringLiteral("sparks_levels_reset")));
    m_cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")));
    m_save = new QPushButton(i18n::tr(QStringLiteral("save")));
    // Enter in a threshold field presses this button.
    m_save->setDefault(true);
    connect(m_reset, &QPushButton::clicked, this, &SparksLevelsEditor::reset);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_reset);
    actions->addStretch();
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(scroll);
    outer->addLayout(actions);
    for (int i = 0; i < m_rows.size(); ++i)
        showBadge(i);
}

// The cast holds because `badge` is set only in the constructor, to a `LevelBadgeCell`. `index`
// counts from 0 and is not checked; row 0 is level 1.
void SparksLevelsEditor::showBadge(int index)
{
    const Row &row = m_rows[index];
    static_cast<LevelBadgeCell *>(row.badge)->setLevel(sparks::badgeLevel(index + 1, {row.color, row.icon, row.name}));
}

QAbstractButton *SparksLevelsEditor::badgeCell(int level) const
{
    return level >= 1 && level <= m_rows.size() ? m_rows[level - 1].badge : nullptr;
}

QCoro::Task<> SparksLevelsEditor::editBadge(int level)
{
    if (m_saving || level < 1 || level > m_rows.size())
        co_return;
    // The dialog can be destroyed while the picker is open; the guard then reads false and no
    // member is touched.
    const async::OwnerGuard guard(this);
    // Named before the wait: GCC 12 mishandles a braced temporary in a co_await's arguments.
    SparksBadgeChoice start{m_rows[level - 1].color, m_rows[level - 1].icon, m_rows[level - 1].name};
    auto picking = showSparksLevelBadgePicker(this, level, start);
    const std::optional<SparksBadgeChoice> choice = co_await std::move(picking);
    if (!guard || !choice)
        co_return;
    // The row is looked up again after the wait. `m_rows` keeps its length once the constructor is
    // done, so the range test above still holds.
    Row &edited = m_rows[level - 1];
    edited.name = choice->name;
    edited.icon = choice->icon;
    edited.color = choice->color;
    showBadge(level - 1);
    setError({});
}

QString SparksLevelsEditor::roleIdOf(const Row &row) const
{
    const QString id = row.role->currentData().toString();
    for (const Role &r : m_grantable)
        if (r.id() == id)
            return id;
    return {};
}

QList<SparksLevelConfig> SparksLevelsEditor::editedLevels() const
{
    QList<SparksLevelConfig> out;
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        // The values are positional and must follow the member order of `SparksLevelConfig`.
        // Trimming here means the name check and the request see the same text, while the row
        // keeps what was picked.
        out.push_back({i + 1, sparks::thresholdFromText(row.threshold->text()), roleIdOf(row), row.name.trimmed(),
                       row.icon, row.color});
    }
    return out;
}

QString SparksLevelsEditor::errorText() const
{
    return m_error->text();
}

void SparksLevelsEditor::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void SparksLevelsEditor::setSaving(bool saving)
{
    // Set before the signal, so a listener that asks `isSaving()` gets the new state.
    m_saving = saving;
    for (QWidget *w :
         {static_cast<QWidget *>(m_reset), static_cast<QWidget *>(m_cancel), static_cast<QWidget *>(m_save)})
        w->setEnabled(!saving);
    for (const Row &row : std::as_const(m_rows)) {
        row.badge->setEnabled(!saving);
        row.role->setEnabled(!saving);
    }
    Q_EMIT savingChanged(saving);
}

// Changes the rows only: nothing is sent until a save, and the role choices stay as they are.
void SparksLevelsEditor::reset()
{
    const QList<SparksLevel> &ladder = sparks::defaultLadder();
    for (int i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        row.threshold->setText(QString::number(ladder[i].threshold));
        row.name.clear();
        row.icon.clear();
        row.color.clear();
        showBadge(i);
    }
    setError({});
}

QCoro::Task<> SparksLevelsEditor::save()
{
    if (m_saving)
        co_return;
    const QList<SparksLevelConfig> levels = editedLevels();
    QList<qint64> thresholds;
    QStringList names;
    for (const SparksLevelConfig &c : levels) {
        thresholds.push_back(c.threshold);
        names.push_back(c.name);
    }
    // Names are checked only once the thresholds pass, so one problem shows at a time. A problem
    // returns before `setSaving`, leaving the dialog usable.
    std::optional<QString> problem = sparks::levelsProblem(thresholds);
    if (!problem)
        problem = sparks::levelNamesProblem(names);
    if (problem) {
        setError(*problem);
        co_return;
    }
    async::OwnerGuard guard(this);
    // Must come before the first wait: a second call during the request then returns at the top.
    setSaving(true);
    setError({});
    auto call = caught(sparks::setLevels(m_core, m_serverId, levels));
    const Caught<void> sent = co_await std::move(call);
    if (!guard)
        co_return;
    // The rows keep their edits after a failure, so the user can save again.
    if (sent.error) {
        setSaving(false);
        setError(
            i18n::trArgs(QStringLiteral("sparks_levels_failed"), {{QStringLiteral("error"), failureLine(sent.error)}}));
        co_return;
    }
    // Runs only after the ladder was stored. The dialog still counts as saving until this ends.
    co_await sparks::syncLevelRoles(m_community);
    if (!guard)
        co_return;
    setSaving(false);
    // Escape or the window's close button can hide the dialog during the waits; accepting it then
    // would report a result for a dialog already dismissed.
    if (isVisible())
        accept();
}
