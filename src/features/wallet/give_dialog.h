#pragma once
// How many Sparks to give, of at most the balance: the amount in large type, a chip per preset
// (the last gives everything) and, above a balance of 1, a slider. Arrows and Page keys move the
// slider, Enter gives, Escape cancels.
#include <QDialog>
#include <QList>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QSlider;

class SparksGiveDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kContentWidth = 420;
    SparksGiveDialog(qint64 balance, std::optional<qint64> initial, QWidget *parent = nullptr);

    qint64 selection() const { return m_selection; }
    void select(qint64 amount);
    QList<QPushButton *> chips() const { return m_chips; }
    QSlider *slider() const { return m_slider; }
    QString amountText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();

    qint64 m_balance;
    qint64 m_selection;
    QList<qint64> m_presets;
    QList<QPushButton *> m_chips;
    QLabel *m_amount;
    QSlider *m_slider = nullptr;
};

namespace wallet {
// The amount chosen, none when cancelled.
QCoro::Task<std::optional<qint64>> showSparksGiveDialog(QWidget *anchor, qint64 balance, std::optional<qint64> initial);
} // namespace wallet
