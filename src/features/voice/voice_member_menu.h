#pragma once
// The menu of one person in a voice room: their volume for this user (0-200 %) and, as the user's
// rights allow, the server's mute and deafen and the disconnect. The menu only asks; the room view
// runs the request and says when it failed.
#include <QMenu>

#include "core/home/voice_room_feed.h"

class QLabel;
class QSlider;

class VoiceMemberMenu : public QMenu
{
    Q_OBJECT
public:
    enum class Action { serverMute, serverDeafen, disconnect };

    VoiceMemberMenu(const voice_room::RoomInputs &room, const voice_room::Tile &tile, QWidget *parent = nullptr);

    const QString &userId() const { return m_userId; }
    QSlider *volumeSlider() const { return m_slider; }
    QLabel *volumeLabel() const { return m_value; }
    // The entry of `action`, null when the user may not take it.
    QAction *entry(Action action) const;

Q_SIGNALS:
    void volumeChanged(const QString &userId, int percent);
    // `on`: mute or deafen (false lifts it); ignored for a disconnect.
    void moderationRequested(const QString &userId, VoiceMemberMenu::Action action, bool on);

private:
    QString m_userId;
    QSlider *m_slider = nullptr;
    QLabel *m_value = nullptr;
    QAction *m_mute = nullptr;
    QAction *m_deafen = nullptr;
    QAction *m_disconnect = nullptr;
};
