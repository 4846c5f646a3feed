/*
 * Connects the program's picture and glyph services to an application context. The network cache
 * is created on first need, so installing the services does not create it.
 */
#include "kit/images/ui_services_app.h"

#include "kit/images/emoji_glyph_cache.h"
#include "kit/images/network_image_cache.h"
#include "kit/pets/pet_sheet_cache.h"
#include "core/context/app_context.h"

AppImages::AppImages(std::shared_ptr<NetworkImageCache> cache) : m_cache(std::move(cache)) {}

AppImages::~AppImages() = default;

// Creates the cache when none was handed in; later calls answer the same one.
NetworkImageCache &AppImages::cache()
{
    if (!m_cache)
        m_cache = std::make_shared<NetworkImageCache>();
    return *m_cache;
}

void AppImages::fetch(const QUrl &url, QObject *owner, std::function<void(const QImage &)> done)
{
    cache().fetch(url, owner, std::move(done));
}

// Being const, this does not create the cache.
QByteArray AppImages::animation(const QUrl &url) const
{
    // A cache not made yet holds nothing.
    return m_cache ? m_cache->animation(url) : QByteArray();
}

std::shared_ptr<AppImages> installUiServices(AppContext &app)
{
    auto images = std::make_shared<AppImages>();
    app.ui().setImages(images);
    app.ui().setGlyphs(std::make_shared<EmojiGlyphCache>());
    installPetPictures(app);
    return images;
}
