#pragma once
// The top of a server's wallet: a live plan with its days, the goal towards the offered plan (or
// bringing a paused one back) with its seven segments, or the plain Sparks hero with the balance.
// The owner starts and stops the plan from here; the stop asks first.
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/sparks/sparks_records.h"
#include "features/sparks/sparks_motion.h"

class QPushButton;

// Seven segments filled by have of goal; its accessible name reads "have / goal".
class WalletSegments : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 14;
    static constexpr int kGap = 5;
    WalletSegments(qint64 have, qint64 goal, QWidget *parent = nullptr);
    int filled() const { return m_filled; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_filled;
};

// The featured card the live, goal and paused situations share.
class WalletGoalHero : public QWidget
{
    Q_OBJECT

public:
    struct Content
    {
        QString pill;
        bool highlight = false;
        QString title;
        QString subtitle;
        QWidget *body = nullptr;
        QString note;
        QWidget *action = nullptr;
    };
    explicit WalletGoalHero(Content content, QWidget *parent = nullptr);
    QString pillText() const { return m_content.pill; }
    QString titleText() const { return m_content.title; }
    QString subtitleText() const { return m_content.subtitle; }
    QString noteText() const { return m_content.note; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Content m_content;
};

namespace wallet {

struct HeroInput
{
    const ServerWallet *wallet = nullptr;
    std::optional<SparksPlanDef> offer;
    bool isOwner = false;
    bool planBusy = false;
    SparksMotion motion;
    std::function<void(QString planName)> start;
    std::function<void()> stop;
};
// The hero of the wallet's situation; the start button is "sparks_start_" and the plan's name, the
// stop button "sparks_plan_stop".
QWidget *makeHero(const HeroInput &input, QWidget *parent);

// Asks the owner to confirm stopping the plan; true only for the confirm button.
QCoro::Task<bool> showStopPlanDialog(QWidget *anchor, QString planName);

} // namespace wallet
