#pragma once
// The emoji picker's grid: one painted scroll area over a flat table of rows (a header per
// section, then rows of 9 square cells, or one line of text for an empty section). Only the rows
// in view are painted; Unicode glyphs come from EmojiGlyphCache, custom emoji from
// PickerCustomArt. Moving the pointer repaints only the cell it left and the cell it entered, and
// reports the hover description for the footer.
#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>
#include <optional>

#include "core/emoji/emoji_picker_rules.h"

class PickerCustomArt;
class QPropertyAnimation;

// A cell: its section's index in the shown list and its index in that section (most-used entries
// first, then custom emoji, then Unicode emoji).
struct EmojiCellRef
{
    int section = -1;
    int index = -1;
    bool isValid() const { return section >= 0 && index >= 0; }
    friend bool operator==(const EmojiCellRef &, const EmojiCellRef &) = default;
};

// What the footer describes: a custom emoji (record), or a Unicode text, with its name and the
// label of its section.
struct EmojiHoverInfo
{
    std::optional<CustomEmoji> emoji;
    QString glyph;
    QString name;
    QString source;
};

class EmojiPickerGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kColumns = 9;
    static constexpr int kCellGap = 2;           // px between cells
    static constexpr int kSidePadding = 8;       // px left and right of the cells
    static constexpr int kHeaderHeight = 30;     // px
    static constexpr int kEmptyLineHeight = 40;  // px
    static constexpr int kSectionGap = 6;        // px under a section's last row
    static constexpr int kUnicodeFontSize = 22;  // px
    static constexpr int kCustomSize = 30;       // px
    static constexpr int kScrollDurationMs = 260;

    EmojiPickerGrid(PickerCustomArt &art, QWidget *parent = nullptr);
    ~EmojiPickerGrid() override;

    // The sections to show (the picker's shown sections). `keepScroll` false returns to the top.
    void setSections(const QList<EmojiSection> &sections, bool keepScroll);
    const QList<EmojiSection> &sections() const { return m_sections; }
    // Whether a most-used entry is locked by the open server's policy.
    void setMostUsedBlocked(std::function<bool(const QString &)> blocked);
    // The centred text shown when there is no section.
    void setEmptyText(const QString &text);

    // Scrolls so that the section's header is at the top (animated, 260 ms, ease-out); false when
    // the section is not shown.
    bool scrollToSection(const QString &sectionId, bool animate = true);
    // Top of a section's header in content coordinates; -1 when not shown.
    int sectionTop(const QString &sectionId) const;

    EmojiCellRef cellAt(const QPoint &viewportPos) const;
    // In viewport coordinates (may lie outside the viewport).
    QRect cellRect(const EmojiCellRef &cell) const;
    EmojiCellRef hovered() const { return m_hovered; }
    int cellEdge() const { return m_cell; }
    int contentHeight() const { return m_contentHeight; }

    // Figures of the last paint (tests and benchmark): rows painted.
    int lastPaintedRows() const { return m_lastPaintedRows; }
    // Unicode cells of the last paint whose glyph was not drawn yet (it follows from the worker).
    int lastMissingGlyphs() const { return m_missingGlyphs; }

    // What a cell shows, for the hover footer.
    EmojiHoverInfo describe(const EmojiCellRef &cell) const;

Q_SIGNALS:
    void cellClicked(EmojiCellRef cell);
    void hoverChanged(std::optional<EmojiHoverInfo> info);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class RowKind { header, cells, emptyLine };
    struct Row
    {
        RowKind kind;
        int section;
        int firstCell; // cells rows only
        int top;
        int height;
    };

    void relayout();
    void updateScrollRange();
    int firstRowAt(int y) const;
    void setHovered(const EmojiCellRef &cell);
    void paintHeader(QPainter &p, const Row &row, int y) const;
    void paintEmptyLine(QPainter &p, const Row &row, int y) const;
    void paintCells(QPainter &p, const Row &row, int y) const;
    void paintCell(QPainter &p, const QRectF &box, const EmojiSection &section, int index, bool hovered) const;
    int cellLeft(int column) const;

    PickerCustomArt &m_art;
    QList<EmojiSection> m_sections;
    std::function<bool(const QString &)> m_blocked;
    QString m_emptyText;
    std::vector<Row> m_rows;
    std::vector<int> m_sectionRow; // first row (the header) of each section
    int m_cell = 36;
    int m_contentHeight = 0;
    int m_layoutWidth = -1;
    EmojiCellRef m_hovered;
    EmojiCellRef m_pressed;
    int m_lastPaintedRows = 0;
    mutable int m_missingGlyphs = 0;
    QPointer<QPropertyAnimation> m_scrollAnimation;
};
