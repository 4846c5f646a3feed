#pragma once
// The picker of one supporter level's badge, over the levels editor: a custom name (at most 24
// code points, no invisible characters), one of the 32 icons and one of the 16 colours, with a
// preview of the pill. Choosing the level's own default icon or colour stores the empty key, so
// the badge keeps following the default ladder.
#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/sparks/supporter_levels.h"

class QAbstractButton;
class QLineEdit;
class QLabel;
class QPushButton;
class SparksLevelBadge;

struct SparksBadgeChoice
{
    QString color; // a colour key, empty: the level's default
    QString icon;  // an icon key, empty: the level's default
    QString name;  // trimmed, empty: the level's default name
    friend bool operator==(const SparksBadgeChoice &, const SparksBadgeChoice &) = default;
};

namespace sparks {

// The first icon key whose icon is `level`'s icon ("spark" when none is): level 4's is "medal",
// the key it shares with level 3.
QString defaultIconKey(const SparksLevel &level);
// Level `level` (1..8) as a badge of `choice` shows it: the default threshold, the chosen or the
// default colour and icon, the trimmed name or none.
SparksLevel badgeLevel(int level, const SparksBadgeChoice &choice);

} // namespace sparks

class SparksLevelBadgePicker : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kChoiceBox = 36;

    SparksLevelBadgePicker(int level, SparksBadgeChoice start, QWidget *parent = nullptr);

    // What the picker holds now (the name as typed).
    SparksBadgeChoice picked() const;
    const SparksLevel &previewed() const;
    bool canFinish() const;
    QString nameError() const;
    // The choice made with Done; none before it.
    std::optional<SparksBadgeChoice> result() const { return m_result; }

    void pickIcon(const QString &key);
    void pickColor(const QString &key);
    void toDefault();

private:
    void refresh();

    int m_level;
    SparksLevel m_default;
    QString m_icon;
    QString m_color;
    QLineEdit *m_name;
    QLabel *m_nameError;
    SparksLevelBadge *m_preview;
    QList<QAbstractButton *> m_icons;
    QList<QAbstractButton *> m_colors;
    QPushButton *m_done;
    std::optional<SparksBadgeChoice> m_result;
};

// Opens the picker for level `level` over `parent`; the choice made, none when cancelled or dismissed.
QCoro::Task<std::optional<SparksBadgeChoice>> showSparksLevelBadgePicker(QWidget *parent, int level,
                                                                         SparksBadgeChoice start);
