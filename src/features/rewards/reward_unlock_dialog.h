#pragma once
// The pop-up that announces one newly granted reward: its art over a glow in the rarity's colour,
// its name, rarity and the story of how it was earned. A hat offers to be worn at once; anything
// else only closes. It answers through QDialog::finished: accepted only for the wear button,
// rejected however else it closed (the second button, Escape, the window going).
#include <QDialog>

#include "core/models/rewards.h"

class RewardUnlockDialog : public QDialog
{
    Q_OBJECT
public:
    // `more`: grants of the same batch that get no pop-up of their own (named on the last one).
    RewardUnlockDialog(RewardGrant grant, int more, QWidget *parent = nullptr);

    static bool isBannerVoucher(const RewardGrant &grant) { return grant.itemId() == u"token:banner_choice"; }
    // The item's name as the pop-up shows it.
    static QString displayName(const RewardGrant &grant);

    const RewardGrant &grant() const { return m_grant; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RewardGrant m_grant;
};
