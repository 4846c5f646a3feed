/*
 * Loads the camera, background and screen share settings, builds the tab from them and keeps
 * widgets, stored values and a camera preview in step. The constructor shows a spinner while
 * load() fetches the values; load() then builds the content and binds three keys to SettingSaves.
 * A user's choice changes the member first and is then written by a store coroutine, which for the
 * camera and the effect also informs the voice callbacks and the preview. The preview either views
 * the call's camera track or owns one that stopPreview() must dispose. Coroutines can outlive the
 * tab, so they check a guard or QPointer before touching it again.
 */
#include "features/settings/video_tab.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/api/request_failure.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/settings_service.h"
#include "core/settings/camera_preview.h"
#include "core/settings/setting_saves.h"
#include "core/settings/voice_devices.h"
#include "core/theme/app_colors.h"
#include "features/screen_share/share_options_panel.h"
#include "features/settings/settings_scroll.h"
#include "features/settings/settings_window.h"
#include "features/settings/voice_widgets.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/file_pick.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/tips/loaders.h"

// Lets the share options travel in a QVariant, the form in which SettingSaves carries all three
// settings: bindSaves() wraps them with fromValue() and unwraps them with value().
Q_DECLARE_METATYPE(ScreenShareOptions)

namespace {

constexpr int kVideoFieldWidth = 440; // px, at most
constexpr Glyph kCameraGlyph{0xe04b};
constexpr Glyph kCameraOffGlyph{0xe04c};
constexpr Glyph kPreviewStopGlyph{0xe047};
constexpr Glyph kUploadGlyph{0xe2c6};
// That is 20,971,520 bytes: a picked file of exactly this size still passes, one byte more is
// refused. The drop zone is given the same limit.
constexpr qint64 kMaxBackgroundBytes = 20 * 1024 * 1024; // a picked picture is checked before it is read

// bindSaves() registers a setting under its key and change() reports a new value under it, so both
// must use the same constant.
const char *const kCameraKey = "voice_camera_device_id";
const char *const kEffectKey = "voice_background_effect";
const char *const kShareDefaultsKey = "screen_share";

// The id is the value that is stored and compared; title and description are translation keys,
// looked up in retranslate() so that a language change needs no new tiles.
struct EffectTexts
{
    const char *id;
    const char *title;
    const char *description;
    char16_t icon;
};
// The order matters: m_tiles is filled from this table, so tile i belongs to row i wherever tiles
// are marked or labelled, while effectTile() takes its index from
// user_settings::kBackgroundEffects. A new effect must stand at the same place in both.
constexpr EffectTexts kEffects[] = {
    {"none", "voice_bg_none", "voice_bg_none_desc", 0xe14b},
    {"blur", "voice_bg_blur", "voice_bg_blur_desc", 0xe3a5},
    {"image", "voice_bg_image", "voice_bg_image_desc", 0xe3f4},
};

// Created without text; retranslate() supplies it after loading and again after a language change.
KitText *videoFieldLabel()
{
    return new KitText({}, TextStyleSpec{13, 700}, [] { return AppColors::textSecondary(); });
}

KitText *videoSectionTitle()
{
    return new KitText({}, TextStyleSpec{16, 800}, [] { return AppColors::onSurface(); });
}

// The default picker behind m_pick. Its name filter does not settle the type:
// pickBackgroundImage() works that out again from the name and content of the chosen file.
QCoro::Task<std::optional<QString>> pickBackgroundFile(QWidget *parent)
{
    return dialogs::pickOpenFile(parent, i18n::tr(QStringLiteral("voice_bg_pick_image")),
                                 QStringLiteral("*.png *.jpg *.jpeg *.webp *.bmp *.gif"));
}

} // namespace

CameraPreviewFrame::CameraPreviewFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("video_camera_preview"));
    setMaximumWidth(kVideoFieldWidth);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Also called with the track already shown, as refreshPreview() runs after many changes. Dropping
