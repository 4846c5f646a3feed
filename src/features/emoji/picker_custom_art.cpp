/*
 * Finds and draws the custom emoji of picker cells, with a placeholder while a picture loads and
 * the emoji's name when it can't be had. A cell leads to a record, from its resolver or from the
 * cell itself, then to a url and a scaled pixmap cached by url and pixel size. Asking for a cell's
 * state, as painting does, also queues a missing picture. The queue is emptied a few at a time
 * from the event loop, and results are announced through one merged changed signal, after which a
 * repaint finds the picture ready.
 */
#include "features/emoji/picker_custom_art.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "core/api/api_config.h"
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/home/open_community.h"
#include "core/services/emoji/custom_emoji_resolver.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/theme/app_colors.h"

namespace {

constexpr qreal kLoadingRadius = 0.18; // of the edge
constexpr qreal kPickerCustomArtLoadingAlpha = 0.06;  // on-surface colour
constexpr qreal kFallbackAlpha = 0.70; // on-surface colour
constexpr qreal kFallbackFont = 0.55;  // of the edge, clamped to 10 .. 14 px

QString pictureKey(const QString &url, int pixels)
{
    // The size is part of the key because each pixmap is stored already scaled: an edge of 32 at
    // ratio 2 is kept under "|64", and at ratio 1 under "|32".
    return url + QLatin1Char('|') + QString::number(pixels);
}

} // namespace

PickerCustomArt::PickerCustomArt(CustomEmojiService *service, UiServices &ui, QObject *parent)
    : QObject(parent), m_service(service), m_images(ui.imagesPtr()), m_glyphs(ui.glyphsPtr())
{}

PickerCustomArt::~PickerCustomArt() = default;

QString PickerCustomArt::resolvedUrl(const QString &path) const
{
    const QString base = m_service ? home::openCommunityUrl(m_service->api()) : QString();
    return ApiConfig::resolveAttachmentUrl(path, base);
}

CustomEmojiResolver *PickerCustomArt::resolverFor(const CustomCellSpec &cell)
{
    if (!m_service)
        return nullptr;
    // One resolver serves all cells with the same id and server. A cell without a server gets a
    // key that ends in "@".
    const QString key = cell.id + QLatin1Char('@') + cell.serverId.value_or(QString());
    if (CustomEmojiResolver *resolver = m_resolvers.value(key))
        return resolver;
    auto *resolver = new CustomEmojiResolver(*m_service, this);
    m_resolvers.insert(key, resolver);
    // Connected before setTarget, so a change signalled while the target is being set is not lost.
    connect(resolver, &CustomEmojiResolver::changed, this, &PickerCustomArt::scheduleChanged);
    resolver->setTarget(cell.id, cell.serverId);
    return resolver;
}

std::optional<CustomEmoji> PickerCustomArt::recordOf(const CustomCellSpec &cell)
{
    // Asking for a record creates the resolver and its look-up on first use, even if the cell
    // brings its own record. The resolver's answer wins once it has one.
    CustomEmojiResolver *resolver = resolverFor(cell);
    if (resolver && resolver->emoji())
        return resolver->emoji();
    // The picker's own lists hold the record: drawn at once, whatever the look-up says.
    if (cell.known)
        return *cell.known;
    return std::nullopt;
}

PickerCustomArt::State PickerCustomArt::state(const CustomCellSpec &cell, int edge, qreal devicePixelRatio)
{
    const std::optional<CustomEmoji> record = recordOf(cell);
    if (!record) {
        // Without a service there is no resolver, so a cell that has no record of its own counts
        // as failed rather than as loading.
        const CustomEmojiResolver *resolver = resolverFor(cell);
        return resolver && resolver->loading() ? State::loading : State::failed;
    }
    const QString url = resolvedUrl(record->url());
    // Failures are kept by url alone: a failed fetch at 64 pixels also makes the same picture fail
    // at 32.
    if (url.isEmpty() || m_failedPictures.contains(url))
        return State::failed;
    // Device pixels, with 2.0 standing in for a ratio that isn't positive: an edge of 32 gives 40
    // at ratio 1.25 and 64 at ratio 0.
    const int pixels = int(std::lround(edge * (devicePixelRatio > 0 ? devicePixelRatio : 2.0)));
    if (m_pictures.contains(pictureKey(url, pixels)))
        return State::ready;
    requestPicture(url, pixels, devicePixelRatio > 0 ? devicePixelRatio : 2.0);
    return State::loading;
}

std::optional<QString> PickerCustomArt::pictureUrl(const CustomCellSpec &cell)
{
    const std::optional<CustomEmoji> record = recordOf(cell);
    if (!record)
        return std::nullopt;
    const QString url = resolvedUrl(record->url());
    return url.isEmpty() ? std::nullopt : std::optional<QString>(url);
}

