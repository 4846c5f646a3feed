#pragma once
// The pill of a supporter level: its icon and name on a wash of its colour (or on black for the
// dark balance card). From level 5 up it carries a glow that breathes with the Sparks shine; the
// glow is a picture blurred once per size and colour, only faded per frame.
#include <QImage>
#include <QWidget>

#include "core/sparks/supporter_levels.h"
#include "features/sparks/sparks_motion.h"

class QPainter;

namespace sparks {

// Levels from this one up glow.
inline constexpr int kGlowingLevel = 5;
// The room the glow takes around the pill.
inline constexpr int kBadgeGlowMargin = 10;

struct BadgeLook
{
    bool compact = false;
    bool onDark = false;
};
// The pill's own size (without the glow's room) for `level`'s name in `look`.
QSizeF levelBadgeSize(const SparksLevel &level, BadgeLook look);
// The pill in `pill`.
void paintLevelBadge(QPainter &p, const QRectF &pill, const SparksLevel &level, BadgeLook look);
// The glow's opacity at shine phase `t` (0..1).
double badgeGlowOpacity(double t);

} // namespace sparks

class SparksLevelBadge : public QWidget
{
    Q_OBJECT

public:
    SparksLevelBadge(SparksLevel level, sparks::BadgeLook look, SparksMotion motion = {}, QWidget *parent = nullptr);

    void setLevel(const SparksLevel &level);
    const SparksLevel &level() const { return m_level; }
    bool glows() const { return m_level.level >= sparks::kGlowingLevel; }
    double phase() const { return m_phase; }
    bool animating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const QImage &glowPicture(QSize pill);

    SparksLevel m_level;
    sparks::BadgeLook m_look;
    SparksFrames *m_frames;
    double m_phase = 0;
    double m_elapsedMs = 0;
    QImage m_glow;
    QSize m_glowSize;
    QRgb m_glowColor = 0;
};
