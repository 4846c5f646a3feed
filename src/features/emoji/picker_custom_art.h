#pragma once
// Custom emoji as the picker's painted grid and footer draw them: the same states as an inline
// custom emoji (a faint rounded square while loading, ":name:" when it cannot be resolved or its
// picture fails, else the picture fitted in the square), painted into a cell instead of being a
// widget per emoji. Each emoji drawn gets the inline emoji's CustomEmojiResolver (made when its
// cell is first painted), so look-ups go through the session's service, batched per server;
// pictures come through NetworkImageCache, scaled once to the drawn size in device pixels and
// kept as ready pixmaps. `changed` asks for a repaint.
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

#include "core/models/custom_emoji.h"

class CustomEmojiResolver;
class CustomEmojiService;
class EmojiGlyphs;
class RemoteImages;
class UiServices;
class QPainter;
class QRectF;

struct CustomCellSpec
{
    QString id;
    QString name;
    std::optional<QString> serverId;
    bool animated = false;
    // The record when the caller already holds it (picker sections); else it is looked up.
    const CustomEmoji *known = nullptr;
};

class PickerCustomArt : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxPictures = 1200;
    static constexpr int kPicturesPerTurn = 6; // image cache requests per turn of the event loop

    // Pictures and glyphs come from `ui` (the picker's context).
    PickerCustomArt(CustomEmojiService *service, UiServices &ui, QObject *parent = nullptr);
    ~PickerCustomArt() override;

    enum class State { loading, ready, failed };
    // The state of an emoji at `edge` logical pixels, starting its look-up or picture load when
    // needed (so calling it from a paint is enough).
    State state(const CustomCellSpec &cell, int edge, qreal devicePixelRatio);
    void paint(QPainter &painter, const QRectF &box, const CustomCellSpec &cell, int edge);
    // The address of an emoji's picture once its record is known (animated emoji are played from it).
    std::optional<QString> pictureUrl(const CustomCellSpec &cell);
    // A picture path of the service's records made absolute on the open server.
    QString resolvedUrl(const QString &path) const;

    RemoteImages &images() const { return *m_images; }
    EmojiGlyphs &glyphs() const { return *m_glyphs; }

    // Pictures ready, resolvers made (tests and the benchmark).
    int pictureCount() const { return int(m_pictures.size()); }
    int resolverCount() const { return int(m_resolvers.size()); }

Q_SIGNALS:
    void changed();

private:
    CustomEmojiResolver *resolverFor(const CustomCellSpec &cell);
    std::optional<CustomEmoji> recordOf(const CustomCellSpec &cell);
    void requestPicture(const QString &url, int pixels, qreal dpr);
    void scheduleChanged();
    void pumpPictures();

    QPointer<CustomEmojiService> m_service;
    std::shared_ptr<RemoteImages> m_images;
    std::shared_ptr<EmojiGlyphs> m_glyphs;
    QHash<QString, QPixmap> m_pictures; // url + "|" + device pixels
    QSet<QString> m_pictureRequests;
    struct PictureRequest
    {
        QString url;
        QString key;
        int pixels;
        qreal dpr;
    };
    std::deque<PictureRequest> m_pictureQueue;
    bool m_pumpScheduled = false;
    QSet<QString> m_failedPictures;                    // urls
    QHash<QString, CustomEmojiResolver *> m_resolvers; // id + "@" + server id; children
    bool m_changePending = false;
};
