#pragma once
// The pet's card for one server: the kitten large over the hero band (asleep, happy or hungry,
// playing the moves and sounds the server announces, a speech bubble for a sound), its name,
// whose kitten it is, where it is and how old, its food and the member's bond, the buttons (pet,
// feed, summon, and for managers visits and settings: a hook nobody filled hides its button) and
// the tricks panel. A pet closes the happy look after 0.9 s; one petting request at a time.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "kit/pets/pet_dialog.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/pets/pet_card_text.h"
#include "core/pets/pet_trick_queue.h"

class KitText;
class PetAnimation;
class PetBubble;
class PetSprite;
class PetWatch;
class QPushButton;
class QStackedLayout;
class SessionContext;
class TimerHandle;
struct PetLoad;
struct PetTrickEvent;

namespace pets_ui {

class PetTricksPanel;
class PetRisingHearts;

class PetCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr std::chrono::milliseconds kPettedLook{900};
    static constexpr std::chrono::milliseconds kBubbleShown{2400};

    PetCard(SessionContext &session, QString serverId, bool compact, PetCardNames names, QWidget *parent = nullptr);
    ~PetCard() override;

    // The card's parts (nullptr while the pet is not shown).
    QPushButton *button(const QString &name) const; // "pet", "feed", "summon", "visit", "settings"
    PetTricksPanel *tricks() const { return m_tricks; }
    KitText *placeholder() const { return m_empty; }
    QString subtitle() const;
    const PetTrickQueue<QString> &queue() const { return m_queue; }
    bool petted() const { return m_petted; }
    bool petting() const { return m_petting; }
    std::optional<QString> bubble() const;
    // The kitten's still cell, none while a trick plays.
    std::optional<QString> stillCell() const;

    void pet();

Q_SIGNALS:
    // A petting request ended.
    void petSettled();

private:
    void follow(const PetLoad &load);
    void buildFull();
    void refresh();
    void onTrick(const PetTrickEvent &event);
    void started(const QString &trick);
    void onDone();
    void showKitten();
    QCoro::Task<> petTask();

    QPointer<SessionContext> m_session;
    QString m_serverId;
    bool m_compact;
    PetCardNames m_names;
    std::shared_ptr<PetWatch> m_watch;
    QStackedLayout *m_stack = nullptr;
    KitText *m_empty = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_full = nullptr;
    QWidget *m_kittenBox = nullptr;
    PetSprite *m_still = nullptr;
    PetAnimation *m_anim = nullptr;
    PetRisingHearts *m_hearts = nullptr;
    PetBubble *m_bubble = nullptr;
    KitText *m_name = nullptr;
    KitText *m_subtitle = nullptr;
    KitText *m_foodText = nullptr;
    QWidget *m_foodBar = nullptr;
    QWidget *m_bond = nullptr;
    KitText *m_memberNote = nullptr;
    PetTricksPanel *m_tricks = nullptr;
    QList<QPushButton *> m_buttons;
    PetTrickQueue<QString> m_queue;
    bool m_petted = false;
    bool m_petting = false;
    bool m_asleep = false;
    std::shared_ptr<TimerHandle> m_pettedTimer;
    std::shared_ptr<TimerHandle> m_bubbleTimer;
};

// Opens the card over `anchor`'s window: a dialog 520 wide, a sheet below 992 px.
PetDialogOpened openPetCard(QWidget *anchor, SessionContext &session, const QString &serverId, PetCardNames names = {});

} // namespace pets_ui
