#include "features/server_settings/welcome_page.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/services/app_mode.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/attachment_url.h"
#include "core/server_settings/server_scope.h"
#include "core/server_settings/settings_saver.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/server_service.h"
#include "core/services/storage_service.h"
#include "core/theme/app_colors.h"
#include "features/chat/welcome_name_on_image.h"
#include "features/server_settings/picture_flow.h"
#include "features/server_settings/tab_pages.h"
#include "features/server_settings/welcome_overlay_editor.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kThumbDrawWidth = 200; // the name is drawn on a picture this wide, then scaled
constexpr int kMessageLines = 3;

void toast(QWidget *host, const QString &key)
{
    if (!host)
        return;
    if (ToastMessenger *toasts = ToastMessenger::of(host))
        toasts->show(Toast{i18n::tr(key)});
}

void toastText(QWidget *host, const QString &text)
{
    if (!host)
        return;
    if (ToastMessenger *toasts = ToastMessenger::of(host))
        toasts->show(Toast{text});
}

// The save of one moment's welcome state: it holds what it sends, not the page.
QCoro::Task<bool> sendWelcome(QPointer<SessionContext> session, CommunityTarget target, ServerSettingsPatch patch,
                              QPointer<QWidget> toasts)
{
    if (!session)
        co_return false;
    auto sending = session->servers().updateServerSettings(target, std::move(patch));
    const bool ok = co_await std::move(sending);
    toast(toasts, ok ? QStringLiteral("welcome_saved") : QStringLiteral("welcome_save_error"));
    co_return ok;
}

// A 64 px square of the picture, cropped to cover; the name drawn on it first when it has a box.
QPixmap thumbOf(const QImage &image, const std::optional<WelcomeOverlay> &overlay, const QString &text)
{
    QPixmap out(WelcomePage::kThumbSide, WelcomePage::kThumbSide);
    out.fill(AppColors::cardBackground());
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image.isNull()) {
        glyph::paint(&p, QRectF(out.rect()), Glyph{0xe3ad}, 28, AppColors::textSecondary()); // broken image
        return out;
    }
    QImage drawn = image;
    if (overlay) {
        drawn = image.scaledToWidth(kThumbDrawWidth, Qt::SmoothTransformation);
        QPainter named(&drawn);
        named.setRenderHint(QPainter::Antialiasing);
        WelcomeNameOnImage::paintName(named, QRectF(drawn.rect()), text, *overlay);
    }
    const QSizeF covered = QSizeF(drawn.size()).scaled(QSizeF(out.size()), Qt::KeepAspectRatioByExpanding);
    const QRectF target((out.width() - covered.width()) / 2, (out.height() - covered.height()) / 2, covered.width(),
                        covered.height());
    p.drawImage(target, drawn);
    return out;
}
} // namespace

