#pragma once
// A server's clan identity on the central service: the tag's input rules, the fortress style
// (read and chosen by the owner) and the clan banner (the wallet's balance, the banners owned,
// bought, claimed free and flown). Every reply becomes one whole state record; a change answers
// its new state or one refusal, never both. Stateless: made where needed from the session's
// clients and the app's mode.
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

#include "core/base/json.h"
#include "core/models/rewards.h"

class ApiClients;
class AppModeState;

namespace clans {

// Upper-cases, drops everything but A-Z and 0-9, keeps the first three.
QString filterTagInput(const QString &text);
bool isValidClanTag(const QString &tag);
// Trimmed and upper-cased: "" stays "" (no tag), a whole tag passes, anything else is none.
std::optional<QString> normalizeClanTag(const QString &text);

// The known fortress styles in the order shown; the plain look is no style.
const QStringList &fortressStyles();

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
    ClanService(ApiClients &api, const AppModeState &mode) : m_api(api), m_mode(mode) {}

    // None on any failure, and at once in the self-hosted mode.
    QCoro::Task<std::optional<FortressState>> loadFortress(QString serverId);
    QCoro::Task<FortressResult> setFortress(QString serverId, std::optional<QString> style);

    QCoro::Task<std::optional<BannerState>> loadBanners(QString serverId);
    QCoro::Task<BannerResult> buyBanner(QString serverId, QString bannerId, QString requestId);
    QCoro::Task<BannerResult> claimFreeBanner(QString serverId, QString bannerId);
    // None takes the banner down.
    QCoro::Task<BannerResult> flyBanner(QString serverId, std::optional<QString> bannerId);

private:
    ApiClients &m_api;
    const AppModeState &m_mode;
};

} // namespace clans
