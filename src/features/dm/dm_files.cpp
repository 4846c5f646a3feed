/*
 * Turns file names, paths and raw bytes into pending attachments on the conversation's state.
 * Picking and dropping both end in the same staging coroutine, which reads one file at a time and
 * rebuilds the attachment with a type derived from its extension; pasted bytes skip that route and
 * go in directly as PNG. The limit on staged files is compared with the state's current count at
 * several points, because the state can change while a read or the dialog is awaited. After such a
 * wait the owner guard is tested before members are touched again.
 */
#include "features/dm/dm_files.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include "core/base/async.h"
#include "core/composer/attachment_intake.h"
#include "core/context/session_context.h"
#include "core/dm/dm_chat_state.h"
#include "core/l10n/translations.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/media/download_native.h"
#include "kit/controls/dialogs/dialog_wait.h"

namespace dm_view {

namespace {

// These four lists make up the dialog's filter, and the last three also decide the flags of a
// picked kind. An image has no flag: it is what remains when video, audio and file are all false.
// An extension added here also needs a row in the MIME table below, or it falls back to the
// generic type, as "heic", "heif" and "bmp" do.
const QStringList kImageExt{"jpg", "jpeg", "png", "gif", "webp", "heic", "heif", "bmp"};
const QStringList kVideoExt{"mp4", "mov", "avi", "webm", "mkv", "m4v"};
const QStringList kAudioExt{"mp3", "wav", "ogg", "aac", "m4a", "flac"};
const QStringList kDocExt{"txt", "json", "csv", "xml", "html", "pdf", "log", "md"};

QString extensionOf(const QString &fileName)
{
    // The last dot counts, so "a.tar.GZ" gives "gz". Without the test for a missing dot, mid(0)
    // would return the whole name, and a file called just "png" would pass for an image.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

} // namespace

PickedKind pickedKindOf(const QString &fileName)
{
    // Keys are lower case because the extension is lowered before the lookup: "clip.MOV" becomes
    // "mov", gets "video/quicktime" and sets isVideo alone. Being static, the table is built once,
    // on the first call.
    static const QHash<QString, QString> kMime{
        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},     {"png", "image/png"},
        {"gif", "image/gif"},         {"webp", "image/webp"},     {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},   {"avi", "video/x-msvideo"}, {"webm", "video/webm"},
        {"mkv", "video/x-matroska"},  {"m4v", "video/x-m4v"},     {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},         {"ogg", "audio/ogg"},       {"aac", "audio/aac"},
        {"m4a", "audio/mp4"},         {"flac", "audio/flac"},     {"txt", "text/plain"},
        {"json", "application/json"}, {"csv", "text/csv"},        {"xml", "application/xml"},
        {"html", "text/html"},        {"pdf", "application/pdf"}, {"log", "text/plain"},
        {"md", "text/markdown"}};
    const QString ext = extensionOf(fileName);
    PickedKind kind;
    kind.mimeType = kMime.value(ext, QStringLiteral("application/octet-stream"));
    kind.isVideo = kVideoExt.contains(ext);
    kind.isAudio = kAudioExt.contains(ext);
    kind.isFile = kDocExt.contains(ext);
    return kind;
}

std::shared_ptr<PendingAttachment> pickedAttachment(const QByteArray &bytes, const QString &fileName)
{
    const PickedKind kind = pickedKindOf(fileName);
    PendingAttachment::Options options;
    options.isVideo = kind.isVideo;
    options.isAudio = kind.isAudio;
    options.isFile = kind.isFile;
    return std::make_shared<PendingAttachment>(bytes, fileName, kind.mimeType, options);
}

// The view is the QObject parent, so the stager is deleted with it and the reference to the view
// holds that long. The state is held by plain reference too, and must outlive the stager.
DmFileStager::DmFileStager(QPointer<SessionContext> session, dm::DmChatState &state,
                           std::function<void(const QString &)> notice, QWidget &view)
    : QObject(&view), m_session(std::move(session)), m_state(state), m_notice(std::move(notice)), m_view(view)
{}

QCoro::Task<> DmFileStager::pick()
{
    // A full conversation is refused before the dialog opens, so nobody chooses files that could
    // not be staged.
    if (m_state.staged().size() >= intake::kMaxPending) {
        m_notice(i18n::trArgs(QStringLiteral("max_attachments"), {{QStringLiteral("limit"), QStringLiteral("10")}}));
        co_return;
    }
    QStringList paths;
    if (m_filePicker) {
        paths = m_filePicker();
    } else {
        QStringList patterns;
        for (const QStringList *row : {&kImageExt, &kVideoExt, &kAudioExt, &kDocExt})
            for (const QString &ext : *row)
                patterns.append(QStringLiteral("*.") + ext);
        // Awaited, not run in a loop of its own.
        auto *dialog = new QFileDialog(&m_view, QString(), media::pickerStartFolder(),
                                       QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' '))));
        // Several files may be chosen at once; a choice beyond the free places is cut down in
        // stage().
        dialog->setFileMode(QFileDialog::ExistingFiles);
        async::OwnerGuard guard(this);
        QPointer<QFileDialog> picker(dialog);
        auto waiting = dialogs::openAndWait(dialog);
        const int answer = co_await std::move(waiting);
        // The dialog is a child of the view and can be destroyed while it is awaited, as can this
        // object. Either loss ends the coroutine before the dialog or a member is used.
        if (!guard || !picker)
            co_return;
        if (answer == QDialog::Accepted)
            paths = picker->selectedFiles();
        // The selection is copied out first; deletion then waits for the event loop, so the dialog
        // is not destroyed from within its own closing.
        picker->deleteLater();
    }
    if (paths.isEmpty())
        co_return;
    auto staging = stage(paths);
    co_await std::move(staging);
}