WelcomePage::WelcomePage(const TabPageContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("welcome_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    auto *waiting = new QWidget(m_stack);
    auto *waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addStretch();
    m_spinner = new CustomLoader(32, std::nullopt, waiting);
    waitingColumn->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_loadError = keptAs(new SettingsHint(QString(), waiting), QStringLiteral("welcome_load_failed"));
    m_loadError->hide();
    waitingColumn->addWidget(m_loadError, 0, Qt::AlignHCenter);
    m_retry = keptAs(new QPushButton(waiting), QStringLiteral("retry"));
    m_retry->setObjectName(QStringLiteral("welcome_retry"));
    setButtonVariant(m_retry, ButtonVariant::outlined);
    m_retry->hide();
    waitingColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    waitingColumn->addStretch();
    connect(m_retry, &QPushButton::clicked, this, &WelcomePage::load);
    m_stack->addWidget(waiting);
}

WelcomePage::~WelcomePage()
{
    // A message typed in the last 1500 ms still goes.
    m_ctx.scope.saver().flush();
}

void WelcomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

void WelcomePage::load()
{
    if (m_loaded || m_loading)
        return;
    async::detach(this, loadTask(), "loading the welcome settings");
}

QCoro::Task<> WelcomePage::loadTask()
{
    QPointer<WelcomePage> self(this);
    m_loading = true;
    m_spinner->show();
    m_loadError->hide();
    m_retry->hide();
    auto reading = m_ctx.session.servers().getServerSettings(m_ctx.scope.target());
    const std::optional<Json> doc = co_await std::move(reading);
    if (!self)
        co_return;
    m_loading = false;
    if (m_loaded) // an answer after the form showed never overwrites what the user chose
        co_return;
    if (!doc || !doc->is_object()) {
        m_spinner->hide();
        m_loadError->show();
        m_retry->show();
        Q_EMIT loaded();
        co_return;
    }
    m_settings = WelcomeSettings::read(*doc, m_settings);
    m_serverName = json::text(doc->value("server_name", Json())).value_or(QString());
    m_loaded = true;
    buildForm();
    m_stack->setCurrentIndex(1);
    Q_EMIT loaded();
    auto channels = loadChannels();
    co_await std::move(channels);
}

QCoro::Task<> WelcomePage::loadChannels()
{
    QPointer<WelcomePage> self(this);
    auto loading = m_ctx.session.channels().loadChannels(m_ctx.scope.target());
    const ListLoad<Channel> answer = co_await std::move(loading);
    if (!self)
        co_return;
    m_channelsFailed = answer.failed() && answer.items.isEmpty();
    QList<Channel> text;
    for (const Channel &c : answer.items)
        if (c.type() == u"text" && !c.parentChannelId())
            text << c;
    m_channels = text;
    refreshForm();
}

void WelcomePage::buildForm()
{
    auto *scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(10);

    m_enabled = new SettingsToggleRow(i18n::tr(QStringLiteral("welcome_enabled")),
                                      i18n::tr(QStringLiteral("welcome_enabled_desc")), m_settings.enabled,
                                      [this](bool on) {
                                          m_settings.enabled = on;
                                          m_enabled->setValue(on);
                                          saveNow();
                                      });
    m_enabled->setObjectName(QStringLiteral("welcome_enabled"));
    kept(m_enabled, QStringLiteral("welcome_enabled"));
    kept(m_enabled, QStringLiteral("welcome_enabled_desc"), "subtitle");
    column->addWidget(new SettingsGroup({m_enabled}, SettingsGroup::kDefaultSpacing, body));

    column->addWidget(kept(new SettingsFieldLabel(QString(), body), QStringLiteral("welcome_channel")));
    m_channel = new QComboBox(body);
    m_channel->setObjectName(QStringLiteral("welcome_channel"));
    m_channel->setPlaceholderText(i18n::tr(QStringLiteral("welcome_channel_hint")));
    column->addWidget(m_channel);
    m_channelError = keptAs(new SettingsHint(QString(), body), QStringLiteral("error_prefix"));
    m_channelError->setColorRole([] { return AppColors::danger(); });
    m_channelError->hide();
    column->addWidget(m_channelError);
    connect(m_channel, &QComboBox::activated, this, [this](int index) {
        const QString id = m_channel->itemData(index).toString();
        if (id.isEmpty() || id == m_settings.channelId)
            return;
        m_settings.channelId = id;
        saveNow();
    });

    column->addWidget(kept(new SettingsFieldLabel(QString(), body), QStringLiteral("welcome_message_body")));
    m_message = new QPlainTextEdit(m_settings.message, body);
    m_message->setObjectName(QStringLiteral("welcome_message"));
    kept(m_message, QStringLiteral("welcome_message_hint"), "placeholder");
    m_message->setFixedHeight(m_message->fontMetrics().lineSpacing() * kMessageLines + 16);
    column->addWidget(m_message);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        m_settings.message = m_message->toPlainText();
        m_ctx.scope.saver().debounce(this, [this] { return makeSave(); });
    });

    column->addWidget(kept(new SettingsSectionTitle(QString(), nullptr, body), QStringLiteral("welcome_mode")));
    m_mode = makeModeSwitch(body);
    column->addWidget(m_mode);
    m_modeHint = keptAs(new SettingsHint(QString(), body), QStringLiteral("welcome_mode_name_on_image_desc"));
    column->addWidget(m_modeHint);

    auto *images = new QWidget(body);
    auto *imagesColumn = new QVBoxLayout(images);
    imagesColumn->setContentsMargins(0, 8, 0, 8);
    imagesColumn->addWidget(kept(new SettingsFieldLabel(QString(), images), QStringLiteral("welcome_images")));
    m_images = new QVBoxLayout;
    m_images->setSpacing(6);
    imagesColumn->addLayout(m_images);
    m_upload = keptAs(new QPushButton(images), QStringLiteral("welcome_upload_image"));
    m_upload->setObjectName(QStringLiteral("welcome_upload_image"));
    setButtonVariant(m_upload, ButtonVariant::outlined);
    imagesColumn->addWidget(m_upload, 0, Qt::AlignLeading);
    connect(m_upload, &QPushButton::clicked, this,
            [this] { async::detach(this, pickTask(), "picking a welcome picture"); });
    m_zone = new UploadDropZone(images, body);
    m_zone->setObjectName(QStringLiteral("welcome_images_drop"));
    m_zone->setLabel(i18n::tr(QStringLiteral("drop_welcome_images")));
    m_zone->setImagesOnly(true);
    m_zone->setMultiple(true);
    m_zone->setBorderRadius(18);
    m_zone->setMaxBytes(kPictureReadLimit);
    m_zone->setOnFiles([this](const DroppedFiles &files) {
        async::detach(this, dropTask(files), "adding dropped welcome pictures");
    });
    column->addWidget(m_zone);
    column->addStretch();

    m_stack->addWidget(scroll);
    refreshForm();
}

