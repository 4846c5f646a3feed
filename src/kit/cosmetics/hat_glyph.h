#pragma once
// A hat drawn as an icon (its preview art in the theme's colours), popping in when it appears or
// changes: 620 ms, growing to 1.28 and settling at 1 while it tips to -12 degrees and back.
// Without animation it never makes its controller and draws the still picture.
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace cosmetics {

class HatGlyph : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPopMs = 620;

    HatGlyph(std::optional<QString> hatId, double size, bool animate, QWidget *parent = nullptr);

    // New inputs: pops again when animating now and either it did not before or the hat changed.
    void setHat(const std::optional<QString> &hatId, bool animate);
    const std::optional<QString> &hatId() const { return m_hatId; }

    bool hasController() const { return m_pop != nullptr; }
    bool popping() const { return m_pop && m_pop->state() == QAbstractAnimation::Running; }
    int popsPlayed() const { return m_pops; }
    // The scale and turn (degrees) drawn now.
    double currentScale() const;
    double currentRotation() const;

    // The pop at `progress` (0..1 of its run).
    static double popScale(double progress);
    static double popRotation(double progress);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void play();

    std::optional<QString> m_hatId;
    double m_size;
    bool m_animate;
    QVariantAnimation *m_pop = nullptr;
    int m_pops = 0;
};

} // namespace cosmetics
