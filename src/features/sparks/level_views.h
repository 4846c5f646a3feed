#pragma once
// Where a supporter stands on a server's ladder (`LevelProgress`: the level's pill, what the next
// level still asks, and a bar that fills towards it) and the ladder itself (`SparksLevelLadder`:
// each level's pill, its threshold and the role it grants, with the owner's edit button).
#include <QColor>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/models/role.h"
#include "core/sparks/sparks_records.h"
#include "core/sparks/supporter_levels.h"
#include "features/sparks/sparks_motion.h"

class QLabel;
class QPushButton;
class SparksFrames;
class SparksLevelBadge;

namespace sparks {
// A role's colour as its "#RRGGBB" text says; none for any other text.
std::optional<QColor> roleColorOf(const QString &text);
} // namespace sparks

class LevelProgress : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kFillMs = 800;
    static constexpr int kBarHeight = 6;

    // With `motion` the bar fills from empty when first shown and moves to a new total, each over
    // kFillMs; without it (or with reduced motion) it stands at the total at once.
    LevelProgress(qint64 total, QList<SparksLevel> levels, SparksMotion motion = {}, QWidget *parent = nullptr);
    void setTotal(qint64 total);

    qint64 total() const { return m_total; }
    // The fraction the bar reaches, and the one it shows now.
    double fraction() const { return m_to; }
    double shownFraction() const;
    QColor fillColor() const;
    // The current level's pill, null below the first level.
    SparksLevelBadge *badge() const { return m_badge; }
    QString nextText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void build();

    qint64 m_total;
    QList<SparksLevel> m_levels;
    SparksMotion m_motion;
    SparksFrames *m_frames;
    double m_from = 0;
    double m_to = 0;
    double m_ms = 0;
    QWidget *m_left = nullptr;
    SparksLevelBadge *m_badge = nullptr;
    QLabel *m_next;
};

class SparksLevelLadder : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBadgeSlot = 150;

    // `configs` as the server sent them (its own ladder only with exactly eight); `roles` by id;
    // an empty `edit` shows no edit button.
    SparksLevelLadder(QList<SparksLevelConfig> configs, QHash<QString, Role> roles, std::function<void()> edit,
                      SparksMotion motion = {}, QWidget *parent = nullptr);

    // The role chip of level `level` (1..8), null when it grants none.
    QWidget *roleChip(int level) const { return m_chips.value(level); }
    QPushButton *editButton() const { return m_edit; }
    const QList<SparksLevel> &levels() const { return m_levels; }

private:
    QList<SparksLevel> m_levels;
    QHash<int, QWidget *> m_chips;
    QPushButton *m_edit = nullptr;
};
