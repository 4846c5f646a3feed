#pragma once
// The worn cosmetics one parsed profile carried, kept with the record it was parsed into. Parsing
// records nothing: whoever takes the profile into a session hands this to that session's
// WornCosmetics (WornCosmetics::remember).
#include <QString>

#include <memory>
#include <optional>

#include "core/base/json_fwd.h"

struct WornRecord
{
    QString userId;
    // The cosmetic keys the profile had (accent colours, weapon, banner, vehicle, avatar animation
    // and clan), JSON null included; null when it had none.
    std::shared_ptr<const Json> keys;
    std::optional<QString> accentColor;
    std::optional<QString> accentSecondary;
    std::optional<QString> avatarUrl;
    // Whether the clan keys count (a profile's do, a person's in a list does not).
    bool withClan = false;

    // The record of `profile` parsed under `userId` with the texts it parsed.
    static WornRecord of(const QString &userId, const Json &profile, const std::optional<QString> &accentColor,
                         const std::optional<QString> &accentSecondary, const std::optional<QString> &avatarUrl,
                         bool withClan);
};
