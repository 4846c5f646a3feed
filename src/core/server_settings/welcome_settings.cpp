/*
 * Turns a server's settings document into editable welcome settings and back into a patch. Reading
 * checks the type of each plain value, so a malformed one falls back instead of throwing. Overlays
 * are keyed by image URL, and both removeImage and patch drop those whose image is no longer
 * listed.
 */
#include "core/server_settings/welcome_settings.h"

#include "core/base/json.h"
#include "core/services/community/server_service.h"

namespace server_settings {

namespace {
// Gives a list item as text whatever its type. Strings are taken directly because dump() would
// keep their quotes; a number 5 becomes "5".
QString stringForm(const Json &item)
{
    if (item.is_string())
        return QString::fromStdString(item.get<std::string>());
    if (item.is_null())
        return QStringLiteral("null");
    return QString::fromStdString(item.dump());
}

// Treats a null value like a missing key, so callers test one pointer. The pointer leads into
// `settings` and is valid only while that document lives unchanged.
const Json *field(const Json &settings, const char *key)
{
    if (!settings.is_object())
        return nullptr;
    const auto it = settings.find(key);
    if (it == settings.end() || it->is_null())
        return nullptr;
    return &*it;
}
} // namespace

WelcomeSettings WelcomeSettings::read(const Json &settings, const WelcomeSettings &current)
{
    WelcomeSettings out;
    // Only the image list is taken from `current`; every other field starts from its default.
    out.imageUrls = current.imageUrls;
    if (const Json *v = field(settings, "welcome_enabled"); v && v->is_boolean())
        out.enabled = v->get<bool>();
    if (const Json *v = field(settings, "welcome_channel_id"); v && v->is_string())
        out.channelId = QString::fromStdString(v->get<std::string>());
    if (const Json *v = field(settings, "welcome_message"); v && v->is_string())
        out.message = QString::fromStdString(v->get<std::string>());
    if (const Json *v = field(settings, "welcome_image_urls"); v && v->is_array()) {
        // Cleared once the key is known to hold an array, so an empty array removes all images
        // while a missing or null key keeps them.
        out.imageUrls.clear();
        for (const Json &item : *v)
            out.imageUrls << stringForm(item);
    }
    if (const Json *v = field(settings, "welcome_mode"); v && v->is_string()
        && QString::fromStdString(v->get<std::string>()) == QString::fromUtf16(kWelcomeModeNameOnImage))
        out.mode = QString::fromUtf16(kWelcomeModeNameOnImage);
    if (const Json *v = field(settings, "welcome_image_overlays"))
        out.overlays = WelcomeOverlay::mapFrom(*v);
    return out;
}

WelcomeSettings WelcomeSettings::read(const Json &settings)
{
    return read(settings, WelcomeSettings());
}

ServerSettingsPatch WelcomeSettings::patch() const
{
    ServerSettingsPatch p;
    p.welcomeEnabled = enabled;
    p.welcomeChannelId = channelId;
    p.welcomeMessage = message;
    p.welcomeImageUrls = imageUrls;
    // Writes one of the two known modes, whatever other text `mode` may hold.
    p.welcomeMode = nameOnImage() ? QString::fromUtf16(kWelcomeModeNameOnImage)
                                  : QString::fromUtf16(kWelcomeModeDefault);
    QList<QPair<QString, WelcomeOverlay>> kept;
    // Filters a copy and leaves the map as it is, so an overlay whose URL is not listed stays in
    // the settings but is not sent.
    for (auto it = overlays.cbegin(); it != overlays.cend(); ++it)
        if (imageUrls.contains(it.key()))
            kept.append({it.key(), it.value()});
    p.welcomeImageOverlays = kept;
    return p;
}

void WelcomeSettings::removeImage(qsizetype index)
{
    if (index < 0 || index >= imageUrls.size())
        return;
    const QString url = imageUrls.takeAt(index);
    // The same URL can be listed twice, and both entries share one overlay. It goes only with the
    // last of them.
    if (!imageUrls.contains(url))
        overlays.remove(url);
}

std::optional<QString> imageMimeFromExt(const QString &extension)
{
    const QString ext = extension.toLower();
    // Both spellings share the type image/jpeg, so the extension can't simply be appended as it is
    // for the types below. The extension is expected without its dot: "PNG" gives image/png,
    // ".png" gives none.
    if (ext == u"jpg" || ext == u"jpeg")
        return QStringLiteral("image/jpeg");
    if (ext == u"png" || ext == u"gif" || ext == u"webp")
        return QStringLiteral("image/") + ext;
    return std::nullopt;
}

} // namespace server_settings
