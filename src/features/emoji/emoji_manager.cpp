/*
 * Lists, uploads and deletes custom emoji, keeping m_emojis as the one list behind the header, the
 * limit and the grid. Work that waits runs as detached coroutines: they change the state, call
 * rebuild to bring the widgets in line, then emit listChanged. Picked and dropped files meet in
 * upload, which checks type and size, asks for a name and sends the request through the config's
 * callbacks. Socket frames change the same list, so adding and removing tolerate an emoji that is
 * already there or already gone. After each wait the view may have been destroyed, so a QPointer
 * is tested before members are used.
 */
#include "features/emoji/emoji_manager.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/settings_tab_header.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/ws_client.h"
#include "core/auth/auth_support.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/record_rules.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/media/download_native.h"
#include "features/emoji/emoji_grid.h"
#include "features/shell/shell_hooks.h"

namespace {
constexpr int kPolicyGap = 28;            // px under the policy header
constexpr int kNameDialogWidth = 420;     // px
constexpr int kMaxNameLength = 32;
constexpr int kMinNameLength = 2;
constexpr qint64 kZoneReadLimit = 8 * 1024 * 1024; // bytes the drop zone reads of one file at most
constexpr Glyph kEmojiFace{0xe24e};

// Returns nothing when the user cancels, and equally when the file is too large for the read
// limit, unreadable or empty; the caller cannot tell these apart and shows no message.
QCoro::Task<std::optional<DroppedFile>> systemFilePicker(QWidget *parent)
{
    // Guarded because the parent can delete the dialog while the coroutine is suspended.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString(), media::pickerStartFolder(),
                                                   QStringLiteral("Images (*.gif *.png *.webp)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    auto showing = dialogs::openAndWait(dialog.data());
    const int result = co_await std::move(showing);
    if (!dialog)
        co_return std::nullopt;
    // The selection is copied before the dialog is scheduled for deletion.
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    QFile file(files.first());
    // Size is tested before reading so an oversized file never enters memory; the bound is 8388608
    // bytes, and a file of exactly that size still passes.
    if (file.size() > kZoneReadLimit || !file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    // Only the last path component is kept, as the name is later turned into a proposed emoji
    // name.
    DroppedFile picked{file.readAll(), QFileInfo(file.fileName()).fileName(), std::nullopt};
    if (picked.bytes.isEmpty())
        co_return std::nullopt;
    co_return picked;
}

// A dialog awaited without a nested loop (`dialogs::openAndWait`): the result code, or -1 when
// it died first. The dialog is deleted afterwards.
QCoro::Task<int> runDialog(QDialog *dialog)
{
    QPointer<QDialog> guard(dialog);
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    // The guard is null when the parent has already deleted the dialog, so it is not deleted
    // twice.
    if (guard)
        guard->deleteLater();
    co_return result;
}

// Asks for the emoji's name and closes with Accepted only once the name is valid; `chosen` then
// holds the trimmed text. An invalid name shows the error line and leaves the dialog open for
// another try.
class NameDialog : public QDialog
{
public:
    NameDialog(const QString &proposal, QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("emoji_name_dialog"));
        setWindowTitle(i18n::tr("emoji_name_title"));
        setFixedWidth(kNameDialogWidth);
        auto *column = new QVBoxLayout(this);
        auto *title = new QLabel(i18n::tr("emoji_name_title"), this);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        column->addWidget(title);
        field = new QLineEdit(proposal, this);
        field->setObjectName(QStringLiteral("emoji_name_field"));
        field->setPlaceholderText(QStringLiteral("my_emoji"));
        column->addWidget(field);
        error = new QLabel(this);
        error->setObjectName(QStringLiteral("emoji_name_error"));
        error->hide();
        column->addWidget(error);
        auto *helper = new QLabel(i18n::tr("emoji_name_helper"), this);
        helper->setWordWrap(true);
        column->addWidget(helper);
        auto *buttons = new QDialogButtonBox(this);
        auto *cancel = buttons->addButton(i18n::tr("cancel"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("cancel"));
        upload = buttons->addButton(i18n::tr("upload"), QDialogButtonBox::AcceptRole);
        upload->setObjectName(QStringLiteral("upload"));
        setButtonVariant(cancel, ButtonVariant::text);
        setButtonVariant(upload, ButtonVariant::filled);
        column->addWidget(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        // The button's own click is handled instead of the box's accepted signal, so that
        // validation can stop the dialog from closing.
        connect(upload, &QPushButton::clicked, this, [this] {
            const QString name = field->text().trimmed();
            if (!emoji_manager::isValidName(name)) {
                error->setText(i18n::tr("emoji_name_invalid"));
                error->setStyleSheet(QStringLiteral("color: %1").arg(AppColors::danger().name()));
                error->show();
                return;
            }
            // Set before accept(), because promptName reads it in a handler of the accepted
            // signal.
            chosen = name;
            accept();
        });
        field->setFocus();
        // With the proposal selected, typing replaces it at once.
        field->selectAll();
    }
    QLineEdit *field;
    QLabel *error;
    QPushButton *upload;
    QString chosen;
};

} // namespace

// ---- rules ----------------------------------------------------------------------------------

std::optional<QString> emoji_manager::mimeFromExt(const QString &extension)
{
    // Makes the test independent of case, so "PNG" from a file name is accepted. The extension is
    // expected without its dot.
    const QString ext = extension.toLower();
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    return std::nullopt;
}

// Turns a file name into a name that isValidName accepts: lower case, each run of other characters
// reduced to one underscore, no underscore at the start or end before the length cut. "My
// Cool-Cat!.PNG" loses its extension, becomes "my_cool_cat_" and ends as "my_cool_cat".
QString emoji_manager::deriveName(const QString &fileName)
{
    QString base = fileName;
    const qsizetype dot = base.lastIndexOf(u'.');
    // A dot in first place does not start an extension: ".png" keeps its text and yields "png"
    // instead of nothing.
    if (dot > 0)
        base.truncate(dot);
    base = base.toLower();
    QString out;
    for (const QChar c : std::as_const(base)) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
        const QChar next = keep ? c : QChar(u'_');
        // Also merges underscores that were in the file name, so "a__b" gives "a_b". Because runs
        // are merged here, removing a single underscore at each end is enough below.
        if (next == u'_' && out.endsWith(u'_'))
            continue;
        out += next;
    }
    if (out.startsWith(u'_'))
        out.remove(0, 1);
    if (out.endsWith(u'_'))
        out.chop(1);
    // Names without enough usable characters end up here: "é.png" becomes "_", then empty, then
    // "emoji".
    if (out.size() < kMinNameLength)
        return QStringLiteral("emoji");
    return out.left(kMaxNameLength);
}

// Accepts 2 to 32 characters from a-z, 0-9 and underscore. Upper case is refused rather than
// converted, so "Cat" fails while "cat" passes. Letters are compared by code unit because QChar's
// letter tests would let other scripts through.
bool emoji_manager::isValidName(const QString &name)
{
    if (name.size() < kMinNameLength || name.size() > kMaxNameLength)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'))
            return false;
    }
    return true;
}

// Rethrows the stored exception, which is how its type can be examined, and maps the HTTP status
// to a translation key. The pointer must not be null. A 409 gives "emoji_name_taken"; a status
// without a case, such as 500, and an exception of another type both give the general key.
QString emoji_manager::uploadErrorKey(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        switch (e.status) {
        case 400:
            return QStringLiteral("emoji_rejected");
        case 403:
            return QStringLiteral("emoji_limit_reached");
        case 409:
            return QStringLiteral("emoji_name_taken");
        case 503:
            return QStringLiteral("emoji_storage_unavailable");
        default:
            break;
        }
    } catch (...) {
    }
    return QStringLiteral("emoji_upload_failed");
}

