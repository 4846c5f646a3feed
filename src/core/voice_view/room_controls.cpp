/*
 * Derives the look of each control, the row of video buttons and the menu entries from one
 * OwnVoice value. The functions do not call each other, so the button, its dot and its menu agree
 * only when they are computed from the same value. In the fills, a server restriction or a missing
 * right ranks above what the user has switched on or off.
 */
#include "core/voice_view/room_controls.h"

namespace voice_view {

ControlLook micControl(const OwnVoice &v)
{
    // A server deafen is imposed but does not take away the permission: a user who may speak and
    // is only server-deafened gets an enabled microphone button with the imposed fill. A server
    // mute does both, so the button is disabled.
    const bool allowed = v.canSpeak && !v.serverMuted;
    const bool imposed = v.serverMuted || v.serverDeafened;
    ControlLook look;
    look.enabled = allowed;
    look.whiteIcon = imposed;
    // Grey is left for a plain missing right. With a restriction in force the icon is white
    // instead, so the two flags are never set together.
    look.greyed = !allowed && !imposed;
    if (v.pttEnabled) {
        look.icon = v.pttMuted ? ControlIcon::micOff : ControlIcon::mic;
        // The first match wins. In push-to-talk mode with the key held (pttActive) and pttMuted
        // also set, the fill is userOff, not on. The micEnabled flag plays no part in this mode.
        look.fill = imposed    ? ControlFill::imposed
                    : !allowed ? ControlFill::notPermitted
                    : v.pttMuted ? ControlFill::userOff
                    : v.pttActive ? ControlFill::on
                                  : ControlFill::normal;
        look.tooltipKey = v.pttMuted ? QStringLiteral("unmute") : QStringLiteral("push_to_talk");
        // A missing right to speak replaces either text chosen above.
        if (!v.canSpeak)
            look.tooltipKey = QStringLiteral("no_speak_permission");
        return look;
    }
    look.icon = v.micEnabled ? ControlIcon::mic : ControlIcon::micOff;
    look.fill = imposed    ? ControlFill::imposed
                : !allowed ? ControlFill::notPermitted
                : v.micEnabled ? ControlFill::normal
                               : ControlFill::userOff;
    // When both server flags are set the mute is the one named. A missing right comes last, so it
    // is named only when no restriction applies.
    look.tooltipKey = v.serverMuted     ? QStringLiteral("voice_server_muted_tooltip")
                      : v.serverDeafened ? QStringLiteral("voice_server_deafened_tooltip")
                      : allowed          ? (v.micEnabled ? QStringLiteral("mute") : QStringLiteral("unmute"))
                                         : QStringLiteral("no_speak_permission");
    return look;
}

PttDot pttDot(const OwnVoice &v)
{
    if (!v.pttEnabled || v.pttMuted)
        return {};
    return {true, v.pttActive};
}

ControlLook deafenControl(const OwnVoice &v)
{
    ControlLook look;
    look.enabled = !v.serverDeafened;
    // The restriction decides the fill, the tooltip and whether presses are taken, but the icon
    // follows the user's own flag. A user who is server-deafened without having deafened
    // themselves sees the plain headset on the imposed fill.
    look.fill = v.serverDeafened ? ControlFill::imposed : v.deafened ? ControlFill::userOff : ControlFill::normal;
    look.icon = v.deafened ? ControlIcon::headsetOff : ControlIcon::headset;
    look.whiteIcon = v.serverDeafened;
    look.tooltipKey = v.serverDeafened ? QStringLiteral("voice_server_deafened_tooltip")
                      : v.deafened     ? QStringLiteral("unmute_all_sound")
                                       : QStringLiteral("mute_all_sound");
    return look;
}

ControlLook cameraControl(const OwnVoice &v)
{
    ControlLook look;
    look.enabled = v.canUseCamera;
    look.greyed = !v.canUseCamera;
    look.icon = v.cameraOn ? ControlIcon::camera : ControlIcon::cameraOff;
    // The right is tested before the state, so a camera that is still on after the right is gone
    // shows as not permitted, though its icon still shows the camera on.
    look.fill = !v.canUseCamera ? ControlFill::notPermitted : v.cameraOn ? ControlFill::on : ControlFill::normal;
    look.tooltipKey = !v.canUseCamera ? QStringLiteral("no_camera_permission")
                      : v.cameraOn    ? QStringLiteral("voice_camera_turn_off")
                                      : QStringLiteral("voice_camera_turn_on");
    return look;
}

bool cameraPickerOnLongPress(const OwnVoice &v)
{
    return v.canUseCamera && v.cameraOn;
}

ControlLook shareControl(const OwnVoice &v)
{
    ControlLook look;
    look.enabled = v.canStream;
    look.greyed = !v.canStream;
    look.icon = v.screenSharing ? ControlIcon::stopShare : ControlIcon::share;
    look.fill = !v.canStream ? ControlFill::notPermitted : v.screenSharing ? ControlFill::on : ControlFill::normal;
    look.tooltipKey = !v.canStream      ? QStringLiteral("no_stream_permission")
                      : v.screenSharing ? QStringLiteral("screen_share_stop")
                                        : QStringLiteral("voice_share_screen");
    return look;
}

bool shareOptionsShown(const OwnVoice &v)
{
    return v.canStream && v.screenSharing;
}

QList<VideoButton> videoButtons(bool narrow, const OwnVoice &v, bool canFlip)
{
    // A wide window keeps the camera and share buttons whatever the rights are; a missing right
    // shows in each button's own look. The flip button stands between them.
    if (!narrow) {
        QList<VideoButton> row{VideoButton::camera};
        if (canFlip)
            row.append(VideoButton::flip);
        row.append(VideoButton::share);
        return row;
    }
    // On a narrow window both rights fold into one button and the flip button is dropped;
    // videoMenu offers the camera switch instead.
    if (v.canUseCamera && v.canStream)
        return {VideoButton::combined};
    if (v.canStream)
        return {VideoButton::share};
    // This is reached without the right to stream, even when the camera right is missing too. The
    // row is therefore never empty: with neither right it holds a camera button that cameraControl
    // disables.
    QList<VideoButton> row{VideoButton::camera};
    if (canFlip)
        row.append(VideoButton::flip);
    return row;
}

CombinedLook combinedVideo(const OwnVoice &v)
{
    CombinedLook look;
    // Here the share icon marks a running share; the stop icon is used by shareControl and the
    // menus.
    if (v.cameraOn && v.screenSharing)
        look.icons = {ControlIcon::camera, ControlIcon::share};
    else if (v.screenSharing)
        look.icons = {ControlIcon::share};
    else
        look.icons = {v.cameraOn ? ControlIcon::camera : ControlIcon::cameraOff};
    look.fill = v.cameraOn || v.screenSharing ? ControlFill::on : ControlFill::normal;
    return look;
}

QList<ControlMenuEntry> shareMenu(bool canChangeSource)
{
    QList<ControlMenuEntry> entries;
    if (canChangeSource)
        entries.append({QStringLiteral("source"), QStringLiteral("screen_share_change_source"), ControlIcon::window});
    entries.append({QStringLiteral("quality"), QStringLiteral("screen_share_quality"), ControlIcon::tune});
    entries.append({QStringLiteral("stop"), QStringLiteral("screen_share_stop"), ControlIcon::stopShare});
    return entries;
}

QList<ControlMenuEntry> videoMenu(const OwnVoice &v, bool canChangeSource)
{
    // The first two entries are always present and carry the check marks. While sharing, the
    // screen entry is checked and shows the stop icon, and there is no separate stop entry as in
    // shareMenu. A source entry needs both a running share and a source that can be changed.
    QList<ControlMenuEntry> entries{
        {QStringLiteral("camera"), QStringLiteral("voice_camera_settings"),
         v.cameraOn ? ControlIcon::camera : ControlIcon::cameraOff, v.cameraOn},
        {QStringLiteral("screen"), QStringLiteral("voice_share_screen"),
         v.screenSharing ? ControlIcon::stopShare : ControlIcon::share, v.screenSharing}};
    if (v.screenSharing) {
        if (canChangeSource)
            entries.append({QStringLiteral("source"), QStringLiteral("screen_share_change_source"), ControlIcon::window});
        entries.append({QStringLiteral("quality"), QStringLiteral("screen_share_quality"), ControlIcon::tune});
    }
    if (v.cameraOn)
        entries.append({QStringLiteral("switch"), QStringLiteral("voice_switch_camera"), ControlIcon::cameraSwitch});
    return entries;
}

QList<PickerEntry> cameraPicker(const QList<CameraDevice> &devices)
{
    if (devices.isEmpty())
        return {};
    // Only this entry's label is a translation key, hence the true flag; device labels must be
    // shown as they are. Devices with ids "a" (label "Front") and "b" (no label) give three
    // entries: the default, "Front" and "b". If no device has an id, the default entry still
    // stands alone.
    QList<PickerEntry> entries{{QString(), QStringLiteral("voice_default_device"), true}};
    for (const CameraDevice &d : devices)
        if (!d.id.isEmpty())
            entries.append({d.id, d.label.isEmpty() ? d.id : d.label, false});
    return entries;
}

} // namespace voice_view
