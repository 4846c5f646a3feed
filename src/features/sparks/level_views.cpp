/*
 * Shows where a total stands among the supporter levels: one widget has the current badge, the
 * words on the next level and a bar, the other lists the levels with their thresholds and roles.
 * The bar eases from one fraction to another over a fixed time, and a new total starts it again
 * from the fraction on screen. The badge and the words are rebuilt at once with each new total, so
 * only the bar moves. The ladder builds its rows in the constructor from the given configs and
 * roles.
 */
#include "features/sparks/level_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/sparks/level_badge.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/buttons/glyph.h"

namespace {

constexpr int kProgressBarGap = 6;       // px between the row and the bar
constexpr int kLadderRowGap = 4;         // px between the ladder's rows
constexpr int kLadderEditGap = 8;        // px above the edit button
constexpr int kLadderChipMaxWidth = 140; // px
constexpr int kLadderSparkPx = 13;       // px
constexpr int kLadderSparkGap = 3;       // px
constexpr Glyph kLadderTune{0xe429};

QLabel *levelViewText(const QString &words, int px, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(words, parent);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    label->setFont(f);
    // HexArgb keeps the alpha of a translucent colour, which the default form of name() would
    // drop.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent").arg(color.name(QColor::HexArgb)));
    return label;
}

// "@name" on a pill of the role's colour, cut with an ellipsis past kLadderChipMaxWidth.
QLabel *ladderRoleChip(const Role &role, QWidget *parent)
{
    // A role whose colour cannot be read gets the accent colour, so its chip is still visible.
    const QColor color = sparks::roleColorOf(role.color()).value_or(AppColors::primaryLight());
    QColor fill = color;
    fill.setAlphaF(0.15);
    QColor edge = color;
    edge.setAlphaF(0.6);
    auto *chip = new QLabel(parent);
    QFont f = chip->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    chip->setFont(f);
    chip->setMaximumWidth(kLadderChipMaxWidth);
    const QString full = QLatin1Char('@') + role.name();
    // The 18 px are what the style below takes from the width: two paddings of 8 and two borders
    // of 1, which leaves 122 px for the text. The tooltip has the full name.
    chip->setText(QFontMetrics(f).elidedText(full, Qt::ElideRight, kLadderChipMaxWidth - 18));
    chip->setToolTip(full);
    chip->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                       " padding: 2px 8px }")
            .arg(AppColors::pillText(color).name(), fill.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
    return chip;
}

} // namespace

namespace sparks {

// Reads six hex digits with or without a "#": "#FF8800" and "FF8800" give the same colour, while
// an empty text or the short form "#F80" gives none.
std::optional<QColor> roleColorOf(const QString &text)
{
    QString hex = text;
    // Only one "#" is taken out; a second one fails the digit check.
    if (const qsizetype at = hex.indexOf(u'#'); at >= 0)
        hex.remove(at, 1);
    if (hex.size() != 6 ||
        !std::all_of(hex.cbegin(), hex.cend(), [](QChar c) { return isxdigit(c.unicode()) && c.unicode() < 128; }))
        return std::nullopt;
    return QColor::fromRgb(QRgb(0xFF000000u | hex.toUInt(nullptr, 16)));
}

} // namespace sparks

// ---- LevelProgress

LevelProgress::LevelProgress(qint64 total, QList<SparksLevel> levels, SparksMotion motion, QWidget *parent)
    : QWidget(parent), m_total(total), m_levels(std::move(levels)), m_motion(motion)
{
    setObjectName(QStringLiteral("sparks_level_progress"));
    auto *column = new QVBoxLayout(this);
    // The bottom margin keeps a strip free for the bar, which is painted by paintEvent() and is no
    // child widget. Without it the row would lie over the bar.
    column->setContentsMargins(0, 0, 0, kProgressBarGap + kBarHeight);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_next = levelViewText(QString(), 12, QFont::Normal, AppColors::textSecondary(), this);
    m_next->setObjectName(QStringLiteral("sparks_level_next"));
    m_next->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addStretch(0);
    row->addWidget(m_next, 1);
    column->addLayout(row);
    m_to = sparks::levelProgress(m_total, m_levels);
    m_frames = new SparksFrames(this, motion, [this](double ms) {
        // Held at kFillMs, so a late frame cannot carry the easing past its end; reaching it also
        // ends the frames.
        m_ms = std::min(kFillMs, m_ms + ms);
        update();
        return m_ms < kFillMs;
    });
    if (m_frames->moves())
        m_frames->wake(); // fills from empty when first shown
    else
        m_ms = kFillMs;
    // Needs the row as the first item of the column and m_next, both made above.
    build();
}

