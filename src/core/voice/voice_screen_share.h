#pragma once
// The local screen share of the voice session: who may share, the start from the share button
// (picker, capture, publish on the share's own feed, sender plan, announcement), the live changes
// (new encoder settings on the same capture, or a new capture swapped into the published track)
// and the stop, which tears everything down once and in order. One share at a time; all of it is
// cleared with the voice session. The screens (picker, quality dialog) and the display's wake lock
// come in as hooks; the session's room, record and reports through a host.
#include <QDateTime>
#include <QObject>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/home/home_view.h"
#include "core/media/plugin/rtp_records.h"
#include "core/screen_share/share_change.h"
#include "core/screen_share/share_profile.h"
#include "core/services/screen_share_options.h"
#include "core/voice/voice_share_media.h"

namespace voice {

class VoiceRoom;
class VoiceMediaClient;

class ScreenShareHost
{
public:
    virtual ~ScreenShareHost() = default;
    // The session's room while it has a local participant, else none.
    virtual std::shared_ptr<VoiceRoom> room() const = 0;
    virtual VoiceMediaClient &media() = 0;
    // The administrator or the stream bit on the session's channel.
    virtual bool canStream() const = 0;
    // "voice_state_update" with the session's switches and `sharing` (a server channel only).
    virtual void reportSharing(bool sharing) = 0;
    // The record's share switch (the voice room screen's button).
    virtual void setSharing(bool sharing) = 0;
    virtual void showSnack(const home::Snack &snack) = 0;
    virtual void playStreamStarted() = 0;
    virtual QCoro::Task<ScreenShareOptions> loadOptions() = 0;
    virtual QCoro::Task<bool> saveOptions(ScreenShareOptions options) = 0;
    // Adds or removes a sound track in the set whose Opus goes out in stereo.
    virtual void markStereo(const QString &trackId, bool stereo) = 0;
    // The share went live (its statistics start); it ended, after `duration` when the user or the
    // capture ended it (none: the session took it down).
    virtual void shareStarted() {}
    virtual void shareEnded(std::optional<std::chrono::milliseconds> duration) { Q_UNUSED(duration) }
};

// The screens the share opens: the source picker and the quality dialog, each answering nothing
// when closed without a choice; and the display's wake lock, held while sharing.
struct ScreenShareScreens
{
    struct Picked
    {
        QString sourceId;
        QString name;
        bool isWindow = false;
        ScreenShareOptions options;
    };
    struct PickRequest
    {
        ScreenShareOptions options;
        bool manage = false;                    // a live share changes its source
        std::optional<QString> currentSourceId; // manage: the source being shared
    };
    std::function<QCoro::Task<std::optional<Picked>>(PickRequest)> pickSource;
    std::function<QCoro::Task<std::optional<ScreenShareOptions>>(ScreenShareOptions current)> pickQuality;
    std::function<void(bool held)> wakeLock;
    // After a share the user ended: the survey may be offered (`metrics`: the share's feedback
    // record, none without a sample); `durationMs` is how long it ran.
    std::function<void(qint64 durationMs, std::optional<Json> metrics)> survey;
};

class ScreenShareControls : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAudioMaxBitrate = 128000;

    struct AppliedPlan
    {
        screen_share::ScreenShareProfile profile;
        QSize plannedFor;
    };

    explicit ScreenShareControls(ScreenShareHost &host, QObject *parent = nullptr);
    ~ScreenShareControls() override;

    // New screens (another window shows the call): a live share's wake lock is taken on them.
    void setScreens(ScreenShareScreens screens)
    {
        m_screens = std::move(screens);
        if (m_wakeLockHeld && m_screens.wakeLock)
            m_screens.wakeLock(true);
    }
    const ScreenShareScreens &screens() const { return m_screens; }

    // Starts a share, or ends the live one; failures are shown here.
    QCoro::Task<> toggleScreenShare();
    // The share menu's entries of a live share.
    QCoro::Task<> changeScreenShareQuality();
    QCoro::Task<> changeScreenShareSource();
    // The one road of every live change; never throws.
    QCoro::Task<> applyScreenShareChange(ScreenShareOptions options, std::optional<QString> sourceId = std::nullopt,
                                         bool isWindow = false, bool forceRecapture = false,
                                         bool forceEncoderApply = false);
    // The voice session ends: every field is cleared (the room takes the tracks with it).
    void teardown();

