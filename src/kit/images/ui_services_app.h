#pragma once
// The program's widget-side services, registered on an application context: pictures through an
// AppImages (a NetworkImageCache of its own), emoji glyphs through an EmojiGlyphCache of its own.
// main calls this once for its context; GUI tests get it from their SessionFixture and may register
// their own replacements afterwards.
#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

#include "core/context/ui_services.h"

class AppContext;
class NetworkImageCache;

// Pictures over the network through one NetworkImageCache. Without one handed in, the cache is made
// on the first fetch: its HTTP client takes the certificate check the boot installed by then.
class AppImages final : public RemoteImages
{
public:
    explicit AppImages(std::shared_ptr<NetworkImageCache> cache = nullptr);
    ~AppImages() override;

    NetworkImageCache &cache();

    void fetch(const QUrl &url, QObject *owner, std::function<void(const QImage &)> done) override;
    QByteArray animation(const QUrl &url) const override;

private:
    std::shared_ptr<NetworkImageCache> m_cache;
};

// Registers a fresh AppImages, EmojiGlyphCache and pet sheet cache on `app`; answers the pictures (for their limits).
std::shared_ptr<AppImages> installUiServices(AppContext &app);
