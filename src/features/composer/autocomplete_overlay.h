#pragma once
// A completion list floating above the composer box: a child of the window that never takes the
// focus, so the text field keeps it while the user moves through rows with the keys or clicks one.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class EmojiGlyphs;

struct OverlayRow
{
    QString lead; // an emoji or a short glyph drawn before the title
    QString title;
    QString subtitle;
    QString usage; // right-aligned monospace text
    bool accent = false;
};

class AutocompleteOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGap = 6;          // above the composer box
    static constexpr int kSlashVisible = 6; // slash rows shown at once

    // `header` is drawn above the rows (none when empty); rows are `rowHeight` high and at most
    // `maxVisible` show at once, the rest scrolls.
    AutocompleteOverlay(QString objectName, int headerHeight, int rowHeight, int maxVisible);

    // Shows the rows over `anchor` (the composer box) inside `anchor`'s window.
    void showRows(QWidget *anchor, const QString &header, const QList<OverlayRow> &rows, int selected);
    void dismiss();
    bool isShowing() const { return isVisible(); }

    const QList<OverlayRow> &rows() const { return m_rows; }
    int selected() const { return m_selected; }
    void setSelected(int index);
    int rowCount() const { return int(m_rows.size()); }
    int scrollOffset() const { return m_scroll; }
    // Emoji leads are copied from these ready pictures instead of being drawn from the colour font
    // at every paint; without them (or until a picture is ready) they are drawn as text.
    void setGlyphs(std::shared_ptr<EmojiGlyphs> glyphs);

Q_SIGNALS:
    void rowActivated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int rowAt(int y) const;
    void place();
    void scrollSelectedIntoView();

    QPointer<QWidget> m_anchor;
    QString m_header;
    QList<OverlayRow> m_rows;
    QList<bool> m_emojiLeads; // per row: the lead is one emoji
    std::shared_ptr<EmojiGlyphs> m_glyphs;
    QMetaObject::Connection m_glyphsReady;
    int m_selected = 0;
    int m_scroll = 0;
    int m_headerHeight;
    int m_rowHeight;
    int m_maxVisible;
};
