/*
 * Shows the state of a voice session as two labels and a row of controls, and passes clicks out
 * through callbacks. State comes in one way: setState() stores a VoicePanelState and refresh()
 * writes texts, icons, tooltips and colours from it. A click changes nothing in the panel itself;
 * its look follows once a new state is handed in. The push-to-talk dot is a child outside the
 * layouts, so an event filter on the microphone button keeps it at that button's corner.
 */
#include "features/channel_list/voice_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"

namespace {

constexpr int kButtonSide = 34; // px: an 18 px glyph with 8 px around it
constexpr int kGlyphSize = 18;
const QColor kConnectedGreen(0x10, 0xB9, 0x81);
constexpr qreal kDotSide = 9;     // px, the push-to-talk dot
constexpr qreal kDotOutside = 3;  // px it reaches past the button's corner
constexpr qreal kDotBorder = 1.5; // px, in the button's background colour
// Equals kDotSide + 2 * kDotBorder, 9 + 3 = 12. The three must change together, or paintEvent()
// draws past the widget and is clipped.
constexpr int kDotBox = 12;       // px, the dot with its border

// The push-to-talk dot: green while the key is held, red while it is not; ringed in the button's
// background so that it stands off the button it sits on.
class PttDotMark : public QWidget
{
public:
    explicit PttDotMark(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("voice-panel-ptt-dot"));
        // The dot covers a corner of the microphone button; without this attribute a click there
        // would land on the dot and not switch the microphone.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kDotBox, kDotBox);
    }
    void setLive(bool live)
    {
        // refresh() calls this on every state change, so an unchanged value asks for no repaint.
        if (live == m_live)
            return;
        m_live = live;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = kDotSide + 2 * kDotBorder;
        // The pen is centred on the ellipse's outline, so the box is inset by half a border. With
        // side 12 it starts at 0.75 and is 10.5 wide; the 1.5 px ring then runs out to 12 and
        // leaves a disc of 9 in the middle.
        const QRectF box((width() - side) / 2 + kDotBorder / 2, (height() - side) / 2 + kDotBorder / 2,
                         side - kDotBorder, side - kDotBorder);
        p.setPen(QPen(AppColors::cardBackground(), kDotBorder));
        p.setBrush(m_live ? kConnectedGreen : AppColors::danger());
        p.drawEllipse(box);
    }

private:
    bool m_live = false;
};

// An icon of the kit's icon font as the button's text, so the style sheet's colour paints it.
void setGlyph(QToolButton *b, Glyph g)
{
    b->setFont(glyph::iconFont(kGlyphSize));
    // One QChar is one UTF-16 unit, so the glyph's code has to fit in 16 bits.
    b->setText(QString(QChar(g.code)));
}

// Made without a parent: the button gets one when its row joins the panel's layout, and until then
// nothing owns it.
QToolButton *controlButton(const QString &name, Glyph g)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    setGlyph(b, g);
    b->setFixedSize(kButtonSide, kButtonSide);
    return b;
}

// Alert look (red on a red wash) for an active or disconnect button; the raised surface else.
void setLook(QToolButton *b, bool alert)
{
    QColor wash = AppColors::danger();
    wash.setAlphaF(0.16);
    // The wash is written as HexArgb because a plain name() drops the alpha and would give a solid
    // red. The colours are fixed in the text of the sheet, so a theme change needs a new call.
    b->setStyleSheet(
        alert ? QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 10px; }")
                    .arg(AppColors::danger().name(), wash.name(QColor::HexArgb))
              : QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 10px; }")
                    .arg(AppColors::onSurface().name(), AppColors::cardBackground().name()));
}

} // namespace

VoicePanel::VoicePanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("voice-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    m_name = new QLabel;
    m_name->setObjectName(QStringLiteral("voice-panel-channel"));
    // A channel name is free text: as plain text, characters that look like markup are shown as
    // typed.
    m_name->setTextFormat(Qt::PlainText);
    QFont f = m_name->font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    m_name->setFont(f);
    // This green is no theme colour, so it is set once here, while refresh() sets the themed
    // colours again.
    QPalette green = m_name->palette();
    green.setColor(QPalette::WindowText, kConnectedGreen);
    m_name->setPalette(green);
    top->addWidget(m_name, 1);
    m_presenceOnly = new QLabel;
    m_presenceOnly->setObjectName(QStringLiteral("voice-panel-presence-only"));
    top->addWidget(m_presenceOnly);
    column->addLayout(top);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_mic = controlButton(QStringLiteral("voice-panel-mic"), glyphs::mic);
    m_deafen = controlButton(QStringLiteral("voice-panel-deafen"), glyphs::headset);
    // A label, since the camera mark is not clickable; setGlyph() takes a tool button, so the icon
    // font is set by hand.
    m_camera = new QLabel(QString(QChar(glyphs::videocam.code)));
    m_camera->setFont(glyph::iconFont(kGlyphSize));
    m_camera->setObjectName(QStringLiteral("voice-panel-camera"));
    m_leave = controlButton(QStringLiteral("voice-panel-leave"), glyphs::callEnd);
    // Created before the event filter goes in, so placeDot() finds it at the first move of the
    // button.
    m_pttDot = new PttDotMark(this);
    m_mic->installEventFilter(this);
    row->addWidget(m_mic);
    row->addWidget(m_deafen);
    row->addWidget(m_camera);
    row->addStretch(1);
    row->addWidget(m_leave);
    column->addLayout(row);
    // The callback is looked up at the click, not now: it may be set or replaced after
    // construction, and a click without one does nothing.
    connect(m_mic, &QToolButton::clicked, this, [this] {
        if (m_onToggleMic)
            m_onToggleMic();
    });
    connect(m_deafen, &QToolButton::clicked, this, [this] {
        if (m_onToggleDeafen)
            m_onToggleDeafen();
    });
    connect(m_leave, &QToolButton::clicked, this, [this] {
        if (m_onLeave)
            m_onLeave();
    });
    // Draws the default state. setState() could not do it, as a state equal to the stored one
    // returns early.
    refresh();
}

