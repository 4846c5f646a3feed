/*
 * Lets the user place a picture by keeping one placement, m_p, that the controls change and the
 * views draw from. Sliders, buttons, the wheel and stage drags all end in set(), which makes the
 * new value legal for the picture and shape, stores it and calls refresh(). refresh() then writes
 * the value back into the sliders and the degree label and repaints the stage and the thumbs,
 * which keep no placement of their own and read the editor's while painting. m_syncing marks that
 * write-back, so that a slider moved by refresh() does not call set() again.
 */
#include "features/cosmetics/avatar_placement_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/cosmetics/avatar_bake.h"
#include "core/l10n/translations.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/theme/app_colors.h"
#include "features/server_settings/flow_layout.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/cosmetics/hat_views.h"
#include "kit/cosmetics/worn_painter.h"
#include "kit/theme/style_roles.h"

namespace cosmetics {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr int kPadding = 24;
constexpr int kStageInset = 26;   // px around the crop without a hat
// With a hat the crop is smaller and sits low, leaving the wider gap above it: on a 320 px stage
// it is 198.4 px wide and runs from 99.2 to 297.6 px down.
constexpr double kHatCrop = 0.62; // of the stage, with a hat
constexpr double kHatCropTop = 0.31;
// QSlider holds whole numbers, so both sliders work in scaled steps: a zoom of 1.5 is the value
// 1500 and a turn of 12.3° is 123. Reading and writing a slider must use the same scale.
constexpr int kZoomScale = 1000; // slider steps per zoom unit
constexpr int kDegreeScale = 10; // slider steps per degree
constexpr int kThumbSides[] = {72, 40, 24};
constexpr double kThumbHatRoom = 0.55; // of the side, above a thumb with a hat
constexpr int kThumbGap = 16;

constexpr Glyph kZoomOut{0xe900};
constexpr Glyph kZoomIn{0xe8ff};
constexpr Glyph kRotateLeft{0xe419};
constexpr Glyph kRotateRight{0xe41a};
constexpr Glyph kFlip{0xe3e8};
constexpr Glyph kRestart{0xf053};

// Each colour falls back to the theme by itself, so a tint with only one valid colour still uses
// that one.
QColor hatPrimary(const std::optional<HatTint> &tint)
{
    return tint && tint->primary.isValid() ? tint->primary : AppColors::primary();
}
QColor hatSecondary(const std::optional<HatTint> &tint)
{
    return tint && tint->secondary.isValid() ? tint->secondary : AppColors::secondary();
}

KitText *sectionLabel(const QString &text)
{
    auto *label = new KitText(text.toUpper(), TextStyleSpec{12, 700}, [] { return AppColors::textSecondary(); });
    return label;
}
} // namespace

// fmod keeps the sign of its input, so a negative remainder is lifted by a full turn before the
// upper half is folded down. -210° becomes 150° and 270° becomes -90°; -180° comes out as 180°,
// which keeps one value for the half turn. Infinity and NaN give 0, so they cannot spread into a
// placement.
double wrapAngle(double a)
{
    if (!std::isfinite(a))
        return 0;
    double r = std::fmod(a, 2 * kPi);
    if (r < 0)
        r += 2 * kPi;
    return r > kPi ? r - 2 * kPi : r;
}

QPainterPath cropShapePath(const QRectF &rect, AvatarShape shape)
{
    QPainterPath path;
    if (shape == AvatarShape::circle)
        path.addEllipse(rect);
    else
        path.addRoundedRect(rect, 0.22 * rect.width(), 0.22 * rect.width());
    return path;
}

// ---- the stage

