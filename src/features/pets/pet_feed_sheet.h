#pragma once
// Feeding the pet: the pack cards (its packs, or snack, meal and feast), who pays (the member's
// own Sparks or, with the feed right, the server wallet, which keeps its hosting reserve), and the
// feed button. The member's balance loads when the sheet opens, the wallet once the pet's view
// says the member holds the right. One request id per sheet, sent with every try, so a retried
// lost answer charges once. A success closes the sheet with the new food shown; not enough Sparks
// loads the balance again; a hosting refusal falls back to own Sparks; anything else locks the
// choices and says so for 4 s. A dialog 500 wide, or a bottom sheet below 992 px.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/base/reactive.h"
#include "core/pets/pet_feed_rules.h"
#include "core/pets/pet_states.h"

class QPushButton;
class QVBoxLayout;
class SessionContext;

namespace pets_ui {
class PetScreenNames;
}

namespace pets_ui {

class PetFeedSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 500; // px

    PetFeedSheet(SessionContext &session, QString serverId, bool compact, QWidget *parent = nullptr);
    ~PetFeedSheet() override;

    const PetFeedInputs &inputs() const { return m_in; }
    PetFeedChoice choice() const { return petFeedChoice(m_in); }
    // Made on the first try and kept for every later one.
    const QString &requestId() const { return m_requestId; }
    bool busy() const { return m_busy; }
    bool failed() const { return m_failed; }
    bool walletAsked() const { return m_walletAsked; }
    QPushButton *feedButton() const { return m_button; }

    void tapPack(const QString &packId);
    void tapPayer(PetFeedPayer payer);
    void feed();

Q_SIGNALS:
    // A load or a try ended.
    void settled();
    void done();

private:
    void rebuild();
    void buildBody(const PetView &view, QVBoxLayout *column);
    QWidget *payerRow(bool mine, const PetFeedChoice &c, const PetView &view);
    QCoro::Task<> loadMine();
    QCoro::Task<> loadWallet();
    QCoro::Task<> feedTask(PetFeedPayer payer, QString packId, QString petName);
    QString serverName() const;

    QPointer<SessionContext> m_session;
    QString m_serverId;
    bool m_compact;
    std::shared_ptr<PetWatch> m_watch;
    reactive::Subscription m_sub;
    PetLoad m_load;
    PetFeedInputs m_in;
    QString m_requestId;
    bool m_busy = false;
    bool m_failed = false;
    bool m_walletAsked = false;
    PetScreenNames *m_names = nullptr;
    QWidget *m_body = nullptr;
    QPushButton *m_button = nullptr;
};

// Opens the sheet over `anchor`'s window (nothing in offgrid mode).
PetFeedSheet *openPetFeed(QWidget *anchor, SessionContext &session, const QString &serverId);

} // namespace pets_ui