// True only for an ApiException with status 404; other failures, including those that are not API
// errors, count as false. Needs a non-null exception pointer, like uploadErrorKey.
bool emoji_manager::isNotFound(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.status == 404;
    } catch (...) {
    }
    return false;
}

QString emoji_manager::deleteErrorKey(std::exception_ptr error)
{
    return isNotFound(error) ? QStringLiteral("emoji_already_gone") : QStringLiteral("emoji_delete_failed");
}

// ---- the view -------------------------------------------------------------------------------

EmojiManager::EmojiManager(SessionContext &session, EmojiManagerConfig config, QWidget *parent)
    : QWidget(parent), m_session(&session), m_config(std::move(config))
{
    setObjectName(QStringLiteral("emoji_manager"));
    // Has no parent yet; it is handed to the drop zone below, which wraps the whole view so files
    // can be dropped anywhere on it.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_uploadButton = new GlyphButton(QString(), glyphs::add, 18, ButtonVariant::filled);
    m_uploadButton->setObjectName(QStringLiteral("emoji_upload"));
    connect(m_uploadButton, &QPushButton::clicked, this, &EmojiManager::pickAndUpload);
    m_header = new SettingsTabHeader(QString(), QString(), m_uploadButton);
    column->addWidget(m_header);
    // The policy header is optional, and the extra spacing is added only with it.
    if (m_config.policyHeader) {
        column->addWidget(m_config.policyHeader);
        column->addSpacing(kPolicyGap);
    }
    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName(QStringLiteral("emoji_error"));
    // Keeps the label from interpreting its text as markup.
    m_errorLabel->setTextFormat(Qt::PlainText);
    column->addWidget(m_errorLabel);
    m_body = new QStackedWidget;
    m_spinner = new QWidget;
    auto *spinnerBox = new QVBoxLayout(m_spinner);
    spinnerBox->addWidget(new CustomLoader(24), 0, Qt::AlignCenter);
    m_empty = new EmptyState(kEmojiFace, i18n::tr("emoji_empty"));
    m_empty->setObjectName(QStringLiteral("emoji_empty"));
    m_grid = new EmojiGrid(session);
    m_body->addWidget(m_spinner);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_grid);
    column->addWidget(m_body, 1);

    m_zone = new UploadDropZone(content, this);
    m_zone->setObjectName(QStringLiteral("emoji_drop"));
    m_zone->setImagesOnly(true);
    m_zone->setMultiple(true);
    // This bounds what the zone reads; the limit for an upload is checked separately in upload.
    m_zone->setMaxBytes(kZoneReadLimit);
    m_zone->setOnFiles([this](const DroppedFiles &files) { drop(files); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_zone);

    if (m_config.followSocket)
        followServer();
    // Must come after all widgets exist, since retranslate ends in rebuild, which touches nearly
    // every one of them.
    retranslate();
    // The coroutine runs at once up to its first wait and calls rebuild on the way, so it is
    // started last.
    async::detach(this, load(), "loading custom emoji");
}

