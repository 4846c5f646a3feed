#include "core/context/ui_services.h"

#include "core/theme/theme_state.h"

namespace {
class NoImages final : public RemoteImages
{
public:
    void fetch(const QUrl &, QObject *, std::function<void(const QImage &)> done) override
    {
        if (done)
            done(QImage());
    }
    QByteArray animation(const QUrl &) const override { return {}; }
};

class NoGlyphs final : public EmojiGlyphs
{
public:
    bool paint(QPainter *, const QRectF &, const QString &, int) override { return false; }
    void prefetch(const QStringList &, int, qreal) override {}
};
} // namespace

std::shared_ptr<RemoteImages> makeNoImages()
{
    return std::make_shared<NoImages>();
}

UiServices::UiServices(const ThemeStore &themeStore)
    : m_theme(std::make_unique<ThemeState>(themeStore)), m_images(std::make_shared<NoImages>()),
      m_glyphs(std::make_shared<NoGlyphs>())
{}

UiServices::~UiServices() = default;

void UiServices::setImages(std::shared_ptr<RemoteImages> images)
{
    m_images = images ? std::move(images) : std::make_shared<NoImages>();
}

void UiServices::setGlyphs(std::shared_ptr<EmojiGlyphs> glyphs)
{
    m_glyphs = glyphs ? std::move(glyphs) : std::make_shared<NoGlyphs>();
}
