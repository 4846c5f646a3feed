/*
 * Watches a window's drag events through an event filter and passes dropped local files to the
 * active claim in the window's DropClaimSlot. An accepted drag shows the overlay; leaving or
 * dropping hides it. Views take part through WindowDropClaim, which registers a claim, updates it
 * by its token and releases it when destroyed.
 */
#include "features/composer/drop_target.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include "kit/controls/buttons/glyph.h"
#include "core/base/log.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace {
constexpr int kFrameInset = 12;    // px from the window's edges
constexpr qreal kFrameRadius = 16; // px
constexpr int kCardWidth = 280;    // px
constexpr int kCardHeight = 130;   // px
constexpr Glyph kUploadGlyph{0xe2c6};
constexpr int kUploadGlyphPx = 36;

// Web links are URLs too, so hasUrls() is not enough: at least one URL must name a local file.
bool carriesFiles(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

// Keeps only the local files, in their order: two files and a web link give two entries.
QList<QUrl> filesOf(const QMimeData *mime)
{
    QList<QUrl> out;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            out.append(url);
    return out;
}
} // namespace

WindowDropTarget::WindowDropTarget(QWidget *window)
    : QObject(window), m_window(window), m_overlay(new DropOverlay(window))
{
    // of() finds the target by this name among the window's direct children, so the name and the
    // parent must both stay as they are.
    setObjectName(QStringLiteral("window_drop_target"));
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

WindowDropTarget *WindowDropTarget::of(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    QWidget *window = widget->window();
    return window
               ? window->findChild<WindowDropTarget *>(QStringLiteral("window_drop_target"), Qt::FindDirectChildrenOnly)
               : nullptr;
}

// A modal dialog elsewhere blocks drops, but a window that is itself the active modal one still
// takes them.
bool WindowDropTarget::isOn() const
{
    const QWidget *modal = QApplication::activeModalWidget();
    return m_window && (!modal || modal == m_window);
}

// Returning true keeps a drag event from the window's own handlers, whether it was accepted or
// ignored here.
bool WindowDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *e = static_cast<QDragEnterEvent *>(event);
        const auto &claim = m_claims.active();
        if (!isOn() || !carriesFiles(e->mimeData()) || !claim || !claim->enabled) {
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        setOver(true, claim->label);
        return true;
    }
    // Qt sends moves only after the enter was accepted, so the conditions are not tested again
    // until the drop.
    case QEvent::DragMove:
        static_cast<QDragMoveEvent *>(event)->acceptProposedAction();
        return true;
    case QEvent::DragLeave:
        setOver(false);
        return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        // Comes before the checks, so the overlay goes away for a refused drop as well.
        setOver(false);
        const auto &claim = m_claims.active();
        // Tested again because a dialog may have opened, or the claim changed, since the drag
        // entered.
        if (!isOn() || !claim || !claim->enabled || !carriesFiles(e->mimeData())) {
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        const QList<QUrl> files = filesOf(e->mimeData());
        qCInfo(lcAttachments).noquote() << QStringLiteral("[drop] %1 file(s) dropped").arg(files.size());
        // A copy: the handler may release the claim.
        const auto onDrop = claim->onDrop;
        if (onDrop)
            onDrop(files);
        return true;
    }
    // The overlay is in no layout and has to follow the window by hand. A hidden one can wait,
    // since setOver() sets its geometry before showing it.
    case QEvent::Resize:
        if (m_overlay->isVisible())
            m_overlay->setGeometry(m_window->rect());
        return false;
    default:
        return false;
    }
}

// A call that doesn't change the state returns early, so a label is taken only when the overlay
// goes from hidden to shown.
void WindowDropTarget::setOver(bool over, const QString &label)
{
    if (over == m_over || !m_window)
        return;
    m_over = over;
    if (over) {
        m_overlay->setLabel(label);
        m_overlay->setGeometry(m_window->rect());
        // Siblings created after the overlay would otherwise cover it.
        m_overlay->raise();
        m_overlay->show();
    } else {
        m_overlay->hide();
    }
}

WindowDropClaim::WindowDropClaim(WindowDropTarget *target, DropClaim claim, QObject *parent)
    : QObject(parent), m_target(target), m_claim(std::move(claim))
{
    if (m_target)
        m_token = m_target->claims().claim(m_claim);
}

// The target may be destroyed first; the guarded pointer is then null and there is nothing to
// release.
WindowDropClaim::~WindowDropClaim()
{
    if (m_target)
        m_target->claims().release(m_token);
}

// update() is given the whole claim, so m_claim must stay current: a new label keeps the enabled
// state, and setEnabled() keeps the label.
void WindowDropClaim::setLabel(const QString &label)
{
    m_claim.label = label;
    if (m_target)
        m_target->claims().update(m_token, m_claim);
}

void WindowDropClaim::setEnabled(bool enabled)
{
    m_claim.enabled = enabled;
    if (m_target)
        m_target->claims().update(m_token, m_claim);
}

DropOverlay::DropOverlay(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("drop_overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden explicitly, or the overlay would appear together with its window when that is first
    // shown.
    hide();
}

void DropOverlay::setLabel(const QString &label)
{
    m_label = label;
    update();
}

void DropOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor dim = AppColors::deepBackground();
    dim.setAlphaF(0.82);
    p.fillRect(rect(), dim);

    const QColor accent = AppColors::primary();
    QColor glow = accent;
    glow.setAlphaF(0.25);
    const QRectF frame = QRectF(rect()).adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(glow, 8));
    p.drawRoundedRect(frame, kFrameRadius, kFrameRadius);
    QPen dashed(accent, 2, Qt::DashLine);
    // Dash lengths count in pen widths: with the 2 px pen, {6, 4} gives dashes of 12 px and gaps
    // of 8 px.
    dashed.setDashPattern({6, 4});
    p.setPen(dashed);
    p.drawRoundedRect(frame, kFrameRadius, kFrameRadius);

    // Centred in the window: at a width of 1000 px the card starts at (1000 - 280) / 2 = 360.
    // Inside its 130 px height the glyph takes 14 to 50, the title 58 to 82 and the label 86 to
    // 106.
    const QRectF card((width() - kCardWidth) / 2.0, (height() - kCardHeight) / 2.0, kCardWidth, kCardHeight);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    p.fillPath(path, AppColors::cardBackground());
    glyph::paint(&p, QRectF(card.left(), card.top() + 14, card.width(), kUploadGlyphPx), kUploadGlyph, kUploadGlyphPx,
                 accent);
    QFont title = font();
    title.setPixelSize(16);
    title.setBold(true);
    p.setFont(title);
    p.setPen(AppColors::onSurface());
    p.drawText(QRectF(card.left() + 12, card.top() + 58, card.width() - 24, 24), Qt::AlignCenter,
               i18n::tr(QStringLiteral("drop_to_upload")));
    if (!m_label.isEmpty()) {
        QFont small = font();
        small.setPixelSize(13);
        p.setFont(small);
        p.setPen(AppColors::textSecondary());
        const QRectF line(card.left() + 12, card.top() + 86, card.width() - 24, 20);
        p.drawText(line, Qt::AlignCenter, QFontMetrics(small).elidedText(m_label, Qt::ElideRight, int(line.width())));
    }
}
