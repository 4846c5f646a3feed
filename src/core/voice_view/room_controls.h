#pragma once
// The voice room's controls row as plain values: each round button's fill, icon, tooltip and
// whether it takes presses, which video buttons a window shows, and the entries of the share,
// video and camera menus. The row keeps no state: every look follows from the session's flags.
#include <QList>
#include <QString>

namespace voice_view {

// The user's own voice state and rights as the row reads them.
struct OwnVoice
{
    bool micEnabled = true;
    bool deafened = false;
    bool cameraOn = false;
    bool screenSharing = false;
    bool pttEnabled = false;
    bool pttActive = false;
    bool pttMuted = false;
    bool serverMuted = false;
    bool serverDeafened = false;
    bool canSpeak = true;
    bool canUseCamera = true;
    bool canStream = true;
    friend bool operator==(const OwnVoice &, const OwnVoice &) = default;
};

// normal: the card; on: primary; userOff: red; imposed: the warning fill with a white icon;
// notPermitted: the slab, disabled, the icon greyed.
enum class ControlFill { normal, on, userOff, imposed, notPermitted };
enum class ControlIcon { mic, micOff, headset, headsetOff, camera, cameraOff, share, stopShare, cameraSwitch, tune, window };

struct ControlLook
{
    ControlFill fill = ControlFill::normal;
    ControlIcon icon = ControlIcon::mic;
    QString tooltipKey;
    bool enabled = true;
    bool whiteIcon = false;
    bool greyed = false;
    friend bool operator==(const ControlLook &, const ControlLook &) = default;
};

ControlLook micControl(const OwnVoice &v);
// The push-to-talk dot on the microphone: shown in push-to-talk mode unless muted; green with a
// primary ring while the key is held, red on the card's ring otherwise.
struct PttDot
{
    bool shown = false;
    bool live = false;
    friend bool operator==(const PttDot &, const PttDot &) = default;
};
PttDot pttDot(const OwnVoice &v);
ControlLook deafenControl(const OwnVoice &v);
ControlLook cameraControl(const OwnVoice &v);
// Long press opens the camera picker only with the right and the camera on.
bool cameraPickerOnLongPress(const OwnVoice &v);
ControlLook shareControl(const OwnVoice &v);
// The small options button on the share button (and the long press' share menu) while sharing.
bool shareOptionsShown(const OwnVoice &v);

enum class VideoButton { combined, camera, flip, share };
// Which video buttons stand in the row, in order; `canFlip` only on a platform whose cameras face
// front and back (never on the desktop).
QList<VideoButton> videoButtons(bool narrow, const OwnVoice &v, bool canFlip);

// The combined button of a narrow window: the camera and share icons both while both run, else
// one icon; filled while either runs.
struct CombinedLook
{
    QList<ControlIcon> icons;
    ControlFill fill = ControlFill::normal;
    friend bool operator==(const CombinedLook &, const CombinedLook &) = default;
};
CombinedLook combinedVideo(const OwnVoice &v);

struct ControlMenuEntry
{
    QString value;
    QString labelKey;
    ControlIcon icon = ControlIcon::share;
    bool checked = false;
    friend bool operator==(const ControlMenuEntry &, const ControlMenuEntry &) = default;
};
// "source" (only with a source change), "quality", "stop".
QList<ControlMenuEntry> shareMenu(bool canChangeSource);
// "camera", "screen", while sharing "source" and "quality", with the camera on "switch".
QList<ControlMenuEntry> videoMenu(const OwnVoice &v, bool canChangeSource);

struct CameraDevice
{
    QString id;
    QString label;
};
struct PickerEntry
{
    QString value;
    QString label; // a translation key for the default entry, else the device's own label
    bool translated = false;
    friend bool operator==(const PickerEntry &, const PickerEntry &) = default;
};
// Nothing without devices; else the default camera ("") and one entry per device with an id,
// named by its label or, without one, its id.
QList<PickerEntry> cameraPicker(const QList<CameraDevice> &devices);

} // namespace voice_view
