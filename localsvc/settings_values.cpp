/*
 * Goes through a patch of settings key by key and refuses at the first value that breaks a rule,
 * so reaching the end means that the patch passed. Channel and picture references are looked up in
 * the database, which must be open. Name boxes come last and are judged on the document with the
 * patch applied, since a change to the pictures or to the boxes can break their match. A key
 * without a branch here passes unchecked.
 */
#include "settings_values.h"

#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {
// The refusal text below spells this number out, so the two change together.
constexpr int kMaxWelcomeImages = 20;

// Does not return: the checks rely on that and go on as though the value were good.
[[noreturn]] void invalid(const std::string &key, const QString &message)
{
    refuse(400, "INVALID_FIELD", message, q(key));
}

void needInteger(const std::string &key, const Json &value, qint64 low, qint64 high)
{
    // The type test comes first because get would turn 5.7 into 5. A float is refused even when it
    // is whole, so 5.0 fails.
    if (!value.is_number_integer() || value.get<qint64>() < low || value.get<qint64>() > high)
        invalid(key, QStringLiteral("%1 is a whole number from %2 to %3").arg(q(key)).arg(low).arg(high));
}

void needOneOf(const std::string &key, const Json &value, std::initializer_list<const char *> choices)
{
    // Compared as JSON, a value of another type equals no choice and ends in the refusal.
    for (const char *choice : choices)
        if (value == Json(choice))
            return;
    invalid(key, QStringLiteral("Unknown %1").arg(q(key)));
}

// A missing key counts as out of range, so optional keys are tested with contains first. With
// lowOpen the lower bound itself fails: from 0 to 1, 0 is refused and 1 passes.
bool numberIn(const Json &box, const char *key, double low, double high, bool lowOpen = false)
{
    const auto it = box.find(key);
    if (it == box.end() || !it->is_number())
        return false;
    const double v = it->get<double>();
    return (lowOpen ? v > low : v >= low) && v <= high;
}
} // namespace

void checkSettingValues(Core &core, const QString &communityId, const Json &patch, const Json &settings)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        const std::string &key = it.key();
        const Json &value = it.value();
        if (key == "registration_mode") {
            needOneOf(key, value, {"invite", "open", "closed"});
        } else if (key == "welcome_mode") {
            needOneOf(key, value, {"default", "name_on_image"});
        } else if (key == "spam_max_messages_per_minute") {
            needInteger(key, value, 0, 60);
        } else if (key == "spam_timeout_seconds") {
            needInteger(key, value, 60, 604800);
        } else if (key == "guest_autokick_days") {
            needInteger(key, value, 0, 365);
        } else if (key == "welcome_channel_id") {
            // get throws on a value that is not a string, so the key's type must be checked before
            // this function runs.
            const QString channel = q(value.get<std::string>());
            const auto row = channel.isEmpty() ? std::nullopt
                                               : core.db->one(QStringLiteral("SELECT type FROM channels WHERE id = ?"
                                                                             " AND community_id = ?"),
                                                              {channel, communityId});
            // An empty id passes without a lookup. A channel of another community finds no row and
            // is refused like an unknown one.
            if (!channel.isEmpty() && (!row || row->value(QStringLiteral("type")).toString() != QLatin1String("text")))
                invalid(key, QStringLiteral("The welcome channel is a text channel of this server"));
        } else if (key == "welcome_image_urls") {
            if (value.size() > kMaxWelcomeImages)
                invalid(key, QStringLiteral("At most 20 welcome pictures"));
            for (const Json &url : value) {
                // The lookup skips the 9 characters of "/uploads/", so "/uploads/abc" asks for the
                // id "abc".
                const QString ref = Core::storedMediaRef(q(url.get<std::string>()).trimmed());
                // Any manager saves the whole list, so a picture another one uploaded stays valid.
                const auto upload = ref.startsWith(QLatin1String("/uploads/"))
                                        ? core.db->one(QStringLiteral("SELECT community_id FROM uploads WHERE id = ?"),
                                                       {ref.mid(9)})
                                        : std::nullopt;
                // A null owner is an upload tied to no community, which passes for any of them.
                const QVariant owner = upload ? upload->value(QStringLiteral("community_id")) : QVariant();
                if (!upload || (!owner.isNull() && owner.toString() != communityId))
                    invalid(key, QStringLiteral("Welcome pictures are uploads of this service for this server"));
            }
        }
    }
    // Name boxes only for listed pictures, each inside its picture.
    if (!patch.contains("welcome_image_overlays") && !patch.contains("welcome_image_urls"))
        return;
    // Taken from the merged document, so a patch that only drops a picture is refused while that
    // picture's name box remains.
    const Json &images = settings.value("welcome_image_urls", Json::array());
    const Json &overlays = settings.value("welcome_image_overlays", Json::object());
    for (auto it = overlays.begin(); it != overlays.end(); ++it) {
        // Keys are compared as exact text, so a box must name its picture just as the list spells
        // it.
        if (std::find(images.begin(), images.end(), Json(it.key())) == images.end())
            invalid("welcome_image_overlays", QStringLiteral("A name box belongs to a listed welcome picture"));
        const Json &box = it.value();
        // x, y and size are required and size must be above 0; width and height may be left out.
        const bool inRange = box.is_object() && numberIn(box, "x", 0, 1) && numberIn(box, "y", 0, 1) &&
                             numberIn(box, "size", 0, 1, true) && (!box.contains("width") || numberIn(box, "width", 0.1, 1)) &&
                             (!box.contains("height") || numberIn(box, "height", 0.08, 1));
        if (!inRange)
            invalid("welcome_image_overlays", QStringLiteral("A name box lies inside its picture"));
    }
}

} // namespace localsvc
