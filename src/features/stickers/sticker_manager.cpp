/*
 * Shows one community server's stickers as a grid of tiles and lets members with the right to
 * manage them add, edit and delete stickers. The list and the manage right come from load(); after
 * that, answers to the member's own calls and socket events both end in put() or forget(), which
 * change the list and call rebuild(). rebuild() derives the whole view from the member fields, so
 * code that changes a field has to call it afterwards. The user actions are coroutines that wait
 * on dialogs and server calls, and they check their owner guard after such a wait because the
 * widget may be gone by then.
 */
#include "features/stickers/sticker_manager.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/base/session_ended.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/services/community/community_support.h"
#include "core/theme/app_colors.h"
#include "core/utils/media/download_native.h"
#include "features/emoji/emoji_picker_dialog.h"
#include "features/stickers/sticker_grid.h"
#include "features/stickers/sticker_image.h"
#include "features/stickers/sticker_tile.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/desktop/animated_image_player.h"
#include "kit/theme/app_theme.h"

namespace {

constexpr Glyph kStickerManagerStickerNote{0xf1fc};
constexpr int kUploadSpinner = 16; // px

using stickers::plain;

// Passes on the dialog's own task; callers compare its int with QDialog::Accepted.
QCoro::Task<int> showAndWait(QDialog *dialog)
{
    return dialogs::openAndWait(dialog);
}

// The fallback file picker: one PNG, APNG, GIF or WebP file; at most one byte more than a sticker
// may have is read, so an oversize file is refused by its length without reading all of it.
QCoro::Task<std::optional<DroppedFile>> pickStickerFile(QPointer<QWidget> parent)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(media::pickerStartFolder());
    dialog->setNameFilter(QStringLiteral("Stickers (*.png *.apng *.gif *.webp)"));
    // The dialog is a child of `parent` and goes with it, so the pointer has to be checked again
    // after the wait.
    QPointer<QFileDialog> guard(dialog);
    const int result = co_await showAndWait(dialog);
    if (!guard || result != QDialog::Accepted || guard->selectedFiles().isEmpty()) {
        if (guard)
            guard->deleteLater();
        co_return std::nullopt;
    }
    const QString path = guard->selectedFiles().first();
    guard->deleteLater();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    DroppedFile picked;
    picked.bytes = file.read(StickerService::kMaxFileBytes + 1);
    picked.name = QFileInfo(path).fileName();
    // An empty file and a failed read both give no bytes, and both count as nothing picked.
    if (picked.bytes.isEmpty())
        co_return std::nullopt;
    co_return picked;
}

// The given chooser's answer, or the fallback's without one.
QCoro::Task<std::optional<DroppedFile>>
chooseFile(std::function<QCoro::Task<std::optional<DroppedFile>>(QWidget *)> hook, QPointer<QWidget> parent)
{
    // `hook` is a copy held in this coroutine's frame, so whatever a lambda in it captured stays
    // alive while its task runs.
    if (hook) {
        auto task = hook(parent);
        co_return co_await std::move(task);
    }
    auto task = pickStickerFile(parent);
    co_return co_await std::move(task);
}

// Shows the details dialog and waits; what it gave, or none when it was cancelled or destroyed.
QCoro::Task<std::optional<StickerDetails>> detailsOf(StickerDetailsDialog *dialog)
{
    QPointer<StickerDetailsDialog> guard(dialog);
    co_await showAndWait(dialog);
    std::optional<StickerDetails> details;
    // The result is read before the dialog is released; a dialog destroyed during the wait leaves
    // `details` empty, the same as a cancel.
    if (guard) {
        details = guard->result();
        guard->deleteLater();
    }
    co_return details;
}

// A picture's bytes shown fitted into a square (animated ones play).
QWidget *bytesPreview(const QByteArray &bytes, int size)
{
    auto *view = new AnimatedImageView;
    view->setData(bytes, QSize(size, size));
    view->setFixedSize(size, size);
    return view;
}

} // namespace

// ---- StickerManagerApi

