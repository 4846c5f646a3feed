#pragma once
// Somebody's reward collection on their profile: the strip of 40 px tiles (hats, then weapons,
// then vehicles, each in the collection's order; only what the catalogues know, weapons beyond
// the four collection ones only for a user who played Quorin Kingdom), the worn hat and weapon
// framed in the primary colour, each tile opening the gear panel with how it was earned. The
// profile's block loads the collection and shows it behind a count pill ("n of total").
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/rewards.h"

class QPushButton;
class SessionContext;

namespace rewards_ui {

class RewardCollectionStrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTile = 40;
    static constexpr int kResizeMs = 160;

    RewardCollectionStrip(const RewardCollection &collection, std::optional<QString> wornHatId,
                          std::optional<QString> wornWeaponId, bool isMine, QWidget *parent = nullptr);

    // How many tiles a strip of the collection shows.
    static int shownCount(const RewardCollection &collection);
    // The grants that get a tile, in the strip's order.
    static QList<RewardGrant> shownGrants(const RewardCollection &collection);

    int tileCount() const { return m_tiles; }

private:
    int m_tiles = 0;
};

// The block of a profile: loads the user's collection once, then a pill with the count that opens
// the strip (nothing when no tile would show, a private collection or a failed load included).
class ProfileCollection : public QWidget
{
    Q_OBJECT

public:
    ProfileCollection(SessionContext &session, QString userId, std::optional<QString> wornHatId,
                      QWidget *parent = nullptr);

    QPushButton *pill() const { return m_pill; }
    RewardCollectionStrip *strip() const { return m_strip; }
    bool loaded() const { return m_loaded; }

private:
    QCoro::Task<> load();

    QPointer<SessionContext> m_session;
    QString m_userId;
    std::optional<QString> m_wornHat;
    QPushButton *m_pill = nullptr;
    RewardCollectionStrip *m_strip = nullptr;
    bool m_loaded = false;
};

} // namespace rewards_ui
