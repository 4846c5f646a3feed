#include "app/images/ui_services_app.h"

#include "app/images/emoji_glyph_cache.h"
#include "app/images/network_image_cache.h"
#include "core/context/app_context.h"

namespace {
// Forwards to the cache installed for the process at the time of each call.
class ProcessImages final : public RemoteImages
{
public:
    void fetch(const QUrl &url, QObject *owner, std::function<void(const QImage &)> done) override
    {
        NetworkImageCache::instance().fetch(url, owner, std::move(done));
    }
    QByteArray animation(const QUrl &url) const override { return NetworkImageCache::instance().animation(url); }
};
} // namespace

void installUiServices(AppContext &app)
{
    app.ui().setImages(std::make_shared<ProcessImages>());
    // The glyph cache lives as long as the process; the context only borrows it.
    app.ui().setGlyphs(std::shared_ptr<EmojiGlyphs>(&EmojiGlyphCache::instance(), [](EmojiGlyphs *) {}));
}
