/*
 * Shows the offgrid steps in a frameless dialog centred over the window and delivers its result to
 * an awaiting caller once. showOffgridDialog() pushes the first step, shows the dialog and
 * suspends; a step ends the flow through closeOffgridDialog(), which stores the result and
 * accepts. Finishing and destruction both run announce(), whose signal resumes the caller. Stack
 * changes, window moves and requests from the content all end in fitToContent().
 */
#include "features/auth/offgrid/offgrid_dialog_chrome.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "kit/theme/decoration_painter.h"
#include "core/base/async.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "core/theme/color_math.h"
#include "features/auth/offgrid/offgrid_flow_host.h"

namespace {
constexpr qreal kOffgridDialogChromeRadius = 16;
constexpr double kBarrierAlpha = 0.54;

// Covers the window while the dialog is open: takes every click meant for the window and turns a
// click into one step back of the dialog.
class DialogBarrier : public QWidget
{
public:
    DialogBarrier(QWidget *window, OffgridDialog *dialog) : QWidget(window), m_dialog(dialog)
    {
        setObjectName(QStringLiteral("offgrid_dialog_barrier"));
        setGeometry(window->rect());
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), colors::withAlpha(QColor(Qt::black), kBarrierAlpha));
    }
    // Accepting the press keeps it from the window and makes this widget the receiver of the
    // release, where the step back happens.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_dialog) {
            m_dialog->reject();
            // reject() may have closed the dialog or just gone back a step. In the second case the
            // click has activated the window, so the dialog takes activation back.
            if (m_dialog && m_dialog->isVisible())
                m_dialog->activateWindow();
        }
    }

private:
    QPointer<OffgridDialog> m_dialog;
};
} // namespace

OffgridDialog::OffgridDialog(QWidget *window)
    : DialogStack(window ? window->window() : nullptr), m_window(window ? window->window() : nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // A modal dialog would block input to its parent window, and with it the clicks on the
    // barrier.
    setModal(false);
    if (m_window) {
        m_barrier = new DialogBarrier(m_window, this);
        m_barrier->hide();
        m_window->installEventFilter(this);
    }
    connect(&steps(), &Navigator::stackChanged, this, &OffgridDialog::fitToContent);
    connect(this, &QDialog::finished, this, &OffgridDialog::announce);
}

OffgridDialog::~OffgridDialog()
{
    // The barrier is a child of the window, so it does not go away with the dialog by itself.
    if (m_barrier)
        m_barrier->deleteLater();
    // Covers a dialog destroyed without finishing, whose caller would otherwise wait forever;
    // after a normal close m_announced makes this a no-op.
    announce();
}

OffgridDialog *OffgridDialog::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *dialog = qobject_cast<OffgridDialog *>(const_cast<QWidget *>(w)))
            return dialog;
    return nullptr;
}

void OffgridDialog::finishWith(std::any result)
{
    // Stored before accept(), which emits finished() and so has announce() send m_result.
    m_result = std::move(result);
    accept();
}

void OffgridDialog::announce()
{
    if (m_announced)
        return;
    m_announced = true;
    if (m_barrier)
        m_barrier->hide();
    Q_EMIT closedWith(m_result);
}

void OffgridDialog::fitToContent()
{
    if (!m_window)
        return;
    const QRect area = m_window->geometry();
    // A window of 1280 x 800 allows 460 x 720. In one of 400 x 300 the margins decide both: 400 -
    // 32 = 368 wide, and 268 high because 90 % would be 270.
    const int maxWidth = std::min(kMaxWidth, area.width() - 2 * kEdgeMargin);
    const int maxHeight =
        std::min(int(area.height() * kMaxHeight), area.height() - 2 * kEdgeMargin);
    QSize wanted(maxWidth, 200);
    if (QWidget *top = steps().current()) {
        // A layout asks a child with a layout of its own through that layout, which knows nothing of
        // the scrolled content: the step's frame is asked directly.
        const auto *body = qobject_cast<const OffgridDialogBody *>(top->findChild<OffgridDialogBody *>());
        const int h = body                       ? body->heightForWidth(maxWidth)
                      : top->hasHeightForWidth() ? top->heightForWidth(maxWidth)
                                                 : top->sizeHint().height();
        wanted.setHeight(std::max(h, top->sizeHint().height()));
    }
    // std::clamp needs its upper bound to be no less than the lower one. In a window 20 px high
    // maxHeight is -12, so the inner max raises it to 1.
    const QSize size(std::max(1, maxWidth), std::clamp(wanted.height(), 1, std::max(1, maxHeight)));
    resize(size);
    const QPoint topLeft = m_window->mapToGlobal(QPoint(0, 0));
    move(topLeft.x() + (area.width() - size.width()) / 2, topLeft.y() + (area.height() - size.height()) / 2);
}

void OffgridDialog::showEvent(QShowEvent *event)
{
    if (m_barrier) {
        m_barrier->setGeometry(m_window->rect());
        m_barrier->show();
        m_barrier->raise();
    }
    fitToContent();
    DialogStack::showEvent(event);
}

void OffgridDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), kOffgridDialogChromeRadius, AppColors::cardBackground(),
                         BorderSide{AppColors::divider(), 1});
}

void OffgridDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would press its default button, the header's close: a field's Enter is handled by
    // its screen, a focused button takes its own Enter before this.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    DialogStack::keyPressEvent(event);
}

void OffgridDialog::requestFit()
{
    if (m_fitPending)
        return;
    m_fitPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before fitting, so a layout change that the new size causes can queue
            // another fit.
            m_fitPending = false;
            if (isVisible())
                fitToContent();
        },
        Qt::QueuedConnection);
}

bool OffgridDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (m_barrier)
            m_barrier->setGeometry(m_window->rect());
        if (isVisible())
            fitToContent();
    }
    return DialogStack::eventFilter(watched, event);
}

QCoro::Task<std::any> showOffgridDialog(QWidget *context, Route first,
                                        std::shared_ptr<QPointer<OffgridDialog>> handle)
{
    auto *dialog = new OffgridDialog(context);
    if (handle)
        *handle = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The result reaches this frame through a receiver of its own, so a dialog destroyed with its
    // window still completes the wait.
    auto result = std::make_shared<std::any>();
    async::CompletionSignal done;
    QObject::connect(dialog, &OffgridDialog::closedWith, &done, [result, &done](std::any value) {
        *result = std::move(value);
        done.complete();
    });
    // The step goes in before show(), so showEvent() already has content to measure.
    dialog->steps().push(std::move(first));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // The dialog deletes itself on close, so its pointer must not be used after this wait; the
    // value comes from the shared holder instead, and is empty when the user backed out.
    co_await done.wait();
    co_return std::any(*result);
}

void closeOffgridDialog(const QWidget *widget, std::any result)
{
    // For a widget outside any offgrid dialog nothing happens and the result is dropped.
    if (OffgridDialog *dialog = OffgridDialog::of(widget))
        dialog->finishWith(std::move(result));
}
