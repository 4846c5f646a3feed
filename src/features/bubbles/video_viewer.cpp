#include "features/bubbles/video_viewer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

#include "app/controls/buttons/glyph.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace bubbles {
namespace {

constexpr int kBarrierAlpha = 222; // of 255
constexpr int kButtonSize = 40;    // px
constexpr int kEdgeInset = 16;     // px
constexpr Glyph kCloseGlyph{0xe5cd};
constexpr Glyph kPlayGlyph{0xe037};
constexpr Glyph kBrokenGlyph{0xe04c};

} // namespace

LivePlayers &processLivePlayers()
{
    static LivePlayers live;
    return live;
}

VideoViewer::VideoViewer(QWidget *window, const QUrl &url, LivePlayers &live, MediaPlayerFactory factory)
    : QWidget(window), m_video(new InlineVideo(url, live, std::move(factory), this)), m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("video-viewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    m_close->setFixedSize(kButtonSize, kButtonSize);
    m_close->setFont(glyph::iconFont(26));
    m_close->setText(QString(QChar(kCloseGlyph.code)));
    m_close->setAccessibleName(i18n::tr(QStringLiteral("close")));
    m_close->setStyleSheet(
        QStringLiteral("QToolButton{background:rgba(0,0,0,138);color:white;border-radius:%1px;}").arg(kButtonSize / 2));
    connect(m_close, &QToolButton::clicked, this, &QWidget::close);
    connect(m_video, &InlineVideo::changed, this, qOverload<>(&QWidget::update));
    window->installEventFilter(this);
    setGeometry(window->rect());
    m_close->move(width() - kEdgeInset - kButtonSize, kEdgeInset);
}

VideoViewer *VideoViewer::open(QWidget *context, const QUrl &url, LivePlayers &live, MediaPlayerFactory factory)
{
    auto *viewer = new VideoViewer(context->window(), url, live, std::move(factory));
    viewer->show();
    viewer->raise();
    viewer->setFocus();
    viewer->m_video->activate();
    return viewer;
}

void VideoViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, kBarrierAlpha));
    const QRectF centre(QPointF(width() / 2.0 - 32, height() / 2.0 - 32), QSizeF(64, 64));
    if (m_video->failed()) {
        glyph::paint(&p, centre, kBrokenGlyph, 48, AppColors::danger());
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(0, int(centre.bottom() - rect().top()) + 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   i18n::tr(QStringLiteral("video_failed")));
        return;
    }
    if (MediaPlayer *player = m_video->player(); player && !player->frame().isNull()) {
        const QImage frame = player->frame();
        const QSizeF fitted = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), frame);
    }
    if (!m_video->isPlaying())
        glyph::paint(&p, centre, kPlayGlyph, 64, Qt::white);
}

void VideoViewer::mouseReleaseEvent(QMouseEvent *)
{
    if (m_video->hasPlayer())
        m_video->togglePlay();
    else
        m_video->activate();
}

void VideoViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        m_video->togglePlay();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool VideoViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        m_close->move(width() - kEdgeInset - kButtonSize, kEdgeInset);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace bubbles
