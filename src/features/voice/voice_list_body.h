#pragma once
// The list mode's body: the member list, or the camera grid once somebody shows a camera, or,
// while somebody shares a screen, the share area with the member list beside it (a 260-wide
// sidebar from 820 wide, below it on narrower areas, 3:2 on a narrow window).
#include <QPointer>
#include <QWidget>

#include "core/base/reactive.h"
#include "core/voice_view/member_video.h"
#include "features/voice/voice_mode_views.h"

class AppContext;
class QScrollArea;
class VoiceMemberList;
class VoiceShareArea;

class VoiceListBody : public QWidget
{
    Q_OBJECT
public:
    explicit VoiceListBody(AppContext &app, QWidget *parent = nullptr);

    void setContext(const VoiceModeViewContext &context);
    VoiceMemberList *members() const { return m_list; }
    VoiceShareArea *shares() const { return m_shares; }
    // The share area's place beside the list, for the width the body has now.
    voice_view::SidebarLayout sidebar() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    VoiceModeViewContext m_context;
    QScrollArea *m_scroll = nullptr;
    VoiceMemberList *m_list = nullptr;
    VoiceShareArea *m_shares = nullptr;
    reactive::Subscription m_paused;
};
