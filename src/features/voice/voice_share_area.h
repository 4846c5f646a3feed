#pragma once
// The shares of a voice room in the list mode, painted by one widget: the focused share large
// with the others in a strip under it, one share filling the area, or a grid of two columns. A
// share the user does not watch shows a card with a watch button; a watched one (and the user's
// own) its picture's place with the sharer's name. A click on a watched tile toggles its focus,
// a double click opens it full screen.
#include <QStringList>
#include <QWidget>

#include <functional>

namespace voice_view {
class StreamWatch;
}

class VoiceShareArea : public QWidget
{
    Q_OBJECT
public:
    explicit VoiceShareArea(QWidget *parent = nullptr);

    // `names`: the tile's label of each sharer; `own`: the user's own share.
    void setShares(const QStringList &sharers, const QStringList &names, const QString &own,
                   voice_view::StreamWatch *watch);
    // The tile of `identity` and its watch button (on a card); empty when not shown.
    QRect tileRect(const QString &identity) const;
    QRect watchButtonRect(const QString &identity) const;

Q_SIGNALS:
    void openRequested(const QString &identity);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Tile
    {
        QString identity;
        QRect box;
        bool focused = false;
        bool compact = false;
    };
    void relayout();
    bool watched(const QString &identity) const;

    QStringList m_sharers;
    QStringList m_names;
    QString m_own;
    voice_view::StreamWatch *m_watch = nullptr;
    QMetaObject::Connection m_watchChanged;
    QList<Tile> m_tiles;
};
