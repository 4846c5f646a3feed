/*
 * Copies a server record into an editable form and turns the edited form back into requests.
 * GeneralEdits::fromRecord() fills the form; generalSaveBody(), slugToSend() and offgridSaveBody()
 * compare it with a record or consult its touched flags to decide which fields travel. A field
 * left unset in a patch is distinct from one set to empty text. ListingVerdict and
 * slugRefusalText() interpret what the server answers.
 */
#include "core/server_settings/general_save.h"

#include "core/base/json.h"
#include "core/models/server.h"

namespace server_settings {

GeneralEdits GeneralEdits::fromRecord(const Server &record)
{
    // The touched flags and registrationMode keep their defaults, so a fresh form claims no change
    // to those fields.
    GeneralEdits e;
    e.name = record.name();
    e.slug = record.slug();
    e.description = record.description().value_or(QString());
    e.iconUrl = record.iconUrl();
    e.bannerUrl = record.bannerUrl();
    e.isPublic = record.isPublic();
    e.searchIndexing = record.searchIndexing();
    e.nameColor = record.nameColor();
    e.tags = record.tags();
    e.category = record.category().value_or(QString());
    e.bannerPosition = record.bannerPosition();
    e.publicListingBanned = record.publicListingBanned();
    return e;
}

std::optional<ServerProfilePatch> generalSaveBody(const GeneralEdits &edits, const Server &record)
{
    const QString name = edits.name.trimmed();
    // A name of only spaces stops the whole save, not just the name.
    if (name.isEmpty())
        return std::nullopt;
    ServerProfilePatch patch;
    patch.name = name;
    // Set on every save, changed or not, so clearing the text in the form reaches the patch as an
    // empty description.
    patch.description = edits.description.trimmed();
    // A removed icon is none in the form but goes out as empty text, since an unset patch field
    // would look the same as an unchanged icon.
    if (edits.iconUrl != record.iconUrl())
        patch.iconUrl = edits.iconUrl.value_or(QString());
    if (edits.bannerUrl != record.bannerUrl())
        patch.bannerUrl = edits.bannerUrl.value_or(QString());
    if (!edits.publicListingBanned)
        patch.isPublic = edits.isPublic;
    patch.tags = edits.tags;
    patch.category = edits.category;
    if (edits.searchIndexingTouched)
        patch.searchIndexing = edits.searchIndexing;
    // Going back to the default colour is sent as empty text for the same reason; the flag, not a
    // comparison, decides here.
    if (edits.nameColorTouched)
        patch.nameColor = edits.nameColor.value_or(QString());
    if (edits.bannerPositionTouched)
        patch.bannerPosition = edits.bannerPosition;
    return patch;
}

std::optional<QString> slugToSend(const GeneralEdits &edits, const Server &record)
{
    const QString slug = edits.slug.trimmed().toLower();
    // " MyPlace " against a record of "myplace" gives none. An emptied field gives none too, so a
    // slug can't be removed this way.
    if (slug.isEmpty() || slug == record.slug().toLower())
        return std::nullopt;
    return slug;
}

std::optional<ServerSettingsPatch> offgridSaveBody(const GeneralEdits &edits, const Server &record)
{
    const QString name = edits.name.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    ServerSettingsPatch patch;
    patch.serverName = name;
    if (edits.iconUrl != record.iconUrl())
        patch.serverIconUrl = edits.iconUrl.value_or(QString());
    // Copied as an optional: while the mode is unknown the patch field stays unset.
    patch.registrationMode = edits.registrationMode;
    return patch;
}

QString slugRefusalText(const QString &serverError, int status)
{
    if (!serverError.isEmpty())
        return serverError;
    return QStringLiteral("Slug rejected (HTTP %1)").arg(status);
}

ListingVerdict ListingVerdict::fromReply(const Json &reply)
{
    ListingVerdict verdict;
    // A reply that is no object reads as not banned and without a reason.
    if (!reply.is_object())
        return verdict;
    const Json *banned = json::member(reply, "public_listing_banned");
    // Only a JSON true counts; 1 or "true" leaves the server unbanned. The type is tested before
    // get<bool>(), which throws on other types.
    verdict.banned = banned && banned->is_boolean() && banned->get<bool>();
    const Json *reason = json::member(reply, "reason");
    verdict.reason = reason ? json::text(*reason) : std::nullopt;
    return verdict;
}

} // namespace server_settings
