#pragma once
// GUI tests: the picture and glyph caches of a test's own context (installUiServices registered
// them on the fixture's AppContext).
#include <memory>

#include "kit/images/emoji_glyph_cache.h"
#include "kit/images/network_image_cache.h"
#include "kit/images/ui_services_app.h"
#include "core/context/app_context.h"

namespace testsupport {

// Puts `cache` in as the context's pictures (widgets made afterwards fetch through it).
inline NetworkImageCache &useImageCache(AppContext &app, std::shared_ptr<NetworkImageCache> cache)
{
    app.ui().setImages(std::make_shared<AppImages>(cache));
    return *cache;
}

// The cache the context's pictures go through.
inline NetworkImageCache &imageCache(AppContext &app)
{
    return dynamic_cast<AppImages &>(app.ui().images()).cache();
}

inline EmojiGlyphCache &glyphCache(AppContext &app)
{
    return dynamic_cast<EmojiGlyphCache &>(app.ui().glyphs());
}

} // namespace testsupport