// the old connection first keeps one repaint per frame instead of adding a connection each time. A
// null track brings back the idle picture.
void CameraPreviewFrame::setTrack(std::shared_ptr<user_settings::PreviewTrack> track)
{
    if (m_track)
        disconnect(m_track.get(), nullptr, this, nullptr);
    m_track = std::move(track);
    if (m_track)
        connect(m_track.get(), &user_settings::PreviewTrack::frameChanged, this, qOverload<>(&QWidget::update));
    update();
}

void CameraPreviewFrame::setIdleText(const QString &text)
{
    m_idleText = text;
    update();
}

void CameraPreviewFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(rect());
    // Keeps the picture at 16:9 even if the layout gives more height: at 440 px of width the box
    // is at most 247.5 px high.
    box.setHeight(std::min(box.height(), box.width() * 9 / 16));
    QPainterPath clip;
    clip.addRoundedRect(box, 14, 14);
    p.setClipPath(clip);
    p.fillRect(box, AppColors::inputFill());
    const QImage frame = m_track ? m_track->frame() : QImage();
    if (!frame.isNull()) {
        // Mirrored, cropped to fill the frame.
        const QImage mirrored = frame.mirrored(true, false);
        // Scales until both sides are covered and lets the clip cut the rest. A 640x480 frame in a
        // 440x247.5 box becomes 440x330, centred, so 41.25 px are lost at the top and at the
        // bottom.
        const QSizeF scaled = QSizeF(mirrored.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        p.drawImage(target, mirrored);
        return;
    }
    // Icon and text are placed around the middle: the icon runs from 40 px above it to 4 px below,
    // and the text starts 4 px further down.
    const QRectF icon(box.left(), box.center().y() - 40, box.width(), 44);
    glyph::paint(&p, icon, kCameraOffGlyph, 36, AppColors::textSecondary());
    QFont font = this->font();
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(AppColors::textSecondary());
    p.drawText(QRectF(box.left(), icon.bottom() + 4, box.width(), 24), Qt::AlignHCenter | Qt::AlignTop, m_idleText);
}

VideoTab::VideoTab(SessionContext &session, const SettingsInputs &inputs, QWidget *parent)
    : QWidget(parent), m_session(&session), m_voice(inputs.voice), m_devices(inputs.devices), m_source(inputs.camera),
      m_pick(pickBackgroundFile), m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("settings_video_tab"));
    AppContext &app = session.app();
    if (!m_devices)
        m_devices = user_settings::pluginVoiceDevices(app.media());
    if (!m_source)
        m_source = user_settings::pluginCameraSource(app.media());
    // The callback can be called after the tab has gone, so it holds a QPointer instead of a bare
    // this.
    QPointer<VideoTab> self(this);
    m_saves = std::make_unique<user_settings::SettingSaves>([self](const QString &key, bool isError) {
        if (self)
            self->status(key, isError);
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stack);
    auto *spinner = new QWidget;
    auto *spinnerBox = new QVBoxLayout(spinner);
    spinnerBox->addStretch(1);
    spinnerBox->addWidget(new CustomLoader(32), 0, Qt::AlignHCenter);
    spinnerBox->addStretch(1);
    m_stack->addWidget(spinner);
    // Comes last because a QCoro task starts running at once, up to its first suspension: the
    // devices, the camera source and the stack must be in place by then.
    async::detach(this, load(), "video settings");
}

// Releases an own camera track even if the tab is destroyed without having been left. Passing true
// leaves the button and the frame alone.
VideoTab::~VideoTab()
{
    stopPreview(true);
}