class AvatarEditorStage : public QWidget
{
public:
    // The stage is a child of the editor and holds a plain pointer back to it. It turns mouse
    // events into calls on the editor and never changes the placement itself.
    explicit AvatarEditorStage(AvatarPlacementEditor *editor) : QWidget(editor), m_editor(editor)
    {
        setObjectName(QStringLiteral("avatar_editor_stage"));
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        p.setClipPath(clip);
        p.fillRect(rect(), AppColors::background());
        const QRectF crop = m_editor->cropRect();
        paintPlacedImage(p, crop, m_editor->image(), m_editor->placement());
        const QPainterPath outline = cropShapePath(crop, m_editor->shape());
        // Under the odd-even rule the area inside the outline is covered twice and stays unfilled,
        // so one fill darkens everything but the crop. The picture outside the crop still shows
        // through, as the veil is only 60% opaque (153 of 255).
        QPainterPath veil;
        veil.setFillRule(Qt::OddEvenFill);
        veil.addRect(QRectF(rect()));
        veil.addPath(outline);
        p.fillPath(veil, QColor(0, 0, 0, 153));
        if (m_editor->dragging()) {
            p.save();
            // Intersecting keeps the rounded stage clip and also ends the guide lines at the
            // crop's outline, so they do not run past a round crop. The restore drops this clip
            // before the outline is stroked, which would otherwise lose the outer half of its 2 px
            // line.
            p.setClipPath(outline, Qt::IntersectClip);
            p.setPen(QPen(QColor(255, 255, 255, 64), 1));
            for (const double t : {1.0 / 3, 2.0 / 3}) {
                p.drawLine(QPointF(crop.left() + t * crop.width(), crop.top()),
                           QPointF(crop.left() + t * crop.width(), crop.bottom()));
                p.drawLine(QPointF(crop.left(), crop.top() + t * crop.height()),
                           QPointF(crop.right(), crop.top() + t * crop.height()));
            }
            p.restore();
        }
        p.setPen(QPen(QColor(255, 255, 255, 217), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        setCursor(Qt::ClosedHandCursor);
        m_editor->startDrag(event->position());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_editor->dragging())
            m_editor->dragTo(event->position());
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        setCursor(Qt::OpenHandCursor);
        m_editor->endDrag();
    }
    // Pixel deltas are used when the device reports them, otherwise the wheel angle is converted.
    // The sign is turned because scrollBy() zooms in on negative values: one notch up gives
    // scrollBy(-100), which multiplies the zoom by 1.0015^100, about 1.16.
    void wheelEvent(QWheelEvent *event) override
    {
        // A notch (120) counts as 100 logical pixels of scrolling; up zooms in.
        const double delta =
            event->pixelDelta().isNull() ? event->angleDelta().y() * 100.0 / 120 : double(event->pixelDelta().y());
        m_editor->scrollBy(-delta);
        event->accept();
    }

private:
    AvatarPlacementEditor *m_editor;
};

// ---- a preview at an avatar's size

class AvatarEditorThumb : public QWidget
{
public:
    // The widget grows upwards to make room for a hat: a 72 px thumb gets ceil(0.55 × 72) = 40 px
    // more and is 72 × 112. The hat is not owned here and has to outlive the thumb; null means a
    // bare avatar.
    AvatarEditorThumb(AvatarPlacementEditor *editor, int side, const Hat *hat, std::optional<HatTint> tint)
        : QWidget(editor), m_editor(editor), m_side(side), m_hat(hat), m_tint(std::move(tint))
    {
        const int room = hat ? int(std::ceil(kThumbHatRoom * side)) : 0;
        setFixedSize(side, side + room);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The avatar box is anchored to the bottom edge, so the extra height lies above it. The
        // hat's back layer goes under the picture and its front layer over it, both outside the
        // saved clip, so that the hat may reach beyond the avatar's outline.
        const QRectF box(0, height() - m_side, m_side, m_side);
        if (m_hat)
            paintHatLayer(&p, box, *m_hat, HatLayer::back, hatPrimary(m_tint), hatSecondary(m_tint));
        p.save();
        p.setClipPath(cropShapePath(box, m_editor->shape()));
        paintPlacedImage(p, box, m_editor->image(), m_editor->placement());
        p.restore();
        if (m_hat)
            paintHatLayer(&p, box, *m_hat, HatLayer::front, hatPrimary(m_tint), hatSecondary(m_tint));
    }

private:
    AvatarPlacementEditor *m_editor;
    int m_side;
    const Hat *m_hat;
    std::optional<HatTint> m_tint;
};

// ---- the editor

AvatarPlacementEditor::AvatarPlacementEditor(QImage image, bool animated, AvatarShape shape, Options options,
                                             QWidget *parent)
    : QWidget(parent), m_image(std::move(image)), m_animated(animated), m_shape(shape), m_options(std::move(options))
{
    setObjectName(QStringLiteral("avatar_placement_editor"));
    // The default placement is made legal before any widget is built, since the later steps and
    // the final refresh() read m_p.
    m_p = AvatarPlacement{}.legal(QSizeF(m_image.size()), m_shape);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(8);
    column->addWidget(new KitText(m_options.title.value_or(i18n::tr(QStringLiteral("avatar_editor_title"))),
                                  TextStyleSpec{20, 700}, [] { return AppColors::onSurface(); }));
    column->addWidget(new KitText(i18n::tr(QStringLiteral("avatar_editor_hint")), TextStyleSpec{14, 500},
                                  [] { return AppColors::textSecondary(); }));

    m_stage = new AvatarEditorStage(this);
    // The size is fixed before the hat is added because cropRect() measures the stage's current
    // width. resizeEvent() shrinks the stage later if the editor is narrower.
    m_stage->setFixedSize(kMaxStage, kMaxStage);
    column->addWidget(m_stage, 0, Qt::AlignHCenter);
    if (showsHat()) {
        auto *hat = new HatOverlay(m_stage);
        hat->setObjectName(QStringLiteral("avatar_editor_hat"));
        // The overlay lies over the stage, so without this it would take the presses and wheel
        // turns meant for dragging and zooming.
        hat->setAttribute(Qt::WA_TransparentForMouseEvents);
        hat->setHat(cropRect().width(), m_options.hatId, m_options.hatTint);
    }

    auto *previews = new QHBoxLayout;
    previews->setSpacing(kThumbGap);
    previews->addStretch(1);
    const Hat *hat = showsHat() ? hatById(m_options.hatId) : nullptr;
    for (const int side : kThumbSides) {
        auto *thumb = new AvatarEditorThumb(this, side, hat, m_options.hatTint);
        thumb->setObjectName(QStringLiteral("avatar_editor_preview_%1").arg(side));
        m_thumbs.append(thumb);
        previews->addWidget(thumb, 0, Qt::AlignBottom);
    }
    previews->addStretch(1);
    column->addLayout(previews);

    const auto sliderRow = [](QWidget *start, QSlider *slider, QWidget *end) {
        auto *row = new QHBoxLayout;
        row->setDirection(QBoxLayout::LeftToRight); // whatever the language
        row->addWidget(start);
        row->addWidget(slider, 1);
        row->addWidget(end);
        return row;
    };
    column->addSpacing(12);
    column->addWidget(sectionLabel(i18n::tr(QStringLiteral("avatar_editor_zoom"))));
    m_zoom = new QSlider(Qt::Horizontal);
    m_zoom->setObjectName(QStringLiteral("avatar_editor_zoom"));
    // Only a change by the user goes on to set(); the range and value changes made in refresh()
    // arrive here with m_syncing on and are dropped.
    connect(m_zoom, &QSlider::valueChanged, this, [this](int value) {
        if (!m_syncing)
            set(m_p.withZoom(double(value) / kZoomScale));
    });
    column->addLayout(sliderRow(new GlyphIcon(kZoomOut, 18, AppColors::textSecondary()), m_zoom,
                                new GlyphIcon(kZoomIn, 18, AppColors::textSecondary())));

    column->addSpacing(12);
    auto *rotateHead = new QHBoxLayout;
    rotateHead->addWidget(sectionLabel(i18n::tr(QStringLiteral("avatar_editor_rotate"))));
    m_degrees = new QLabel;
    m_degrees->setObjectName(QStringLiteral("avatar_editor_degrees"));
    rotateHead->addWidget(m_degrees);
    rotateHead->addStretch(1);
    column->addLayout(rotateHead);
    m_rotation = new QSlider(Qt::Horizontal);
    m_rotation->setObjectName(QStringLiteral("avatar_editor_rotation"));
    // The range never changes, so it is set once and before the signal is connected. The zoom
    // range depends on the placement and is left to refresh().
    m_rotation->setRange(-180 * kDegreeScale, 180 * kDegreeScale);
    connect(m_rotation, &QSlider::valueChanged, this, [this](int value) {
        if (m_syncing)
            return;
        // Near the upright position the turn snaps to 0: the slider value 15 means 1.5°, below
        // kSnapDegrees, and the refresh() that follows moves the handle back to 0. The value 25 is
        // kept as 2.5°.
        const double degrees = double(value) / kDegreeScale;
        set(m_p.withRotation(std::abs(degrees) < kSnapDegrees ? 0.0 : degrees * kPi / 180));
    });
    // The quarter turns add to the current angle instead of rounding it, so 10° goes to -80°.
    // Wrapping keeps the result within the rotation slider's range: -120° less 90° is -210°,
    // stored as 150°.
    auto *left = new GlyphButton(QString(), kRotateLeft, 20, ButtonVariant::text);
    left->setObjectName(QStringLiteral("avatar_editor_rotate_left"));
    connect(left, &QAbstractButton::clicked, this,
            [this] { set(m_p.withRotation(wrapAngle(m_p.rotation - kPi / 2))); });
    auto *right = new GlyphButton(QString(), kRotateRight, 20, ButtonVariant::text);
    right->setObjectName(QStringLiteral("avatar_editor_rotate_right"));
    connect(right, &QAbstractButton::clicked, this,
            [this] { set(m_p.withRotation(wrapAngle(m_p.rotation + kPi / 2))); });
    m_left = left;
    m_right = right;
    column->addLayout(sliderRow(left, m_rotation, right));

    auto *actionsBox = new QWidget;
    auto *actions = new FlowLayout(actionsBox, 8);
    auto *mirror = new GlyphButton(i18n::tr(QStringLiteral("avatar_editor_flip")), kFlip, 16, ButtonVariant::outlined);
    mirror->setObjectName(QStringLiteral("avatar_editor_flip"));
    connect(mirror, &QAbstractButton::clicked, this, [this] { set(m_p.withFlipX(!m_p.flipX)); });
    auto *reset =
        new GlyphButton(i18n::tr(QStringLiteral("avatar_editor_reset")), kRestart, 16, ButtonVariant::outlined);
    reset->setObjectName(QStringLiteral("avatar_editor_reset"));
    // The default placement also passes through set(), so a reset gives the legal form of the
    // default for this picture and shape.
    connect(reset, &QAbstractButton::clicked, this, [this] { set(AvatarPlacement{}); });
    actions->addWidget(mirror);
    actions->addWidget(reset);
    m_mirror = mirror;
    m_reset = reset;
    column->addWidget(actionsBox);

    if (m_animated) {
        const bool pass = m_options.animationNeedsPass;
        auto *note = new KitText(i18n::tr(pass ? QStringLiteral("avatar_editor_animated_pass")
                                               : QStringLiteral("avatar_editor_animated_kept")),
                                 TextStyleSpec{12, 500}, [pass] {
                                     return pass ? AppColors::pick(QColor(0xE8C98A), QColor(0x6B4F14))
                                                 : AppColors::textSecondary();
                                 });
        note->setObjectName(QStringLiteral("avatar_editor_animated_note"));
        // Stays null for a still picture, so callers of animatedNote() have to check for it.
        m_note = note;
        column->addWidget(note);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("avatar_editor_cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    connect(cancel, &QAbstractButton::clicked, this, &AvatarPlacementEditor::cancelled);
    auto *save = new QPushButton(i18n::tr(QStringLiteral("save")));
    save->setObjectName(QStringLiteral("avatar_editor_save"));
    setButtonVariant(save, ButtonVariant::elevated);
    // Reports the placement as it is at the click, already legal. The editor neither closes nor
    // bakes anything; that is left to the receiver of the signal.
    connect(save, &QAbstractButton::clicked, this, [this] { Q_EMIT done(m_p); });
    buttons->addWidget(cancel);
    buttons->addSpacing(8);
    buttons->addWidget(save);
    m_cancel = cancel;
    m_save = save;
    column->addLayout(buttons);
    column->addStretch(1);
    // Has to come last: refresh() uses both sliders, the degree label, the reset button and the
    // thumbs without null checks, and gives the zoom slider its first range.
    refresh();
}

QWidget *AvatarPlacementEditor::stage() const
{
    return m_stage;
}

// A hat needs a round crop and an id that the catalogue knows. An unknown id counts as no hat,
// which also switches the crop to its larger layout.
bool AvatarPlacementEditor::showsHat() const
{
    return m_shape == AvatarShape::circle && m_options.hatId && !m_options.hatId->isEmpty() && hatById(m_options.hatId);
}

// A body of 252 px gives a 252 px stage, one of 412 px gives 320, and zero or a negative width
// gives 1, so the side stays positive.
int AvatarPlacementEditor::stageSideFor(int width)
{
    return std::max(1, std::min(width, kMaxStage));
}

// Without a hat the inset is a fixed 26 px on each side, so a 320 px stage has a 268 px crop. On a
// tiny stage the crop stops at 1 px, which keeps the side usable as a divisor.
QRectF AvatarPlacementEditor::cropRectFor(double side, bool hat)
{
    if (hat) {
        const double crop = kHatCrop * side;
        return QRectF((side - crop) / 2, kHatCropTop * side, crop, crop);
    }
    return QRectF(kStageInset, kStageInset, std::max(1.0, side - 2 * kStageInset),
                  std::max(1.0, side - 2 * kStageInset));
}

QRectF AvatarPlacementEditor::cropRect() const
{
    return cropRectFor(m_stage ? m_stage->width() : kMaxStage, showsHat());
}

void AvatarPlacementEditor::set(const AvatarPlacement &placement)
{
    m_p = placement.legal(QSizeF(m_image.size()), m_shape);
    refresh();
}

// Both the placement and the pointer position are kept as the base that dragTo() measures from.
// The refresh() brings up the guide lines, and the one in endDrag() removes them.
void AvatarPlacementEditor::startDrag(QPointF at)
{
    m_startPlacement = m_p;
    m_startFocal = at;
    m_dragging = true;
    refresh();
}

// Offsets are fractions of the crop's side, which lets the stage and the smaller thumbs share one
// placement. Moving the pointer 134 px on a 268 px crop adds 0.5.
void AvatarPlacementEditor::dragTo(QPointF at)
{
    const double side = std::max(1.0, cropRect().width());
    set(m_startPlacement.withOffset(m_startPlacement.offset + (at - m_startFocal) / side));
}

void AvatarPlacementEditor::endDrag()
{
    m_dragging = false;
    refresh();
}

void AvatarPlacementEditor::scrollBy(double deltaY)
{
    set(m_p.withZoom(m_p.zoom * std::pow(kWheelStep, -deltaY)));
}

// Only the editor's width counts. The comparison matters because a new fixed size makes the layout
// run again and may bring another resize; an unchanged side ends that chain.
void AvatarPlacementEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int side = stageSideFor(width() - 2 * kPadding);
    if (m_stage && m_stage->width() != side) {
        m_stage->setFixedSize(side, side);
        refresh();
    }
}

void AvatarPlacementEditor::refresh()
{
    m_syncing = true;
    const double least = m_p.minZoomFor(m_shape);
    // The lower end follows the placement, since the least zoom is asked of m_p and may change
    // with it. The upper end stays at least 0.01 above it, or 10 steps, so the slider never
    // collapses to a single value. The range is set before the value because QSlider clamps values
    // to its current range.
    m_zoom->setRange(int(std::lround(least * kZoomScale)),
                     int(std::lround(std::max(least + 0.01, AvatarPlacement::kMaxZoom) * kZoomScale)));
    m_zoom->setValue(int(std::lround(std::clamp(m_p.zoom, least, AvatarPlacement::kMaxZoom) * kZoomScale)));
    const double degrees = std::clamp(m_p.rotation * 180 / kPi, -180.0, 180.0);
    m_rotation->setValue(int(std::lround(degrees * kDegreeScale)));
    m_syncing = false;
    // Shows the stored angle in whole degrees, so 12.3° reads 12° while the slider stands at 123.
    m_degrees->setText(QStringLiteral("%1°").arg(std::lround(m_p.rotation * 180 / kPi)));
    m_reset->setEnabled(!m_p.isIdentity());
    // The overlay is found by the name given in the constructor, and none is found when no hat is
    // shown. It is sized for the current crop first; its placement is relative to the crop, so the
    // crop's corner is added to get stage coordinates.
    if (auto *hat = m_stage->findChild<HatOverlay *>(QStringLiteral("avatar_editor_hat"))) {
        const QRectF crop = cropRect();
        hat->setHat(crop.width(), m_options.hatId, m_options.hatTint);
        hat->move((crop.topLeft() + hat->placement().topLeft()).toPoint());
    }
    m_stage->update();
    for (AvatarEditorThumb *thumb : m_thumbs)
        thumb->update();
}

} // namespace cosmetics
