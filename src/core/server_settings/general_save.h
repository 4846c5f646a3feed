#pragma once
// What the general tab edits of a server record and the requests a save of it sends: the
// server's profile body, and first, when asked, a changed vanity slug. Pure rules.
#include <QString>
#include <QStringList>

#include <optional>

#include "core/services/community/server_service.h"

class Server;

namespace server_settings {

// The edited state, filled from the record the dialog opened with. A touched flag, once set,
// stays set: the value then travels with every later save.
struct GeneralEdits
{
    QString name;
    QString slug;
    QString description;
    std::optional<QString> iconUrl;
    std::optional<QString> bannerUrl;
    bool isPublic = true;
    bool searchIndexing = true;
    bool searchIndexingTouched = false;
    std::optional<QString> nameColor; // "#rrggbb", none for the default colour
    bool nameColorTouched = false;
    QStringList tags;
    QString category; // empty for none
    double bannerPosition = 0.5;
    bool bannerPositionTouched = false;
    bool publicListingBanned = false;
    // Self-hosted servers: who may create an account; none until loaded or chosen.
    std::optional<QString> registrationMode;

    static GeneralEdits fromRecord(const Server &record);
};

// The profile body of a save, or none while the trimmed name is blank (nothing is sent then).
// Icon and banner travel only when they differ from the record; "is_public" never while the
// server is banned from the public listing.
// The central service's listing verdict ("/servers/<id>/moderation"): banned only when the value
// is true; the reason when it is a text.
struct ListingVerdict
{
    bool banned = false;
    std::optional<QString> reason;
    static ListingVerdict fromReply(const Json &reply);
};

std::optional<ServerProfilePatch> generalSaveBody(const GeneralEdits &edits, const Server &record);

// The settings a self-hosted server's save sends: its name, its icon only when it differs from
// the record's, and the registration mode only once it is known (loaded or chosen). None while
// the trimmed name is blank.
std::optional<ServerSettingsPatch> offgridSaveBody(const GeneralEdits &edits, const Server &record);

// The slug to send first (trimmed, lower case), or none when it is empty or differs from the
// record's only in letter case.
std::optional<QString> slugToSend(const GeneralEdits &edits, const Server &record);

// The text shown under the slug field for a refused slug: the server's error text, else
// "Slug rejected (HTTP <status>)".
QString slugRefusalText(const QString &serverError, int status);

} // namespace server_settings