EmojiManager::~EmojiManager()
{
    // Ends both subscriptions before the members their handlers use are destroyed.
    m_added.cancel();
    m_removed.cancel();
}

void EmojiManager::setEmojiLimit(int limit)
{
    m_config.emojiLimit = limit;
    rebuild();
}

void EmojiManager::setCanManage(bool canManage)
{
    m_config.canManage = canManage;
    rebuild();
}

QString EmojiManager::headerText() const
{
    // With 12 emoji the count reads "12/50" under a limit of 50 and plain "12" when the limit is
    // zero or negative.
    QString count = QString::number(m_emojis.size());
    if (m_config.emojiLimit > 0)
        count += u'/' + QString::number(m_config.emojiLimit);
    return i18n::tr(m_config.titleKey).replace(QLatin1String("{count}"), count);
}

bool EmojiManager::atLimit() const
{
    // A limit of zero or less means unlimited. The comparison is >= because the list can exceed
    // the limit, for instance after setEmojiLimit lowers it.
    return m_config.emojiLimit > 0 && m_emojis.size() >= m_config.emojiLimit;
}

void EmojiManager::retranslate()
{
    m_zone->setLabel(i18n::tr("drop_emoji"));
    m_uploadButton->setText(i18n::tr("emoji_upload"));
    rebuild();
}

