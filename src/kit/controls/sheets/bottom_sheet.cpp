/*
 * Shows a panel over a dimmed host widget and reports one result when it ends. The sheet itself is
 * the barrier that covers the host, and place() derives the panel's geometry from m_fraction.
 * Dragging the handle goes through setFraction() to place(). Escape, a press beside the panel and
 * a release at the least height all go through dismiss() to finish(), which hides the sheet, emits
 * finished() and deletes it later. run() wraps open() and that signal in a coroutine.
 */
#include "kit/controls/sheets/bottom_sheet.h"

#include <algorithm>

#include "kit/controls/dialogs/overlay_host.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/theme/decoration_painter.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "core/theme/color_math.h"

namespace {

constexpr qreal kBarrierAlpha = 0.45;
constexpr qreal kPanelRadius = 20; // px, top corners
constexpr int kGripWidth = 40;     // px
constexpr int kGripHeight = 4;     // px

class SheetPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The box reaches 20 px below the widget, so its lower rounded corners are clipped away.
        const QRectF r = QRectF(rect()).adjusted(0, 0, 0, kPanelRadius); // round the top corners only
        decoration::paintBox(&p, r, kPanelRadius, AppColors::panelBackground(), AppDecorations::borderSubtle());
    }
};

} // namespace

// The grip at the top of the panel; dragging it changes the sheet's height.
class SheetHandle : public QWidget
{
public:
    explicit SheetHandle(BottomSheet *sheet) : QWidget(sheet->m_panel), m_sheet(sheet)
    {
        setFixedHeight(BottomSheet::kHandleHeight);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF grip((width() - kGripWidth) / 2.0, (height() - kGripHeight) / 2.0, kGripWidth, kGripHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::onSurface24());
        p.drawRoundedRect(grip, kGripHeight / 2.0, kGripHeight / 2.0);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        m_startY = e->globalPosition().y();
        m_startFraction = m_sheet->fraction();
        m_dragging = true;
    }
    // The move is measured from the press, not from the last event, so overshooting a bound adds
    // no drift. On a sheet 800 px high, dragging up 80 px adds 0.1, taking 0.6 to 0.7.
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!m_dragging || m_sheet->height() <= 0)
            return;
        const qreal moved = (m_startY - e->globalPosition().y()) / m_sheet->height();
        m_sheet->setFraction(m_startFraction + moved);
    }
    // setFraction() clamps, so this holds exactly when the drag ended at the lower bound.
    void mouseReleaseEvent(QMouseEvent *) override
    {
        m_dragging = false;
        if (m_sheet->fraction() <= m_sheet->minFraction())
            m_sheet->dismiss();
    }

private:
    BottomSheet *m_sheet;
    qreal m_startY = 0;
    qreal m_startFraction = 0;
    bool m_dragging = false;
};

BottomSheet::BottomSheet(QWidget *context) : QWidget(overlay::hostFor(context)), m_panel(new SheetPanel(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_layout = new QVBoxLayout(m_panel);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_handle = new SheetHandle(this);
    m_layout->addWidget(m_handle);
    // The host's resizes are watched because the sheet has no layout that would make it follow.
    parentWidget()->installEventFilter(this);
    hide();
}

// A sheet deleted without finish() still reports false, so a waiting run() ends. After finish()
// the flag keeps this silent.
BottomSheet::~BottomSheet()
{
    if (!m_finished) {
        m_finished = true;
        emit finished(false);
    }
}

void BottomSheet::setContent(QWidget *content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        m_layout->addWidget(content, 1);
}

void BottomSheet::setFraction(qreal fraction)
{
    m_fraction = qBound(m_minFraction, fraction, m_maxFraction);
    place();
}

void BottomSheet::setBounds(qreal minFraction, qreal maxFraction, qreal fraction)
{
    m_minFraction = minFraction;
    // Keeps the upper bound at or above the lower one, as qBound() requires: bounds of 0.5 and 0.4
    // become 0.5 and 0.5.
    m_maxFraction = std::max(minFraction, maxFraction);
    setFraction(fraction);
}

void BottomSheet::open()
{
    place();
    show();
    raise();
    setFocus();
}

// The flag is set before the signal, so a slot that calls finish() again returns at once. Deletion
// is deferred because the call may come from an event handler of the sheet or its handle.
void BottomSheet::finish(bool accepted)
{
    if (m_finished)
        return;
    m_finished = true;
    hide();
    emit finished(accepted);
    deleteLater();
}

QCoro::Task<bool> BottomSheet::run(QPointer<BottomSheet> sheet)
{
    if (!sheet)
        co_return false;
    auto *end = new dialogs::EndOnce;
    // Both connections are made before open(), so an early end is not missed. Anything but an
    // accepted finish ends with 0, which becomes false.
    QObject::connect(sheet, &BottomSheet::finished, end, [end](bool accepted) { end->end(accepted ? 1 : 0); });
    QObject::connect(sheet, &QObject::destroyed, end, [end] { end->end(0); });
    sheet->open();
    const int accepted = co_await qCoro(end, &dialogs::EndOnce::ended);
    end->deleteLater();
    co_return accepted == 1;
}

// In a 1000 x 800 host at 0.6 the panel is 480 px high and 720 px wide, placed at (140, 320).
void BottomSheet::place()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    const int h = qRound(height() * m_fraction);
    const int w = qMin(width(), kMaxWidth);
    m_panel->setGeometry((width() - w) / 2, height() - h, w, h);
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors::withAlpha(QColor(Qt::black), kBarrierAlpha));
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    // Presses that nothing in the panel accepts arrive here too, so the panel's area must be
    // excluded.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}
