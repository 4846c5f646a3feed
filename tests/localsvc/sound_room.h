#pragma once
// A community for the soundboard's route tests: the owner ada, two voice channels and members
// who each hold a role of their own bits.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "localsvc_fixture.h"

namespace svctest {

inline constexpr qint64 kSoundUse = 0x80000;
inline constexpr qint64 kSoundManage = 0x100000;

struct SoundRoom
{
    QString apiUrl;
    QString voice;
    QString voice2;
    QHash<QString, Account> people;
    QHash<QString, QString> ids;
};

inline QString roomPath(const SoundRoom &r, const QString &path)
{
    return r.apiUrl + path;
}

// Owner ada; the others join; `rights` gives each a role with those bits (view and connect too).
inline SoundRoom makeSoundRoom(ServiceFixture &fx, const QList<QPair<const char *, qint64>> &rights)
{
    SoundRoom r;
    r.people.insert(QStringLiteral("ada"), fx.signUp(QStringLiteral("ada")));
    const Account &ada = r.people[QStringLiteral("ada")];
    const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                Json{{"name", "Room"}, {"api_url", ""}, {"is_public", false}}, ada.access);
    r.apiUrl = *json::text(created.body["server"]["api_url"]);
    for (QString *voice : {&r.voice, &r.voice2})
        *voice = *json::text(
            request("POST", roomPath(r, "/channels"), Json{{"name", "Lounge"}, {"type", "voice"}}, ada.access)
                .body["id"]);
    const Raw invite = request("POST", roomPath(r, "/invites"), Json::object(), ada.access);
    r.ids.insert(QStringLiteral("ada"), fx.userId(ada));
    for (const auto &[name, bits] : rights) {
        const QString who = QLatin1String(name);
        r.people.insert(who, fx.signUp(who));
        r.ids.insert(who, fx.userId(r.people[who]));
        request("POST", roomPath(r, "/members/join"), Json{{"code", invite.body["code"]}}, r.people[who].access);
        if (bits == 0)
            continue;
        const QString role = *json::text(
            request("POST", roomPath(r, "/roles"), Json{{"name", name}, {"permissions", bits | 0x1}}, ada.access)
                .body["id"]);
        request("PUT", roomPath(r, QStringLiteral("/members/%1/roles/%2").arg(r.ids[who], role)), std::nullopt,
                ada.access);
    }
    return r;
}

} // namespace svctest
