/*
 * Shows a server's banner with the round icon over its lower edge and a grid of buttons below, and
 * lets both pictures be dropped, picked, generated and uploaded. Icons from a drop, a pick or the
 * adjust button pass through the avatar editor, generated ones through a confirmation, and all
 * meet in uploadIcon; banners all pass through useBanner. The addresses, the position and the two
 * busy flags are the shared state, and refresh() derives the view from them, so it has to follow a
 * change to any of them. A finished upload stores its address first and then emits a signal for
 * the owner to act on.
 */
#include "features/server_settings/icon_banner_section.h"

#include <QDateTime>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "core/base/async.h"
#include "core/services/app_mode.h"
#include "core/server_settings/welcome_settings.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/attachment_url.h"
#include "core/server_settings/banner_strip.h"
#include "core/server_settings/picture_fetch.h"
#include "core/server_settings/server_scope.h"
#include "core/services/storage_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/generators/pixel_art_generator.h"
#include "core/utils/text/text_cut.h"
#include "features/cosmetics/avatar_editor_dialog.h"
#include "features/server_settings/banner_position_editor.h"
#include "features/server_settings/picture_flow.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kButtonColumns = 3;
// Space between the icon's lower edge and the first row of buttons.
constexpr int kButtonsGap = 12;

// The round icon: the picture, the server's initial, or a progress ring while it uploads.
class IconCircle : public QWidget
{
public:
    explicit IconCircle(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("server_icon"));
        setCursor(Qt::PointingHandCursor);
    }
    // Hides QWidget::show(): this one takes the state to paint and does not change the visibility.
    void show(const QImage &image, const QString &initial, bool busy)
    {
        m_image = image;
        m_initial = initial;
        m_busy = busy;
        update();
    }
    // May be left empty; a press then does nothing.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF all = QRectF(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::panelBackground());
        p.drawEllipse(all);
        // The outer disc in the panel colour stays visible as a ring around this smaller circle
        // and sets the icon off from the banner it overlaps.
        const QRectF inner = all.adjusted(IconBannerSection::kIconRing, IconBannerSection::kIconRing,
                                          -IconBannerSection::kIconRing, -IconBannerSection::kIconRing);
        QPainterPath circle;
        circle.addEllipse(inner);
        // Busy wins over the picture, so an old icon is not painted during an upload. A null
        // image, whether none is set, it is still loading or it failed, falls through to the
        // initial.
        if (m_busy || !m_image.isNull()) {
            p.fillPath(circle, AppColors::cardBackground());
            if (!m_busy) {
                p.setClipPath(circle);
                // Fills the circle without distortion and cuts the overhang: a 200 x 100 picture
                // in an 80 x 80 circle is scaled to 160 x 80 and loses 40 on the left and on the
                // right.
                const QSizeF covered = QSizeF(m_image.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
                p.drawImage(QRectF(inner.center() - QPointF(covered.width() / 2, covered.height() / 2), covered), m_image);
                p.setClipping(false);
            } else {
                const QRectF ring(inner.center() - QPointF(12, 12), QSizeF(24, 24));
                p.setPen(QPen(AppColors::primary(), 3, Qt::SolidLine, Qt::RoundCap));
                p.setBrush(Qt::NoBrush);
                // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this
                // starts at the top and runs three quarters of the way round clockwise.
                p.drawArc(ring, 90 * 16, -270 * 16);
            }
            return;
        }
        p.fillPath(circle, AppColors::primary());
        QFont font = p.font();
        font.setPixelSize(28);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(inner, Qt::AlignCenter, m_initial);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onTap)
            onTap();
    }

private:
    QImage m_image;
    QString m_initial;
    bool m_busy = false;
};

// The translation key and the object name are separate because button() searches by the name: the
// adjust button has the text key avatar_adjust_icon but is found as server_adjust_icon.
QPushButton *outlined(const QString &key, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(i18n::tr(key), parent);
    b->setObjectName(name);
    setButtonVariant(b, ButtonVariant::outlined);
    return b;
}
} // namespace

