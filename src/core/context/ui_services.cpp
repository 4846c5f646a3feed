#include "core/context/ui_services.h"

#include "core/theme/theme_state.h"

namespace {
class NoImages final : public RemoteImages
{
public:
    void fetch(const QUrl &, QObject *, std::function<void(const QImage &)> done) override
    {
        // The answer comes before fetch() returns, so a caller must be ready for it at once.
        // Calling an empty std::function would throw.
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
class NoPetPictures final : public PetPictures
{
public:
    QImage cell(PetCoat, const PetCell &, int, PetLook) override { return {}; }
};
} // namespace

std::shared_ptr<RemoteImages> makeNoImages()
{
    return std::make_shared<NoImages>();
}

UiServices::UiServices(const ThemeStore &themeStore)
    : m_theme(std::make_unique<ThemeState>(themeStore)), m_images(std::make_shared<NoImages>()),
      m_glyphs(std::make_shared<NoGlyphs>()), m_pets(std::make_shared<NoPetPictures>())
{}

// Defaulted here because the header only forward-declares ThemeState, and unique_ptr needs the
// full type to delete it.
UiServices::~UiServices() = default;

void UiServices::setImages(std::shared_ptr<RemoteImages> images)
{
    m_images = images ? std::move(images) : std::make_shared<NoImages>();
}

void UiServices::setGlyphs(std::shared_ptr<EmojiGlyphs> glyphs)
{
    m_glyphs = glyphs ? std::move(glyphs) : std::make_shared<NoGlyphs>();
}

void UiServices::setPets(std::shared_ptr<PetPictures> pets)
{
    m_pets = pets ? std::move(pets) : std::make_shared<NoPetPictures>();
}
