/*
 * Turns a snapshot of the user's own voice state into a centred row of self-painted buttons and
 * their menus. The constructor creates the buttons once, and setState() then sets their looks,
 * visibility and sizes from the voice_view rules. Clicks and menu choices run the optional
 * callbacks in m_actions and do not touch the looks themselves; the row shows a new state when
 * setState() is called again. The soundboard and pet buttons have their own setters.
 */
#include "features/voice/voice_controls_row.h"

#include <QBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/voice/voice_room_paint.h"
#include "kit/controls/dialogs/in_window.h"

using namespace voice_view;

namespace {

constexpr Glyph kMusicNote{0xe405};


constexpr int kGlyph = 22;
constexpr int kOptions = 20;

} // namespace

VoiceRoundButton::VoiceRoundButton(const QString &name, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, while a mouse click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
}

// Replaces the icon list with the look's single icon but leaves label, own colours, arrow and dot
// alone. Callers that want other icons must therefore call setIcons() after this.
void VoiceRoundButton::setLook(const ControlLook &look)
{
    m_look = look;
    m_icons = {voice_paint::controlGlyph(look.icon)};
    setEnabled(look.enabled);
    setToolTip(i18n::tr(look.tooltipKey));
    setAccessibleName(toolTip());
    update();
}

void VoiceRoundButton::setLabel(const QString &label)
{
    m_label = label;
    updateGeometry();
    update();
}

// These colours take precedence over the look's fill and its matching ink, and they persist
// through later setLook() calls.
void VoiceRoundButton::setFillColour(const QColor &fill, const QColor &ink)
{
    m_fill = fill;
    m_ink = ink;
    update();
}

void VoiceRoundButton::setIcons(const QList<Glyph> &icons, bool arrow)
{
    m_icons = icons;
    m_arrow = arrow;
    updateGeometry();
    update();
}

void VoiceRoundButton::setDot(const PttDot &dot)
{
    m_dot = dot;
    update();
}

// A label decides the width by itself. Otherwise several icons add 30 and the arrow 14, so two
// icons with an arrow ask for kSize + 44.
QSize VoiceRoundButton::sizeHint() const
{
    if (!m_label.isEmpty())
        return {fontMetrics().horizontalAdvance(m_label) + kSize + 16, kSize};
    const int extra = int(m_icons.size() > 1 ? 30 : 0) + (m_arrow ? 14 : 0);
    return {kSize + extra, kSize};
}

void VoiceRoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = m_fill.value_or(voice_paint::controlFill(m_look.fill));
    // Later rules win: the button's own ink or one matched to the fill, then white if the look
    // asks for it, then the grey. Greying changes only the ink; whether the button takes clicks
    // depends on `enabled`.
    QColor ink = m_ink.value_or(AppColors::onFill(fill));
    if (m_look.whiteIcon)
        ink = Qt::white;
    if (m_look.greyed)
        ink = AppColors::textSecondary();
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Only a normal fill without an own colour gets the outline.
    p.setPen(m_look.fill == ControlFill::normal && !m_fill ? QPen(AppColors::divider(), 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (!m_label.isEmpty()) {
        // Centres icon, 8 px gap and text as one block. With text 60 px wide the block is 90, so
        // the icon starts 45 left of the centre and the text 15 left of it.
        const double x = box.center().x() - (kGlyph + 8 + fontMetrics().horizontalAdvance(m_label)) / 2.0;
        glyph::paint(&p, QRectF(x, box.center().y() - kGlyph / 2.0, kGlyph, kGlyph), m_icons.value(0), kGlyph, ink);
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(x + kGlyph + 8, box.top(), box.width(), box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   m_label);
        // A labelled button shows its first icon only, without separators, arrow or dot.
        return;
    }
    const int count = int(m_icons.size());
    const double size = count > 1 ? 18 : kGlyph;
    // Two icons with an arrow take 2 * 18 + 9 + 14 = 59 px, centred in the box.
    double width = count * size + (count - 1) * 9 + (m_arrow ? 14 : 0);
    double x = box.center().x() - width / 2;
    for (int i = 0; i < count; ++i) {
        glyph::paint(&p, QRectF(x, box.center().y() - size / 2, size, size), m_icons[i], size, ink);
        x += size;
        // Each 9 px gap between icons holds a faint separator line; none follows the last icon.
        if (i + 1 < count) {
            p.setPen(QPen(voice_paint::alpha(ink, 0.5), 1));
            p.drawLine(QPointF(x + 4, box.center().y() - 8), QPointF(x + 4, box.center().y() + 8));
            x += 9;
        }
    }
    if (m_arrow)
        glyph::paint(&p, QRectF(x, box.center().y() - 7, 14, 14), voice_paint::kArrowDownGlyph, 14, ink);
    if (m_dot.shown) {
        const QRectF dot(box.right() - 12, box.bottom() - 12, 12, 12);
        p.setPen(QPen(m_dot.live ? AppColors::primary() : AppColors::cardBackground(), 2));
        p.setBrush(m_dot.live ? QColor(0xFF10B981) : voice_paint::danger());
        p.drawEllipse(dot);
    }
}

VoiceControlsRow::VoiceControlsRow(VoiceControlsActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("voice-controls"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 10, 12, 10);
    m_row->setSpacing(12);
    m_row->addStretch(1);
    // Buttons stand in the row in the order of these calls. The action is passed as a member
    // pointer and looked up in m_actions on each click, so an unset callback makes the click do
    // nothing. A null pointer leaves the click unconnected, for buttons wired separately below.
    const auto make = [this](const char *name, std::function<void()> VoiceControlsActions::*action) {
        auto *b = new VoiceRoundButton(QString::fromLatin1(name), this);
        m_row->addWidget(b);
        if (action)
            connect(b, &QAbstractButton::clicked, this, [this, action] {
                if (m_actions.*action)
                    (m_actions.*action)();
            });
        return b;
    };
    m_mic = make("voice-room-mic", &VoiceControlsActions::toggleMic);
    m_deafen = make("voice-room-deafen", &VoiceControlsActions::toggleDeafen);
    m_combined = make("voice-room-video", nullptr);
    connect(m_combined, &QAbstractButton::clicked, this, [this] { openVideoMenu(); });
    m_camera = make("voice-room-camera", &VoiceControlsActions::toggleCamera);
    m_flip = make("voice-room-flip", &VoiceControlsActions::flipCamera);
    m_share = make("voice-room-share", &VoiceControlsActions::toggleScreenShare);
    // A child of the share button and not a layout item: it hides together with it, is positioned
    // by hand in setState(), and takes the clicks in its corner so that they open the menu without
    // toggling the share.
    m_shareOptions = new VoiceRoundButton(QStringLiteral("screen_share_menu"), m_share);
    m_shareOptions->setFixedSize(kOptions, kOptions);
    m_shareOptions->setIcons({voice_paint::kArrowDownGlyph}, false);
    connect(m_shareOptions, &QAbstractButton::clicked, this, [this] { openShareMenu(); });
    m_soundboard = make("voice-room-soundboard", nullptr);
    // Stays hidden until setSoundboard() brings a look.
    m_soundboard->hide();
    connect(m_soundboard, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openSoundboard)
            m_actions.openSoundboard(m_soundboard);
    });
    // setPetTricks() relies on this gap being the item directly before the leave button.
    m_row->addSpacing(12);
    m_leave = make("voice-room-leave", &VoiceControlsActions::leave);
    m_row->addStretch(1);
}

// Order matters for each button: setLook() first, because it resets the icons, then icons and
// label, and only then the width, which is taken from sizeHint().
void VoiceControlsRow::setState(const OwnVoice &own, bool narrow, bool canFlip)
{
    m_own = own;
    m_mic->setLook(micControl(own));
    m_mic->setDot(pttDot(own));
    m_deafen->setLook(deafenControl(own));
    const QList<VideoButton> video = videoButtons(narrow, own, canFlip);
    m_combined->setVisible(video.contains(VideoButton::combined));
    m_camera->setVisible(video.contains(VideoButton::camera));
    m_flip->setVisible(video.contains(VideoButton::flip));
    m_share->setVisible(video.contains(VideoButton::share));
    m_camera->setLook(cameraControl(own));
    ControlLook flip;
    flip.icon = ControlIcon::cameraSwitch;
    flip.tooltipKey = QStringLiteral("voice_switch_camera");
    m_flip->setLook(flip);
    m_share->setLook(shareControl(own));
    m_shareOptions->setVisible(shareOptionsShown(own));
    // Puts the options button in the bottom right corner of the share button.
    m_shareOptions->move(VoiceRoundButton::kSize - kOptions, VoiceRoundButton::kSize - kOptions);
    m_shareOptions->setToolTip(i18n::tr(QStringLiteral("screen_share_options")));
    const CombinedLook combined = combinedVideo(own);
    ControlLook look;
    look.fill = combined.fill;
    m_combined->setLook(look);
    QList<Glyph> icons;
    for (ControlIcon i : combined.icons)
        icons.append(voice_paint::controlGlyph(i));
    m_combined->setIcons(icons, true);
    ControlLook leave;
    // Only fills the look's icon field; setIcons() below replaces it with the call-end glyph.
    leave.icon = ControlIcon::mic;
    leave.tooltipKey = QStringLiteral("disconnect");
    m_leave->setLook(leave);
    m_leave->setIcons({glyphs::callEnd}, false);
    m_leave->setFillColour(voice_paint::danger(), Qt::white);
    // Without a label the hint falls back to kSize, so a narrow row gets a round leave button
    // instead of a wide one.
    m_leave->setLabel(narrow ? QString() : i18n::tr(QStringLiteral("disconnect")));
    m_leave->setFixedWidth(m_leave->sizeHint().width());
    m_combined->setFixedWidth(m_combined->sizeHint().width());
    for (VoiceRoundButton *b : {m_mic, m_deafen, m_camera, m_flip, m_share})
        b->setFixedSize(VoiceRoundButton::kSize, VoiceRoundButton::kSize);
    m_leave->setFixedHeight(VoiceRoundButton::kSize);
    m_combined->setFixedHeight(VoiceRoundButton::kSize);
}