// Fetches the voice values, then the video values, and touches the tab only once both are there.
// If the tab or the session goes in between, it ends without building anything.
QCoro::Task<> VideoTab::load()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    // Own references keep both objects alive across the awaits, since the loaders receive them by
    // reference and the tab may die meanwhile.
    std::shared_ptr<user_settings::VoiceDevices> devices = m_devices;
    std::shared_ptr<user_settings::CameraSource> source = m_source;
    auto voiceLoading = user_settings::loadVoiceValues(m_session->app().settings(), *devices);
    user_settings::VoiceValues voice = co_await std::move(voiceLoading);
    if (!guard || !m_session)
        co_return;
    auto videoLoading = user_settings::loadVideoValues(m_session->app().settings(), *source);
    user_settings::VideoValues video = co_await std::move(videoLoading);
    if (!guard)
        co_return;
    m_cameras = voice.cameras;
    m_cameraId = voice.cameraDeviceId;
    m_video = std::move(video);
    // Must be cleared before retranslate() and showValues(), which return early while it is set
    // because their widgets do not exist until buildContent() has run.
    m_loading = false;
    QScrollArea *scroll = user_settings::scrollingPage(buildContent());
    m_stack->addWidget(scroll);
    m_stack->setCurrentWidget(scroll);
    // Follows the assignment of the loaded values, which bind() takes as the starting values.
    bindSaves();
    retranslate();
    showValues();
    watchWindow();
}

// Leaving the tab stops the preview. The tab may be made (and loaded) before it is placed in the
// window, so the window is looked for again when the tab shows.
void VideoTab::watchWindow()
{
    SettingsWindow *window = SettingsWindow::of(this);
    // This runs on every show, so a window already watched is skipped; otherwise the signal would
    // be connected again each time.
    if (!window || window == m_window)
        return;
    m_window = window;
    connect(window, &SettingsWindow::pageChanged, this, [this](const QString &previous, const QString &) {
        if (previous == QLatin1String("video"))
            stopPreview();
    });
}

void VideoTab::showEvent(QShowEvent *event)
{
    watchWindow();
    QWidget::showEvent(event);
}

// Creates the widgets once, mostly without texts or values, which retranslate() and showValues()
// fill in. It needs m_video to be loaded, because the share panel takes its first options from it.
QWidget *VideoTab::buildContent()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 8, 24);
    column->setSpacing(10);

    m_cameraLabel = videoFieldLabel();
    column->addWidget(m_cameraLabel);
    m_camera = new QComboBox;
    m_camera->setObjectName(QStringLiteral("video_camera_device"));
    m_camera->setMaximumWidth(kVideoFieldWidth);
    column->addWidget(m_camera);
    // The activated signal comes only from the user's choice, so refilling the box in showValues()
    // does not save anything.
    connect(m_camera, &QComboBox::activated, this, [this](int index) { chooseCamera(m_camera->itemData(index).toString()); });

    m_previewLabel = videoFieldLabel();
    column->addWidget(m_previewLabel);
    m_preview = new CameraPreviewFrame;
    column->addWidget(m_preview);
    m_previewButton = new GlyphButton(QString(), kCameraGlyph, 18, ButtonVariant::outlined);
    m_previewButton->setObjectName(QStringLiteral("video_camera_test"));
    // While a preview is still opening m_previewActive is false, so a further click goes to
    // startPreview(), which returns because of its starting flag.
    connect(m_previewButton, &QPushButton::clicked, this, [this] {
        if (m_previewActive)
            stopPreview();
        else
            async::detach(this, startPreview(), "camera preview");
    });
    column->addWidget(m_previewButton, 0, Qt::AlignLeading);

    m_effects = new QWidget;
    m_effects->setObjectName(QStringLiteral("video_background_effects"));
    auto *effects = new QVBoxLayout(m_effects);
    effects->setContentsMargins(0, 8, 0, 0);
    effects->setSpacing(10);
    m_effectsTitle = videoSectionTitle();
    effects->addWidget(m_effectsTitle);
    for (const EffectTexts &effect : kEffects) {
        auto *tile = new ChoiceTile(effect.icon);
        const QString id = QString::fromLatin1(effect.id);
        tile->setObjectName(QStringLiteral("video_effect_") + id);
        tile->setMaximumWidth(kVideoFieldWidth);
        connect(tile, &QAbstractButton::clicked, this, [this, id] { chooseEffect(id); });
        m_tiles.append(tile);
        // The image tile sits inside a drop zone: a click on it chooses the effect with the stored
        // picture, a dropped file replaces the picture first. The other tiles go straight into the
        // layout.
        if (id == QLatin1String("image")) {
            m_drop = new UploadDropZone(tile);
            m_drop->setObjectName(QStringLiteral("video_background_drop"));
            m_drop->setImagesOnly(true);
            m_drop->setMultiple(false);
            m_drop->setMaxBytes(kMaxBackgroundBytes);
            m_drop->setBorderRadius(14);
            m_drop->setMaximumWidth(kVideoFieldWidth);
            m_drop->setOnFiles([this](const DroppedFiles &files) {
                if (!files.isEmpty())
                    async::detach(this, useBackgroundImage(files.first().bytes, files.first().mimeType), "camera background drop");
            });
            effects->addWidget(m_drop);
        } else {
            effects->addWidget(tile);
        }
    }
    auto *imageRow = new QHBoxLayout;
    m_pickImage = new GlyphButton(QString(), kUploadGlyph, 18, ButtonVariant::outlined);
    m_pickImage->setObjectName(QStringLiteral("video_background_pick"));
    connect(m_pickImage, &QPushButton::clicked, this, [this] { async::detach(this, pickBackgroundImage(), "camera background pick"); });
    imageRow->addWidget(m_pickImage);
    m_thumbnail = new QLabel;
    m_thumbnail->setObjectName(QStringLiteral("video_background_thumbnail"));
    m_thumbnail->setFixedSize(72, 48);
    imageRow->addWidget(m_thumbnail);
    imageRow->addStretch(1);
    effects->addLayout(imageRow);
    column->addWidget(m_effects);

    column->addSpacing(28);
    m_shareTitle = videoSectionTitle();
    column->addWidget(m_shareTitle);
    QPointer<VideoTab> self(this);
    m_share = new ScreenShareOptionsPanel(
        m_session->app().timers(), m_video.share,
        [self](const ScreenShareOptions &options) {
            // Options reported while showValues() fills the panel are not a user's change and must
            // not be saved again.
            if (!self || self->m_showing)
                return;
            self->m_video.share = options;
            self->m_saves->change(QString::fromLatin1(kShareDefaultsKey), QVariant::fromValue(options));
        },
        {.form = ScreenShareOptionsPanel::Form::full, .showCursorToggle = true, .showSoundToggle = true, .sourceMaxFps = std::nullopt});
    m_share->setObjectName(QStringLiteral("video_share_options"));
    m_share->setMaximumWidth(kVideoFieldWidth);
    column->addWidget(m_share);
    column->addStretch(1);
    return page;
}

