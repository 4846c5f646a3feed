#pragma once
// The ids of the built-in cosmetics catalogues (hats, weapons, vehicles, banners) in catalogue
// order, and the lookups that turn a value from the wire into a catalogue id.
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json_fwd.h"

namespace cosmetics {

enum class CatalogKind { hat, weapon, vehicle, banner };

// Every id of one catalogue, in catalogue order.
const QStringList &catalogIds(CatalogKind kind);
bool inCatalog(CatalogKind kind, const QString &id);

// A single-colour banner (the banners' plain tier).
bool bannerIsPlain(const QString &id);

// The value itself when it is a non-empty text naming an item of the catalogue, else none.
std::optional<QString> resolveGlobalHat(const Json &value);
std::optional<QString> resolveWeapon(const Json &value);
std::optional<QString> resolveBanner(const Json &value);
// As above, after removing a leading "vehicle:" (the prefix of vehicle reward items); the result
// is always the bare id.
std::optional<QString> resolveVehicle(const Json &value);

} // namespace cosmetics
