#pragma once
// The pieces of the profile card: the header band (accent gradient or the featured one) with the
// avatar sitting over its lower edge, a fact row (tinted icon square, label, value, subtitle), a
// pill (dot or icon and a label on a tint of its colour) and the rounded panel every block uses.
#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

#include "kit/controls/buttons/glyph.h"

class QLabel;
class QVBoxLayout;

namespace people {
struct WornHatFacts;
struct WornWeaponFacts;
}

namespace profiles {

// Cake, chat bubble, game controller, music note, calendar, shield.
namespace profile_glyphs {
inline constexpr Glyph cake{0xe7e9};
inline constexpr Glyph chat{0xe0b7};
inline constexpr Glyph game{0xe338};
inline constexpr Glyph music{0xe405};
inline constexpr Glyph calendar{0xe916};
inline constexpr Glyph shield{0xe9e0};
inline constexpr Glyph close{0xe5cd};
} // namespace profile_glyphs

class ProfileBand : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBandHeight = 120;   // px
    static constexpr int kAvatarTop = 70;     // px from the top
    static constexpr int kAvatarRadius = 50;  // px
    static constexpr int kRing = 6;           // px of surface around the avatar
    static constexpr int kHeaderHeight = 182; // px: the band and the lower half of the avatar

    explicit ProfileBand(QWidget *parent = nullptr);

    // The profile's accent colours as parsed (either may be missing); both missing: the featured
    // gradient.
    void setAccents(std::optional<QColor> first, std::optional<QColor> second);
    bool featured() const { return !m_first && !m_second; }
    // The avatar, centred with its box's top at kAvatarTop.
    void setAvatar(QWidget *avatar);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChildren();

    std::optional<QColor> m_first;
    std::optional<QColor> m_second;
    QWidget *m_avatar = nullptr;
};

// The rounded panel: card background, a 1 px divider border, radius 18.
class ProfilePanel : public QWidget
{
    Q_OBJECT

public:
    explicit ProfilePanel(QWidget *parent = nullptr);
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
};

class ProfileInfoRow : public QWidget
{
    Q_OBJECT

public:
    // `color`: the tint of the icon square and the icon (the palette's light primary when none).
    ProfileInfoRow(Glyph icon, const QString &label, const QString &value, std::optional<QColor> color = std::nullopt,
                   const QString &subtitle = {}, QWidget *parent = nullptr);
    QString label() const;
    QString value() const;
    // Lines under the value (an activity's details), and a control at the end (its join button).
    void addLine(const QString &text);
    void setTrailing(QWidget *trailing);
    // A picture in the icon square in place of the icon, kArtSize logical px square, asked for
    // at the device's pixel size.
    static constexpr int kArtSize = 22; // px
    void setArt(std::function<QImage(int pixels)> art);
    bool hasArt() const { return bool(m_art); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_icon;
    std::function<QImage(int)> m_art;
    std::optional<QColor> m_color;
    QLabel *m_label;
    QLabel *m_value;
    QVBoxLayout *m_texts;
};

// One step of the card's action bar: a square icon shell with the step's name under it in words;
// the name is also its tooltip and accessible name. A step that takes something away draws its
// icon in the danger colour; the step the relation invites (add, accept) is filled.
class ProfileAction : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Tone { plain, danger, primaryFill, successFill };
    static constexpr int kShell = 52;     // px, the square tap target
    static constexpr int kTileWidth = 68; // px, the shell and its caption
    static constexpr int kCaptionGap = 4; // px between shell and caption
    static constexpr int kGlyphSize = 22; // px

    ProfileAction(const QString &label, Glyph icon, Tone tone, QWidget *parent = nullptr);
    Glyph glyph() const { return m_icon; }
    Tone tone() const { return m_tone; }
    // The colour of the icon now (the fill's on-colour, the danger colour or the bright text).
    QColor foreground() const;
    QSize sizeHint() const override;
    // The height of a tile: the shell and two lines of caption.
    static int tileHeight();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRect shellRect() const;
    QRect captionRect() const;
    std::optional<QColor> fill() const;

    Glyph m_icon;
    Tone m_tone;
    bool m_hovered = false;
};

// The hat's row: its picture in the square tinted by its rarity, "reward_hat_label", the name and
// rarity, why it is worn; hovering or tapping it shows the hat's gear panel.
ProfileInfoRow *wornHatRow(const people::WornHatFacts &facts);
// The worn weapon's row: its art in the square tinted by its rarity, "reward_weapon_label", the
// name and rarity, why it is worn; hovering or tapping it shows the weapon's gear panel.
ProfileInfoRow *wornWeaponRow(const people::WornWeaponFacts &facts, const QString &kingsSwordVariant);

class ProfilePill : public QWidget
{
    Q_OBJECT

public:
    // A dot of `color` (no icon) or `icon`, the label, on `color` at `alpha`.
    ProfilePill(const QString &text, QColor color, qreal alpha, Glyph icon = {}, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    qreal m_alpha;
    Glyph m_icon;
};

} // namespace profiles
