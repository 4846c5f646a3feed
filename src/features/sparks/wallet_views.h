#pragma once
// Small views of a server's Sparks wallet: the hero card with a big Sparks count, the fuel gauge
// of a live plan's days, the pill of one plan perk, the board of a server's supporters (a podium
// of the best three, then ranked rows) and a section heading. None keeps state of its own beyond
// what it draws.
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "core/sparks/supporter_levels.h"
#include "features/sparks/sparks_motion.h"
#include "kit/controls/buttons/glyph.h"

class SparksCount;
class SparksShine;
class QPainter;
class RemoteImages;
class SparksLevelBadge;
namespace sparks {
class GlowSpark;
}

struct SparksSupporter
{
    QString name;
    std::optional<QString> avatarUrl;
    qint64 total = 0;
};

namespace sparks {

// The podium's places from the start side: second, first, third, for as many as there are.
QList<int> podiumOrder(int supporters);
// The letter an avatar without a picture shows: the name's first character upper-cased, "?" for none.
QString avatarLetter(const QString &name);
// How full a fuel gauge is (0..1) and whether it reads low.
double fuelFraction(int days, int fullDays);
bool fuelLow(int days, int lowDays);

} // namespace sparks

class SparksHero : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 170;
    // With `motion` the shine (a SparksShine) sweeps once every 4 s while the card shows.
    static constexpr int kCountSize = 64;
    static constexpr int kSparkSize = 110;
    SparksHero(qint64 sparks, QString subtitle, QString label, SparksMotion motion = {}, QWidget *parent = nullptr);
    ~SparksHero() override;
    // The shine's place in its cycle, 0..1.
    void setPhase(double phase);
    double phase() const { return m_phase; }
    bool shining() const;
    // Pictures of the card made so far (one per size and palette).
    int picturesMade() const { return m_made; }
    SparksCount *count() const { return m_count; }
    const sparks::GlowSpark &spark() const { return *m_spark; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QRectF cardRect() const;
    QRectF textColumn() const;
    QPointF sparkCentre() const;
    void makePictures();
    void placeCount();
    friend class SparksHeroBand;
    void paintBand(QPainter &p) const;

    qint64 m_sparks;
    QString m_subtitle;
    QString m_label;
    double m_phase = 0;
    SparksShine *m_shine = nullptr; // none without motion
    SparksCount *m_count;
    QWidget *m_bandView; // over the count
    std::unique_ptr<sparks::GlowSpark> m_spark;
    QImage m_card; // glow, ground and text
    QImage m_band; // the shine, its visible part
    QString m_key;
    int m_made = 0;
};

class FuelGauge : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kFillMs = 900;

    // With `motion` the fill grows from empty when first shown and moves to new days, each over
    // kFillMs; without it (or with reduced motion) it stands at the days at once.
    FuelGauge(int days, int fullDays, int lowDays, QString label, SparksMotion motion = {}, QWidget *parent = nullptr);
    void setDays(int days);
    int days() const { return m_days; }
    // The fraction the fill shows now.
    double shownFraction() const;
    bool filling() const { return m_frames->running(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_days;
    int m_fullDays;
    int m_lowDays;
    QString m_label;
    SparksFrames *m_frames;
    double m_from = 0;
    double m_to = 0;
    double m_ms = 0;
};

class SparksPerkChip : public QWidget
{
    Q_OBJECT

public:
    SparksPerkChip(Glyph icon, QString label, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Glyph m_icon;
    QString m_label;
};

class SupportersBoard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kStepWidth = 104;
    static constexpr int kStepGap = 6;
    static constexpr int kRowHeight = 40;
    static constexpr int kPodiumHeight = 230;

    // With `images`, a supporter's avatar URL shows its picture (else the name's first letter).
    SupportersBoard(QList<SparksSupporter> supporters, QList<SparksLevel> levels, QWidget *parent = nullptr,
                    RemoteImages *images = nullptr);
    QSize sizeHint() const override;
    // The level pill of each supporter, in list order; null below the first level.
    const QList<SparksLevelBadge *> &badges() const { return m_badges; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Where supporter `index`'s pill stands (the pill itself, without its glow's room).
    QRectF badgeRect(int index) const;
    void placeBadges();

    QList<SparksSupporter> m_supporters;
    QList<SparksLevel> m_levels;
    QList<SparksLevelBadge *> m_badges;
    QHash<int, QImage> m_pictures; // by supporter, once fetched
};

class SparksSection : public QWidget
{
    Q_OBJECT

public:
    explicit SparksSection(QString title, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_title;
};