void LevelProgress::build()
{
    // Relies on the constructor having added the row to the column first.
    auto *row = static_cast<QHBoxLayout *>(static_cast<QVBoxLayout *>(layout())->itemAt(0)->layout());
    if (m_left) {
        row->removeWidget(m_left);
        // Taking a widget out of a layout does not hide or delete it, so without this the old
        // badge would stay on screen beside the new one.
        delete m_left;
    }
    // It may point at the widget just deleted, and it stays null while no level is reached.
    m_badge = nullptr;
    if (const std::optional<SparksLevel> level = sparks::levelFor(m_total, m_levels)) {
        m_badge = new SparksLevelBadge(*level, sparks::BadgeLook{}, m_motion, this);
        m_badge->setObjectName(QStringLiteral("sparks_level_badge"));
        m_left = m_badge;
    } else {
        QLabel *none = levelViewText(i18n::tr(QStringLiteral("sparks_no_level")), 12, QFont::Normal,
                                     AppColors::textTertiary(), this);
        none->setObjectName(QStringLiteral("sparks_no_level"));
        m_left = none;
    }
    // Index 0 puts it before the stretch and the words, where the old one stood.
    row->insertWidget(0, m_left, 0, Qt::AlignLeading | Qt::AlignVCenter);
    m_next->setText(nextText());
}

QString LevelProgress::nextText() const
{
    const std::optional<SparksLevel> next = sparks::nextLevel(m_total, m_levels);
    if (!next)
        return i18n::tr(QStringLiteral("sparks_max_level"));
    // With a threshold of 500 and a total of 320, 180 are left; the lower bound keeps the number
    // from going negative.
    return i18n::trArgs(QStringLiteral("sparks_next_level"),
                        {{QStringLiteral("left"), QString::number(std::max<qint64>(next->threshold - m_total, 0))},
                         {QStringLiteral("name"), next->name()}});
}

void LevelProgress::setTotal(qint64 total)
{
    // The same total again must not restart the fill.
    if (total == m_total)
        return;
    // Taken before the total and the fractions change, so a bar caught in the middle of a run goes
    // on from where it is and does not jump.
    const double now = shownFraction();
    m_total = total;
    m_to = sparks::levelProgress(m_total, m_levels);
    if (m_frames->moves()) {
        m_from = now;
        m_ms = 0;
        m_frames->wake();
    } else {
        // Both ends are equal, so the bar stands at its new place at once.
        m_from = m_to;
        m_ms = kFillMs;
    }
    build();
    update();
}

double LevelProgress::shownFraction() const
{
    // From 0.2 to 0.8, halfway through the time, the easing gives 0.875 and the bar shows 0.2 +
    // 0.6 * 0.875 = 0.725. A target below the start makes the bar run backwards.
    return m_from + (m_to - m_from) * sparks::easeOutCubic(m_ms / kFillMs);
}

QColor LevelProgress::fillColor() const
{
    // The bar has the colour of the level it is filling towards; with no next level it takes the
    // one reached, and with neither the accent colour.
    if (const std::optional<SparksLevel> next = sparks::nextLevel(m_total, m_levels))
        return next->color;
    if (const std::optional<SparksLevel> level = sparks::levelFor(m_total, m_levels))
        return level->color;
    return AppColors::primaryLight();
}

QSize LevelProgress::sizeHint() const
{
    // The height comes from the layout, so it includes the strip for the bar.
    return {320, QWidget::sizeHint().height()};
}

void LevelProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Lies in the strip that the layout's bottom margin keeps free.
    const QRectF bar(0, height() - kBarHeight, width(), kBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::onSurfaceAlpha(0.08));
    p.drawRoundedRect(bar, kBarHeight, kBarHeight / 2.0);
    const double fraction = std::clamp(shownFraction(), 0.0, 1.0);
    if (fraction > 0) {
        p.setBrush(fillColor());
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fraction, bar.height()), kBarHeight / 2.0,
                          kBarHeight / 2.0);
    }
}

// ---- SparksLevelLadder

SparksLevelLadder::SparksLevelLadder(QList<SparksLevelConfig> configs, QHash<QString, Role> roles,
                                     std::function<void()> edit, SparksMotion motion, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sparks_level_ladder"));
    // Only a list with one config for each level counts as an own ladder; with another length the
    // levels are made as if none were given.
    const bool own = configs.size() == sparks::kLevelCount;
    m_levels = sparks::levelsFrom(own ? std::optional(configs) : std::nullopt);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kLadderRowGap);
    const QColor number = AppColors::isLight() ? AppColors::onSurface() : QColor(Qt::white);
    for (int i = 0; i < m_levels.size(); ++i) {
        const SparksLevel &level = m_levels[i];
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *slot = new QWidget(this);
        // A fixed width for badges of differing lengths, so the thresholds line up in one column.
        slot->setFixedWidth(kBadgeSlot);
        auto *slotRow = new QHBoxLayout(slot);
        slotRow->setContentsMargins(0, 0, 0, 0);
        auto *badge = new SparksLevelBadge(level, sparks::BadgeLook{true, false}, motion, slot);
        badge->setObjectName(QStringLiteral("sparks_ladder_badge_%1").arg(level.level));
        slotRow->addWidget(badge, 0, Qt::AlignLeading | Qt::AlignVCenter);
        slotRow->addStretch(1);
        row->addWidget(slot);
        row->addWidget(new SparkIcon(kLadderSparkPx, AppColors::primaryLight(), this), 0, Qt::AlignVCenter);
        row->addSpacing(kLadderSparkGap);
        QLabel *threshold = levelViewText(QString::number(level.threshold), 13, QFont::DemiBold, number, this);
        threshold->setObjectName(QStringLiteral("sparks_ladder_threshold_%1").arg(level.level));
        row->addWidget(threshold, 0, Qt::AlignVCenter);
        row->addStretch(1);
        // Configs are matched to levels by position, and the list may be shorter than the ladder,
        // so the index is checked first.
        if (i < configs.size() && !configs[i].roleId.isEmpty()) {
            const auto role = roles.constFind(configs[i].roleId);
            // A role id that is not among the given roles leaves the row without a chip.
            if (role != roles.cend()) {
                QLabel *chip = ladderRoleChip(*role, this);
                chip->setObjectName(QStringLiteral("sparks_ladder_role_%1").arg(level.level));
                row->addWidget(chip, 0, Qt::AlignVCenter);
                m_chips.insert(level.level, chip);
            }
        }
        column->addLayout(row);
    }
    // Without a callback there is no edit button.
    if (edit) {
        // The column's own spacing of 4 px counts too, so 4 more give the 8 wanted.
        column->addSpacing(kLadderEditGap - kLadderRowGap);
        m_edit = new QPushButton(QString(QChar(kLadderTune.code)) + QStringLiteral("  ") +
                                     i18n::tr(QStringLiteral("sparks_levels_edit")),
                                 this);
        m_edit->setObjectName(QStringLiteral("sparks_levels_edit"));
        m_edit->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 10px;"
                                             " padding: 6px 12px; color: %2; background: transparent }")
                                  .arg(AppColors::divider().name(), AppColors::onSurface().name()));
        // The callback is captured by value, because the constructor's parameter is gone by the
        // time of a click.
        connect(m_edit, &QPushButton::clicked, this, [edit] { edit(); });
        column->addWidget(m_edit, 0, Qt::AlignTrailing);
    }
}