// The mode's two segments; made again after a language change (a segment keeps its label).
SegmentedTabs *WelcomePage::makeModeSwitch(QWidget *parent)
{
    auto *tabs = new SegmentedTabs(m_settings.nameOnImage() ? 1 : 0,
                                   {Segment{i18n::tr(QStringLiteral("welcome_mode_default")), {}},
                                    Segment{i18n::tr(QStringLiteral("welcome_mode_name_on_image")), {}}},
                                   [this](int index) {
                                       const QString mode = QString::fromUtf16(index == 1 ? kWelcomeModeNameOnImage
                                                                                          : kWelcomeModeDefault);
                                       if (mode == m_settings.mode)
                                           return;
                                       m_settings.mode = mode;
                                       refreshForm();
                                       saveNow();
                                   },
                                   SegmentedTabs::kDefaultHeight, {}, parent);
    tabs->setObjectName(QStringLiteral("welcome_mode_switch"));
    return tabs;
}

void WelcomePage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateKept(this);
        if (m_loaded) {
            m_channel->setPlaceholderText(i18n::tr(QStringLiteral("welcome_channel_hint")));
            m_zone->setLabel(i18n::tr(QStringLiteral("drop_welcome_images")));
            SegmentedTabs *old = m_mode;
            m_mode = makeModeSwitch(old->parentWidget());
            delete old->parentWidget()->layout()->replaceWidget(old, m_mode);
            old->deleteLater();
            refreshForm();
        }
    }
    QWidget::changeEvent(event);
}

void WelcomePage::refreshForm()
{
    if (!m_loaded)
        return;
    m_mode->setSelectedIndex(m_settings.nameOnImage() ? 1 : 0);
    m_modeHint->setVisible(m_settings.nameOnImage());
    m_channelError->setVisible(m_channelsFailed);
    m_channel->setVisible(!m_channelsFailed);
    m_channel->setEnabled(m_channels.has_value());
    {
        const QSignalBlocker block(m_channel);
        m_channel->clear();
        for (const Channel &c : m_channels.value_or(QList<Channel>()))
            m_channel->addItem(QStringLiteral("#") + c.name(), c.id());
        // A stored channel that is not listed shows no choice; it is sent again as it is.
        m_channel->setCurrentIndex(m_channel->findData(m_settings.channelId));
    }
    m_upload->setEnabled(!m_uploading);
    rebuildImages();
}

void WelcomePage::rebuildImages()
{
    for (QWidget *row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    m_placeRows.clear();
    m_deletes.clear();
    QWidget *holder = m_upload->parentWidget();
    if (m_settings.imageUrls.isEmpty()) {
        auto *none = new SettingsHint(i18n::tr(QStringLiteral("welcome_no_images")), holder);
        none->setObjectName(QStringLiteral("welcome_no_images"));
        m_images->addWidget(none);
        m_rows << none;
        return;
    }
    const bool placing = m_settings.nameOnImage();
    for (int i = 0; i < m_settings.imageUrls.size(); ++i) {
        const QString url = m_settings.imageUrls.at(i);
        const auto found = m_settings.overlays.constFind(url);
        const std::optional<WelcomeOverlay> overlay =
            placing && found != m_settings.overlays.cend() ? std::optional(*found) : std::nullopt;
        auto *row = new SettingsRow(QString(), QString(), nullptr, {}, holder);
        row->setObjectName(QStringLiteral("welcome_image_place_%1").arg(i));
        auto *thumb = new QLabel(row);
        thumb->setFixedSize(kThumbSide, kThumbSide);
        if (m_thumbs.contains(url))
            thumb->setPixmap(thumbOf(m_thumbs.value(url), overlay,
                                     WelcomeOverlay::render(overlay ? overlay->text() : std::nullopt,
                                                            i18n::tr(QStringLiteral("welcome_overlay_username")),
                                                            m_serverName)));
        else
            fetchThumb(url);
        if (placing) {
            row->setTitle(i18n::tr(overlay ? QStringLiteral("welcome_overlay_placed")
                                           : QStringLiteral("welcome_overlay_place")));
            row->setOnTap([this, url] { async::detach(this, editOverlay(url), "placing a welcome name"); });
        } else {
            row->setTitle(url);
        }
        auto *remove = new QPushButton(row);
        remove->setObjectName(QStringLiteral("welcome_image_delete_%1").arg(i));
        remove->setToolTip(i18n::tr(QStringLiteral("delete")));
        remove->setAccessibleName(remove->toolTip());
        remove->setText(QStringLiteral("\u2715"));
        setButtonVariant(remove, ButtonVariant::text);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            m_settings.removeImage(i);
            rebuildImages();
            saveNow();
        });
        auto *wrap = new QWidget(holder);
        auto *wrapLine = new QHBoxLayout(wrap);
        wrapLine->setContentsMargins(0, 0, 0, 0);
        wrapLine->addWidget(thumb);
        wrapLine->addWidget(row, 1);
        wrapLine->addWidget(remove);
        m_images->addWidget(wrap);
        m_rows << wrap;
        m_placeRows << row;
        m_deletes << remove;
    }
}