StickerManagerApi StickerManagerApi::forSession(SessionContext &session, CommunityTarget server)
{
    // `pickFile` is left unset here, so chooseFile() falls back to the platform's file dialog.
    StickerManagerApi api;
    // One shared binding of the session and the server for every call: the calls copy a shared
    // pointer, not the session's QPointer (GCC 12 at -O2 misreads a QPointer copied into each
    // std::function as a use after free).
    struct Bound
    {
        QPointer<SessionContext> owner;
        CommunityTarget server;
    };
    const auto bound = std::make_shared<const Bound>(Bound{&session, std::move(server)});
    api.list = [bound] {
        return bound->owner ? bound->owner->stickers().listCurrent(bound->server) : sessionEndedTask<StickerList>();
    };
    api.upload = [bound](QString name, QString emoji, QByteArray bytes, QString fileName, QString mime) {
        if (!bound->owner)
            return sessionEndedTask<Sticker>();
        return bound->owner->stickers().upload(bound->server, std::move(name), std::move(emoji), std::move(bytes),
                                               std::move(fileName), std::move(mime));
    };
    api.update = [bound](QString id, std::optional<QString> name, std::optional<QString> emoji) {
        if (!bound->owner)
            return sessionEndedTask<Sticker>();
        return bound->owner->stickers().update(bound->server, std::move(id), std::move(name), std::move(emoji));
    };
    api.remove = [bound](QString id) {
        return bound->owner ? bound->owner->stickers().remove(bound->server, std::move(id)) : sessionEndedTask();
    };
    api.chooseEmoji = [bound](QWidget *parent) { return CustomEmojiPickerDialog::pickStandard(parent, bound->owner); };
    api.socket = session.api().communityWs;
    api.images = session.app().ui().imagesPtr();
    // Reads the server from `bound`, since the `server` parameter was moved into it above.
    api.serverBaseUrl = session.api().baseUrlOf(bound->server);
    return api;
}

// ---- StickerManager

StickerManager::StickerManager(StickerManagerApi api, QWidget *parent) : QWidget(parent), m_api(std::move(api))
{
    if (!m_api.images)
        m_api.images = makeNoImages();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto *headerRow = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    // The labels start out empty; rebuild() fills the header and the count, retranslate() the
    // button's text.
    m_header = plain(QString(), content);
    m_header->setWordWrap(true);
    m_header->setObjectName(QStringLiteral("sticker_header"));
    m_count = plain(QString(), content);
    m_count->setObjectName(QStringLiteral("sticker_count"));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_header);
    texts->addWidget(m_count);
    headerRow->addLayout(texts, 1);

    m_uploadButton = new QPushButton(content);
    m_uploadButton->setObjectName(QStringLiteral("sticker_upload_button"));
    setButtonVariant(m_uploadButton, ButtonVariant::filled);
    // The button's content is a layout of child widgets rather than its own text and icon.
    // QPushButton does not count such children in its size, so rebuild() sets the minimum size
    // from this layout.
    auto *buttonRow = new QHBoxLayout(m_uploadButton);
    buttonRow->setContentsMargins(14, 6, 14, 6);
    buttonRow->setSpacing(6);
    m_uploadIcon = new GlyphView(
        glyphs::add, 18, [] { return AppColors::onFill(AppColors::primary()); }, m_uploadButton);
    m_uploadSpinner = new CustomLoader(kUploadSpinner, std::nullopt, m_uploadButton);
    m_uploadSpinner->hide();
    // The children let the mouse through; otherwise a click on the icon, spinner or text would
    // land on the child instead of the button.
    m_uploadIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_uploadSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_uploadText = plain(QString(), m_uploadButton);
    m_uploadText->setAttribute(Qt::WA_TransparentForMouseEvents);
    buttonRow->addWidget(m_uploadIcon);
    buttonRow->addWidget(m_uploadSpinner);
    buttonRow->addWidget(m_uploadText);
    headerRow->addWidget(m_uploadButton, 0, Qt::AlignTop);
    column->addLayout(headerRow);
    connect(m_uploadButton, &QPushButton::clicked, this, [this] { async::detach(this, pick(), "picking a sticker"); });

    m_errorLabel = new stickers::ColoredLabel([] { return AppColors::danger(); }, content);
    m_errorLabel->setObjectName(QStringLiteral("sticker_error"));
    column->addWidget(m_errorLabel);

    auto *body = new QWidget(content);
    // Three pages share the body, one at a time: the loader, the scrolled grid and the empty
    // state. rebuild() picks the page.
    m_stack = new QStackedLayout(body);
    m_loader = new QWidget(body);
    auto *loaderBox = new QVBoxLayout(m_loader);
    loaderBox->addWidget(new CustomLoader(28, std::nullopt, m_loader), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loader);
    m_scroll = new QScrollArea(body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_scroll);
    m_emptyHost = new QWidget(body);
    // This layout starts without items; rebuild() puts a fresh empty state into it when there are
    // no stickers.
    new QVBoxLayout(m_emptyHost);
    m_emptyHost->layout()->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_emptyHost);
    column->addWidget(body, 1);

    m_content = content;
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->addWidget(content);

    if (m_api.socket) {
        WsClient &ws = *m_api.socket;
        // Both events go to one handler, because put() replaces a sticker it knows and adds one it
        // does not.
        for (const char *type : {"sticker_added", "sticker_updated"})
            m_subscriptions.append(
                ws.on(QString::fromLatin1(type)).listen(this, [this](const Json &event) { onUpsert(event); }));
        m_subscriptions.append(
            ws.on(QStringLiteral("sticker_removed")).listen(this, [this](const Json &event) { onRemoved(event); }));
    }

    // Comes before rebuild(), which measures the upload button and needs its text in place.
    retranslate();
    rebuild();
    // A QCoro task runs at once up to its first suspension, so load() already calls rebuild() from
    // inside the constructor. It has to stay below the creation of the widgets that rebuild()
    // touches.
    async::detach(this, load(), "loading stickers");
}

