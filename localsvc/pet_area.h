#pragma once
// The kitten of each community: its egg and hatching, where it sits, whether it sleeps, the
// members' hearts, its food and tricks, and its coat (routes_pets.cpp). Kept in memory.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "recent_events.h"
#include "service_core.h"

namespace localsvc {

class PetArea
{
public:
    explicit PetArea(Core &shared) : core(shared) {}

    // Community GET "/pet", POST "/pet/pet", POST "/pet/trick", PUT "/pet/coat", and the games:
    // POST "/pet/rather", GET "/pet/rather/<message>", POST "/pet/guess" (routes_pet_games.cpp),
    // and the reports of what it said: POST and GET "/pet/reports", POST
    // "/pet/reports/<id>/dismiss" and ".../delete" (routes_pet_reports.cpp).
    HttpResponse petRoutes(Ctx &ctx, const QStringList &seg);
    // Central GET "/servers/<id>/pet": the pet and egg as the central service keeps them, with the
    // name vote's tally and the caller's vote.
    HttpResponse centralPet(Ctx &ctx, const QString &communityId);
    // Central POST "/servers/<id>/pet/name-vote" {"name"}: one vote per member (a new one
    // replaces it), 1-24 code points once trimmed; 409 once the vote has closed or without a
    // kitten to name (routes_pet_reports.cpp).
    HttpResponse nameVote(Ctx &ctx, const QString &communityId);

    // Summoning and feeding (routes_pet_feed.cpp): community POST "/pet/summon", "/pet/fed",
    // "/pet/feed-server"; the central POST "/servers/<id>/pet/feed".
    HttpResponse feedRoutes(Ctx &ctx, const QStringList &seg);
    HttpResponse centralFeed(Ctx &ctx, const QString &communityId);
    // Visits (routes_pet_visits.cpp): GET "/pet/visit-hosts", POST "/pet/visits",
    // "/pet/visits/<id>/answer" and "/pet/visitor-trick".
    HttpResponse visitRoutes(Ctx &ctx, const QStringList &seg);
    // The pet's visits as its own server's view lists them ("visits_out", "visits_in").
    Json visitsJson(const QString &communityId, bool out) const;
    // Operator switches: whether a community's pet lets visitors in; every visit of the
    // community's pet or to it ends (the pets go home, both communities hear "pet_state").
    void setPetVisitsOpen(const QString &communityId, bool open);
    void endPetVisits(const QString &communityId);

    // Operator switches: an egg for a community without one, its lively days, hatching it into a
    // kitten of that coat, and the kitten's food. Each tells the community's sockets.
    void givePetEgg(const QString &communityId);
    void setEggDays(const QString &communityId, qint64 days);
    bool hatchPet(const QString &communityId, const QString &coat);
    void setPetFood(const QString &communityId, qint64 food);
    // Where the kitten sits: "text" or "voice" with a channel, "away" or "hidden" without one.
    void setPetPlace(const QString &communityId, const QString &kind, const QString &channelId);
    // Closes the name vote: the kitten takes the name with the most votes (the first suggested of
    // a tie) and the community hears of it ("named" row, "pet_state"). False without an open vote.
    bool closeNameVote(const QString &communityId);
    // Closes the would-you-rather question of a pet message: later votes get 404.
    void closeRather(const QString &messageId);
    // The number the open guess game of a channel waits for (none without one).
    std::optional<qint64> guessAnswer(const QString &channelId) const;

private:
    struct Pet
    {
        bool hatched = false;
        QString coat = QStringLiteral("ginger");
        std::optional<QString> name;
        qint64 food = 0;
        qint64 eggDays = 0;
        qint64 foundAtMs = 0;
        qint64 hatchedAtMs = 0;
        bool asleep = false;
        QString placeKind = QStringLiteral("hidden");
        QString placeChannel;
        QString tz = QStringLiteral("UTC");
        qint64 answersPerDay = 20;
        // The settings a manager edits (routes_pet_settings.cpp).
        bool greet = true;
        bool diary = true;
        QString diaryChannel; // empty: the first channel everyone reads
        bool sleep = true;
        qint64 sleepFrom = 23;
        qint64 sleepTo = 7;
        bool visitsOpen = false;
        QString personality;
        QHash<QString, qint64> hearts;  // member -> hearts (at most kMaxHearts)
        QHash<QString, qint64> answers; // member and day -> answers given that day
        QHash<QString, QString> nameVotes; // member -> name
        QStringList namesInOrder;          // as first suggested
        bool nameVoteClosed = false;
    };

