#pragma once
// What can pay for a pet's pack on the feed sheet: the member's own Sparks or, for a member with
// the feed right, the server's wallet, which keeps back a reserve for its hosting plan (the plan's
// debt plus its daily cost for the minimum start days). petFeedChoice works out, from what the
// sheet has loaded and what the member tapped, who pays, which packs are on offer and which is
// selected. No widgets, no network.
#include <QList>
#include <QString>

#include <optional>

#include "core/pets/pet_records.h"
#include "core/sparks/sparks_records.h"

enum class PetFeedPayer { mine, server };

// The last hosting refusal the community gave ("hosting" {days_left, sparks}).
struct PetFeedRefusal
{
    std::optional<qint64> daysLeft;
    std::optional<qint64> sparksLeft;
};

// What the sheet knows.
struct PetFeedInputs
{
    QList<PetPack> packs;
    bool canFeedServer = false;
    std::optional<qint64> mine; // the member's balance, once loaded
    bool mineFailed = false;
    std::optional<ServerWallet> wallet;
    bool walletFailed = false;
    std::optional<PetFeedRefusal> refused;
    std::optional<PetFeedPayer> payer; // tapped; none: own Sparks
    QString pack = QStringLiteral("meal");
};

// The Sparks a wallet keeps back: 0 without a plan in "active", "grace" or "cancelled", else its
// debt plus its daily cost times the minimum start days.
qint64 petWalletReserve(const ServerWallet &wallet);
// The member's own Sparks pay `price` (unknown but failed to load: they may still try).
bool petMineCovers(const PetFeedInputs &in, qint64 price);
// The wallet pays `price` and keeps its reserve (unknown but failed to load: it may still try).
bool petServerCovers(const PetFeedInputs &in, qint64 price);
// The server will not pay `price`: refused once already, or it would dig into the reserve.
bool petServerRefuses(const PetFeedInputs &in, qint64 price);

struct PetFeedChoice
{
    std::optional<PetPack> cheapest;
    bool noServer = true;
    bool refused = false;
    bool serverCovers = false;
    bool mineCovers = false;
    bool serverPending = false;
    bool nobodyPays = false;
    PetFeedPayer payer = PetFeedPayer::mine;
    std::optional<PetPack> selected;
    // The pack's card takes taps: somebody pays and the payer covers its price.
    bool packEnabled(const PetFeedInputs &in, const PetPack &pack) const;
    // The own-Sparks row takes taps only when both could pay.
    bool mineRowTappable() const { return mineCovers && serverCovers; }
    bool mineRowSelected() const { return payer == PetFeedPayer::mine && mineCovers; }
    bool serverRowSelected() const { return payer == PetFeedPayer::server && serverCovers; }
};

PetFeedChoice petFeedChoice(const PetFeedInputs &in);