void EmojiManager::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Brings all widgets in line with the current state and may be called at any time after
// construction. Code that changes the list, the flags, the error or the config has to call it, as
// nothing else refreshes the view.
void EmojiManager::rebuild()
{
    m_header->setText(headerText());
    // Without the right to manage, the button disappears; with it, the button is only greyed out
    // while an upload runs or the limit is reached.
    m_uploadButton->setVisible(m_config.canManage);
    m_uploadButton->setEnabled(!m_uploading && !atLimit());
    m_zone->setEnabled(m_config.canManage);
    m_errorLabel->setText(m_error);
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1").arg(AppColors::danger().name()));
    m_errorLabel->setVisible(!m_error.isEmpty());
    // Loading is tested first, as the list is still empty during the first load and would
    // otherwise show the empty state.
    if (m_loading) {
        m_body->setCurrentWidget(m_spinner);
    } else if (m_emojis.isEmpty()) {
        m_body->setCurrentWidget(m_empty);
    } else {
        m_body->setCurrentWidget(m_grid);
    }
    // Left empty when the user may not manage, which is what tells the grid to build tiles without
    // delete buttons.
    std::function<void(const QString &)> onDelete;
    if (m_config.canManage)
        onDelete = [this](const QString &id) { requestDelete(id); };
    // Replaces every tile, so no tile pointer may be kept across a rebuild.
    m_grid->setEmojis(m_emojis, onDelete);
}

void EmojiManager::putFirst(const CustomEmoji &emoji)
{
    // The same emoji can come from the upload's answer and from an "emoji_added" frame. Removing
    // its id first leaves one entry, whichever comes first.
    removeId(emoji.id());
    m_emojis.prepend(emoji);
}

void EmojiManager::removeId(const QString &id)
{
    // An id that is not in the list changes nothing, so a deletion reported twice does no harm.
    m_emojis.removeIf([&id](const CustomEmoji &e) { return e.id() == id; });
}

void EmojiManager::showMessage(const QString &key)
{
    // The key is stored and the signal emitted even if no toast messenger is found for this
    // widget.
    m_lastMessageKey = key;
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show(Toast{i18n::tr(key)});
    Q_EMIT messageShown(key);
}

// Fetches the whole list and replaces m_emojis with it. On failure the list keeps its former
// content and the error line appears above the body; listChanged is emitted in both cases.
QCoro::Task<> EmojiManager::load()
{
    QPointer<EmojiManager> self(this);
    m_loading = true;
    m_error.clear();
    rebuild();
    auto task = m_config.loadEmojis();
    // The error comes back as a value, so one path after the wait can reset m_loading for success
    // and failure alike.
    const auth::Caught<QList<CustomEmoji>> loaded = co_await auth::caught(std::move(task));
    if (!self)
        co_return;
    m_loading = false;
    if (loaded.error) {
        safe_call_detail::logFailure(QStringLiteral("loading emoji"), loaded.error, false);
        m_error = i18n::tr("emoji_load_failed");
    } else {
        m_emojis = *loaded.value;
    }
    rebuild();
    Q_EMIT listChanged();
}

void EmojiManager::drop(const DroppedFiles &files)
{
    async::detach(this, dropAll(files), "dropping custom emoji");
}

// Uploads the files one after another, each with its own name prompt. The list is taken by value
// because the coroutine outlives the call to drop, whose argument is only a reference.
QCoro::Task<> EmojiManager::dropAll(DroppedFiles files)
{
    QPointer<EmojiManager> self(this);
    for (const DroppedFile &file : files) {
        // Tested anew before each file, since the previous upload may have filled the last place:
        // with 49 of 50 used, the first success ends the loop. `self` has to be tested first, as
        // the other two read members. A refused or cancelled file does not stop the loop.
        if (!self || m_uploading || atLimit())
            co_return;
        auto step = upload(file.bytes, file.name, file.extension());
        co_await std::move(step);
    }
}

