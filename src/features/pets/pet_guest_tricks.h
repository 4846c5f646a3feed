#pragma once
// The tricks of a pet visiting this server from another: a header with the visitor's sprite, the
// "{name}'s tricks" title and the "VISITING" pill over the tricks panel asked of that visit (its
// moves and sounds). A sheet below 992 px, else a 430 px dialog with the close
// button in its top corner.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/pets/pet_records.h"
#include "kit/pets/pet_dialog.h"

class KitText;
class PetPill;
class PetSprite;
class SessionContext;

namespace pets_ui {

class PetTricksPanel;

class PetGuestTricks : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = pet_dialog_width::guestTricks;

    // `serverId`: the host server, where the visitor sits.
    PetGuestTricks(SessionContext &session, QString serverId, PetVisit visit, bool asSheet, QWidget *parent = nullptr);

    const PetVisit &visit() const { return m_visit; }
    PetTricksPanel *panel() const { return m_panel; }
    KitText *title() const { return m_title; }
    PetPill *pill() const { return m_pill; }
    PetSprite *sprite() const { return m_sprite; }

private:
    PetVisit m_visit;
    PetTricksPanel *m_panel = nullptr;
    KitText *m_title = nullptr;
    PetPill *m_pill = nullptr;
    PetSprite *m_sprite = nullptr;
};

// Opens the visitor's tricks over `anchor`'s window; the screen made, or nullptr.
PetGuestTricks *openPetGuestTricks(QWidget *anchor, SessionContext &session, const QString &serverId,
                                   const PetVisit &visit);

} // namespace pets_ui