IconBannerSection::IconBannerSection(const TabPageContext &ctx, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_selfHosted(ctx.session.app().mode().offgrid())
{
    setObjectName(QStringLiteral("server_pictures"));
    m_banner = new BannerPositionEditor(this);
    m_banner->setRadius(kCornerRadius);
    // The zone wraps the position editor, so the same area takes dropped files and the dragging
    // that re-frames the banner.
    m_bannerZone = new UploadDropZone(m_banner, this);
    m_bannerZone->setObjectName(QStringLiteral("server_banner_drop"));
    m_bannerZone->setLabel(i18n::tr(QStringLiteral("drop_server_banner")));
    m_bannerZone->setImagesOnly(true);
    m_bannerZone->setMultiple(false);
    m_bannerZone->setBorderRadius(kCornerRadius);
    m_bannerZone->setMaxBytes(kPictureReadLimit);
    m_bannerZone->setOnFiles([this](const DroppedFiles &files) { dropBanner(files); });
    // Moves during a drag stay inside the section; only the chosen position below is signalled to
    // the owner.
    connect(m_banner, &BannerPositionEditor::positionChanging, this, [this](double p) {
        m_bannerPosition = p;
        m_banner->setPosition(p);
    });
    connect(m_banner, &BannerPositionEditor::positionChosen, this, [this](double p) {
        m_bannerPosition = p;
        m_banner->setPosition(p);
        Q_EMIT bannerPositionChosen(p);
    });

    auto *circle = new IconCircle(nullptr);
    // The circle is not disabled during an upload as the buttons are, so it has to check the flag
    // itself.
    circle->onTap = [this] {
        if (!m_iconBusy)
            async::detach(this, pickIcon(), "picking a server icon");
    };
    m_iconHolder = circle;
    m_iconZone = new UploadDropZone(circle, this);
    m_iconZone->setObjectName(QStringLiteral("server_icon_drop"));
    m_iconZone->setLabel(i18n::tr(QStringLiteral("drop_server_icon")));
    m_iconZone->setImagesOnly(true);
    m_iconZone->setMultiple(false);
    m_iconZone->setBorderRadius(kIconRadius + kIconRing + 4);
    m_iconZone->setMaxBytes(kPictureReadLimit);
    m_iconZone->setOnFiles([this](const DroppedFiles &files) { dropIcon(files); });
    // The full diameter with the ring: a radius of 40 and a ring of 4 would give 88. The size is
    // fixed, and layoutParts() reads it back as the zone's width.
    const int side = 2 * (kIconRadius + kIconRing);
    m_iconZone->setFixedSize(side, side);

    m_buttons = new QWidget(this);
    auto *grid = new QGridLayout(m_buttons);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const QList<QPushButton *> buttons = {
        outlined(QStringLiteral("change_banner"), QStringLiteral("change_banner"), m_buttons),
        outlined(QStringLiteral("remove_banner"), QStringLiteral("remove_banner"), m_buttons),
        outlined(QStringLiteral("avatar_adjust_icon"), QStringLiteral("server_adjust_icon"), m_buttons),
        outlined(QStringLiteral("change_icon"), QStringLiteral("change_icon"), m_buttons),
        outlined(QStringLiteral("generate_pixel_banner"), QStringLiteral("generate_pixel_banner"), m_buttons),
        outlined(QStringLiteral("generate_pixel_icon"), QStringLiteral("generate_pixel_icon"), m_buttons),
    };
    // These places are provisional; the refresh() at the end of the constructor arranges the
    // buttons again by which of them are shown.
    for (QPushButton *b : buttons)
        grid->addWidget(b);
    connect(button(QStringLiteral("change_banner")), &QPushButton::clicked, this,
            [this] { async::detach(this, pickBanner(), "picking a server banner"); });
    connect(button(QStringLiteral("remove_banner")), &QPushButton::clicked, this, [this] {
        // Removal does not go through setPictures(); refresh() sees the missing address, clears
        // the image and hides this button. The signal comes last, when the section already shows
        // the new state.
        m_bannerUrl.reset();
        refresh();
        Q_EMIT bannerRemoved();
    });
    connect(button(QStringLiteral("server_adjust_icon")), &QPushButton::clicked, this,
            [this] { async::detach(this, adjustIcon(), "re-framing a server icon"); });
    connect(button(QStringLiteral("change_icon")), &QPushButton::clicked, this,
            [this] { async::detach(this, pickIcon(), "picking a server icon"); });
    connect(button(QStringLiteral("generate_pixel_banner")), &QPushButton::clicked, this,
            [this] { async::detach(this, generateBanner(), "generating a server banner"); });
    connect(button(QStringLiteral("generate_pixel_icon")), &QPushButton::clicked, this,
            [this] { async::detach(this, generateIcon(), "generating a server icon"); });
    // Must come after both zones and all buttons exist, since refresh() uses them without null
    // checks.
    refresh();
}

QPushButton *IconBannerSection::button(const QString &key) const
{
    // Gives null for an unknown name, and the callers use the result at once, so a renamed button
    // has to be renamed in refresh() and in the connections too.
    return m_buttons->findChild<QPushButton *>(key);
}

void IconBannerSection::setPictures(const std::optional<QString> &iconUrl, const std::optional<QString> &bannerUrl,
                                    double bannerPosition, const QString &serverName)
{
    // Compared before the members are overwritten, so a call that only changes the name or the
    // position does not fetch the pictures again.
    const bool newIcon = iconUrl != m_iconUrl;
    const bool newBanner = bannerUrl != m_bannerUrl;
    // An empty address is stored as none, so the rest of the class only has to ask whether there
    // is a value.
    m_iconUrl = iconUrl && !iconUrl->isEmpty() ? iconUrl : std::nullopt;
    m_bannerUrl = bannerUrl && !bannerUrl->isEmpty() ? bannerUrl : std::nullopt;
    // Keeps the position within 0 to 1: a value of 1.4 becomes 1.0.
    m_bannerPosition = std::clamp(bannerPosition, 0.0, 1.0);
    m_serverName = serverName;
    RemoteImages &images = m_ctx.session.app().ui().images();
    if (newIcon) {
        // Drops the old picture at once, so the initial stands in until the new one arrives.
        m_icon = QImage();
        if (m_iconUrl)
            images.fetch(QUrl(*m_iconUrl), this, [this, url = *m_iconUrl](const QImage &image) {
                // The address may have changed while the picture was loading; an answer for an
                // earlier one is ignored instead of replacing the newer icon.
                if (m_iconUrl == url) {
                    m_icon = image;
                    refresh();
                }
            });
    }
    if (newBanner) {
        if (!m_bannerUrl)
            m_banner->clearImage();
        else
            images.fetch(QUrl(*m_bannerUrl), this, [this, url = *m_bannerUrl](const QImage &image) {
                if (m_bannerUrl != url)
                    return;
                // A failed load is told to the editor as such, which keeps it apart from a server
                // without a banner.
                if (image.isNull())
                    m_banner->setImageFailed();
                else
                    m_banner->setImage(image);
            });
    }
    refresh();
}

void IconBannerSection::refresh()
{
    m_banner->setPosition(m_bannerPosition);
    // Framing needs a banner to move, and is locked while a new one uploads because that one will
    // start at its own position.
    m_banner->setEditable(!m_selfHosted && !m_bannerBusy && m_bannerUrl.has_value());
    m_banner->setBusy(m_bannerBusy);
    if (!m_bannerUrl)
        m_banner->clearImage();
    m_bannerZone->setEnabled(!m_selfHosted);
    // Relies on m_iconHolder being the IconCircle made in the constructor; the cast does not check
    // it.
    static_cast<IconCircle *>(m_iconHolder)
        ->show(m_icon, text::initialOf(m_serverName, QStringLiteral("S")).toUpper(), m_iconBusy);
    button(QStringLiteral("change_banner"))->setVisible(!m_selfHosted);
    button(QStringLiteral("change_banner"))->setEnabled(!m_bannerBusy);
    button(QStringLiteral("remove_banner"))->setVisible(!m_selfHosted && m_bannerUrl.has_value());
    button(QStringLiteral("server_adjust_icon"))->setVisible(m_iconUrl.has_value());
    button(QStringLiteral("server_adjust_icon"))->setEnabled(!m_iconBusy);
    button(QStringLiteral("change_icon"))->setEnabled(!m_iconBusy);
    button(QStringLiteral("generate_pixel_banner"))->setVisible(!m_selfHosted);
    button(QStringLiteral("generate_pixel_banner"))->setEnabled(!m_bannerBusy);
    button(QStringLiteral("generate_pixel_icon"))->setEnabled(!m_iconBusy);
    // The shown buttons fill the grid in their order, without gaps for the hidden ones.
    auto *grid = static_cast<QGridLayout *>(m_buttons->layout());
    QList<QPushButton *> order;
    for (const char *key : {"change_banner", "remove_banner", "server_adjust_icon", "change_icon",
                            "generate_pixel_banner", "generate_pixel_icon"})
        order << button(QString::fromLatin1(key));
    // All buttons leave the grid before any is placed again, otherwise one could keep an old cell
    // as well as its new one.
    for (QPushButton *b : order)
        grid->removeWidget(b);
    int at = 0;
    // isHidden() reads the button's own flag, while isVisible() would also be false as long as the
    // section itself is not on screen, as during the constructor. With five shown buttons the
    // fourth has at = 3 and goes to row 1, column 0.
    for (QPushButton *b : order)
        if (!b->isHidden()) {
            grid->addWidget(b, at / kButtonColumns, at % kButtonColumns);
            ++at;
        }
    layoutParts();
}

QSize IconBannerSection::sizeHint() const
{
    // The banner's height follows from the width, so the hint does too; a section that is still
    // narrower than 480 is measured as if it were 480 wide.
    const int w = std::max(width(), 480);
    const int bannerH = int(std::lround(banner_strip::heightFor(w)));
    return {w, bannerH + kIconBelow + kButtonsGap + m_buttons->sizeHint().height()};
}

void IconBannerSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

// Places the parts by hand because the icon overlaps the banner. Runs on each resize and at the
// end of refresh(), as shown or hidden buttons can change the height of the grid.
void IconBannerSection::layoutParts()
{
    const int w = width();
    const int bannerH = int(std::lround(banner_strip::heightFor(w)));
    m_bannerZone->setGeometry(0, 0, w, bannerH);
    const int side = m_iconZone->width();
    // Mirrors the inset for right-to-left languages: with a width of 600, an inset of 20 and a
    // side of 88 the icon starts at 492 instead of 20.
    const int x = layoutDirection() == Qt::RightToLeft ? w - kIconInset - side : kIconInset;
    // The icon's lower edge ends kIconBelow under the banner: with a banner 200 high, 30 below and
    // a side of 88 it spans 142 to 230.
    m_iconZone->move(x, bannerH + kIconBelow - side);
    m_iconZone->raise();
    const int buttonsTop = bannerH + kIconBelow + kButtonsGap;
    m_buttons->setGeometry(0, buttonsTop, w, m_buttons->sizeHint().height());
    setMinimumHeight(buttonsTop + m_buttons->sizeHint().height());
    // Tells the parent layout to ask for sizeHint() again, whose height depends on the current
    // width.
    updateGeometry();
}

// The time in milliseconds makes repeated presses for the same server differ: the name Cats at
// 5000 ms gives Cats_5000, one millisecond later Cats_5001.
QString IconBannerSection::seed() const
{
    return m_serverName + QLatin1Char('_') + QString::number(QDateTime::currentMSecsSinceEpoch());
}

void IconBannerSection::showError(const QString &text)
{
    // Without a messenger for this toast host the error is silently dropped.
    if (ToastMessenger *toasts = ToastMessenger::of(&m_ctx.toasts))
        toasts->show(Toast{text});
}

void IconBannerSection::dropIcon(const DroppedFiles &files)
{
    if (m_iconBusy || files.isEmpty())
        return;
    // Only the first file counts. The reference is valid just for this call, but placeIcon() takes
    // its arguments by value and so keeps them over its waits.
    const DroppedFile &first = files.first();
    async::detach(this, placeIcon(first.bytes, pictureMime(first), first.name), "placing a dropped icon");
}

void IconBannerSection::dropBanner(const DroppedFiles &files)
{
    // A self-hosted server has no banner to change here, so the drop is refused even though
    // refresh() also disables the zone.
    if (m_selfHosted || m_bannerBusy || files.isEmpty())
        return;
    const DroppedFile &first = files.first();
    async::detach(this, useBanner(first.bytes, pictureMime(first), first.name), "using a dropped banner");
}

QCoro::Task<> IconBannerSection::pickIcon()
{
    QPointer<IconBannerSection> self(this);
    auto picking = pickPicture(m_ctx.session.app(), this);
    const std::optional<DroppedFile> picked = co_await std::move(picking);
    // The section may be destroyed while the picker is open, so self is tested before members are
    // used; no picked file means there is nothing to do.
    if (!self || !picked)
        co_return;
    auto placing = placeIcon(picked->bytes, imageMimeFromExt(picked->extension()), picked->name);
    co_await std::move(placing);
}

QCoro::Task<> IconBannerSection::placeIcon(QByteArray bytes, std::optional<QString> mime, QString fileName)
{
    QPointer<IconBannerSection> self(this);
    cosmetics::AvatarEditRequest request;
    request.shape = cosmetics::AvatarShape::square;
    request.options.title = i18n::tr(QStringLiteral("avatar_editor_icon_title"));
    request.options.animationNeedsPass = false;
    auto placing = cosmetics::placeAvatar(this, std::move(bytes), std::move(mime), std::move(fileName), request);
    const cosmetics::AvatarEditOutcome placed = co_await std::move(placing);
    if (!self || !placed.placed()) {
        // An outcome without a placed picture may carry a notice, which is shown; without one the
        // icon simply stays as it was.
        if (self && placed.noticeKey())
            showError(i18n::tr(*placed.noticeKey()));
        co_return;
    }
    auto uploading = uploadIcon(placed.result.bytes, placed.result.mimeType, placed.result.fileName);
    co_await std::move(uploading);
}

QCoro::Task<> IconBannerSection::adjustIcon()
{
    QPointer<IconBannerSection> self(this);
    if (!m_iconUrl || m_iconBusy)
        co_return;
    // Fetches the current icon's bytes again, since the section keeps only the decoded image, and
    // sends them through the same editor as a new file.
    auto fetching = fetchPictureBytes(*m_iconUrl);
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    if (!self)
        co_return;
    if (!bytes) {
        showError(i18n::tr(QStringLiteral("avatar_editor_load_failed")));
        co_return;
    }
    // Only the bytes are known here, so the type and the file name are passed on as unknown.
    auto placing = placeIcon(*bytes, std::nullopt, QString());
    co_await std::move(placing);
}

QCoro::Task<> IconBannerSection::uploadIcon(QByteArray bytes, std::optional<QString> mime, QString fileName)
{
    QPointer<IconBannerSection> self(this);
    // From here to the answer the icon's buttons are disabled, drops and taps are ignored and the
    // circle paints its ring.
    m_iconBusy = true;
    refresh();
    auto uploading =
        StorageService::uploadCommunityImage(m_ctx.session.api(), m_ctx.scope.target(), std::move(bytes),
                                             std::move(fileName), mime.value_or(QString()), QStringLiteral("icon"));
    const CommunityUploadResult result = co_await std::move(uploading);
    if (!self)
        co_return;
    // Cleared before the result is looked at, so success and failure both unlock the controls.
    m_iconBusy = false;
    if (!result.url) {
        showError(result.error.value_or(i18n::tr(QStringLiteral("error_prefix"))));
    } else {
        const QString url = models::resolveAttachmentUrl(*result.url, m_ctx.scope.target().baseUrl);
        // The banner's values are passed back unchanged, so setPictures() fetches just the icon.
        setPictures(url, m_bannerUrl, m_bannerPosition, m_serverName);
        Q_EMIT iconChosen(url);
    }
    refresh();
    // Follows success and failure alike, but not a cancelled confirmation, where no upload began.
    Q_EMIT uploadEnded();
}

QCoro::Task<> IconBannerSection::generateIcon()
{
    QPointer<IconBannerSection> self(this);
    auto drawing = PixelArtGenerator::generateIcon(seed());
    const QByteArray png = co_await std::move(drawing);
    if (!self)
        co_return;
    // A generated icon skips the avatar editor and asks for a confirmation instead; declining
    // leaves the present icon.
    auto asking = confirmUpload(this, png);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    auto uploading = uploadIcon(png, QStringLiteral("image/png"), QStringLiteral("pixel_icon.png"));
    co_await std::move(uploading);
}

QCoro::Task<> IconBannerSection::pickBanner()
{
    QPointer<IconBannerSection> self(this);
    auto picking = pickPicture(m_ctx.session.app(), this);
    const std::optional<DroppedFile> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    auto using_ = useBanner(picked->bytes, imageMimeFromExt(picked->extension()), picked->name);
    co_await std::move(using_);
}

QCoro::Task<> IconBannerSection::useBanner(QByteArray bytes, std::optional<QString> mime, QString fileName)
{
    QPointer<IconBannerSection> self(this);
    // Passes the bytes without moving them, as the upload below still needs them after the
    // confirmation.
    auto asking = confirmUpload(this, bytes);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    // Set only after the confirmation, so a declined banner leaves no busy state behind.
    m_bannerBusy = true;
    refresh();
    auto uploading =
        StorageService::uploadCommunityImage(m_ctx.session.api(), m_ctx.scope.target(), std::move(bytes),
                                             std::move(fileName), mime.value_or(QString()), QStringLiteral("banner"));
    const CommunityUploadResult result = co_await std::move(uploading);
    if (!self)
        co_return;
    m_bannerBusy = false;
    if (!result.url) {
        showError(result.error.value_or(i18n::tr(QStringLiteral("error_prefix"))));
    } else {
        // Every new banner starts framed in the middle.
        const QString url = models::resolveAttachmentUrl(*result.url, m_ctx.scope.target().baseUrl);
        // The icon's address is unchanged and is not fetched again; the old banner's position is
        // replaced along with its address.
        setPictures(m_iconUrl, url, 0.5, m_serverName);
        Q_EMIT bannerChosen(url);
    }
    refresh();
    Q_EMIT uploadEnded();
}

QCoro::Task<> IconBannerSection::generateBanner()
{
    QPointer<IconBannerSection> self(this);
    auto drawing = PixelArtGenerator::generateBanner(seed());
    const QByteArray png = co_await std::move(drawing);
    if (!self)
        co_return;
    // No confirmation here, because useBanner() asks for it; a second one would make the user
    // confirm twice.
    auto using_ = useBanner(png, QStringLiteral("image/png"), QStringLiteral("pixel_banner.png"));
    co_await std::move(using_);
}

} // namespace server_settings
