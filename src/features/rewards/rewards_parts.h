#pragma once
// The parts of the rewards page: what of the user's rewards the page shows (the owned hats,
// weapons and vehicles the catalogues know, the counts of the header, what is worn), the worn card
// with its take-off button (under the texts below 420 px, beside them from 420 px) and the tiles
// of the collection grid.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/models/rewards.h"
#include "core/rewards/reward_card.h"

class QGridLayout;
class QPainter;
class QPushButton;
class SessionContext;

namespace rewards_ui {

// What of the rewards the page shows.
struct Collected
{
    QStringList hats;     // every owned hat ref (the header counts them all)
    QStringList weapons;  // owned weapons the weapon catalogue shows to this user
    QStringList vehicles; // owned vehicles the vehicle catalogue knows
    std::optional<QString> wornHat;
    std::optional<QString> wornWeapon;
    std::optional<QString> wornVehicle;
    int owned = 0; // hats + weapons + vehicles
    int total = 0; // of the rewards' own catalogue
};
Collected collectedOf(const Rewards &rewards);

// The art of a hat, weapon or vehicle fitted into `box` (a weapon is drawn where an avatar holds
// it, so its drawn part is found once and scaled into the box).
void paintItemArt(QPainter &p, const QString &kind, const QString &ref, const QRectF &box);

// Ref -> how the owner earned it (a later grant of the same ref replaces an earlier one).
QHash<QString, QString> ownedReasons(const Rewards &rewards, const QString &kind, const rewards::ReasonScope &scope);

class WornCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideCard = 420;

    struct Me
    {
        QString name = QStringLiteral("User");
        std::optional<QString> userId;
        std::optional<QString> avatarUrl;
    };
    WornCard(SessionContext &session, const Rewards &rewards, const Collected &collected, const Me &me,
             const rewards::ReasonScope &scope, std::function<void()> takeOff, QWidget *parent = nullptr);

    QPushButton *takeOffButton() const { return m_takeOff; }
    // Whether the button stands beside the texts (a card of at least kWideCard).
    bool buttonBeside() const { return m_beside; }
    void setBusy(bool busy);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place(bool beside);

    QGridLayout *m_grid;
    QPushButton *m_takeOff = nullptr;
    bool m_beside = false;
};

// One tile of the collection grid: the item's art and name, a primary border when worn; a tap runs
// `onTap`, the reason is its tooltip.
class CollectionTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 94;

    CollectionTile(const QString &kind, const QString &ref, const QString &name, bool worn, const QString &reason,
                   std::function<void()> onTap, QWidget *parent = nullptr);
    bool worn() const { return m_worn; }
    void click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_kind;
    QString m_ref;
    QString m_name;
    bool m_worn;
    std::function<void()> m_onTap;
};

} // namespace rewards_ui
