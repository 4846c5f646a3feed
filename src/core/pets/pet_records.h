#pragma once
// The server pet as the client holds it: immutable records read tolerantly from the community
// server's and the central service's answers (a missing or mistyped value takes its default, a
// reader never throws), and the two merges that join both answers into one PetView.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json_fwd.h"

enum class PetPlaceKind { hidden, text, voice, away };
QString petPlaceKindName(PetPlaceKind kind);

struct PetPlace
{
    PetPlaceKind kind = PetPlaceKind::hidden;
    std::optional<QString> channelId; // only for text and voice places, never empty

    static PetPlace fromJson(const Json *object);
    static PetPlace fromJson(const Json &object) { return fromJson(&object); }
    // Exactly "kind" and "channel_id" (empty text when none): the body of a summon.
    Json toJson() const;
    bool operator==(const PetPlace &) const = default;
};

struct PetCan
{
    bool manage = false;
    bool feedServer = false;
    bool summon = false;

    static PetCan fromJson(const Json *object);
    bool operator==(const PetCan &) const = default;
};

struct PetPack
{
    QString id;
    qint64 sparks = 0;
    qint64 answers = 0;

    static PetPack fromJson(const Json &object);
    static QList<PetPack> defaults();
    bool operator==(const PetPack &) const = default;
};

struct NameTally
{
    QString name;
    qint64 votes = 0;

    static NameTally fromJson(const Json &object);
    bool operator==(const NameTally &) const = default;
};

struct PetNamedResult
{
    QString name;
    qint64 total = 0;
    QList<NameTally> top;

    static PetNamedResult fromJson(const Json &object);
    bool operator==(const PetNamedResult &) const = default;
};

struct PetRemote
{
    QString serverId;
    QString coat = QStringLiteral("ginger");
    std::optional<QString> name; // none until it is named
    QString personality;
    qint64 food = 0;
    bool talkEnabled = true;
    std::optional<QDateTime> nameVoteEndsAt;
    std::optional<QDateTime> hatchedAt;
    std::optional<PetNamedResult> nameVoteResult;

    static PetRemote fromJson(const Json &object);
    // The finished vote's result when it named this pet (letter case aside).
    std::optional<PetNamedResult> namedResult() const;
    bool operator==(const PetRemote &) const = default;
};

struct EggView
{
    qint64 livelyDays = 0;
    QStringList foundBy;

    static EggView fromJson(const Json &object);
    bool operator==(const EggView &) const = default;
};

struct EggToday
{
    qint64 active = 0;
    QStringList faces;
    bool paused = false;

    static EggToday fromJson(const Json &object);
    bool operator==(const EggToday &) const = default;
};

struct PetVisit
{
    QString id;
    QString state;
    QString hostServer;
    QString petServerName;
    QString hostServerName;
    std::optional<QString> petName;
    QString petCoat = QStringLiteral("ginger");
    qint64 petServerOnline = 0;

    static PetVisit fromJson(const Json &object);
    bool isActive() const { return state == QLatin1String("active"); }
    bool isAsked() const { return state == QLatin1String("asked"); }
    bool operator==(const PetVisit &) const = default;
};

struct VisitHost
{
    QString id;
    QString name;
    qint64 onlineCount = 0;

    static VisitHost fromJson(const Json &object);
    bool operator==(const VisitHost &) const = default;
};

struct PetSettings
{
    bool greet = true;
    bool diary = true;
    std::optional<QString> diaryChannel;
    bool sleep = true;
    qint64 sleepFrom = 23;
    qint64 sleepTo = 7;
    QString tz = QStringLiteral("UTC");
    qint64 answersPerDay = 20;
    bool visitsOpen = false;

    // Reading fills every field from the object (the defaults above are the settings tab's, for a
    // view without settings).
    static PetSettings fromJson(const Json &object);
    Json toJson(bool withTz = false) const;
    bool operator==(const PetSettings &) const = default;
};

struct PetView
{
    std::optional<PetRemote> pet;
    std::optional<EggView> egg;
    std::optional<EggToday> eggToday;
    PetPlace place;
    bool asleep = false;
    std::optional<PetSettings> settings;
    qint64 myHearts = 0;
    qint64 myPoints = 0;
    PetCan can;
    QList<NameTally> tally;
    std::optional<QString> myVote;
    QList<PetPack> packs = PetPack::defaults();
    QList<PetVisit> visitsOut;
    QList<PetVisit> visitsIn;
    std::optional<QString> visitorChannelId;

    // A community answer.
    static PetView fromJson(const Json &object);
    // The central answer merged in; none leaves the view as it is.
    PetView withCore(const std::optional<Json> &core) const;
    // A community-only answer on this view: the central parts kept, the community parts fresh.
    PetView withCommunity(const PetView &fresh) const;
    // No votes and no own vote.
    void clearVote()
    {
        tally.clear();
        myVote.reset();
    }

    // The first active incoming visit.
    std::optional<PetVisit> visitor() const;
    // The pet is away on a visit now.
    bool visiting() const;
    bool operator==(const PetView &) const = default;
};

struct PetTrickEvent
{
    QString trick;
    std::optional<QString> by;
    std::optional<QString> visit;
    std::optional<QString> reason;

    static PetTrickEvent fromJson(const Json &object);
    bool hungry() const { return reason == QLatin1String("hungry"); }
    bool operator==(const PetTrickEvent &) const = default;
};

struct PetStateEvent
{
    PetPlace place;
    bool asleep = false;
    qint64 food = 0;
    std::optional<QString> name;
    QString coat;
    bool visiting = false;
    std::optional<QList<PetVisit>> visitors; // none: the frame says nothing about visitors
    std::optional<QString> visitorChannelId;

    static PetStateEvent fromJson(const Json &object);
};

struct PetPettedEvent
{
    std::optional<QString> by;
    std::optional<qint64> heartsForBy;

    static PetPettedEvent fromJson(const Json &object);
};

struct PetPetResult
{
    qint64 hearts = 0;
    bool woke = false;
};

namespace pet_json {
// Tolerant readers of the pet's answers. None of them throws.
bool flag(const Json *value);      // only the boolean true
qint64 integer(const Json *value); // a number cut toward zero, else 0
std::optional<qint64> integerOrNone(const Json *value);
QString textOrEmpty(const Json *value);
std::optional<QString> textOrNone(const Json *value);
std::optional<QString> nonEmpty(const Json *value); // a text that is not empty
// The text itself (untrimmed) when something besides blanks is in it.
std::optional<QString> nonBlank(const Json *value);
std::optional<QDateTime> time(const Json *value);
} // namespace pet_json