QCoro::Task<> DmFileStager::stage(QStringList paths)
{
    async::OwnerGuard guard(this);
    // The subtraction can reach zero or below, and mid() with a negative length would return the
    // whole list, hence the clamp to 0. With a limit of 10 and 8 files staged, room is 2 and the
    // first two paths are kept.
    const qsizetype room = intake::kMaxPending - m_state.staged().size();
    paths = paths.mid(0, std::max<qsizetype>(0, room));
    for (const QString &path : std::as_const(paths)) {
        if (m_state.staged().size() >= intake::kMaxPending)
            break;
        // The size is checked before a byte is read.
        auto reading = intake::localFile(path, kMaxPickedBytes);
        intake::FileOutcome outcome = co_await std::move(reading);
        if (!guard)
            co_return;
        // A file without an attachment is skipped and the loop goes on with the next. The size is
        // looked up again to tell the reason: the notice appears just for files above the limit,
        // not for other failed reads.
        if (!outcome.attachment) {
            if (QFileInfo(path).size() > kMaxPickedBytes)
                m_notice(
                    i18n::trArgs(QStringLiteral("file_too_large"), {{QStringLiteral("limit"), QStringLiteral("50")}}));
            continue;
        }
        // The count is checked again as each file lands: a paste may have taken a place meanwhile.
        if (m_state.staged().size() >= intake::kMaxPending)
            break;
        // Just the bytes of the outcome are used; name and kind come from the path, so picked and
        // dropped files get the same typing.
        m_state.stage(pickedAttachment(outcome.attachment->bytes, QFileInfo(path).fileName()));
    }
    // Reached after a full list or refused files as well, but not when the stager was destroyed
    // during a read.
    Q_EMIT staged();
}

void DmFileStager::stageDropped(const QList<QUrl> &files)
{
    // Without a session or a known own user id the drop is ignored, with no notice.
    if (!m_session || !m_session->dms().ownUserId())
        return;
    QStringList kept;
    for (const QUrl &url : files) {
        const QFileInfo info(url.toLocalFile());
        // Folders and non-local URLs are left out here. A mixed drop goes on with the files that
        // pass, and the notice below appears when none do.
        if (url.isLocalFile() && info.isFile() && media::isAllowedDropItem(media::DropItem{info.fileName(), {}}))
            kept.append(info.filePath());
    }
    if (kept.isEmpty()) {
        m_notice(i18n::tr(QStringLiteral("only_images_upload")));
        return;
    }
    async::detach(this, stage(kept), "staging dropped files");
}

void DmFileStager::stagePasted(const QByteArray &bytes, const QString &name)
{
    // A paste into a full list is dropped silently, unlike pick(), which gives a notice.
    if (m_state.staged().size() >= intake::kMaxPending)
        return;
    m_state.stage(std::make_shared<PendingAttachment>(bytes, name, QStringLiteral("image/png")));
}

} // namespace dm_view
