#pragma once
// The one way a sticker's picture is drawn (message bubbles at 160 px with a tooltip, the picker's
// cells at 88, the manager's tiles at 104 and its edit dialog at 120): the picture fitted into a
// square, animated ones playing, and StickerMissing in its place when it cannot be loaded. The
// picture is fetched the first time the view is painted, so views scrolled out of sight cost
// nothing.
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "core/models/sticker.h"

class AnimatedImagePlayer;
class QPainter;

// The placeholder of a sticker whose picture cannot be loaded (a deleted sticker): a faint
// rounded box with the sticker icon at a quarter of the size and, from 80 px up, the name under it.
class StickerMissing : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNameFromSize = 80; // px
    static constexpr int kNameGap = 6;       // px between icon and name
    static constexpr int kNamePixels = 12;   // px
    static constexpr int kNameLines = 2;

    StickerMissing(QString name, int size, QWidget *parent = nullptr);
    // The lines of the name as drawn (at most two, the last cut with an ellipsis); none below 80 px.
    QStringList nameLines() const;
    int iconSize() const { return m_size / 4; }
    void setOpacity(qreal opacity);
    QSize sizeHint() const override { return {m_size, m_size}; }
    // Draws the placeholder into `box` (a sticker `size` px a side), as the widget paints itself;
    // painted views (message bubbles) use it without a widget.
    static void paintInto(QPainter &painter, const QRectF &box, const QString &name, int size, qreal opacity = 1);
    static QStringList nameLinesFor(const QString &name, int size, int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    qreal m_opacity = 1;
};

class RemoteImages;

class StickerImage : public QWidget
{
    Q_OBJECT
public:
    enum class State { idle, loading, shown, missing };

    // The picture comes through `images` (the screen's context: app.ui().imagesPtr()); a relative
    // picture path is on the server whose API base is `serverBaseUrl`.
    StickerImage(std::shared_ptr<RemoteImages> images, QString serverBaseUrl, Sticker sticker, int size, bool tooltip,
                 QWidget *parent = nullptr);

    const Sticker &sticker() const { return m_sticker; }
    State state() const { return m_state; }
    // The placeholder, once the picture failed.
    StickerMissing *missing() const { return m_missing; }
    // 0..1; the picker draws locked stickers at 0.4.
    void setOpacity(qreal opacity);
    // Starts the fetch now (the first paint does it otherwise).
    void load();
    // The tooltip text of a sticker: its emoji, a blank and its name, or the name alone.
    static QString tooltipText(const Sticker &sticker);
    // Draws a frame fitted into a `size` px square centred in `box`, as the widget does.
    static void paintFrame(QPainter &painter, const QRectF &box, const QImage &frame, int size, qreal opacity = 1);

    QSize sizeHint() const override { return {m_size, m_size}; }

signals:
    void stateChanged(StickerImage::State state);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void arrived(const QImage &image);
    void placeMissing();
    void setState(State state);

    std::shared_ptr<RemoteImages> m_images;
    QString m_serverBaseUrl;
    Sticker m_sticker;
    int m_size;
    qreal m_opacity = 1;
    State m_state = State::idle;
    bool m_loadQueued = false;
    QImage m_image;
    AnimatedImagePlayer *m_player = nullptr;
    StickerMissing *m_missing = nullptr;
};