// Connects each key to a write, which stores a value, and a show, which puts a value handed back
// by SettingSaves into the member and redraws the tab. Both go through a QPointer because either
// may run after the tab has gone.
void VideoTab::bindSaves()
{
    QPointer<VideoTab> self(this);
    m_saves->bind(QString::fromLatin1(kCameraKey), m_cameraId,
                  {.write = [self](QVariant v) { return storeCamera(self, v.toString()); },
                   .show = [self](const QVariant &v) {
                       if (!self)
                           return;
                       self->m_cameraId = v.toString();
                       self->showValues();
                   }});
    m_saves->bind(QString::fromLatin1(kEffectKey), m_video.backgroundEffect,
                  {.write = [self](QVariant v) { return storeEffect(self, v.toString()); },
                   .show = [self](const QVariant &v) {
                       if (!self)
                           return;
                       self->m_video.backgroundEffect = v.toString();
                       self->showValues();
                   }});
    m_saves->bind(QString::fromLatin1(kShareDefaultsKey), QVariant::fromValue(m_video.share),
                  {.write = [self](QVariant v) { return storeShare(self, v.value<ScreenShareOptions>()); },
                   .show = [self](const QVariant &v) {
                       if (!self)
                           return;
                       self->m_video.share = v.value<ScreenShareOptions>();
                       self->showValues();
                   }});
}

