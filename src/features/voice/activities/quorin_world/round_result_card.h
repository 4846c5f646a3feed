#pragma once
// A finished round of the shared world game as a card: the clan's place, the player's score and
// rank, what the player and the clan got. Its open button closes it with true (go to the game).
#include <QDialog>
#include <qcoro/qcorotask.h>

#include "core/home/round_results.h"

class QVBoxLayout;

namespace quorin_world_view {

class RoundResultCard : public QDialog
{
    Q_OBJECT
public:
    explicit RoundResultCard(home::RoundResult result, QWidget *parent = nullptr);

private:
    void addLine(QVBoxLayout *to, const QString &key, QChar icon, const QColor &ink, const QString &text,
                 const QString &below = QString(), QWidget *art = nullptr);
};

// Opens the card over `anchor`; true only when it closed by its open button.
QCoro::Task<bool> showRoundResultCard(QWidget *anchor, home::RoundResult result);

} // namespace quorin_world_view
