#pragma once
// Calling the pet into a channel: the channels it may be called to (top-level text and voice
// channels the member may write in or join, every permission asked at once), grouped into text
// and voice, with where the pet and the member are and how many talk in each voice channel. The
// channel being viewed is picked until another is tapped. A success closes the dialog with the
// pet's new place shown; a refusal says why for 4 s and keeps it open. A dialog 480 wide, or a
// bottom sheet below 992 px.
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/base/reactive.h"
#include "core/models/channel.h"
#include "core/pets/pet_states.h"

class QPushButton;
class QVBoxLayout;
class SessionContext;

namespace pets_ui {

class PetSummonDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 480; // px

    PetSummonDialog(SessionContext &session, QString serverId, bool compact, QWidget *parent = nullptr);
    ~PetSummonDialog() override;

    // None while the places load; the channels in the server's order once they came.
    const std::optional<QList<Channel>> &places() const { return m_places; }
    bool placesFailed() const { return m_placesFailed; }
    const QHash<QString, int> &voiceCounts() const { return m_counts; }
    // The channel the button sends the pet to, or none.
    std::optional<Channel> picked() const;
    bool busy() const { return m_busy; }
    QPushButton *summonButton() const { return m_button; }

    void tap(const QString &channelId);
    void summon();

Q_SIGNALS:
    void settled();
    void done();

private:
    void rebuild();
    void buildBody(const PetView &view, QVBoxLayout *column);
    std::optional<QString> here() const;
    QCoro::Task<> loadPlaces();
    QCoro::Task<> loadCounts();
    QCoro::Task<> summonTask(Channel channel, QString petName);

    QPointer<SessionContext> m_session;
    QString m_serverId;
    bool m_compact;
    std::shared_ptr<PetWatch> m_watch;
    reactive::Subscription m_sub;
    reactive::Subscription m_viewedSub;
    PetLoad m_load;
    std::optional<QList<Channel>> m_places;
    bool m_placesFailed = false;
    QHash<QString, int> m_counts;
    std::optional<QString> m_tapped;
    bool m_busy = false;
    QWidget *m_body = nullptr;
    QPushButton *m_button = nullptr;
};

PetSummonDialog *openPetSummon(QWidget *anchor, SessionContext &session, const QString &serverId);

} // namespace pets_ui
