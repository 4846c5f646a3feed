#pragma once
// The manager's grid: square tiles at most 100 px wide with 8 px gaps, in list order. A tile draws
// the emoji 52 px high, its name under it and, for an animated one, a "GIF" badge; while the
// pointer is over a tile that may be deleted, a close control shows in its top corner.
#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>

#include "core/models/custom_emoji.h"

class CustomEmojiInline;
class SessionContext;
class KitText;
class QGridLayout;
class QToolButton;

class EmojiTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEmojiSize = 52;
    EmojiTile(SessionContext &session, const CustomEmoji &emoji, std::function<void()> onDelete,
              QWidget *parent = nullptr);
    const CustomEmoji &emoji() const { return m_emoji; }
    QToolButton *deleteControl() const { return m_close; }
    CustomEmojiInline *picture() const { return m_picture; }
    bool hovered() const { return m_hover; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setHover(bool hover);
    CustomEmoji m_emoji;
    CustomEmojiInline *m_picture;
    KitText *m_name;
    QToolButton *m_close = nullptr;
    bool m_hover = false;
};

class EmojiGrid : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int kMaxTile = 100;
    static constexpr int kGap = 8;
    explicit EmojiGrid(SessionContext &session, QWidget *parent = nullptr);

    // Rebuilds the tiles; `onDelete` is empty when nothing may be deleted.
    void setEmojis(const QList<CustomEmoji> &emojis, std::function<void(const QString &id)> onDelete);
    QList<EmojiTile *> tiles() const { return m_tiles; }
    EmojiTile *tile(const QString &id) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    QPointer<SessionContext> m_session;
    QWidget *m_content;
    QList<EmojiTile *> m_tiles;
    int m_columns = 0;
};
