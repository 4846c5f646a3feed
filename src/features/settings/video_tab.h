#pragma once
// The video tab: the camera, a preview of it, the background effect drawn into it (none, blur or
// an own picture) and the screen-share defaults (the share feature's own options panel). Every
// choice is stored at once through the tab's save helper and handed to a live call through the
// window's voice callbacks; the share values are only stored, a share reads them when it starts.
// Leaving the tab or closing the window stops the preview; an own preview track is stopped and
// disposed, the call's camera is left running.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/base/async.h"
#include "core/settings/video_values.h"
#include "core/settings/voice_callbacks.h"
#include "core/settings/voice_values.h"
#include "kit/controls/dialogs/file_pick.h"

class ChoiceTile;
class KitText;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class ScreenShareOptionsPanel;
class SessionContext;
class UploadDropZone;
struct SettingsInputs;
namespace user_settings {
class CameraSource;
class PreviewTrack;
class SettingSaves;
class VoiceDevices;
} // namespace user_settings

// The preview's frame: the track's picture mirrored and cropped to fill, else a camera-off sign.
class CameraPreviewFrame : public QWidget
{
    Q_OBJECT
public:
    explicit CameraPreviewFrame(QWidget *parent = nullptr);
    void setTrack(std::shared_ptr<user_settings::PreviewTrack> track);
    void setIdleText(const QString &text);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return {440, 248}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<user_settings::PreviewTrack> m_track;
    QString m_idleText;
};

class VideoTab : public QWidget
{
    Q_OBJECT
public:
    // What a picture chooser answers: the file's path, or none when cancelled.
    using PickFile = dialogs::FilePick;

    VideoTab(SessionContext &session, const SettingsInputs &inputs, QWidget *parent = nullptr);
    ~VideoTab() override;

    bool loading() const { return m_loading; }
    QComboBox *cameraDevices() const { return m_camera; }
    QPushButton *previewButton() const { return m_previewButton; }
    CameraPreviewFrame *previewFrame() const { return m_preview; }
    ChoiceTile *effectTile(const QString &effect) const;
    QWidget *effectsSection() const { return m_effects; }
    QPushButton *pickImageButton() const { return m_pickImage; }
    QLabel *thumbnail() const { return m_thumbnail; }
    UploadDropZone *imageDropZone() const { return m_drop; }
    ScreenShareOptionsPanel *sharePanel() const { return m_share; }
    user_settings::SettingSaves &saves() const { return *m_saves; }
    QString cameraDeviceId() const { return m_cameraId; }
    QString backgroundEffect() const { return m_video.backgroundEffect; }
    std::optional<QString> backgroundImage() const { return m_video.backgroundImage; }
    bool previewActive() const { return m_previewActive; }
    bool previewIsLive() const { return m_previewIsLive; }
    void setPicker(PickFile pick) { m_pick = std::move(pick); }

    // The actions behind the controls.
    void chooseCamera(const QString &deviceId);
    void chooseEffect(const QString &effect);
    QCoro::Task<> startPreview();
    // `fromClose`: the window closes, nothing is redrawn.
    void stopPreview(bool fromClose = false);
    QCoro::Task<> pickBackgroundImage();
    QCoro::Task<> useBackgroundImage(QByteArray bytes, std::optional<QString> mimeType);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void watchWindow();
    QCoro::Task<> load();
    QWidget *buildContent();
    void bindSaves();
    void showValues();
    void refreshPreview();
    void refreshImage();
    void retranslate();
    void status(const QString &key, bool isError);
    QCoro::Task<> refreshPreviewEffect();
    QCoro::Task<> retargetPreview(QString deviceId);
    static QCoro::Task<bool> storeCamera(QPointer<VideoTab> self, QString deviceId);
    static QCoro::Task<bool> storeEffect(QPointer<VideoTab> self, QString effect);
    static QCoro::Task<bool> storeShare(QPointer<VideoTab> self, ScreenShareOptions options);
    static QCoro::Task<> disposeTrack(std::shared_ptr<user_settings::PreviewTrack> track);

    QPointer<SessionContext> m_session;
    QPointer<QWidget> m_window; // the settings window watched for a page change
    user_settings::VoiceCallbacks m_voice;
    std::shared_ptr<user_settings::VoiceDevices> m_devices;
    std::shared_ptr<user_settings::CameraSource> m_source;
    std::unique_ptr<user_settings::SettingSaves> m_saves;
    QList<media::MediaDeviceInfo> m_cameras;
    QString m_cameraId;
    user_settings::VideoValues m_video;
    bool m_loading = true;
    bool m_showing = false;
    PickFile m_pick;

    std::shared_ptr<user_settings::PreviewTrack> m_track;
    bool m_previewActive = false;
    bool m_previewIsLive = false;
    bool m_previewStarting = false;
    std::optional<async::SharedTask<void>> m_pendingDispose;

    QStackedWidget *m_stack;
    KitText *m_cameraLabel = nullptr;
    QComboBox *m_camera = nullptr;
    KitText *m_previewLabel = nullptr;
    CameraPreviewFrame *m_preview = nullptr;
    QPushButton *m_previewButton = nullptr;
    QWidget *m_effects = nullptr;
    KitText *m_effectsTitle = nullptr;
    QList<ChoiceTile *> m_tiles;
    UploadDropZone *m_drop = nullptr;
    QPushButton *m_pickImage = nullptr;
    QLabel *m_thumbnail = nullptr;
    KitText *m_shareTitle = nullptr;
    ScreenShareOptionsPanel *m_share = nullptr;
};
