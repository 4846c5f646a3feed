#pragma once
// A short count line of a settings tab ("Bots: 3", "3 / 20"): 13 px bold, in the secondary text
// colour unless given another one.
#include <QColor>

#include <optional>

#include "kit/controls/buttons/kit_text.h"

class SettingsCount : public KitText
{
    Q_OBJECT
public:
    static constexpr qreal kTextSize = 13;

    explicit SettingsCount(const QString &text, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);

    // None: the secondary text colour, read at paint time.
    void setColor(std::optional<QColor> color);
    std::optional<QColor> fixedColor() const { return m_color; }

private:
    std::optional<QColor> m_color;
};
