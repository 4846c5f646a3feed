/*
 * Builds the pages shown during start-up and in place of a broken screen. Each constructor lays
 * out its labels, gives them fixed colours through setTextLook and fills in translated text;
 * paintEvent then fills the whole widget behind them. A LanguageChange event looks the translated
 * strings up again, while the waiting label and the error text stay as the caller passed them. The
 * text getters read back from the labels, so they return what is on screen.
 */
#include "app/boot/boot_screens.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/l10n/translations.h"

namespace {

// The holding screen stands alone, before any theme is installed: its colours are its own.
const QColor kHoldingBackground(0x15, 0x16, 0x1A);
const QColor kSpinnerColor(0x9B, 0x8C, 0xFF);
const QColor kHoldingTitleColor(0xE6, 0xE6, 0xEA);
const QColor kHoldingDetailColor(0x9A, 0x9A, 0xA6);
constexpr int kHoldingTitlePx = 15;
constexpr int kHoldingDetailPx = 12;
constexpr int kSpinnerSize = 22;
constexpr int kSpinnerStepMs = 16;

const QColor kPanelBackground(0x2A, 0x14, 0x14);
const QColor kPanelIconColor(0xFF, 0x8A, 0x80);
const QColor kPanelTitleColor(0xFF, 0xCD, 0xD2);
const QColor kPanelErrorColor(0xEF, 0x9A, 0x9A);
constexpr int kPanelTitlePx = 14;
constexpr int kPanelErrorPx = 11;
constexpr int kPanelIconSize = 22;

// Edits copies of the label's current font and palette and sets them back, so the font family and
// the other palette roles survive. Both text roles get the colour, so it holds whichever of the
// two the label draws with.
void setTextLook(QLabel *label, const QColor &color, int pixelSize, int weight = QFont::Normal)
{
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

// The timer is a child of the widget and starts in the constructor, so it ticks until the widget
// is destroyed. Each tick only moves the angle and asks for a repaint; the drawing itself stays in
// paintEvent.
class Spinner : public QWidget
{
public:
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(kSpinnerSize, kSpinnerSize);
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            // Wraps at a full turn: 354 + 6 becomes 0. Sixty ticks of 16 ms make one turn in about
            // 0.96 s.
            m_angle = (m_angle + 6) % 360;
            update();
        });
        timer->start(kSpinnerStepMs);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(kSpinnerColor, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // The pen is centred on the arc and reaches 1.25 px outside it, so the 2 px inset keeps
        // the stroke from being clipped at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock; the minus
        // sign makes the arc turn clockwise. At m_angle 90 it starts at -1440, which is six
        // o'clock, and the 270 degree span leaves a quarter open.
        p.drawArc(box, -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

class ErrorIcon : public QWidget
{
public:
    explicit ErrorIcon(QWidget *parent) : QWidget(parent) { setFixedSize(kPanelIconSize, kPanelIconSize); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half of the 2 px pen falls outside the circle, so a 1 px inset is just enough. In the 22
        // px widget this gives a 20 px circle, with the bar running from y 6 to 12.6 and the dot
        // centred at y 15.8.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(kPanelIconColor, 2));
        p.drawEllipse(box);
        const double cx = box.center().x();
        p.drawLine(QPointF(cx, box.top() + box.height() * 0.25), QPointF(cx, box.top() + box.height() * 0.58));
        // Set only after the ring is drawn; with this brush already active the ring would be a
        // filled disc.
        p.setBrush(kPanelIconColor);
        p.drawEllipse(QPointF(cx, box.top() + box.height() * 0.74), 1.3, 1.3);
    }
};

} // namespace

BootSplash::BootSplash(QWidget *parent) : QWidget(parent), m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("boot_splash"));
    auto *column = new QVBoxLayout(this);
    // This stretch and the equal one below the title share the spare height and keep the title
    // vertically centred.
    column->addStretch(1);
    setTextLook(m_title, kHoldingTitleColor, kHoldingTitlePx);
    m_title->setText(i18n::tr(QStringLiteral("boot_starting")));
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

QString BootSplash::titleText() const
{
    return m_title->text();
}

void BootSplash::paintEvent(QPaintEvent *)
{
    // The temporary painter ends with this statement, before the child label paints itself on top.
    QPainter(this).fillRect(rect(), kHoldingBackground);
}

void BootSplash::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_title->setText(i18n::tr(QStringLiteral("boot_starting")));
    QWidget::changeEvent(event);
}

BootHoldingScreen::BootHoldingScreen(const QString &label, QWidget *parent)
    : QWidget(parent), m_label(label), m_title(new QLabel(this)), m_waitingOn(new QLabel(this))
{
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *spinner = new Spinner(this);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    setTextLook(m_title, kHoldingTitleColor, kHoldingTitlePx);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    setTextLook(m_waitingOn, kHoldingDetailColor, kHoldingDetailPx);
    // Lets the user select and copy what the boot is waiting on.
    m_waitingOn->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_waitingOn, 0, Qt::AlignHCenter);
    column->addStretch(1);
    retranslate();
}

QString BootHoldingScreen::waitingOnText() const
{
    return m_waitingOn->text();
}

// Also called at the end of the constructor, so the first text and later language changes take the
// same path. m_label is kept as a member because the whole sentence has to be rebuilt around it.
void BootHoldingScreen::retranslate()
{
    m_title->setText(i18n::tr(QStringLiteral("boot_still_starting")));
    m_waitingOn->setText(i18n::trArgs(QStringLiteral("boot_waiting_on"), {{QStringLiteral("label"), m_label}}));
}

void BootHoldingScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), kHoldingBackground);
}

void BootHoldingScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

VisibleErrorPanel::VisibleErrorPanel(const QString &error, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_error(new QLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new ErrorIcon(this), 0, Qt::AlignVCenter);

    // Created without a parent; addLayout below hands it to the row, which then owns it.
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    setTextLook(m_title, kPanelTitleColor, kPanelTitlePx, QFont::DemiBold);
    m_title->setWordWrap(true);
    column->addWidget(m_title);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(kPanelErrorPx);
    m_error->setFont(mono);
    setTextLook(m_error, kPanelErrorColor, kPanelErrorPx);
    // setTextLook has just put a font with Normal weight on the label, so the system's fixed-width
    // font is set again to end up exactly as prepared above.
    m_error->setFont(mono);
    m_error->setWordWrap(true);
    // Without this, QLabel guesses the format, and an error holding something like <b> could be
    // rendered as markup instead of shown literally.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_error->setText(error);

    auto *scroll = new QScrollArea(this);
    // The scroll area takes ownership of the label here. It is itself a child of the panel, so
    // m_error stays valid as long as the panel does.
    scroll->setWidget(m_error);
    // Keeps the label as wide as the viewport, so long errors wrap and scroll vertically. The
    // horizontal bar can therefore be off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which turns background filling on for the widget it receives;
    // otherwise the label would cover the panel's dark red.
    m_error->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    row->addLayout(column, 1);
    retranslate();
}

QString VisibleErrorPanel::errorText() const
{
    return m_error->text();
}

void VisibleErrorPanel::retranslate()
{
    m_title->setText(i18n::tr(QStringLiteral("boot_error_panel_title")));
}

void VisibleErrorPanel::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), kPanelBackground);
}

void VisibleErrorPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
