#pragma once
// Small pieces the pet's feed, summon and visit screens share: a text line, a name isolated
// from the sentence around it, the empty area shown without a pet, and the marks of the channel
// the member has open (the visit prompts and naming reveals already shown).
#include <QColor>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/reactive.h"
#include "core/pets/pet_states.h"

class AppContext;
class KitText;
class SessionContext;

namespace pets_ui {

// A word-wrapped text of that size and weight in the colour `color` gives (read when painted, so
// it follows the theme).
KitText *petLine(const QString &text, int px, int weight, std::function<QColor()> color, QWidget *parent = nullptr);
// `name` between U+2068 and U+2069, so a right-to-left name keeps the sentence's order.
QString petIsolated(const QString &name);
// The area without a pet: a spinner while the first load runs, else `none` when given, the load
// error text, or "no pet here"; 200 high.
QWidget *petEmptyArea(const PetLoad &load, const std::optional<QString> &none = std::nullopt,
                      QWidget *parent = nullptr);

// The server's name and its channels' names, loaded once for a screen; unknown until they come
// (and for good when a load fails).
class PetScreenNames : public QObject
{
    Q_OBJECT
public:
    PetScreenNames(SessionContext &session, QString serverId, QObject *parent);
    const QString &serverName() const { return m_serverName; }
    // The channel's name ("#" before a text channel's), or empty.
    QString placeName(const QString &channelId) const;
    QString channelName(const QString &channelId) const { return m_names.value(channelId); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load(QPointer<SessionContext> session, QString serverId);

    QString m_serverName;
    QHash<QString, QString> m_names;
    QSet<QString> m_voice;
};

struct PetViewedChannel
{
    QString channelId;
    QString serverId;
    bool operator==(const PetViewedChannel &) const = default;
};

// What the channel watches remember for the application's whole run (petMarks(app)).
struct PetMarks
{
    // The channel the member has open, or none.
    reactive::ValueNotifier<std::optional<PetViewedChannel>> viewed;
    // Visit requests whose prompt opened by itself.
    QSet<QString> shownRequests;
    // "<server>:<name>" keys whose naming reveal was shown.
    QSet<QString> namedSeen;
};
PetMarks &petMarks(AppContext &app);

} // namespace pets_ui
