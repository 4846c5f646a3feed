#pragma once
// Centred placeholders for a pane with nothing normal to show. StatusPane explains a state and
// offers up to three actions, keeping a destructive one behind "More options" while it has
// company; EmptyState explains an empty list with an icon tile, texts and an optional control.
#include <QScrollArea>

#include <functional>
#include <optional>

#include "kit/controls/buttons/glyph.h"

class GlyphButton;
class KitText;
class QVBoxLayout;

struct StatusPaneAction
{
    QString label;
    std::function<void()> onPressed; // none: the button shows disabled
    Glyph icon;
};

// A glyph painted at a fixed size in a colour read at paint time.
class GlyphView : public QWidget
{
    Q_OBJECT

public:
    GlyphView(Glyph glyph, int size, std::function<QColor()> color, QWidget *parent = nullptr);
    QColor color() const { return m_color(); }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    int m_size;
    std::function<QColor()> m_color;
};

class StatusPane : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 380; // px
    static constexpr int kSpace = 32;     // px around the column
    static constexpr int kIconSize = 48;  // px
    static inline const QColor kDangerShade{0xFFE57373};

    StatusPane(Glyph icon, const QString &title, const std::optional<QString> &message = std::nullopt,
               std::optional<QColor> iconColor = std::nullopt,
               std::optional<StatusPaneAction> primaryAction = std::nullopt,
               std::optional<StatusPaneAction> secondaryAction = std::nullopt,
               std::optional<StatusPaneAction> dangerAction = std::nullopt, QWidget *parent = nullptr);

    bool showsMore() const { return m_showMore; }
    GlyphView *iconView() const { return m_icon; }
    GlyphButton *primaryButton() const { return m_primary; }
    GlyphButton *secondaryButton() const { return m_secondary; }
    // The "More options" button ("status_pane_more"), or nullptr when it is not shown.
    GlyphButton *moreButton() const { return m_more; }
    // The danger action's button, or nullptr while it is hidden or absent.
    GlyphButton *dangerButton() const { return m_danger; }

protected:
    void changeEvent(QEvent *event) override;

private:
    GlyphButton *makeButton(const StatusPaneAction &action, int iconSize, int variant);
    void buildDangerSlot();

    std::optional<StatusPaneAction> m_dangerAction;
    bool m_hasCompany;
    bool m_showMore = false;
    GlyphView *m_icon;
    GlyphButton *m_primary = nullptr;
    GlyphButton *m_secondary = nullptr;
    GlyphButton *m_more = nullptr;
    GlyphButton *m_danger = nullptr;
    QVBoxLayout *m_column;
    QWidget *m_dangerSlot = nullptr;
};

class EmptyState : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kSpace = 24;             // px around the column
    static constexpr int kSubtitleMaxWidth = 420; // px
    static constexpr qreal kMinTile = 48;         // px
    static constexpr qreal kMaxTile = 96;         // px

    EmptyState(Glyph icon, const QString &subtitle, const std::optional<QString> &title = std::nullopt, qreal size = 80,
               QWidget *action = nullptr, QWidget *parent = nullptr);

    KitText *titleText() const { return m_title; }
    KitText *subtitleText() const { return m_subtitle; }
    QWidget *tile() const { return m_tile; }
    QWidget *action() const { return m_action; }

private:
    KitText *m_title = nullptr;
    KitText *m_subtitle;
    QWidget *m_tile;
    QWidget *m_action;
};
