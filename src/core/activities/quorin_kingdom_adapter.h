#pragma once
// The local kingdom game's program side: the page's saved game, kept for as long as the call it
// was played in (never on disk), so that reopening the game in the same call resumes it, and
// the first entry into the game reported to the rewards service.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/activities/activity_adapter.h"

namespace activities {

// The session's saved games, one per call object; an entry goes with its call.
class QuorinKingdomSaves
{
public:
    static constexpr qsizetype kLongest = 524288;
    std::optional<QString> of(const QObject *call) const;
    void keep(QObject *call, QString state);
    void remove(const QObject *call);
    ~QuorinKingdomSaves();

private:
    struct Entry
    {
        QString state;
        QMetaObject::Connection gone;
    };
    QHash<const QObject *, Entry> m_saves;
};

class QuorinKingdomAdapter final : public ActivityAdapter
{
public:
    // The call now (the media room), or null when there is none.
    using CurrentCall = std::function<QObject *()>;
    using Report = std::function<QCoro::Task<>()>;

    QuorinKingdomAdapter(QuorinKingdomSaves &saves, CurrentCall currentCall, Report report);

    Json initData() const override;
    void onX(const QString &name, const Json &message) override;

private:
    // The call this adapter belongs to, taken at its first need and then fixed.
    QObject *call() const;

    QuorinKingdomSaves &m_saves;
    CurrentCall m_currentCall;
    Report m_report;
    bool m_entered = false;
    mutable bool m_hasCall = false;
    mutable QPointer<QObject> m_call;
};

} // namespace activities