void PickerCustomArt::paint(QPainter &painter, const QRectF &box, const CustomCellSpec &cell, int edge)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF square(box.center().x() - edge / 2.0, box.center().y() - edge / 2.0, edge, edge);
    switch (state(cell, edge, dpr)) {
    case State::loading: {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::onSurfaceAlpha(kPickerCustomArtLoadingAlpha));
        painter.drawRoundedRect(square, edge * kLoadingRadius, edge * kLoadingRadius);
        painter.restore();
        return;
    }
    case State::failed: {
        painter.save();
        QFont font = painter.font();
        // An edge of 32 gives 17.6, rounded to 18 and clamped to 14; an edge of 16 gives 9 and is
        // raised to 10.
        font.setPixelSize(int(std::clamp(std::round(edge * kFallbackFont), 10.0, 14.0)));
        painter.setFont(font);
        painter.setPen(AppColors::onSurfaceAlpha(kFallbackAlpha));
        const QString label = QLatin1Char(':') + cell.name + QLatin1Char(':');
        // The name may use the whole width of the box, not just the square, before it is cut with
        // an ellipsis.
        const QRectF textBox(box.left(), square.top(), box.width(), edge);
        painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(label, Qt::ElideRight, int(box.width())));
        painter.restore();
        return;
    }
    case State::ready:
        break;
    }
    // State::ready guarantees a record, so it is used unchecked below. The pixel size must be
    // worked out exactly as in state(), or the key would miss and an empty pixmap be drawn.
    const std::optional<CustomEmoji> record = recordOf(cell);
    const QString url = resolvedUrl(record->url());
    const int pixels = int(std::lround(edge * (dpr > 0 ? dpr : 2.0)));
    const QPixmap pixmap = m_pictures.value(pictureKey(url, pixels));
    // Size in logical units: a pixmap of 64 by 32 at ratio 2 takes 32 by 16 and is centred in the
    // square, with its corner rounded to whole units.
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    const QPointF topLeft(std::round(square.center().x() - size.width() / 2),
                          std::round(square.center().y() - size.height() / 2));
    painter.drawPixmap(topLeft, pixmap);
}

void PickerCustomArt::requestPicture(const QString &url, int pixels, qreal dpr)
{
    const QString key = pictureKey(url, pixels);
    // The key stays in the set from queueing until the fetch answers, so repeated paints of a
    // loading cell add only one request.
    if (m_pictureRequests.contains(key))
        return;
    m_pictureRequests.insert(key);
    // Asking the image cache reads its disk cache and may start a request: never inside a paint,
    // and only a few per turn of the event loop, so scrolling into many new emoji stays smooth.
    m_pictureQueue.push_back({url, key, pixels, dpr});
    if (!m_pumpScheduled) {
        m_pumpScheduled = true;
        QTimer::singleShot(0, this, &PickerCustomArt::pumpPictures);
    }
}

void PickerCustomArt::pumpPictures()
{
    m_pumpScheduled = false;
    QPointer<PickerCustomArt> self(this);
    for (int n = 0; n < kPicturesPerTurn && !m_pictureQueue.empty(); ++n) {
        // A copy, since pop_front destroys the queued element.
        const PictureRequest r = m_pictureQueue.front();
        m_pictureQueue.pop_front();
        const QString url = r.url;
        const QString key = r.key;
        const int pixels = r.pixels;
        const qreal dpr = r.dpr;
        m_images->fetch(QUrl(url), this, [self, url, key, pixels, dpr](const QImage &image) {
            if (!self)
                return;
            // Released on success and failure alike, so that a picture later dropped from the
            // cache can be requested again.
            self->m_pictureRequests.remove(key);
            if (image.isNull()) {
                self->m_failedPictures.insert(url);
            } else {
                // A full cache is emptied as a whole; pictures still on show are queued again when
                // their state is next asked for.
                if (self->m_pictures.size() >= kMaxPictures)
                    self->m_pictures.clear();
                // Fitted inside the square, in device pixels; drawn at the painter's ratio.
                QPixmap pixmap =
                    QPixmap::fromImage(image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                pixmap.setDevicePixelRatio(dpr);
                self->m_pictures.insert(key, pixmap);
            }
            self->scheduleChanged();
        });
        // Stops before the members are read again if the object was destroyed in the course of the
        // fetch call.
        if (!self)
            return;
    }
    if (!m_pictureQueue.empty() && !m_pumpScheduled) {
        m_pumpScheduled = true;
        QTimer::singleShot(0, this, &PickerCustomArt::pumpPictures);
    }
}

void PickerCustomArt::scheduleChanged()
{
    // Several pictures or look-ups that finish in the same turn share one changed signal.
    if (m_changePending)
        return;
    m_changePending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal goes out, so a change caused by a listener schedules a signal
        // of its own.
        m_changePending = false;
        Q_EMIT changed();
    });
}
