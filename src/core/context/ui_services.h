#ifndef VEBRIN_CORE_CONTEXT_UI_SERVICES_H
#define VEBRIN_CORE_CONTEXT_UI_SERVICES_H
// Process-wide services of the widget side that core cannot make itself (they need fonts, the
// image decoders and a disk cache of the program): pictures fetched over the network and Unicode
// emoji glyphs drawn into pixmaps. Core declares what a screen may ask of them; main registers the
// program's (installUiServices in src/kit/images/ui_services_app.h) on its AppContext, and a test
// registers the same or its own. A screen reaches them through the context it was given:
// `app.ui().images().fetch(url, this, ...)`. Until something is registered, pictures never
// arrive (each fetch answers a null image at once) and glyphs are not drawn.
// The appearance choices (theme, brightness, the palette they give) are the context's own:
// `app.ui().theme()`.
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QPainter;
class QRectF;
enum class PetCoat;
enum class PetLook;
struct PetCell;
class ThemeState;
struct ThemeStore;

// Pictures over the network: the answer goes to `done` on the UI thread unless `owner` died first;
// a null image when the fetch failed or the bytes did not decode.
class RemoteImages
{
public:
    virtual ~RemoteImages() = default;
    virtual void fetch(const QUrl &url, QObject *owner, std::function<void(const QImage &)> done) = 0;
    // The encoded bytes of an animated picture in memory, else empty.
    virtual QByteArray animation(const QUrl &url) const = 0;
};

// Unicode emoji drawn once per size: paint() draws a ready glyph (false when it is not ready yet
// and then asks for it); glyphsReady follows each batch that becomes ready.
class EmojiGlyphs : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool paint(QPainter *painter, const QRectF &box, const QString &text, int pixelSize) = 0;
    virtual void prefetch(const QStringList &texts, int pixelSize, qreal devicePixelRatio) = 0;

Q_SIGNALS:
    void glyphsReady();
};

// The pet's sprite cells, cut from their sheets and scaled for drawing (the program's is
// src/kit/pets/pet_sheet_cache.h). Until one is registered every cell is a null image.
class PetPictures
{
public:
    virtual ~PetPictures() = default;
    // `cell` of `coat` at `pixels` device pixels square, through `look`; null when its sheet is
    // missing or broken.
    virtual QImage cell(PetCoat coat, const PetCell &cell, int pixels, PetLook look) = 0;
};

// The stand-in that hands out no pictures (what UiServices holds until the program's cache is put in).
std::shared_ptr<RemoteImages> makeNoImages();

class UiServices
{
public:
    // The theme state stores its choices in `themeStore`.
    explicit UiServices(const ThemeStore &themeStore);
    ~UiServices();
    UiServices(const UiServices &) = delete;
    UiServices &operator=(const UiServices &) = delete;

    ThemeState &theme() { return *m_theme; }
    RemoteImages &images() { return *m_images; }
    EmojiGlyphs &glyphs() { return *m_glyphs; }
    PetPictures &pets() { return *m_pets; }
    // For widgets that keep them (a replacement never pulls one from under a widget).
    std::shared_ptr<RemoteImages> imagesPtr() const { return m_images; }
    std::shared_ptr<EmojiGlyphs> glyphsPtr() const { return m_glyphs; }
    // None puts back the empty stand-in.
    void setImages(std::shared_ptr<RemoteImages> images);
    void setGlyphs(std::shared_ptr<EmojiGlyphs> glyphs);
    void setPets(std::shared_ptr<PetPictures> pets);

private:
    std::unique_ptr<ThemeState> m_theme;
    std::shared_ptr<RemoteImages> m_images;
    std::shared_ptr<EmojiGlyphs> m_glyphs;
    std::shared_ptr<PetPictures> m_pets;
};

#endif // VEBRIN_CORE_CONTEXT_UI_SERVICES_H
