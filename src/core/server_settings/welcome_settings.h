#pragma once
// The welcome message a server posts when somebody joins, as its settings page edits it: on or
// off, the channel, the text (with "{username}"), the mode and the images with the name placed
// on each. Read from the server's settings document and written back as its six welcome keys.
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/welcome_overlay.h"

struct ServerSettingsPatch;

namespace server_settings {

inline constexpr char16_t kDefaultWelcomeMessage[] = u"Welcome to the server, {username}!";
inline constexpr char16_t kWelcomeModeDefault[] = u"default";
inline constexpr char16_t kWelcomeModeNameOnImage[] = u"name_on_image";

struct WelcomeSettings
{
    bool enabled = false;
    QString channelId; // empty: none chosen
    QString message = QString::fromUtf16(kDefaultWelcomeMessage);
    QString mode = QString::fromUtf16(kWelcomeModeDefault);
    QStringList imageUrls;                 // in the order the server shows them
    QMap<QString, WelcomeOverlay> overlays; // by image URL; may hold URLs no longer listed

    bool nameOnImage() const { return mode == QString::fromUtf16(kWelcomeModeNameOnImage); }
    // `current` with the welcome keys of a settings document laid over it. Missing or null keys
    // give their defaults, except the image list, which stays as it was when the key is missing
    // or not an array; a mode other than "name_on_image" reads as "default".
    static WelcomeSettings read(const Json &settings, const WelcomeSettings &current);
    static WelcomeSettings read(const Json &settings);
    // All six welcome keys and no other: the message as typed, the channel as "" when none,
    // and only the overlays of listed images.
    ServerSettingsPatch patch() const;
    // Drops the image at `index` and its overlay; an index out of range changes nothing.
    void removeImage(qsizetype index);

    friend bool operator==(const WelcomeSettings &, const WelcomeSettings &) = default;
};

// The picture type of a file extension (any letter case): jpeg, png, gif or webp, else none.
std::optional<QString> imageMimeFromExt(const QString &extension);

} // namespace server_settings