QString StickerManager::headerText() const
{
    return m_header->text();
}

QString StickerManager::countText() const
{
    return m_count->text();
}

// Translates the stored key on each call, so the answer follows the current language.
QString StickerManager::emptyText() const
{
    return m_stack->currentWidget() == m_emptyHost ? i18n::tr(m_emptyKey) : QString();
}

QList<StickerTile *> StickerManager::tiles() const
{
    // The scroll area has no widget until the first rebuild() that gets past the loading state.
    return m_scroll->widget() ? m_scroll->widget()->findChildren<StickerTile *>() : QList<StickerTile *>{};
}

QCoro::Task<> StickerManager::load()
{
    async::OwnerGuard guard(this);
    m_loading = true;
    m_error.clear();
    rebuild();
    // caught() turns a thrown failure into a value with `error` set, so the code below can branch
    // on it and still leave the loading state.
    auto call = caught([this] { return m_api.list(); });
    const Caught<StickerList> list = co_await std::move(call);
    if (!guard)
        co_return;
    m_loading = false;
    if (list.error) {
        qCInfo(lcCommunity).noquote() << QStringLiteral("[community] stickers not loaded: ") +
                                             logsafe::text(failureText(list.error));
        // After a failure the manage right is withdrawn: the upload button and the drop zone go,
        // and the header shows the view-only text, with the error line below it.
        m_canManage = false;
        m_error = i18n::tr(QStringLiteral("sticker_load_failed"));
    } else {
        m_stickers = list.value->stickers;
        m_canManage = list.value->canManage;
    }
    rebuild();
}

QCoro::Task<> StickerManager::pick()
{
    async::OwnerGuard guard(this);
    // One upload at a time: a click while one is running does nothing.
    if (!m_canManage || m_uploading)
        co_return;
    auto choose = chooseFile(m_api.pickFile, this);
    const std::optional<DroppedFile> file = co_await std::move(choose);
    // A given chooser may answer with a file without bytes; that is dropped silently, like a
    // cancel.
    if (!guard || !file || file->bytes.isEmpty())
        co_return;
    co_await upload(file->bytes, file->name);
}

// Takes the files one after another, each with its own details dialog. A refused or cancelled file
// does not stop the rest: of three files, if the first has a wrong type, its message appears and
// the second one's dialog opens.
QCoro::Task<> StickerManager::drop(DroppedFiles files)
{
    async::OwnerGuard guard(this);
    for (const DroppedFile &file : files) {
        // upload() clears the flag when it ends, so a set flag here means an upload started
        // elsewhere, such as by the button; the remaining files are then dropped.
        if (!guard || m_uploading)
            co_return;
        co_await upload(file.bytes, file.name);
    }
}