void EmojiManager::pickAndUpload()
{
    async::detach(this, pickTask(), "picking a custom emoji");
}

QCoro::Task<> EmojiManager::pickTask()
{
    QPointer<EmojiManager> self(this);
    if (!m_session)
        co_return;
    const auto &picker = shellHooks(m_session->app()).emojiFilePicker;
    // A picker installed in the shell hooks takes the place of the system dialog; both deliver an
    // optional file.
    auto picking = picker ? picker(this) : systemFilePicker(this);
    const std::optional<DroppedFile> picked = co_await std::move(picking);
    if (!self || !picked || picked->bytes.isEmpty())
        co_return;
    const qsizetype dot = picked->name.lastIndexOf(u'.');
    // "cat.PNG" gives "PNG". A name without a dot is used whole, so a file called just "png" still
    // counts as that type.
    const QString extension = dot < 0 ? picked->name : picked->name.mid(dot + 1);
    auto step = upload(picked->bytes, picked->name, extension);
    co_await std::move(step);
}

// Takes one file from check to server and returns true only when the emoji was created. Cancelling
// the name prompt returns false without a message, while a refused file or a failed request shows
// one. Parameters are values because they must survive the waits.
QCoro::Task<bool> EmojiManager::upload(QByteArray bytes, QString fileName, QString extension)
{
    QPointer<EmojiManager> self(this);
    const std::optional<QString> mime = emoji_manager::mimeFromExt(extension);
    // Type and size are checked before the prompt, so nobody names a file that is then refused.
    if (!mime) {
        showMessage(QStringLiteral("emoji_invalid_type"));
        co_return false;
    }
    if (bytes.size() > emoji_manager::kMaxFileBytes) {
        showMessage(QStringLiteral("emoji_too_large"));
        co_return false;
    }
    auto prompt = promptName(emoji_manager::deriveName(fileName));
    const std::optional<QString> name = co_await std::move(prompt);
    // `self` covers the view being destroyed while the prompt was open, which also closes the
    // dialog, its child.
    if (!self || !name)
        co_return false;
    // Set for the duration of the request and followed by rebuild so the button is disabled at
    // once. It is cleared right after the wait, before success and failure part, so a failed
    // upload does not leave the button disabled.
    m_uploading = true;
    rebuild();
    auto task = m_config.uploadEmoji(*name, bytes, fileName, *mime);
    const auth::Caught<CustomEmoji> made = co_await auth::caught(std::move(task));
    if (!self)
        co_return false;
    m_uploading = false;
    if (made.error) {
        safe_call_detail::logFailure(QStringLiteral("uploading emoji"), made.error, false);
        rebuild();
        showMessage(emoji_manager::uploadErrorKey(made.error));
        co_return false;
    }
    // The server's record is used rather than the entered data, as it carries the id that later
    // frames and deletions refer to.
    putFirst(*made.value);
    rebuild();
    Q_EMIT listChanged();
    co_return true;
}

// Shows NameDialog and returns the accepted name. Cancelling, closing and the dialog's early
// destruction all give no value, because each yields a result other than Accepted.
QCoro::Task<std::optional<QString>> EmojiManager::promptName(QString proposal)
{
    auto *dialog = new NameDialog(proposal, this);
    // Read before the dialog goes: runDialog deletes it once it has answered.
    auto chosen = std::make_shared<QString>();
    // The shared string is owned by both the handler and this coroutine, so it remains valid
    // whichever of them ends first.
    connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->chosen; });
    auto running = runDialog(dialog);
    const int result = co_await std::move(running);
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return std::optional<QString>(*chosen);
}

void EmojiManager::requestDelete(const QString &emojiId)
{
    for (const CustomEmoji &e : std::as_const(m_emojis))
        if (e.id() == emojiId) {
            // deleteTask takes its own copy of the emoji, so the list may change while the
            // confirmation is open. Returning straight away also means the loop never continues
            // over a changed list.
            async::detach(this, deleteTask(e), "deleting a custom emoji");
            return;
        }
}

