#pragma once
// The quests block of the rewards page: a title with the done count, the overall bar and one
// collapsible group per category, each quest a card with its trophy (the reward's art on a disc of
// its rarity, grey while open), its title, chips (game, community, reward, rarity, bonus Sparks),
// its progress and, at the end, a done badge, a lock (no action) or a chevron. Only the section
// keeps state: which categories are collapsed, kept across new quest lists.
#include <QImage>
#include <QSet>
#include <QWidget>

#include <functional>

#include "core/rewards/quest_list.h"
#include "kit/controls/buttons/glyph.h"

class QVBoxLayout;

namespace rewards_ui {

// What tapping a quest's card does; an empty function leaves the card locked.
using QuestAction = std::function<void()>;
using QuestActionFor = std::function<QuestAction(const QString &trigger)>;

QString questCategoryLabel(const QString &key);
QString questGameLabel(const QString &game);
Glyph questGameIcon(const QString &game);
// The counted label of a quest's progress: current clamped to 0..target of target.
QString questProgressLabel(const QString &trigger, const QuestProgress &progress);
// What marks done things: a deep green on light palettes, a bright one on dark palettes.
QColor questSuccessColor();

// A bar with round ends filled from the start edge to `value` (0..1).
class QuestBar : public QWidget
{
public:
    QuestBar(double value, int height, QWidget *parent = nullptr);
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value;
};

// The reward's art on its disc, painted once into a picture.
class QuestTrophy : public QWidget
{
public:
    QuestTrophy(const RewardItem &item, bool done, QWidget *parent = nullptr);
    // Whether the art is drawn in grey (an open quest).
    bool grey() const { return !m_done; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture(qreal dpr) const;

    RewardItem m_item;
    bool m_done;
    QImage m_cache;
};

class QuestCard : public QWidget
{
    Q_OBJECT

public:
    enum class EndMark { done, lock, chevron };

    QuestCard(const rewards::Quest &quest, QuestAction action, bool offgrid, QWidget *parent = nullptr);

    EndMark endMark() const { return m_mark; }
    bool tappable() const { return bool(m_action); }
    // The quest's reward as the card names it.
    static QString rewardName(const RewardItem &item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QuestAction m_action;
    bool m_done;
    EndMark m_mark;
};

class QuestSection : public QWidget
{
    Q_OBJECT

public:
    QuestSection(QList<rewards::Quest> quests, QuestActionFor actionFor, bool offgrid, QWidget *parent = nullptr);

    // New quests; the collapsed categories stay collapsed.
    void setQuests(QList<rewards::Quest> quests);
    void toggleCategory(const QString &key);
    bool collapsed(const QString &key) const { return m_collapsed.contains(key); }
    int doneCount() const { return m_done; }
    int questCount() const { return int(m_quests.size()); }

private:
    void rebuild();

    QList<rewards::Quest> m_quests;
    QuestActionFor m_actionFor;
    bool m_offgrid;
    QSet<QString> m_collapsed;
    int m_done = 0;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
};

} // namespace rewards_ui
