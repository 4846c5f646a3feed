/*
 * Turns a picture URL into a signed one through the proxy, fetches the picture and paints it
 * fitted and aligned in the widget. setUrl starts resolve, which hands the proxy's answer,
 * immediate or awaited, to load; load stores the fetched image for sizeHint and paintEvent. Both
 * asynchronous steps carry the m_generation value they began with, so a late result for an earlier
 * URL is dropped.
 */
#include "features/chat/embed_image.h"

#include <QPainter>
#include <QStyle>
#include <QUrl>

#include <functional>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/media/embed_image_proxy.h"

namespace {
// The wait can outlast the widget. The callback passed as done captures a raw this, so it runs
// only while view is still set.
QCoro::Task<> awaitAnswer(QPointer<EmbedImage> view, QCoro::Task<EmbedImageProxy::Answer> task,
                          std::function<void(const EmbedImageProxy::Answer &)> done)
{
    const EmbedImageProxy::Answer answer = co_await std::move(task);
    if (view)
        done(answer);
}
} // namespace

EmbedImage::EmbedImage(EmbedImageProxy &proxy, std::shared_ptr<RemoteImages> images, CommunityTarget server,
                       const QString &url, std::optional<int> width, std::optional<int> height, Qt::AspectRatioMode fit,
                       Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), m_proxy(&proxy), m_server(std::move(server)), m_images(std::move(images)), m_width(width),
      m_height(height), m_fit(fit), m_alignment(alignment)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setUrl(url);
}

void EmbedImage::setUrl(const QString &url)
{
    m_url = url;
    resolve();
}

void EmbedImage::resolve()
{
    // Counting up before the empty-URL return also makes requests still under way for the previous
    // URL stale.
    const quint64 generation = ++m_generation;
    m_picture = QImage();
    m_shownUrl.clear();
    updateGeometry();
    update();
    if (!m_proxy || m_url.isEmpty())
        return;
    // A known signature is drawn in this same pass; otherwise the next flush answers.
    if (const auto now = m_proxy->resolveNow(m_server, m_url)) {
        load(generation, *now);
        return;
    }
    QPointer<EmbedImage> self(this);
    async::detach(this,
                  awaitAnswer(self, m_proxy->resolve(m_server, m_url),
                              [this, generation](const EmbedImageProxy::Answer &answer) { load(generation, answer); }),
                  "embed picture");
}

void EmbedImage::load(quint64 generation, const std::optional<QString> &answer)
{
    if (generation != m_generation || !answer)
        return; // a newer URL was asked for, or the empty box stays
    const QString source = *answer;
    m_images->fetch(QUrl(source), this, [this, generation, source](const QImage &image) {
        if (generation != m_generation)
            return;
        m_picture = image; // a failed load leaves the empty box
        m_shownUrl = image.isNull() ? QString() : source;
        updateGeometry();
        update();
    });
}

QSize EmbedImage::sizeHint() const
{
    const QSize own = m_picture.isNull() ? QSize(0, 0) : m_picture.deviceIndependentSize().toSize();
    // Each given side wins on its own: width 400, no height and an 800x600 picture give 400x600.
    return QSize(m_width.value_or(own.width()), m_height.value_or(own.height()));
}

void EmbedImage::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // With KeepAspectRatioByExpanding the target outgrows the widget: 800x600 in 300x300 becomes
    // 400x300, and the clip cuts 50 px from each side when centred.
    p.setClipRect(rect());
    const QSize scaled = m_picture.deviceIndependentSize().toSize().scaled(size(), m_fit);
    const QRect target = QStyle::alignedRect(layoutDirection(), m_alignment, scaled, rect());
    p.drawImage(target, m_picture);
}