// Brings all widgets to the values in the members. It rebuilds the camera list, so it can be
// called after any change, and ends with the thumbnail and the preview button.
void VideoTab::showValues()
{
    if (m_loading)
        return;
    m_showing = true;
    const QList<user_settings::DeviceEntry> entries =
        user_settings::deviceEntries(m_cameras, i18n::tr(QStringLiteral("voice_default_device")));
    m_camera->clear();
    for (const user_settings::DeviceEntry &entry : entries)
        m_camera->addItem(entry.text, entry.id);
    // findData() gives -1 for an id that is not in the list; max() turns that into 0, the default
    // device's entry.
    m_camera->setCurrentIndex(std::max(0, m_camera->findData(user_settings::shownDeviceId(entries, m_cameraId))));
    m_effects->setVisible(m_video.effectsSupported);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setChosen(m_video.backgroundEffect == QLatin1String(kEffects[i].id));
    m_share->setOptions(m_video.share);
    // Cleared only after setOptions(), so that the share panel's callback is ignored up to here.
    m_showing = false;
    refreshImage();
    refreshPreview();
}

// The pick button shows only with the "image" effect, the thumbnail only if there is also a
// picture that can be decoded. Missing or unreadable bytes leave a null pixmap and hide it.
void VideoTab::refreshImage()
{
    if (!m_pickImage)
        return;
    const bool image = m_video.backgroundEffect == QLatin1String("image");
    m_pickImage->setVisible(image);
    QPixmap picture;
    if (image && m_video.backgroundImage)
        picture.loadFromData(user_settings::backgroundImageBytes(m_video.backgroundImage));
    if (picture.isNull()) {
        m_thumbnail->clear();
        m_thumbnail->setVisible(false);
        return;
    }
    // Fills the 72x48 label and centres the surplus: a 400x400 picture becomes 72x72 and is drawn
    // at y = (48 - 72) / 2 = -12, which cuts 12 px above and below.
    const QPixmap scaled = picture.scaled(m_thumbnail->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap rounded(m_thumbnail->size());
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rounded.rect()), 8, 8);
    p.setClipPath(clip);
    p.drawPixmap((rounded.width() - scaled.width()) / 2, (rounded.height() - scaled.height()) / 2, scaled);
    // Painting has to end before the pixmap is handed to the label.
    p.end();
    m_thumbnail->setPixmap(rounded);
    m_thumbnail->setVisible(true);
}

// Derives button and frame from m_previewActive and m_track, so those two must be set before the
// call. Returns early before the content is built, when a stop or a language change can already
// arrive.
void VideoTab::refreshPreview()
{
    if (!m_previewButton)
        return;
    auto *button = static_cast<GlyphButton *>(m_previewButton);
    button->setText(i18n::tr(QString::fromLatin1(m_previewActive ? "voice_stop_test" : "voice_test_camera")));
    button->setGlyph(m_previewActive ? kPreviewStopGlyph : kCameraGlyph);
    m_preview->setTrack(m_previewActive ? m_track : nullptr);
}

// An unknown effect gives index -1, and before loading there are no tiles; both yield nullptr.
ChoiceTile *VideoTab::effectTile(const QString &effect) const
{
    const int index = int(user_settings::kBackgroundEffects.indexOf(effect));
    return index < 0 || index >= m_tiles.size() ? nullptr : m_tiles[index];
}

// The member changes before the save is done, so a preview started meanwhile already opens the new
// camera.
void VideoTab::chooseCamera(const QString &deviceId)
{
    m_cameraId = deviceId;
    m_saves->change(QString::fromLatin1(kCameraKey), deviceId);
}

// Marks the tile and updates the thumbnail at once, without waiting for the store. The member must
// be set first, as refreshImage() reads it.
void VideoTab::chooseEffect(const QString &effect)
{
    qCInfo(lcVoice).noquote() << "[Settings] _setBackgroundEffect(" + effect + "), callback=true";
    m_video.backgroundEffect = effect;
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setChosen(effect == QLatin1String(kEffects[i].id));
    refreshImage();
    m_saves->change(QString::fromLatin1(kEffectKey), effect);
}

