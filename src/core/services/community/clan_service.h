#pragma once
// A server's clan identity on the central service: the tag's input rules, the fortress style
// (read and chosen by the owner) and the clan banner (the wallet's balance, the banners owned,
// bought, claimed free and flown; whether a member shows it on their own profile). Every reply
// becomes one whole state record; a change answers its new state or one refusal, never both.
// Stateless: made where needed from the services of the session it works for.
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <variant>

#include "core/base/json.h"
#include "core/models/rewards.h"

class ApiClients;
class AppModeState;
class ProfileService;
class QObject;
class TokenManager;
class WornCosmetics;

namespace clans {

// Upper-cases, drops everything but A-Z and 0-9, keeps the first three.
QString filterTagInput(const QString &text);
bool isValidClanTag(const QString &tag);
// Trimmed and upper-cased: "" stays "" (no tag), a whole tag passes, anything else is none.
std::optional<QString> normalizeClanTag(const QString &text);

// The known fortress styles in the order shown; the plain look is no style.
const QStringList &fortressStyles();
// A style's translated name ("quorin_fortress_style_" + style); the key itself for a style
// without a text.
QString fortressStyleName(const QString &style);

struct FortressState
{
    QStringList unlocked; // known styles only, in reply order
    std::optional<QString> active;
    bool isOwner = false;

    // Throws when "unlocked" is present and not a list.
    static FortressState fromJson(const Json &reply);
};

enum class FortressError { notOwner, failed };

struct FortressResult
{
    std::optional<FortressState> state;
    std::optional<FortressError> error;
};

struct BannerState
{
    QList<RewardItem> items;
    QSet<QString> owned;
    std::optional<QString> active; // a catalogue banner
    qint64 balance = 0;
    std::optional<QString> clanTag;
    bool freeAvailable = false;
    bool isOwner = false;

    // Throws on "items"/"owned" not a list, "balance" not a number, "clan_tag" not a text.
    static BannerState fromJson(const Json &reply);
};

enum class BannerError { notEnoughSparks, alreadyOwned, notForSale, notOwner, failed };

struct BannerResult
{
    std::optional<BannerState> state;
    std::optional<BannerError> error;
};

// An offer of the shop as the panel lists it.
struct BannerOffer
{
    QString bannerId;
    qint64 price = 0;
};

// The single-colour banners the server does not own, in catalogue order.
QStringList freeBannerChoices(const BannerState &state);
// The shop's items that name a catalogue banner other than "vice" not owned; while a free
// banner is available the single-colour ones are left to the free section.
QList<BannerOffer> shopOffers(const BannerState &state);
// The owned catalogue banners in catalogue order.
QStringList ownedBanners(const BannerState &state);

// Sixteen lower-case hexadecimal digits from the system's secure generator.
QString newRequestId();

class ClanService
{
public:
    // Run after every banner change that the central service took, not waited for, so that the
    // clan's new banner shows on the signed-in user at once.
    using RefreshHook = std::function<QCoro::Task<>()>;

    // What the service works with, all of one session; `owner` is that session: an answer that
    // comes after it ended changes nothing.
    struct Services
    {
        ApiClients &api;
        const AppModeState &mode;
        const TokenManager &tokens;
        WornCosmetics &cosmetics;
        ProfileService &profiles;
        QObject &owner;
    };
    // The refresh reads the own profile again (`ProfileService::getMyProfile`), which hands the
    // worn items on to the session's cosmetics.
    explicit ClanService(Services services);
    void setRefreshMyBanner(RefreshHook hook) { m_refresh = std::move(hook); }

    // None on any failure, and at once in the self-hosted mode.
    QCoro::Task<std::optional<FortressState>> loadFortress(QString serverId);
    QCoro::Task<FortressResult> setFortress(QString serverId, std::optional<QString> style);

    QCoro::Task<std::optional<BannerState>> loadBanners(QString serverId);
    QCoro::Task<BannerResult> buyBanner(QString serverId, QString bannerId, QString requestId);
    QCoro::Task<BannerResult> claimFreeBanner(QString serverId, QString bannerId);
    // None takes the banner down.
    QCoro::Task<BannerResult> flyBanner(QString serverId, std::optional<QString> bannerId);

    // Shows or hides the clan's banner on the own profile; true when the central service took it,
    // and the banner it answers is then the signed-in user's worn one. False on any failure, and
    // at once in the self-hosted mode.
    QCoro::Task<bool> setShown(bool shown);

private:
    Services m_services;
    RefreshHook m_refresh;
};

} // namespace clans