void VoiceControlsRow::addTrailing(QWidget *widget)
{
    // Inserts before the closing stretch, which keeps the row centred. Repeated calls line the
    // widgets up after the leave button in call order.
    if (widget)
        m_row->insertWidget(m_row->count() - 1, widget);
}

void VoiceControlsRow::setSoundboard(const std::optional<soundboard::ButtonLook> &look)
{
    // Both a look and a callback are needed for the button to show. Without a look it keeps its
    // previous one while hidden.
    m_soundboard->setVisible(look.has_value() && bool(m_actions.openSoundboard));
    if (!look)
        return;
    ControlLook control;
    control.tooltipKey = look->tooltipKey;
    control.greyed = look->disabled;
    m_soundboard->setLook(control);
    m_soundboard->setIcons({kMusicNote}, false);
    m_soundboard->setFixedSize(VoiceRoundButton::kSize, VoiceRoundButton::kSize);
}

// The row owns the button it is given and deletes the previous one; null just removes it. The
// early return for the same button matters, as it would otherwise be deleted and then inserted.
void VoiceControlsRow::setPetTricks(QWidget *button)
{
    if (button == m_petTricks)
        return;
    delete m_petTricks.data();
    m_petTricks = button;
    if (!button)
        return;
    button->setParent(this);
    // Takes the index of the gap before the leave button. With leave at 9 and the gap at 8, the
    // new button lands at 8 and pushes the gap to 9, so the leave button stays set apart.
    m_row->insertWidget(m_row->indexOf(m_leave) - 1, button);
    // setParent() hides a widget, so it has to be shown again.
    button->show();
}

QMenu *VoiceControlsRow::openShareMenu()
{
    return openMenu(shareMenu(bool(m_actions.changeShareSource)), m_share);
}

QMenu *VoiceControlsRow::openVideoMenu()
{
    return openMenu(videoMenu(m_own, bool(m_actions.changeShareSource)), m_combined);
}

// Closes the menu still open before showing another. A menu deletes itself on closing, so callers
// must not hold the returned pointer beyond that.
QMenu *VoiceControlsRow::openMenu(const QList<ControlMenuEntry> &entries, QWidget *anchor)
{
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("voice-controls-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ControlMenuEntry &e : entries) {
        QAction *a = menu->addAction(i18n::tr(e.labelKey));
        a->setObjectName(e.value);
        // Only a checked entry becomes checkable; the others are plain actions.
        a->setCheckable(e.checked);
        a->setChecked(e.checked);
        // The value is captured by copy because `e` refers into a list that may be gone when the
        // action fires.
        connect(a, &QAction::triggered, this, [this, value = e.value] { choose(value); });
    }
    m_menu = menu;
    overlay::popupInside(menu, anchor);
    return menu;
}

// Serves both menus: "stop" and "screen" run the same toggle. An unknown value or an unset
// callback does nothing.
void VoiceControlsRow::choose(const QString &value)
{
    const auto run = [](const std::function<void()> &f) {
        if (f)
            f();
    };
    if (value == QLatin1String("source"))
        run(m_actions.changeShareSource);
    else if (value == QLatin1String("quality"))
        run(m_actions.changeShareQuality);
    else if (value == QLatin1String("stop") || value == QLatin1String("screen"))
        run(m_actions.toggleScreenShare);
    else if (value == QLatin1String("camera"))
        run(m_actions.toggleCamera);
    else if (value == QLatin1String("switch"))
        run(m_actions.flipCamera);
}
