// Arbitrary bytes as what people wear and what they upload. The first byte picks the road:
// - a user or person record taken into a registry: whatever it carried, what the registry then
//   holds names catalogue items (or nothing), valid clan tags and opaque colours;
// - the core socket's "banners_changed": only catalogue banners are kept, and a frame without a
//   "banners" object changes nothing;
// - a bot clans answer ({"bots": [...], "clans": ...}): clans that are not an object change
//   nothing, else every listed bot ends with a valid tag or none and a catalogue banner or none;
// - picked avatar bytes through the editor's decode, the legal placement, the still bake and the
//   GIF bake: decodes stay within the editor's bound, a legal placement stays legal, the still
//   bake is a 512 px PNG and a GIF bake reads back with its frames at their side and delays.
#include <QBuffer>
#include <QImageReader>

#include <cmath>

#include "core/base/json.h"
#include "core/cosmetics/avatar_bake.h"
#include "core/models/person.h"
#include "core/models/record_rules.h"
#include "core/models/user.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "fuzz_support.h"

using namespace cosmetics;

namespace {

constexpr int kFuzzGifSide = 24; // px: small, so a bake stays fast

void checkWorn(const WornCosmetics &worn, const QString &id)
{
    if (const auto w = worn.weaponOf(id); w && !weaponById(w))
        std::abort();
    if (const auto b = worn.bannerOf(id); b && !bannerById(b))
        std::abort();
    if (const auto v = worn.vehicleOf(id); v && !vehicleById(v))
        std::abort();
    if (const auto c = worn.clanOf(id); c && !ClanTag::isValidTag(c->tag))
        std::abort();
    if (const auto t = worn.storedHatTint(id); t && (!t->primary.isValid() || t->primary.alpha() != 255 ||
                                                     !t->secondary.isValid() || t->secondary.alpha() != 255))
        std::abort();
}

void profiles(const Json &record)
{
    WornCosmetics worn;
    try {
        const User user = User::fromJson(record);
        worn.remember(user.worn());
        checkWorn(worn, user.id());
    } catch (const RecordParseError &) {
    }
    try {
        const Person person = Person::fromJson(record);
        worn.remember(person.worn());
        checkWorn(worn, person.id());
    } catch (const RecordParseError &) {
    }
}

void bannersChanged(const Json &frame)
{
    WornCosmetics worn;
    const QString probe = QStringLiteral("probe");
    worn.rememberBanner(probe, Json("storm"));
    const auto before = worn.bannerOf(probe);
    worn.applyBannersChanged(frame);
    const bool hasBanners = frame.is_object() && frame.contains("banners") && frame["banners"].is_object();
    if (!hasBanners && worn.bannerOf(probe) != before)
        std::abort();
    if (hasBanners)
        for (auto it = frame["banners"].begin(); it != frame["banners"].end(); ++it)
            checkWorn(worn, QString::fromStdString(it.key()));
}

void botClans(const Json &answer)
{
    if (!answer.is_object())
        return;
    QStringList ids;
    if (const auto bots = answer.find("bots"); bots != answer.end() && bots->is_array())
        for (const Json &b : *bots)
            if (b.is_string())
                ids.append(QString::fromStdString(b.get<std::string>()));
    WornCosmetics worn;
    Json clan = {{"clan_tag", "ABC"}};
    for (const QString &id : ids) {
        worn.rememberClan(id, clan);
        worn.rememberBanner(id, Json("storm"));
    }
    const Json clans = answer.contains("clans") ? answer["clans"] : Json();
    worn.applyBotClans(ids, clans);
    for (const QString &id : ids) {
        if (!clans.is_object() && !id.isEmpty() &&
            (worn.clanOf(id) != ClanTag::fromProfile(clan) || worn.bannerOf(id) != QStringLiteral("storm")))
            std::abort();
        checkWorn(worn, id);
    }
}

void editorBytes(const uint8_t *data, size_t size)
{
    if (size < 4)
        return;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));
    const std::optional<PlacementPicture> picture = decodeForPlacement(bytes);
    if (!picture)
        return;
    const QSize shown = picture->image.size();
    if (shown.isEmpty() || std::max(shown.width(), shown.height()) > avatar_bake::kDecodeBound)
        std::abort();
    const AvatarShape shape = data[0] & 1 ? AvatarShape::square : AvatarShape::circle;
    const AvatarPlacement wanted{QPointF((data[1] - 128) / 64.0, (data[2] - 128) / 64.0), data[3] / 16.0,
                                 (data[0] >> 1) * 0.1, bool(data[0] & 0x80)};
    const AvatarPlacement placement = wanted.legal(QSizeF(shown), shape);
    const double least = placement.minZoomFor(shape);
    if (!std::isfinite(placement.offset.x()) || !std::isfinite(placement.offset.y()) ||
        placement.zoom < least - 1e-9 || placement.zoom > std::max(least, AvatarPlacement::kMaxZoom) + 1e-9)
        std::abort();
    const AvatarPlacement again = placement.legal(QSizeF(shown), shape);
    if ((again.offset - placement.offset).manhattanLength() > 1e-9 || again.zoom != placement.zoom)
        std::abort();
    const QByteArray png = bakeAvatar(picture->image, placement);
    if (QImage::fromData(png, "PNG").size() != QSize(avatar_bake::kStillSide, avatar_bake::kStillSide))
        std::abort();
    if (!picture->animated)
        return;
    const std::optional<QList<GifFrame>> frames = bakeFrames(bytes, placement, kFuzzGifSide);
    if (!frames)
        return;
    if (frames->size() > avatar_bake::kMaxFrames)
        std::abort();
    for (const GifFrame &f : *frames)
        if (f.image.size() != QSize(kFuzzGifSide, kFuzzGifSide) || f.durationMs < avatar_bake::kMinFrameMs)
            std::abort();
    QByteArray gif = encodeGif(*frames);
    QBuffer buffer(&gif);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    if (reader.imageCount() != frames->size() || reader.size() != QSize(kFuzzGifSide, kFuzzGifSide))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t road = data[0] % 4;
    if (road == 3) {
        editorBytes(data + 1, size - 1);
        return 0;
    }
    const std::optional<Json> parsed =
        json::parse(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    if (!parsed)
        return 0;
    if (road == 0)
        profiles(*parsed);
    else if (road == 1)
        bannersChanged(*parsed);
    else
        botClans(*parsed);
    return 0;
}
