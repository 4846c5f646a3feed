#pragma once
// The held weapon as a view stacked over an avatar: placed by its parent at placement() (relative
// to the avatar's top-left corner), it covers the turned art and lets every click through.
#include <QRectF>
#include <QString>
#include <QWidget>

namespace cosmetics {

class WeaponOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit WeaponOverlay(QWidget *parent = nullptr);
    // `size` is the avatar's diameter; an id that is not a catalogue weapon shows nothing.
    void setWeapon(double size, const QString &weaponId, bool lowGrip,
                   const QString &kingsSwordVariant = QStringLiteral("regal"));
    // The whole-pixel box around the turned art, relative to the avatar's top-left corner; empty
    // for none.
    QRectF placement() const { return m_place; }
    QString weaponId() const { return m_weaponId; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size = 40;
    QString m_weaponId;
    bool m_lowGrip = false;
    QString m_variant = QStringLiteral("regal");
    QRectF m_place;
};

// Where the turned art of a weapon held on an avatar of side `size` lies, relative to the
// avatar's top-left corner; empty for an id that is not a catalogue weapon.
QRectF weaponArtBounds(const QString &weaponId, bool lowGrip, double size,
                       const QString &kingsSwordVariant = QStringLiteral("regal"));

} // namespace cosmetics