QWidget *WelcomePage::imageRow(int index) const
{
    return m_placeRows.value(index);
}

QPushButton *WelcomePage::deleteButton(int index) const
{
    return m_deletes.value(index);
}

void WelcomePage::fetchThumb(const QString &url)
{
    m_thumbs.insert(url, QImage()); // asked once
    m_ctx.session.app().ui().images().fetch(QUrl(url), this, [this, url](const QImage &image) {
        m_thumbs.insert(url, image);
        rebuildImages();
    });
}

void WelcomePage::saveNow()
{
    m_ctx.scope.saver().saveNow(makeSave());
}

std::function<QCoro::Task<bool>()> WelcomePage::makeSave()
{
    QPointer<SessionContext> session(&m_ctx.session);
    const CommunityTarget target = m_ctx.scope.target();
    const ServerSettingsPatch patch = m_settings.patch();
    QPointer<QWidget> toasts(&m_ctx.toasts);
    return [session, target, patch, toasts] { return sendWelcome(session, target, patch, toasts); };
}

QCoro::Task<> WelcomePage::pickTask()
{
    QPointer<WelcomePage> self(this);
    auto picking = pickPicture(m_ctx.session.app(), this);
    const std::optional<DroppedFile> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    auto adding = addImage(picked->bytes, imageMimeFromExt(picked->extension()), picked->name);
    co_await std::move(adding);
}

QCoro::Task<> WelcomePage::dropTask(DroppedFiles files)
{
    QPointer<WelcomePage> self(this);
    // Each picture gets its own preview, one after another; a drop during an upload is ignored.
    if (m_uploading)
        co_return;
    for (const DroppedFile &file : files) {
        if (!self || m_uploading)
            co_return;
        auto adding = addImage(file.bytes, pictureMime(file), file.name);
        co_await std::move(adding);
    }
}

QCoro::Task<> WelcomePage::addImage(QByteArray bytes, std::optional<QString> mime, QString fileName)
{
    QPointer<WelcomePage> self(this);
    auto asking = confirmUpload(this, bytes);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    m_uploading = true;
    refreshForm();
    Q_EMIT uploadStarted();
    auto uploading = StorageService::uploadCommunityImage(m_ctx.session.api(), m_ctx.scope.target(), bytes, fileName,
                                                          mime.value_or(QString()), QStringLiteral("welcome_image"));
    const CommunityUploadResult result = co_await std::move(uploading);
    if (!self)
        co_return;
    m_uploading = false;
    if (!result.url) {
        toastText(&m_ctx.toasts, result.error.value_or(i18n::tr(QStringLiteral("error_prefix"))));
    } else {
        m_settings.imageUrls << models::resolveAttachmentUrl(*result.url, m_ctx.scope.target().baseUrl);
        saveNow();
    }
    refreshForm();
    Q_EMIT uploadEnded();
}

QCoro::Task<> WelcomePage::editOverlay(QString url)
{
    QPointer<WelcomePage> self(this);
    const auto found = m_settings.overlays.constFind(url);
    const std::optional<WelcomeOverlay> stored =
        found != m_settings.overlays.cend() ? std::optional(*found) : std::nullopt;
    auto editing = WelcomeOverlayEditor::edit(this, m_thumbs.value(url), stored, m_serverName);
    const std::optional<WelcomeOverlay> placed = co_await std::move(editing);
    if (!self || !placed)
        co_return;
    m_settings.overlays.insert(url, *placed);
    rebuildImages();
    saveNow();
}

} // namespace server_settings
