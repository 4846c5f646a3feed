#pragma once
// The chips that ask the server's pet for a trick: moves (it plays them wherever it shows),
// sounds, and the says (it writes in the channel, which costs food; a bowl marks them). In the
// card one wrap of all 19 under "TRICKS"; in the voice room three groups without "guess". A press
// sends the trick; every client plays it when the server says so. Chips are off while the pet is
// away or hidden; the says are off while staff switched its voice off. One request at a time.
// For a pet visiting from another server (a visit given): its moves and sounds under their
// headers, asked of the visit, on while that visit is active here (or not known yet).
#include <QPointer>
#include <QString>
#include <QWidget>

#include "kit/pets/pet_dialog.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/pets/pet_records.h"

class KitText;
class PetWatch;
class QPushButton;
class QVBoxLayout;
class SessionContext;
struct PetLoad;

namespace pets_ui {

class PetTricksPanel : public QWidget
{
    Q_OBJECT
public:
    PetTricksPanel(SessionContext &session, QString serverId, bool inVoice, bool foodNote, bool dense,
                   QWidget *parent = nullptr);
    PetTricksPanel(SessionContext &session, QString serverId, std::optional<PetVisit> visit, bool inVoice,
                   bool foodNote, bool dense, QWidget *parent = nullptr);
    ~PetTricksPanel() override;

    // The chip of a trick (object name "pet-trick-" + id), nullptr when not shown.
    QPushButton *chip(const QString &trick) const;
    // The note under the chips, nullptr when there is none.
    KitText *note() const { return m_note; }
    bool busy() const { return m_busy; }
    // Sends the trick unless a request runs.
    void ask(const QString &trick);

Q_SIGNALS:
    // A request ended (done or refused).
    void settled();

private:
    void build();
    void follow(const PetLoad &load);
    QCoro::Task<> askTask(QString trick);

    QPointer<SessionContext> m_session;
    QString m_serverId;
    std::optional<PetVisit> m_visit;
    bool m_inVoice;
    bool m_foodNote;
    bool m_dense;
    std::shared_ptr<PetWatch> m_watch;
    QVBoxLayout *m_column = nullptr;
    QList<QPushButton *> m_chips;
    KitText *m_note = nullptr;
    bool m_busy = false;
};

// The panel of the voice room's Tricks button in a pet dialog (a sheet below 992 px).
PetDialogOpened openPetTricks(QWidget *anchor, SessionContext &session, const QString &serverId);

} // namespace pets_ui