// Takes the tab as a QPointer, since the write may start or finish after the tab has gone. The
// result tells whether the setting was stored, so it is returned even if the tab has died by then.
QCoro::Task<bool> VideoTab::storeCamera(QPointer<VideoTab> self, QString deviceId)
{
    if (!self || !self->m_session)
        co_return false;
    auto storing = self->m_session->app().settings().setVoiceCameraDeviceId(deviceId);
    const bool held = co_await std::move(storing);
    if (!held || !self)
        co_return held;
    // The call hears of the camera only after it was stored. A preview that views the call's track
    // is left alone here; only an own track is switched.
    user_settings::tell(self->m_voice.onCameraDeviceChanged, deviceId);
    if (self->m_previewActive && !self->m_previewIsLive && self->m_track)
        async::detach(self, self->retargetPreview(deviceId), "camera preview switch");
    co_return held;
}

// Switches the running own track to another camera without closing the preview. m_track must be
// set, which storeCamera() checks right before the call.
QCoro::Task<> VideoTab::retargetPreview(QString deviceId)
{
    async::OwnerGuard guard(this);
    std::shared_ptr<user_settings::PreviewTrack> track = m_track;
    std::shared_ptr<user_settings::CameraSource> source = m_source;
    std::optional<QString> target;
    voice::CameraPosition position = voice::CameraPosition::front;
    // A named camera is targeted by its id. For the default, only a position is passed: the one
    // read from the label of the camera used so far, or the capture's own position if it named
    // none. So going from a camera labelled as facing back to the default asks for the back again;
    // a camera no longer in the list gives front.
    if (!deviceId.isEmpty()) {
        target = deviceId;
    } else if (const std::optional<QString> named = track->capture().deviceId) {
        for (const media::MediaDeviceInfo &camera : m_cameras)
            if (camera.deviceId == *named)
                position = voice::cameraPositionFromLabel(camera.label);
    } else {
        position = track->capture().position;
    }
    auto switching = caught([&] { return source->retarget(track, target, position); });
    const Caught<void> switched = co_await std::move(switching);
    if (!guard)
        co_return;
    if (switched.failed()) {
        qCWarning(lcVoice).noquote() << "Camera preview switch error: " + describeFailure(switched.error).logText();
        status(QStringLiteral("action_failed"), true);
        co_return;
    }
    // Puts the effect on the track again after the switch. If the preview was stopped meanwhile,
    // refreshPreviewEffect() notices and does nothing.
    auto applying = refreshPreviewEffect();
    co_await std::move(applying);
}

// Same pattern as storeCamera(): store, then inform the call, then the own preview. The preview
// step is detached, so the save's result does not wait for it.
QCoro::Task<bool> VideoTab::storeEffect(QPointer<VideoTab> self, QString effect)
{
    if (!self || !self->m_session)
        co_return false;
    auto storing = self->m_session->app().settings().setVoiceBackgroundEffect(effect);
    const bool held = co_await std::move(storing);
    if (!held || !self)
        co_return held;
    user_settings::tell(self->m_voice.onBackgroundEffectChanged, effect);
    async::detach(self, self->refreshPreviewEffect(), "camera preview effect");
    co_return held;
}

// Only stores: neither a voice callback nor the preview depends on the share options.
QCoro::Task<bool> VideoTab::storeShare(QPointer<VideoTab> self, ScreenShareOptions options)
{
    if (!self || !self->m_session)
        co_return false;
    auto storing = self->m_session->app().settings().setScreenShareOptions(options);
    const bool held = co_await std::move(storing);
    co_return held;
}

// The saved effect on an own preview track (the call's track gets it from the call).
QCoro::Task<> VideoTab::refreshPreviewEffect()
{
    async::OwnerGuard guard(this);
    if (!m_previewActive || m_previewIsLive || !m_track || !m_session)
        co_return;
    // Id, source and effect are copied before the await, because stopPreview() may clear m_track
    // while the effect is being applied. The effect comes from m_video, so the newest choice
    // counts even if an older one was just stored.
    const QString trackId = m_track->trackId();
    std::shared_ptr<user_settings::CameraSource> source = m_source;
    const voice::BackgroundEffect effect = voice::effectFor(m_video.backgroundEffect, m_video.backgroundImage);
    auto applying = caught([&] { return source->applyEffect(trackId, effect); });
    co_await std::move(applying); // a refusal shows nothing
    (void)guard;
}