    // A would-you-rather question the pet asked in a message.
    struct Rather
    {
        QString communityId;
        QHash<QString, int> votes; // member -> option
        bool open = true;
    };
    // The guess game of a channel.
    struct Guess
    {
        QString communityId;
        QString messageId;
        qint64 low = 1;
        qint64 high = 10;
        qint64 answer = 1;
    };

    HttpResponse gameRoutes(Ctx &ctx, const QStringList &seg, Pet &pet);
    // PUT "/pet/settings" and "/pet/personality" (routes_pet_settings.cpp).
    HttpResponse settingsRoutes(Ctx &ctx, const QString &what, Pet &pet);
    Json settingsJson(const Pet &pet) const;
    // A member's report of a pet message, kept for the server's moderators.
    struct Report
    {
        QString id;
        QString communityId;
        QString messageId;
        QString channelId;
        QString reporter;
        QString reason;
        QString petText;
        Json persona;
        QString state = QStringLiteral("open");
        QString handledBy;
        qint64 createdMs = 0;
    };
    HttpResponse reportRoutes(Ctx &ctx, const QStringList &seg);
    Json reportJson(const Report &report) const;
    qint64 openReports(const QString &communityId) const;
    // Tells the moderators' sockets how many reports are open ("pet_reports").
    void tellModerators(const QString &communityId);
    // Posts a row as the pet in `channelId`: a system row, or a message of the pet's persona.
    Json postAsPet(const QString &communityId, const QString &channelId, const Json &event, const QString &content,
                   bool system, const Pet &pet);
    // The channel the pet talks in: where it sits when that is a text channel, else the first one.
    QString talkChannel(const QString &communityId, const Pet &pet) const;
    // A talking trick's message (a question, a guess game); false when the trick does not write one.
    bool startGame(const QString &communityId, const QString &trick, Pet &pet);
    Json ratherCounts(const Rather &question) const;
    Json tallyJson(const Pet &pet) const;

    Json petJson(const QString &communityId, const Pet &pet) const;
    Json eggJson(const QString &communityId, const Pet &pet) const;
    Json stateFrame(const Pet &pet) const;
    Pet &petOf(const QString &communityId);
    bool managesPets(const QString &communityId, const QString &userId);

    // One feeding by its request id: who paid, for which community's pet, the food after it, and
    // whether its "fed" row was posted.
    struct Feeding
    {
        QString communityId;
        QString userId;
        QString pack;
        qint64 food = 0;
        bool posted = false;
    };
    // A pet's visit to another community.
    struct Visit
    {
        QString id;
        QString petCommunity;
        QString hostCommunity;
        QString state; // "asked", "active"
        QString channelId; // where the guest sits on the host
        QString homeKind;  // its place at home before it left
        QString homeChannel;
    };
    // One of the moves and sounds (the tricks that do not talk).
    static bool isFreeTrick(const QString &trick);
    // Food the pack gives and its price; false for an unknown pack.
    static bool packOf(const QString &id, qint64 &sparks, qint64 &answers);
    std::optional<HttpResponse> feedingAgain(const QString &requestId, const QString &communityId,
                                             const QString &userId) const;
    // Posts the "fed" row in the pet's talk channel.
    void postFed(const QString &communityId, const QString &userId, const QString &pack, bool fromServer, Pet &pet);
    Json visitJson(const Visit &visit) const;
    QString communityName(const QString &communityId) const;
    qint64 onlineCount(const QString &communityId) const;
    // Tells both communities of a visit where the pet and its guests are.
    void tellVisit(const Visit &visit);
    Json visitorsFrame(const QString &hostCommunity) const;
    void sendToManagers(const QString &communityId, const Json &frame);

    Core &core;
    QHash<QString, Pet> m_pets; // only communities with an egg or a kitten
    RecentEvents m_tricks;
    QHash<QString, Rather> m_rathers; // by message id
    QHash<QString, Guess> m_guesses;  // by channel id: the open game
    RecentEvents m_gameMoves;         // per "<community>/<member>"
    int m_questionsAsked = 0;
    QList<Report> m_reports;  // oldest first
    RecentEvents m_reporting; // per "<community>/<member>"
    QHash<QString, Feeding> m_feedings; // by request id
    QList<Visit> m_visits;              // asked and active ones
    int m_visitsMade = 0;
};

} // namespace localsvc
