#pragma once
// The central records: profiles, settings, the own server list, servers and invite previews,
// server quotas, hosting, voice volumes, games, feedback and moderation notices.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "recent_events.h"
#include "service_core.h"

namespace localsvc {

struct QuorinWorldState;

class CentralArea
{
public:
    explicit CentralArea(Core &shared);
    ~CentralArea();

    // The shared world game: snapshots, the five actions, watch, games, ranking and round results
    // (routes_quorin_world.cpp).
    HttpResponse quorinWorld(Ctx &ctx, const QStringList &seg);
    // Test switch: ends the round, keeps a result for each player and pushes it to them.
    void endQuorinWorldRound();

    // Central records (routes_central.cpp).
    HttpResponse profiles(Ctx &ctx, const QStringList &seg);
    HttpResponse settings(Ctx &ctx, const QStringList &seg);
    HttpResponse uploads(Ctx &ctx, const QStringList &seg);
    HttpResponse myServers(Ctx &ctx, const QStringList &seg);
    HttpResponse servers(Ctx &ctx, const QStringList &seg);
    HttpResponse invitePreview(Ctx &ctx, const QString &code);
    // Discovery (routes_discovery.cpp): the listing, its trending row and its facets.
    HttpResponse discover(Ctx &ctx, const QStringList &seg);
    HttpResponse discoveryFacets(Ctx &ctx);
    // The record's listing (routes_server_record.cpp): PATCH "/servers/<id>" and its listing
    // verdict, each for the owner, administrators and holders of manage-server.
    HttpResponse updateServerRecord(Ctx &ctx, const QString &communityId);
    HttpResponse serverModeration(Ctx &ctx, const QString &communityId);
    // The clan's fortress style and banners (routes_clans.cpp): members read, the owner changes.
    HttpResponse clans(Ctx &ctx, const QString &communityId, const QStringList &tail);
    // PUT "/rewards/me/clan-banner": whether the caller's clan banner shows on their profile.
    HttpResponse clanBannerShown(Ctx &ctx);
    // The banner an account wears: its clan's flying banner unless it hides it; else null.
    Json wornClanBanner(const QVariantMap &user);
    // The banners these accounts wear now, read before a change so that announceBanners can tell
    // what the change did.
    QHash<QString, Json> wornBannersOf(const QStringList &userIds);
    // "banners_changed" on the core socket for each account whose banner is no longer the one in
    // `before`: to the account and to everyone who shares a community with it, each hearing only
    // of the accounts it shares one with.
    void announceBanners(const QHash<QString, Json> &before);
    // "member_updated" on the core socket to the account and everyone who shares a community
    // with it, after a change of what others show of it (what it wears, its clan).
    void announceProfile(const QString &userId);
    // The operator's switch: the server wallet's Sparks and the fortress styles the clan won.
    void setClanTreasury(const QString &communityId, qint64 walletBalance, const QStringList &unlockedStyles);
    std::optional<QVariantMap> validInvite(const QString &code);
    // Counts a look-up of an invite code from the caller's network; refused (429) past a few a
    // minute, so codes cannot be guessed.
    void countInviteLookup(Ctx &ctx);
    Json serverJson(const QVariantMap &community);
    QVariantMap clanServer(Ctx &ctx, const QString &communityId, bool change);
    Json fortressJson(const QString &communityId, const QString &myId);
    Json bannersJson(const QString &communityId, const QString &myId);
    Json userJson(const QVariantMap &user, bool self);
    // Free servers per owner and members per community (routes_quota.cpp).
    HttpResponse serverQuota(Ctx &ctx);
    void checkMemberLimit(const QString &communityId);
    HttpResponse activities(Ctx &ctx, const QStringList &seg);
    HttpResponse feedback(Ctx &ctx);
    // POST "/billing/portal": a page of this service stands in for the payment provider's.
    HttpResponse billingPortal(Ctx &ctx);
    HttpResponse moderationNotices(Ctx &ctx, const QStringList &seg);
    // The operator's staff ("/admin/...", routes_admin.cpp): refused with 403 to anyone else.
    HttpResponse admin(Ctx &ctx, const QStringList &seg);
    // The caller's own bots (routes_bots.cpp): "/bots/mine", POST "/bots", "/bots/{id}" and its
    // rotate-secret, transfer and clan; the owner only.
    HttpResponse bots(Ctx &ctx, const QStringList &seg);
    void setBotLimit(int limit);
    // Hosting (routes_hosting.cpp): a hosted server's state and export, the plans, the prices,
    // the Sparks packs and their checkout.
    HttpResponse hosting(Ctx &ctx, const QStringList &seg);
    HttpResponse hostingPlans(Ctx &ctx);
    HttpResponse prices(Ctx &ctx);
    HttpResponse sparksPacks(Ctx &ctx);
    HttpResponse sparksCheckout(Ctx &ctx);
    // Sparks (routes_sparks.cpp): "/billing/sparks/me" and its history, "/transfer", and a
    // server's wallet, "/member-levels", "/history" and "/levels".
    HttpResponse sparks(Ctx &ctx, const QStringList &seg);
    // The operator's hooks: a checkout paid (once; false for an unknown or credited one) and
    // Sparks granted with a note.
    bool completeSparksCheckout(const QString &url);
    void grantSparks(const QString &userId, qint64 amount, const QString &note);
    qint64 sparksBalance(const QString &userId);
    // POST "/sparks/level-roles/sync" on the community: the owner's; every supporter holds the
    // roles of the levels reached and loses those of the levels not reached.
    HttpResponse sparksSyncLevelRoles(Ctx &ctx);
    // Rewards and the forge (routes_rewards.cpp): "/shop" and "/shop/buy", "/rewards/me" and its
    // wear, visibility, onboarded, seen and quorin-kingdom, "/rewards/users/<id>" and a server's
    // "/quests".
    HttpResponse shop(Ctx &ctx, const QStringList &seg);
    HttpResponse rewards(Ctx &ctx, const QStringList &seg);
    HttpResponse communityQuests(Ctx &ctx, const QString &communityId);
    // The profile's worn items and avatar animation.
    void addRewardFields(Json &profile, const QVariantMap &user);
    // The operator's hooks: a catalogue item granted (false for an unknown item, a perk or one
    // owned already; the account hears "reward_granted"), purchases blocked or allowed.
    bool grantReward(const QString &userId, const QString &itemId, const QString &source);
    // The reward of a first written feedback.
    bool grantFeedbackReward(const QString &userId);
    void blockShop(const QString &userId, bool blocked);
    // Operator and test switches the service hands on.
    void suspendHostedServer(const QString &communityId, std::optional<qint64> deleteAfterMs);
    void makeServerUnreachable(const QString &communityId);
    // The hosting state a community's status answers from now on (its "server_id" is added);
    // null: not hosted.
    void setHostedStatus(const QString &communityId, const Json &status);
    int sparksCheckouts() const { return m_sparksCheckouts; }
    QString recordSparksCheckout(const QString &userId, const QString &pack, qint64 sparks);
    QString startJoinableActivity(const QString &userId, const QString &activityName, const QString &platform,
                                  const Json &params);
    QString addModerationNotice(const QString &userId, const Json &notice);
    void setMemberLimit(int limit);
    void banFromPublicListing(const QString &communityId, const QString &reason);
    // Staff tools (routes_staff.cpp): GET "/admin/me" and PATCH "/admin/servers/<id>/public-listing-ban",
    // both for staff accounts only; the operator's switches that make an account staff and grant a
    // listing the official mark, the Brazle perk and a member cap.
    bool makeStaff(const QString &account);
    void setListingPerks(const QString &communityId, bool official, bool brazled, std::optional<qint64> memberCap);

private:
    HttpResponse shopBuy(Ctx &ctx);
    HttpResponse userCollection(Ctx &ctx, const QString &userId);
    QList<QVariantMap> rewardGrants(const QString &userId);
    Json grantsJson(const QString &userId, bool withNew);
    Json rewardsJson(const QString &userId);
    Json shopJson(const QString &userId);
    bool insertGrant(const QString &userId, const QString &itemId, const QString &source);
    HttpResponse sparksTransfer(Ctx &ctx);
    HttpResponse sparksSetLevels(Ctx &ctx, const QVariantMap &server);
    // A wallet's plan (routes_sparks_plan.cpp): its part of the wallet, the days it costs settled
    // on the service clock, the owner's start and stop, and one's own visibility.
    void settleSparksPlan(const QString &communityId);
    void addSparksPlan(Json &wallet, const QString &communityId, qint64 balance);
    HttpResponse sparksPlan(Ctx &ctx, const QVariantMap &server);
    HttpResponse sparksVisibility(Ctx &ctx, const QString &communityId);
    QString sparksTier(const QString &communityId);
    HttpResponse sparksHistoryPage(Ctx &ctx, const QString &ownerKind, const QString &ownerId);
    QVariantMap sparksServer(Ctx &ctx, const QString &communityId);
    void writeSparksHistory(const QString &ownerKind, const QString &ownerId, qint64 delta, const QString &type,
                            const QVariant &userName, const QVariant &serverName, const QVariant &note);
    // The community the caller may manage, else refused (404 unknown, 403 not a member or
    // without administrator or manage-server).
    QVariantMap manageableServer(Ctx &ctx, const QString &communityId);
    int freeServersOwnedBy(const QString &userId);
    void checkFreeServerQuota(const QString &userId);
    // Voice volumes, game joining and feedback (routes_settings.cpp).
    HttpResponse voiceVolumes(Ctx &ctx, const QString &myId);
    // The API address a community is listed with and whether it is listed online.
    QString listedApiUrl(const QString &communityId) const;
    // The public servers the listing shows (none banned from it), oldest first.
    QList<Json> listedServers();
    bool listedOnline(const QString &communityId) const;

    QString botRefusalReason(Ctx &ctx);
    QVariantMap ownBot(Ctx &ctx, const QString &botId);
    qint64 botServerCount(const QString &botId);
    // A bot as anyone may read it: its fields, owner, creation time and whole-server commands.
    Json publicBotJson(const QVariantMap &bot);
    // GET "/bots/discover": public bots not kept out of the listing, "q" on name and description,
    // "limit" 1-50 (20), "offset" from 0.
    HttpResponse discoverBots(Ctx &ctx);

    Core &core;
    int m_botLimit = 5;                                // bots one account may own
    QHash<QString, std::optional<qint64>> m_suspended; // community id -> data kept until (ms)
    QHash<QString, QString> m_unreachableUrls;         // community id -> closed loopback address
    QHash<QString, Json> m_hostedStatus;               // community id -> its hosting state
    int m_sparksCheckouts = 0;
    QHash<QString, QList<qint64>> m_inviteLookups; // network -> recent look-up times (ms)
    int m_memberLimit = 0;                         // members of one community; 0: no limit
    RecentEvents m_slugChanges;                    // per account, over all its servers
    std::unique_ptr<QuorinWorldState> m_world;
};

} // namespace localsvc