QCoro::Task<bool> EmojiManager::confirmDelete(QString name)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("emoji_delete_dialog"));
    dialog->setWindowTitle(i18n::tr("emoji_delete_title"));
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(i18n::tr("emoji_delete_title"), dialog);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    auto *body = new QLabel(i18n::trArgs("emoji_delete_body", {{QStringLiteral("name"), name}}), dialog);
    // The text contains the emoji's name, which must appear literally and not as markup.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    column->addWidget(body);
    auto *buttons = new QDialogButtonBox(dialog);
    auto *cancel = buttons->addButton(i18n::tr("cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *remove = buttons->addButton(i18n::tr("delete"), QDialogButtonBox::AcceptRole);
    remove->setObjectName(QStringLiteral("delete"));
    remove->setStyleSheet(QStringLiteral("color: %1").arg(AppColors::danger().name()));
    setButtonVariant(cancel, ButtonVariant::text);
    setButtonVariant(remove, ButtonVariant::text);
    column->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    auto running = runDialog(dialog);
    const int result = co_await std::move(running);
    // A dialog that died early yields -1 and so counts as not confirmed.
    co_return result == QDialog::Accepted;
}

// Confirms, then deletes on the server, and takes the emoji out of the list only after the answer.
// Success needs no message, as the tile disappears.
QCoro::Task<> EmojiManager::deleteTask(CustomEmoji emoji)
{
    QPointer<EmojiManager> self(this);
    auto confirming = confirmDelete(emoji.name());
    const bool confirmed = co_await std::move(confirming);
    if (!self || !confirmed)
        co_return;
    auto task = m_config.deleteEmoji(emoji.id());
    const auth::Failure failure = co_await auth::caughtVoid(std::move(task));
    if (!self)
        co_return;
    if (!failure.error) {
        // An "emoji_removed" frame may have removed it already; removeId then finds nothing.
        removeId(emoji.id());
        rebuild();
        Q_EMIT listChanged();
        co_return;
    }
    safe_call_detail::logFailure(QStringLiteral("deleting emoji"), failure.error, false);
    // A 404 means the server no longer has the emoji, so the tile goes as well, though the user is
    // still told. After other failures the emoji stays listed and can be tried again.
    if (emoji_manager::isNotFound(failure.error)) {
        removeId(emoji.id());
        rebuild();
        Q_EMIT listChanged();
    }
    showMessage(emoji_manager::deleteErrorKey(failure.error));
}

// Subscribes to the server's emoji frames so that changes made elsewhere show up without a reload.
// The handlers belong to the socket present at this call; without a session or socket the view
// simply works without live updates.
void EmojiManager::followServer()
{
    if (!m_session)
        return;
    auto socket = m_session->api().communityWs;
    if (!socket)
        return;
    m_added = socket->on(QStringLiteral("emoji_added")).listen(this, [this](const Json &frame) {
        const Json *emoji = rules::value(frame, "emoji");
        if (!emoji || !emoji->is_object())
            return;
        try {
            // Parsing may throw on an incomplete record. Such a frame is logged and skipped,
            // leaving the list untouched and the socket's handler free of exceptions.
            putFirst(CustomEmoji::fromJson(*emoji));
        } catch (...) {
            safe_call_detail::logFailure(QStringLiteral("emoji_added"), std::current_exception(), false);
            return;
        }
        rebuild();
        Q_EMIT listChanged();
    });
    m_removed = socket->on(QStringLiteral("emoji_removed")).listen(this, [this](const Json &frame) {
        const Json *emoji = rules::value(frame, "emoji");
        if (!emoji || !emoji->is_object())
            return;
        // Only the id is needed here, so the frame's emoji object is not parsed as a full record;
        // without an id the frame is ignored.
        const std::optional<QString> id = rules::anyAsText(*emoji, "id");
        if (!id)
            return;
        removeId(*id);
        rebuild();
        Q_EMIT listChanged();
    });
}