// Checks type and size before asking for the details, so the user does not fill in a dialog for a
// file that would be refused. The button and dropped files both come through here.
QCoro::Task<> StickerManager::upload(QByteArray bytes, QString fileName)
{
    async::OwnerGuard guard(this);
    // The extension is what follows the last dot: "cat.final.PNG" has it at index 9 and gives
    // "PNG". A name without a dot gives -1 and so no extension.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const std::optional<QString> extension = dot < 0 ? std::nullopt : std::optional<QString>(fileName.mid(dot + 1));
    const std::optional<QString> mime = StickerService::mimeForExtension(extension);
    if (!mime) {
        snack(QStringLiteral("sticker_invalid_type"));
        co_return;
    }
    // A file of exactly the limit passes. The fallback picker reads at most one byte past the
    // limit, and that byte is what makes an oversize file fail here.
    if (bytes.size() > StickerService::kMaxFileBytes) {
        snack(QStringLiteral("sticker_file_too_large"));
        co_return;
    }
    auto *dialog =
        new StickerDetailsDialog(i18n::tr(QStringLiteral("sticker_add_title")), i18n::tr(QStringLiteral("upload")),
                                 StickerService::nameFromFile(fileName), QString(),
                                 bytesPreview(bytes, StickerDetailsDialog::kPreviewSize), m_api.chooseEmoji, this);
    const std::optional<StickerDetails> details = co_await detailsOf(dialog);
    if (!guard || !details)
        co_return;

    // Set only once the details are confirmed, so the spinner stands for the transfer and not for
    // the time the dialog is open.
    setUploading(true);
    // The references point to locals and parameters of this coroutine, which stay in its frame
    // across the wait below.
    auto call = caught([&] { return m_api.upload(details->name, details->emoji, bytes, fileName, *mime); });
    const Caught<Sticker> sticker = co_await std::move(call);
    if (sticker.error) {
        const QString key = StickerService::errorKey(sticker.error);
        if (guard)
            snack(key);
    } else if (guard) {
        put(*sticker.value);
    }
    // Reached after success and failure alike; without it the button would stay disabled and later
    // picks would be ignored.
    if (guard)
        setUploading(false);
}

// Does not check the manage right itself: rebuild() gives the tiles their click handlers only when
// the member has it. `sticker` is a copy, because the tile that started this may be replaced while
// the dialog is open.
QCoro::Task<> StickerManager::edit(Sticker sticker)
{
    async::OwnerGuard guard(this);
    auto *dialog = new StickerDetailsDialog(
        i18n::tr(QStringLiteral("sticker_edit_title")), i18n::tr(QStringLiteral("save")), sticker.name(),
        sticker.emoji(),
        new StickerImage(m_api.images, m_api.serverBaseUrl, sticker, StickerDetailsDialog::kPreviewSize, false),
        m_api.chooseEmoji, this);
    const std::optional<StickerDetails> details = co_await detailsOf(dialog);
    if (!guard || !details)
        co_return;
    auto call = caught([&] { return m_api.update(sticker.id(), details->name, details->emoji); });
    const Caught<Sticker> changed = co_await std::move(call);
    if (changed.error) {
        const QString key = StickerService::errorKey(changed.error);
        if (guard)
            snack(key);
    } else if (guard) {
        put(*changed.value);
    }
}

