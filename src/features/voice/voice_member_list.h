#pragma once
// The members of a voice room in the list mode, all painted by one widget: as rows (the speaking
// avatar, the name with the soundboard tag, the camera and watch lines, the link and microphone
// marks) or, once somebody shows a camera, as a grid of equal tiles that fills the body without
// scrolling. Speaking comes from voice_view::SpeakingRoom on the app's timers, so a member who
// starts or stops speaking repaints only that member. A row's or tile's menu opens by a tap on a
// narrow window, a long press on a wider one and a secondary click on any.
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/voice_view/member_list.h"

class AppContext;
class TimerHandle;

namespace voice_view {
class SpeakingRoom;
}

class VoiceMemberList : public QWidget
{
    Q_OBJECT
public:
    enum class Shape { list, grid };
    static constexpr int kRowHeight = 64;
    static constexpr int kRowGap = 8;
    static constexpr int kSide = 16;
    static constexpr std::chrono::milliseconds kLongPress{500};

    explicit VoiceMemberList(AppContext &app, QWidget *parent = nullptr);
    ~VoiceMemberList() override;

    void setMembers(const voice_view::MemberInputs &members);
    void setShape(Shape shape);
    Shape shape() const { return m_shape; }
    // Which members have a menu (none: nobody's row reacts).
    void setMenuRule(std::function<bool(const QString &identity)> hasMenu);
    void setNarrow(bool narrow);
    // Room kept free under the last row.
    void setBottomRoom(int px);

    const voice_view::MemberInputs &members() const { return m_in; }
    bool speaking(const QString &identity) const;
    QRect memberRect(const QString &identity) const;
    // The "watch_stream" line of a sharing member's row; empty otherwise.
    QRect watchLineRect(const QString &identity) const;
    QString memberAt(const QPoint &pos) const;

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return m_shape == Shape::list; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void memberMenuRequested(const QString &identity, const QPoint &globalPos);
    void streamRequested(const QString &identity);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void fetchPictures();
    void repaintMember(const QString &identity);
    void paintRow(QPainter &p, const QRect &box, const voice::VoiceParticipant &m) const;
    void paintTile(QPainter &p, const QRect &box, const voice::VoiceParticipant &m) const;
    void paintAvatar(QPainter &p, const QRectF &box, const voice::VoiceParticipant &m) const;
    bool hasMenu(const QString &identity) const;

    QPointer<AppContext> m_app;
    voice_view::MemberInputs m_in;
    Shape m_shape = Shape::list;
    bool m_narrow = false;
    int m_bottomRoom = 0;
    std::function<bool(const QString &)> m_hasMenu;
    std::unique_ptr<voice_view::SpeakingRoom> m_speaking;
    QList<QRect> m_rects;
    QHash<QString, QImage> m_pictures; // avatar URL -> picture (null while it loads or failed)
    std::shared_ptr<TimerHandle> m_pressTimer;
    QString m_pressed;
    bool m_longPressed = false;
};