void VoicePanel::setState(const VoicePanelState &state)
{
    // Equal states stop here, which spares the style sheets from being parsed again on repeated
    // updates.
    if (state == m_state)
        return;
    m_state = state;
    refresh();
}

void VoicePanel::changeEvent(QEvent *event)
{
    // The buttons' looks are style sheets of the theme's colours: a new palette restyles them.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refresh();
    // refresh() sets palettes and style sheets on the children alone, so it sends no further
    // PaletteChange to this panel.
    QWidget::changeEvent(event);
}

// The layout decides where the button goes, after construction and at each relayout; its Move and
// Resize events are the moment to follow it. The event is only observed: it goes on to the button
// through the base class.
bool VoicePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mic && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeDot();
    return QWidget::eventFilter(watched, event);
}

void VoicePanel::placeDot()
{
    // At the button's lower trailing corner, reaching a little past it.
    const QRect b = m_mic->geometry();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The box is larger than the visible dot by 1.5 px a side, so its reach is 3 + 1.5 = 4.5, cut
    // to 4.
    const int reach = int(kDotOutside + (kDotBox - kDotSide) / 2);
    // QRect::right() is the last pixel inside, hence the + 1. A button at x 12 and 34 wide has
    // right() 45, so the box starts at 46 + 4 - 12 = 38 and ends 4 px past the button. Right to
    // left, the box starts 4 px before the left edge.
    const int x = rtl ? b.left() - reach : b.right() + 1 + reach - kDotBox;
    m_pttDot->move(x, b.bottom() + 1 + reach - kDotBox);
    // The button became a child of the panel after the dot and would otherwise be stacked above
    // it.
    m_pttDot->raise();
}

// Passes the push-to-talk fields to the shared rule in voice_view; a session without media skips
// that rule and gets a default PttDot.
voice_view::PttDot VoicePanel::pttDot() const
{
    voice_view::OwnVoice own;
    own.pttEnabled = m_state.pushToTalk;
    own.pttActive = m_state.pttActive;
    own.pttMuted = m_state.pttMuted;
    return m_state.hasMedia ? voice_view::pttDot(own) : voice_view::PttDot{};
}

bool VoicePanel::showsMicOff() const
{
    // In push-to-talk mode the microphone waits for its key (not off) unless the button muted it.
    return m_state.pushToTalk ? m_state.pttMuted : !m_state.micEnabled;
}

// Writes every part that depends on state, language or theme, so it can run at any time after
// construction and in any order with setState().
void VoicePanel::refresh()
{
    m_name->setText(m_state.channelName.isEmpty() ? i18n::tr(QStringLiteral("unknown")) : m_state.channelName);
    QPalette dim = m_presenceOnly->palette();
    dim.setColor(QPalette::WindowText, AppColors::textSecondary());
    m_presenceOnly->setPalette(dim);
    m_presenceOnly->setText(m_state.hasMedia ? QString() : i18n::tr(QStringLiteral("voice_presence_only")));
    m_presenceOnly->setVisible(!m_state.hasMedia);
    const bool micOff = showsMicOff();
    m_mic->setEnabled(m_state.hasMedia);
    // With push-to-talk on and not muted, micOff is false even if micEnabled is false: the tooltip
    // then names push-to-talk and the icon is the open microphone.
    m_mic->setToolTip(i18n::tr(micOff               ? QStringLiteral("unmute")
                               : m_state.pushToTalk ? QStringLiteral("push_to_talk")
                                                    : QStringLiteral("mute")));
    setGlyph(m_mic, micOff ? glyphs::micOff : glyphs::mic);
    // Without media the default micEnabled of false still gives the crossed icon, but a button
    // that cannot be used gets no red.
    setLook(m_mic, m_state.hasMedia && micOff);
    const voice_view::PttDot dot = pttDot();
    // The header knows the dot as a QWidget because its class is local to this file. The cast
    // holds since the constructor alone sets m_pttDot, to a PttDotMark.
    static_cast<PttDotMark *>(m_pttDot)->setLive(dot.live);
    m_pttDot->setVisible(dot.shown);
    m_deafen->setEnabled(m_state.hasMedia);
    m_deafen->setToolTip(
        i18n::tr(m_state.deafened ? QStringLiteral("unmute_all_sound") : QStringLiteral("mute_all_sound")));
    setGlyph(m_deafen, m_state.deafened ? glyphs::headsetOff : glyphs::headset);
    setLook(m_deafen, m_state.deafened);
    m_camera->setVisible(m_state.cameraEnabled);
    m_leave->setToolTip(i18n::tr(QStringLiteral("disconnect")));
    setLook(m_leave, true);
}
