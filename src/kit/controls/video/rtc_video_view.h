#pragma once
// Shows a video renderer's frames: a box filling the space it is given, the content fitted inside
// it with the renderer's aspect ("contain": all visible, bars where the aspect differs; "cover":
// the box filled, the overflow clipped), mirrored left to right when asked (the own camera).
#include <QPointer>
#include <QWidget>

#include <memory>

namespace media {
class RTCVideoRenderer;
}

enum class RTCVideoViewObjectFit { contain, cover };

class RTCVideoView : public QWidget
{
    Q_OBJECT
public:
    RTCVideoView(std::shared_ptr<media::RTCVideoRenderer> renderer,
                 RTCVideoViewObjectFit objectFit = RTCVideoViewObjectFit::contain, bool mirror = false,
                 Qt::TransformationMode filterQuality = Qt::SmoothTransformation, QWidget *parent = nullptr);
    ~RTCVideoView() override;

    // Where the content lies in the view (it may reach past the edges with "cover").
    QRectF contentRect() const;
    // Whether the view shows the texture (a texture and a stream when it was built) or an empty box.
    bool showsTexture() const { return m_showsTexture; }
    QSize sizeHint() const override { return {320, 180}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<media::RTCVideoRenderer> m_renderer;
    RTCVideoViewObjectFit m_objectFit;
    bool m_mirror;
    Qt::TransformationMode m_filterQuality;
    bool m_showsTexture;
};
