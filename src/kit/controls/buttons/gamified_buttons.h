#pragma once
// The shared buttons with a look of their own: the gamified primary button, the pill filter
// button, the featured row of the server menu, the password visibility toggle and the
// favourite star of GIF tiles.
#include <QAbstractButton>
#include <QMargins>

#include <functional>
#include <optional>

#include "kit/controls/buttons/glyph.h"
#include "kit/theme/app_theme.h"

namespace kit {
class SpinnerAnimation;
}

class GamifiedPrimaryButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr qreal kRippleRadius = 13; // px
    static constexpr int kIconSize = 20;       // px
    static constexpr int kIconGap = 8;         // px
    static constexpr int kLedgeDepth = 4;      // px
    static inline const QMargins kDefaultInsets{24, 14, 24, 14};

    GamifiedPrimaryButton(const QString &label, std::function<void()> onPressed = {}, Glyph icon = {},
                          bool subtle = false, QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    bool isActive() const { return bool(m_onPressed) && !m_loading; }
    void setIcon(Glyph icon);
    void setInsets(const std::optional<QMargins> &insets);
    void setSubtle(bool subtle);
    bool isSubtle() const { return m_subtle; }
    // Shows a spinner in place of the content and ignores taps until cleared.
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    // Whether the spinner is animating (only while loading and shown).
    bool isSpinning() const;

    QColor foreground() const;
    TextStyleSpec labelStyle() const;
    // Lines the label takes at the button's current width.
    int labelLineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QMargins insets() const;
    QRect faceRect() const;
    int ledgeRoom() const { return m_subtle ? 0 : kLedgeDepth; }
    int iconPart() const { return m_icon.isNull() ? 0 : kIconSize + kIconGap; }
    QRect labelBounds(int textWidth) const;

    std::function<void()> m_onPressed;
    Glyph m_icon;
    std::optional<QMargins> m_insets;
    bool m_subtle;
    bool m_loading = false;
    kit::SpinnerAnimation *m_spinner;
};

class FilterButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kHeight = 32;  // px
    static constexpr int kEndSpace = 6; // px after the pill on the end side
    static constexpr int kPadding = 14; // px inside the pill at both ends
    static constexpr int kCountGap = 6; // px

    FilterButton(const QString &label, bool selected, std::function<void()> onTap,
                 std::optional<int> count = std::nullopt, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setCount(std::optional<int> count);
    // The number shown after the label; empty when none is shown.
    QString countText() const;
    QRect pillRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    bool m_selected;
    std::optional<int> m_count;
    std::function<void()> m_onTap;
};

class FeaturedRow : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kMinHeight = 52;   // px
    static constexpr qreal kRadius = 12;    // px
    static constexpr int kIconSize = 22;    // px
    static constexpr int kChevronSize = 20; // px

    FeaturedRow(Glyph icon, const QString &title, const QString &subtitle, std::function<void()> onTap,
                QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_icon;
    QString m_title;
    QString m_subtitle;
    std::function<void()> m_onTap;
};

// Never takes keyboard focus: Tab moves from the password field straight to the next field.
class PasswordVisibilityToggle : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kSide = 36;     // px
    static constexpr int kIconSize = 20; // px

    PasswordVisibilityToggle(bool visible, std::function<void()> onPressed, QWidget *parent = nullptr);

    void setPasswordVisible(bool visible);
    bool isPasswordVisible() const { return m_visible; }
    Glyph icon() const;

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    bool m_visible;
    std::function<void()> m_onPressed;
};

class GifStarButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kStarSize = 18; // px
    static constexpr int kPadding = 5;   // px around the star
    static constexpr int kSide = kStarSize + 2 * kPadding;

    GifStarButton(bool favourite, std::function<void()> onTap, QWidget *parent = nullptr);

    void setFavourite(bool favourite);
    bool isFavourite() const { return m_favourite; }
    Glyph icon() const { return m_favourite ? glyphs::star : glyphs::starBorder; }
    QColor starColor() const;

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    bool m_favourite;
    std::function<void()> m_onTap;
};
