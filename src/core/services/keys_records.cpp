/*
 * Turns the replies of the keys endpoints into plain records and writes two of them back out as
 * JSON. The readers lean on the helpers of keys_json, so a reply with missing or mistyped fields
 * still yields a record, with empty texts, unset optionals or epoch 0. A caller has to check the
 * fields it relies on.
 */
#include "core/services/keys_api.h"
#include "core/services/keys_records_json.h"

// The records of the keys endpoints (kept apart from the client so that readers of replies build
// without the network layer).
using namespace keys_json;

IdentityKeyRecord IdentityKeyRecord::fromJson(const Json &json)
{
    IdentityKeyRecord record;
    record.keyId = anyText(json, "key_id");
    record.identityPub = textOf(json, "identity_pub");
    const auto it = json.is_object() ? json.find("opted_out") : json.end();
    // Only a JSON true opts out: a missing entry, the text "true" or the number 1 all read as
    // false.
    record.optedOut = json.is_object() && it != json.end() && it->is_boolean() && it->get<bool>();
    return record;
}

DeviceRecord DeviceRecord::fromJson(const Json &json)
{
    return {textOf(json, "device_id"), optionalText(json, "label"), optionalText(json, "platform"),
            optionalText(json, "last_seen_at")};
}

IdentityBackupRecord IdentityBackupRecord::fromJson(const Json &json)
{
    return {textOf(json, "blob")};
}

MyConversationKey MyConversationKey::fromJson(const Json &json)
{
    return {epochOf(json), anyText(json, "recipient_key_id"), textOf(json, "wrapped_key"), textOf(json, "created_by")};
}

// Writes the names that fromJson reads, so a stored record can be read back equal.
Json MyConversationKey::toJson() const
{
    return Json{{"key_epoch", keyEpoch},
                {"recipient_key_id", recipientKeyId},
                {"wrapped_key", wrappedKey},
                {"created_by", createdBy}};
}

PeerConversationKey PeerConversationKey::fromJson(const Json &json)
{
    return {epochOf(json), optionalText(json, "user_id"), optionalText(json, "recipient_key_id")};
}

ConversationKeys ConversationKeys::fromJson(const Json &json)
{
    // Elements that are not objects are skipped, so one malformed entry does not cost the rest of
    // the list.
    return {objectsUnder<MyConversationKey>(json, "mine"), objectsUnder<PeerConversationKey>(json, "peers")};
}

Json ConversationKeyEntry::toJson() const
{
    return Json{{"user_id", userId}, {"recipient_key_id", recipientKeyId}, {"wrapped_key", wrappedKey}};
}