    bool isScreenSharing() const { return m_sharing; }
    bool changeBusy() const { return m_changeBusy; }
    // Counts the live changes the sender took (a plan applied, a capture swapped in).
    quint64 changesTaken() const { return m_changesTaken; }
    const std::optional<AppliedPlan> &appliedPlan() const { return m_plan; }
    const std::optional<screen_share::ScreenShareCaptureState> &captureState() const { return m_capture; }
    const std::shared_ptr<ShareCapture> &videoCapture() const { return m_video; }
    const std::shared_ptr<ShareCapture> &audioCapture() const { return m_audio; }
    // What the guards learn of the capture: its measured size, and whether the lower layers go
    // light (both count from the next plan on).
    void setMeasuredCaptureSize(QSize size) { m_measuredCaptureSize = size; }
    void setLightLowerLayers(bool light) { m_lightLowerLayers = light; }
    // The scale the sender last took for its encoding of `rid` (the last that matches).
    std::optional<double> encodingScale(const std::optional<QString> &rid) const;
    // The announcement last written ("" for none).
    const QString &announced() const { return m_announced; }

private:
    struct Captured
    {
        std::shared_ptr<ShareCapture> capture;
        screen_share::ScreenShareProfile profile;
        std::optional<QSize> captured;
    };

    // The start; false when nothing is to be reported (the picker was closed).
    QCoro::Task<bool> start();
    QCoro::Task<> publish(std::shared_ptr<VoiceRoom> room, Captured capture, QString sourceId, bool isWindow,
                          bool cursor, ScreenShareOptions options);
    QCoro::Task<> cleanUpFailedStart(std::shared_ptr<VoiceRoom> room, std::shared_ptr<ShareCapture> capture);
    QCoro::Task<Captured> captureScreenShare(ScreenShareOptions options, bool cursor, std::optional<QString> sourceId,
                                             bool sound);
    // The profile of the settings, with lower layers only while the sender sends them.
    screen_share::ScreenShareProfile resolveProfile(const ScreenShareSettings &settings,
                                                    std::optional<QSize> source) const;
    // The layers a new publication asks for: as many as the settings plan.
    int wantedLayers(const ScreenShareSettings &settings, std::optional<QSize> source) const;
    // `profile` as the sender sends it: the top layer alone when it took one encoding.
    screen_share::ScreenShareProfile accepted(screen_share::ScreenShareProfile profile) const;
    // What the share's sender took: how many encodings (one: no simulcast) and their scales.
    void takeLayers(const media::RTCRtpParameters &parameters);
    QCoro::Task<> learnLayers(std::shared_ptr<VoiceRoom> room);
    QCoro::Task<> endScreenShare();
    QCoro::Task<> applyChange(ScreenShareOptions options, std::optional<QString> sourceId, bool isWindow,
                              bool forceRecapture, bool forceEncoderApply);
    QCoro::Task<Captured> swapCapture(screen_share::ScreenShareChangeDecision decision, ScreenShareOptions options,
                                      bool cursor, std::optional<QString> sourceId);
    QCoro::Task<bool> applyPlan(std::shared_ptr<VoiceRoom> room, screen_share::ScreenShareProfile profile, QSize size);
    void announce(const std::optional<screen_share::ScreenShareProfile> &profile);
    void setWakeLock(bool held);

    ScreenShareHost &m_host;
    ScreenShareScreens m_screens;
    bool m_sharing = false;
    bool m_starting = false;
    bool m_changeBusy = false;
    quint64 m_changesTaken = 0;
    // The capture whose picture is published, and the one whose sound is (the same capture
    // unless a live change added or dropped the sound).
    std::shared_ptr<ShareCapture> m_video;
    std::shared_ptr<ShareCapture> m_audio;
    std::optional<AppliedPlan> m_plan;
    std::optional<screen_share::ScreenShareCaptureState> m_capture;
    std::optional<QDateTime> m_startedAt;
    bool m_lightLowerLayers = false;
    bool m_simulcastAccepted = true; // until a sender of one encoding says otherwise
    QList<std::pair<std::optional<QString>, std::optional<double>>> m_encodingScales; // rid, scale
    std::optional<QSize> m_measuredCaptureSize;
    bool m_wakeLockHeld = false;
    QString m_announced;
};

} // namespace voice