// Asks for confirmation first and removes the tile only after the server has answered, so a failed
// call leaves the list as it was. As with edit(), the right is decided by rebuild().
QCoro::Task<> StickerManager::remove(Sticker sticker)
{
    async::OwnerGuard guard(this);
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("sticker_delete_dialog"));
    dialog->setWindowTitle(i18n::tr(QStringLiteral("sticker_delete_title")));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    auto *title = plain(i18n::tr(QStringLiteral("sticker_delete_title")), dialog);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    column->addWidget(title);
    auto *body =
        plain(i18n::trArgs(QStringLiteral("sticker_delete_body"), {{QStringLiteral("name"), sticker.name()}}), dialog);
    body->setObjectName(QStringLiteral("sticker_delete_body"));
    body->setWordWrap(true);
    column->addWidget(body);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), dialog);
    cancel->setObjectName(QStringLiteral("sticker_delete_cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    auto *confirm = new GlyphButton(i18n::tr(QStringLiteral("delete")), Glyph{}, 0, ButtonVariant::text, dialog);
    confirm->setObjectName(QStringLiteral("sticker_delete_confirm"));
    confirm->setForegroundRole([] { return AppColors::danger(); });
    row->addWidget(cancel);
    row->addWidget(confirm);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // The dialog is a child of the manager, so both may be gone after the wait; each has its own
    // guard.
    QPointer<QDialog> dialogGuard(dialog);
    const int result = co_await showAndWait(dialog);
    if (dialogGuard)
        dialogGuard->deleteLater();
    if (!guard || result != QDialog::Accepted)
        co_return;
    auto call = caught([&] { return m_api.remove(sticker.id()); });
    const auto removed = co_await std::move(call);
    if (!guard)
        co_return;
    // A 404 means that the sticker no longer exists on the server, for example because someone
    // else deleted it, so it leaves the list just as after a successful delete.
    if (!removed.error || community::isStatus(removed.error, 404))
        forget(sticker.id());
    else
        snack(QStringLiteral("sticker_delete_failed"));
}

// Replaces the sticker with the same id in its place, or puts a new one first: with A, B in the
// list, a changed B gives A, B and a new C gives C, A, B. An upload's answer and its
// "sticker_added" event can therefore arrive in either order without showing the sticker twice.
void StickerManager::put(const Sticker &sticker)
{
    for (Sticker &s : m_stickers) {
        if (s.id() == sticker.id()) {
            s = sticker;
            rebuild();
            return;
        }
    }
    m_stickers.prepend(sticker);
    rebuild();
}

// Rebuilds only if something was removed, so a "sticker_removed" event for a sticker already taken
// out by remove() changes nothing.
void StickerManager::forget(const QString &id)
{
    if (m_stickers.removeIf([&id](const Sticker &s) { return s.id() == id; }) > 0)
        rebuild();
}

void StickerManager::onUpsert(const Json &event)
{
    const Json *sticker = json::member(event, "sticker");
    if (!sticker || !sticker->is_object())
        return;
    // fromJson() may throw on an object it cannot read; the event is then logged and skipped, and
    // the list stays as it is.
    try {
        put(Sticker::fromJson(*sticker));
    } catch (const std::exception &) {
        qCInfo(lcCommunity).noquote() << QStringLiteral("[community] sticker event ignored: unreadable sticker");
    }
}

void StickerManager::onRemoved(const Json &event)
{
    const Json *sticker = json::member(event, "sticker");
    if (!sticker || !sticker->is_object())
        return;
    const Json *id = json::member(*sticker, "id");
    if (!id || id->is_null())
        return;
    // The id may be a string or another JSON value such as a number; the latter is compared by its
    // JSON text, so 42 matches the id "42".
    forget(id->is_string() ? QString::fromStdString(id->get<std::string>()) : json::dumpText(*id));
}

// Takes a translation key, not a text. With no toast host around the widget the key goes to the
// log instead.
void StickerManager::snack(const QString &key)
{
    const QString text = i18n::tr(key);
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show(Toast{text});
    else
        qCInfo(lcCommunity).noquote() << QStringLiteral("[community] sticker message without a toast host: ") + key;
}

void StickerManager::setUploading(bool uploading)
{
    m_uploading = uploading;
    rebuild();
}

// Brings the view in line with the fields and emits changed() on each of its three ways out. It
// may be called at any time after construction of the widgets and reads the list without changing
// it.
void StickerManager::rebuild()
{
    m_header->setText(i18n::tr(m_canManage ? QStringLiteral("sticker_rules") : QStringLiteral("sticker_view_only")));
    m_count->setText(
        i18n::trArgs(QStringLiteral("sticker_count"), {{QStringLiteral("count"), QString::number(m_stickers.size())}}));
    m_uploadButton->setVisible(m_canManage);
    m_uploadButton->setEnabled(!m_uploading);
    m_uploadIcon->setVisible(!m_uploading);
    m_uploadSpinner->setVisible(m_uploading);
    // Measured after the icon and the spinner have been switched, since a layout leaves hidden
    // widgets out of its size.
    m_uploadButton->setMinimumSize(m_uploadButton->layout()->sizeHint());
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    placeDropZone();

    // Returns before the grid is touched, so tiles from an earlier build stay in the scroll area
    // behind the loader.
    if (m_loading) {
        m_stack->setCurrentWidget(m_loader);
        emit changed();
        return;
    }
    if (m_stickers.isEmpty()) {
        m_emptyKey = m_canManage ? QStringLiteral("sticker_empty_manage") : QStringLiteral("sticker_empty");
        QLayout *box = m_emptyHost->layout();
        // takeAt() hands over the layout item but not its widget, so both have to be released;
        // otherwise old empty states would pile up with each rebuild.
        while (QLayoutItem *item = box->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        box->addWidget(new EmptyState(kStickerManagerStickerNote, i18n::tr(m_emptyKey)));
        m_stack->setCurrentWidget(m_emptyHost);
        // setWidget() deletes the previous widget, so the old tiles go and tiles() returns an
        // empty list.
        m_scroll->setWidget(new QWidget);
        emit changed();
        return;
    }
    auto *holder = new QWidget;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    // At the full width of 150 px and an aspect of 0.82, a tile is about 183 px high (150 / 0.82).
    auto *grid = new StickerGrid(kMaxTile, kTileAspect, kGap, holder);
    for (const Sticker &s : std::as_const(m_stickers)) {
        // Left empty for members without the manage right, which gives them tiles with nothing to
        // call.
        std::function<void()> onClick;
        std::function<void()> onDelete;
        if (m_canManage) {
            // The lambda holds its own copy of the sticker, and edit() takes another by value, so
            // the running edit does not depend on this tile.
            onClick = [this, s] { async::detach(this, edit(s), "editing a sticker"); };
            onDelete = [this, s] { async::detach(this, remove(s), "deleting a sticker"); };
        }
        grid->addCell(new StickerTile(m_api.images, m_api.serverBaseUrl, s, std::move(onClick), std::move(onDelete)));
    }
    holderColumn->addWidget(grid);
    holderColumn->addStretch(1);
    // The holder gets its layout and cells before it is handed over, as QScrollArea expects. The
    // previous holder and its tiles are deleted here, so pointers from tiles() do not outlast a
    // rebuild.
    m_scroll->setWidget(holder);
    m_stack->setCurrentWidget(m_scroll);
    emit changed();
}

// Acts only when the manage right and the presence of the zone disagree, so calling it on each
// rebuild() costs nothing in between.
void StickerManager::placeDropZone()
{
    // Only a member who may manage stickers gets the zone around the view; for the others the
    // view takes no files at all.
    if (m_canManage && !m_zone) {
        m_outer->removeWidget(m_content);
        m_zone = new UploadDropZone(m_content, this);
        m_zone->setObjectName(QStringLiteral("sticker_drop"));
        m_zone->setImagesOnly(true);
        m_zone->setMultiple(true);
        m_zone->setBorderRadius(12);
        m_zone->setLabel(i18n::tr(QStringLiteral("drop_sticker")));
        m_zone->setOnFiles([this](const DroppedFiles &files) {
            // Checked again at the time of the drop, because a zone whose right was withdrawn
            // lives on until its deferred deletion.
            if (m_canManage)
                async::detach(this, drop(files), "adding dropped stickers");
        });
        m_outer->addWidget(m_zone);
        // Shown now, not on the layout's next turn: the upload button inside is usable at once.
        m_content->show();
        m_zone->show();
    } else if (!m_canManage && m_zone) {
        // The content has to leave the zone first; as its child it would be deleted along with it.
        m_content->setParent(this);
        m_outer->addWidget(m_content);
        m_zone->deleteLater();
        // Cleared at once, although the zone is deleted later, so that regaining the right builds
        // a new zone.
        m_zone = nullptr;
        // setParent() hides a widget, so the content has to be shown again.
        m_content->show();
    }
}

// Covers only the texts that rebuild() does not translate itself, so a language change needs both
// calls.
void StickerManager::retranslate()
{
    if (m_zone)
        m_zone->setLabel(i18n::tr(QStringLiteral("drop_sticker")));
    m_uploadText->setText(i18n::tr(QStringLiteral("sticker_upload")));
    // The error is stored already translated. A failed load is the one thing that sets it, so this
    // key fits whenever it is not empty.
    if (!m_error.isEmpty())
        m_error = i18n::tr(QStringLiteral("sticker_load_failed"));
}

void StickerManager::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Goes first because rebuild() copies the error into its label and sizes the button by its
        // new text.
        retranslate();
        rebuild();
    }
    QWidget::changeEvent(event);
}
