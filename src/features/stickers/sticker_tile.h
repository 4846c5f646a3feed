#pragma once
// One tile of the sticker manager's grid.
#include <QWidget>

#include <functional>
#include <memory>

#include "core/services/sticker_service.h"

class GlyphButton;
class RemoteImages;
class StickerImage;

// One sticker of the manager: the picture at 104 px and "emoji name" under it; with the right to
// manage, a click edits it and a corner button deletes it.
class StickerTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kImageSize = 104; // px

    StickerTile(std::shared_ptr<RemoteImages> images, QString serverBaseUrl, Sticker sticker,
                std::function<void()> onClick, std::function<void()> onDelete, QWidget *parent = nullptr);
    const Sticker &sticker() const { return m_sticker; }
    GlyphButton *deleteButton() const { return m_delete; }
    QString caption() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Sticker m_sticker;
    std::function<void()> m_onClick;
    StickerImage *m_image;
    GlyphButton *m_delete = nullptr;
};