// Shows the call's camera if one is live, otherwise opens an own track. stopPreview() can run
// during each await, so the flags are read again afterwards.
QCoro::Task<> VideoTab::startPreview()
{
    if (m_previewActive || m_previewStarting)
        co_return;
    async::OwnerGuard guard(this);
    // The call owns this track. m_previewIsLive records that, so that stopPreview() only lets go
    // of it and no effect or camera switch is applied to it from here.
    const std::optional<QString> live = m_voice.liveCameraTrack ? m_voice.liveCameraTrack() : std::nullopt;
    if (live) {
        m_track = m_source->view(*live);
        m_previewIsLive = true;
        m_previewActive = true;
        refreshPreview();
        co_return;
    }
    // Set before the first await: it blocks a second start, and stopPreview() clears it to call
    // this one off.
    m_previewStarting = true;
    // The previous own track may still be closing, and opening waits for that so the two do not
    // compete for the camera. The task is copied because the member can change during the wait.
    if (m_pendingDispose) {
        async::SharedTask<void> pending = *m_pendingDispose;
        auto waiting = caught([&pending] { return pending.result(); });
        co_await std::move(waiting);
        if (!guard)
            co_return;
        m_pendingDispose.reset();
    }
    if (!m_previewStarting) { // stopped while it waited
        co_return;
    }
    std::shared_ptr<user_settings::CameraSource> source = m_source;
    auto opening = caught([&source, capture = user_settings::previewCapture(m_cameraId)] { return source->open(capture); });
    Caught<std::shared_ptr<user_settings::PreviewTrack>> opened = co_await std::move(opening);
    // The tab died while the camera opened. Nobody else owns the new track, so it is disposed in a
    // task without an owner.
    if (!guard) {
        if (opened.value && *opened.value)
            async::detach(disposeTrack(*opened.value), "camera preview dispose");
        co_return;
    }
    // Read before the flag is cleared. Example: the user clicks test and leaves the tab while the
    // camera opens; stopPreview() clears the flag, wanted is false, and the track that then
    // arrives is disposed.
    const bool wanted = m_previewStarting && !m_previewActive;
    m_previewStarting = false;
    if (opened.failed()) {
        qCWarning(lcVoice).noquote() << "Camera preview error: " + describeFailure(opened.error).logText();
        status(QStringLiteral("action_failed"), true);
        refreshPreview();
        co_return;
    }
    // Kept as the pending disposal, so the next start waits for this unwanted track as well.
    if (!wanted) {
        m_pendingDispose = async::SharedTask<void>::start(disposeTrack(*opened.value));
        co_return;
    }
    // All three members are set before refreshPreview(), which passes the track to the frame only
    // while the preview is active.
    m_track = *opened.value;
    m_previewActive = true;
    m_previewIsLive = false;
    refreshPreview();
    auto applying = refreshPreviewEffect();
    co_await std::move(applying);
}

// Can be called in any state: without a track it just resets the flags and, unless closing, the
// button.
void VideoTab::stopPreview(bool fromClose)
{
    m_previewStarting = false; // a start still opening disposes its track when it arrives
    // The exchange empties the members at once, so a second call finds no track and cannot dispose
    // the same one twice.
    std::shared_ptr<user_settings::PreviewTrack> track = std::exchange(m_track, nullptr);
    const bool live = std::exchange(m_previewIsLive, false);
    if (track && !live)
        m_pendingDispose = async::SharedTask<void>::start(disposeTrack(track));
    m_previewActive = false;
    if (!fromClose)
        refreshPreview();
}

// Uses no member, so it can finish after the tab has gone. Each step is wrapped in caught(), so a
// failing stop() does not prevent dispose().
QCoro::Task<> VideoTab::disposeTrack(std::shared_ptr<user_settings::PreviewTrack> track)
{
    auto stopping = caught([&track] { return track->stop(); });
    co_await std::move(stopping);
    auto disposing = caught([&track] { return track->dispose(); });
    co_await std::move(disposing);
}

