#include "features/emoji/picker_custom_art.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "app/images/network_image_cache.h"
#include "core/api/api_config.h"
#include "core/base/async.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/theme/app_colors.h"

namespace {

constexpr qreal kLoadingRadius = 0.18;  // of the edge
constexpr qreal kLoadingAlpha = 0.06;   // on-surface colour
constexpr qreal kFallbackAlpha = 0.70;  // on-surface colour
constexpr qreal kFallbackFont = 0.55;   // of the edge, clamped to 10 .. 14 px

QString pictureKey(const QString &url, int pixels)
{
    return url + QLatin1Char('|') + QString::number(pixels);
}

QCoro::Task<> resolveOne(QPointer<CustomEmojiService> service, QString id, std::optional<QString> serverId,
                         QPointer<PickerCustomArt> art, std::function<void(bool found)> done)
{
    if (!service)
        co_return;
    const QStringList ids{id};
    auto task = service->resolve(ids, serverId);
    const QList<CustomEmoji> found = co_await std::move(task);
    if (!art || !service)
        co_return;
    done(service->fromCache(id).has_value() || !found.isEmpty());
}

} // namespace

PickerCustomArt::PickerCustomArt(CustomEmojiService *service, QObject *parent) : QObject(parent), m_service(service)
{
    if (service)
        m_cacheSubscription = service->cacheChanges().listen(this, [this](const std::monostate &) {
            m_resolveFailed.clear();
            scheduleChanged();
        });
}

PickerCustomArt::~PickerCustomArt()
{
    m_cacheSubscription.cancel();
}

std::optional<CustomEmoji> PickerCustomArt::recordOf(const CustomCellSpec &cell) const
{
    if (cell.known)
        return *cell.known;
    if (m_service)
        return m_service->fromCache(cell.id);
    return std::nullopt;
}

PickerCustomArt::State PickerCustomArt::state(const CustomCellSpec &cell, int edge, qreal devicePixelRatio)
{
    const std::optional<CustomEmoji> record = recordOf(cell);
    if (!record) {
        if (!m_service || m_service->isMissing(cell.id) || m_resolveFailed.contains(cell.id))
            return State::failed;
        requestResolve(cell);
        return State::loading;
    }
    const QString url = ApiConfig::resolveAttachmentUrl(record->url());
    if (url.isEmpty() || m_failedPictures.contains(url))
        return State::failed;
    const int pixels = int(std::lround(edge * (devicePixelRatio > 0 ? devicePixelRatio : 2.0)));
    if (m_pictures.contains(pictureKey(url, pixels)))
        return State::ready;
    requestPicture(url, pixels, devicePixelRatio > 0 ? devicePixelRatio : 2.0);
    return m_pictures.contains(pictureKey(url, pixels)) ? State::ready : State::loading;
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
        painter.setBrush(AppColors::onSurfaceAlpha(kLoadingAlpha));
        painter.drawRoundedRect(square, edge * kLoadingRadius, edge * kLoadingRadius);
        painter.restore();
        return;
    }
    case State::failed: {
        painter.save();
        QFont font = painter.font();
        font.setPixelSize(int(std::clamp(std::round(edge * kFallbackFont), 10.0, 14.0)));
        painter.setFont(font);
        painter.setPen(AppColors::onSurfaceAlpha(kFallbackAlpha));
        const QString label = QLatin1Char(':') + cell.name + QLatin1Char(':');
        const QRectF textBox(box.left(), square.top(), box.width(), edge);
        painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(label, Qt::ElideRight, int(box.width())));
        painter.restore();
        return;
    }
    case State::ready:
        break;
    }
    const std::optional<CustomEmoji> record = recordOf(cell);
    const QString url = ApiConfig::resolveAttachmentUrl(record->url());
    const int pixels = int(std::lround(edge * (dpr > 0 ? dpr : 2.0)));
    const QPixmap pixmap = m_pictures.value(pictureKey(url, pixels));
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    const QPointF topLeft(std::round(square.center().x() - size.width() / 2),
                          std::round(square.center().y() - size.height() / 2));
    painter.drawPixmap(topLeft, pixmap);
}

void PickerCustomArt::requestResolve(const CustomCellSpec &cell)
{
    if (m_resolving.contains(cell.id))
        return;
    m_resolving.insert(cell.id);
    QPointer<PickerCustomArt> self(this);
    const QString id = cell.id;
    async::detach(this,
                  resolveOne(m_service, id, cell.serverId, self,
                             [self, id](bool found) {
                                 if (!self)
                                     return;
                                 self->m_resolving.remove(id);
                                 if (!found)
                                     self->m_resolveFailed.insert(id);
                                 self->scheduleChanged();
                             }),
                  "resolving a custom emoji for the picker");
}

void PickerCustomArt::requestPicture(const QString &url, int pixels, qreal dpr)
{
    const QString key = pictureKey(url, pixels);
    if (m_pictureRequests.contains(key))
        return;
    m_pictureRequests.insert(key);
    QPointer<PickerCustomArt> self(this);
    NetworkImageCache::instance().fetch(QUrl(url), this, [self, url, key, pixels, dpr](const QImage &image) {
        if (!self)
            return;
        self->m_pictureRequests.remove(key);
        if (image.isNull()) {
            self->m_failedPictures.insert(url);
        } else {
            if (self->m_pictures.size() >= kMaxPictures)
                self->m_pictures.clear();
            // Fitted inside the square, in device pixels; drawn at the painter's ratio.
            QPixmap pixmap = QPixmap::fromImage(
                image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(dpr);
            self->m_pictures.insert(key, pixmap);
        }
        self->scheduleChanged();
    });
}

void PickerCustomArt::scheduleChanged()
{
    if (m_changePending)
        return;
    m_changePending = true;
    QTimer::singleShot(0, this, [this] {
        m_changePending = false;
        Q_EMIT changed();
    });
}
