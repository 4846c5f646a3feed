#pragma once
// Small shared views of the pet screens: the sheet's drag handle, the rounded card of list rows
// and its row, the picked-row check, the server's initial tile, the dashed outline and the speech
// bubble. Each paints from the palette at paint time.
#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "kit/theme/app_theme.h"

class KitText;
class QVBoxLayout;

namespace PetType {
// List row titles: 15 px, weight 700, ink on light palettes and white on dark.
TextStyleSpec rowTitle();
// List row notes: 13 px, weight 500, the secondary text colour.
TextStyleSpec rowNote();
// 0xFF1E1F22 on a light palette, white on a dark one.
QColor strongText();
} // namespace PetType

// A bar 44 by 5 (radius 3) in the on-surface colour at 24 %, centred.
class PetSheetHandle : public QWidget
{
    Q_OBJECT
public:
    explicit PetSheetHandle(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {44, 5}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A card (radius 18, card colour, divider border) with its rows one under another, a 1 px divider
// between consecutive rows.
class PetListCard : public QWidget
{
    Q_OBJECT
public:
    explicit PetListCard(const QList<QWidget *> &rows, QWidget *parent = nullptr);
    int rowCount() const { return int(m_rows.size()); }
    int dividerCount() const { return int(m_dividers.size()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QWidget *> m_rows;
    QList<QWidget *> m_dividers;
};

// A row at least 60 high: leading view, title over note (two lines at most), trailing view; tinted
// with the primary colour at 20 % when selected; a button (click, Enter, Space) when it has an
// action, else not focusable and not a button.
class PetListRow : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kMinHeight = 60;
    PetListRow(const QString &title, const QString &note = {}, QWidget *leading = nullptr, QWidget *trailing = nullptr,
               bool selected = false, std::function<void()> onTap = {}, bool compact = false,
               QWidget *parent = nullptr);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool tappable() const { return bool(m_onTap); }
    KitText *titleText() const { return m_title; }
    KitText *noteText() const { return m_note; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
    std::function<void()> m_onTap;
    KitText *m_title;
    KitText *m_note = nullptr;
};

// The check mark of a picked row: 22 px in the primary-light colour.
class PetPickedCheck : public QWidget
{
    Q_OBJECT
public:
    explicit PetPickedCheck(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The tile colour of a server name: entry (sum of its UTF-16 units) mod 10 of the tile palette.
QColor petServerTileColor(const QString &text);
// The tile's initial: the first user-perceived character in upper case, "?" for an empty text.
QString petServerTileInitial(const QString &text);
// The initial's pixel size: 17 from a tile of 44 up, else 16.
int petServerTileFontPx(int size);
void paintPetServerTile(QPainter *painter, const QRectF &box, const QString &text);

class PetServerTile : public QWidget
{
    Q_OBJECT
public:
    PetServerTile(const QString &text, int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_size;
};

// `child` with a dashed rounded outline painted over it (on-surface at 24 % when no colour).
class PetDashedBorder : public QWidget
{
    Q_OBJECT
public:
    PetDashedBorder(QWidget *child, qreal radius, std::optional<QColor> color = std::nullopt,
                    QWidget *parent = nullptr);

    QColor color() const;
    qreal radius() const { return m_radius; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal m_radius;
    std::optional<QColor> m_color;
    QWidget *m_outline;
};

// A speech bubble 34 high: 13 px text, weight 600, 14 px side padding, on the card colour with a
// divider border; corners 14 but the bottom start one, 4.
class PetBubble : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    explicit PetBubble(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