// Reads the chosen file and hands it to useBackgroundImage(), where dropped files arrive too. A
// cancelled choice or an empty m_pick leaves no path and ends quietly.
QCoro::Task<> VideoTab::pickBackgroundImage()
{
    async::OwnerGuard guard(this);
    std::optional<QString> path;
    if (m_pick) {
        auto picking = m_pick(this);
        path = co_await std::move(picking);
    }
    if (!guard || !path)
        co_return;
    QFile file(*path);
    // The size is taken before opening, so a file that is too large is never read into memory.
    if (file.size() > kMaxBackgroundBytes || !file.open(QIODevice::ReadOnly)) {
        status(QStringLiteral("action_failed"), true);
        co_return;
    }
    const QByteArray bytes = file.readAll();
    // The type comes from name and content together; anything but an image is passed on as no
    // type.
    const QString mime = QMimeDatabase().mimeTypeForFileNameAndData(*path, bytes).name();
    auto using_ = useBackgroundImage(bytes, mime.startsWith(QLatin1String("image/")) ? std::optional(mime) : std::nullopt);
    co_await std::move(using_);
}

// Converts the picture to a URI, stores it, and only then makes it the current one. If the
// conversion or the store fails, the old picture and effect stay and the status card says why.
QCoro::Task<> VideoTab::useBackgroundImage(QByteArray bytes, std::optional<QString> mimeType)
{
    async::OwnerGuard guard(this);
    auto preparing = user_settings::backgroundImageUri(std::move(bytes), std::move(mimeType));
    const std::optional<QString> uri = co_await std::move(preparing);
    if (!guard || !m_session)
        co_return;
    if (!uri) {
        status(QStringLiteral("voice_bg_image_only"), true);
        co_return;
    }
    auto storing = m_session->app().settings().setVoiceBackgroundImage(*uri);
    const bool held = co_await std::move(storing);
    if (!guard)
        co_return;
    if (!held) {
        status(QString::fromLatin1(user_settings::kDeviceSaveFailed), true);
        co_return;
    }
    // Set before chooseEffect(), whose thumbnail is drawn from it; the preview's effect reads it
    // later as well.
    m_video.backgroundImage = uri;
    // Stored (and handed to the call and the preview) even when "image" was the effect already:
    // the picture is new.
    chooseEffect(QStringLiteral("image"));
}

// Expects a translation key, not ready text. While the tab is in no settings window, the message
// is dropped.
void VideoTab::status(const QString &key, bool isError)
{
    if (SettingsWindow *window = SettingsWindow::of(this))
        window->showStatus(i18n::tr(key), isError);
}

// Sets every text from its key. Does nothing while loading, as load() calls it once the widgets
// exist.
void VideoTab::retranslate()
{
    if (m_loading)
        return;
    m_cameraLabel->setText(i18n::tr(QStringLiteral("voice_camera_device")));
    m_previewLabel->setText(i18n::tr(QStringLiteral("voice_camera_preview")));
    m_preview->setIdleText(i18n::tr(QStringLiteral("voice_camera_preview")));
    m_effectsTitle->setText(i18n::tr(QStringLiteral("voice_background_effect")));
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setTexts(i18n::tr(QString::fromLatin1(kEffects[i].title)),
                             i18n::tr(QString::fromLatin1(kEffects[i].description)));
    m_drop->setLabel(i18n::tr(QStringLiteral("drop_camera_background")));
    m_pickImage->setText(i18n::tr(QStringLiteral("voice_bg_pick_image")));
    m_shareTitle->setText(i18n::tr(QStringLiteral("screen_share_section_title")));
    // Renames only the default entry, as the others carry device names. On the first call the box
    // is still empty, because load() runs showValues() afterwards.
    if (m_camera->count() > 0)
        m_camera->setItemText(0, i18n::tr(QStringLiteral("voice_default_device")));
    refreshPreview();
}

void VideoTab::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
