/*
 * Works out what may be done with a message and carries out what the user picks from a sheet or
 * menu. The host's optional callbacks are turned into flags, which feed both the action bar and
 * the long-press sheet. A hold goes from the point to the message under it, then to an outcome,
 * and that opens a sheet or a small picture menu. Picked commands mostly go back to the list
 * through its run call, while copying, saving and reactions are handled here. Sheets and popups
 * remember a message by id and look it up again on use, since it may change or go while they are
 * open.
 */
#include "features/bubbles/row_sheets.h"

#include <QCursor>
#include <QMenu>

#include "core/base/async.h"
#include "core/bubbles/media_safety.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/media/download_native.h"
#include "features/bubbles/action_sheet.h"
#include "features/bubbles/bubble_list_host.h"
#include "features/bubbles/media_cards.h"
#include "features/bubbles/reaction_popup.h"
#include "features/bubbles/row_pointer.h"
#include "features/bubbles/sealed_pictures.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace bubbles {
namespace {

constexpr auto kCopiedNote = std::chrono::seconds(1);

QCoro::Task<> savedQuietly(QCoro::Task<bool> save)
{
    // The result is awaited and dropped, which leaves a plain task to detach. The task is taken by
    // value, so it lives in this coroutine until the save ends.
    co_await std::move(save);
}

} // namespace

// The pointer and the sealed pictures are borrowed and must outlive this object; the saver is its
// child and goes with it.
RowSheets::RowSheets(RowParts parts, RowPointer &pointer, SealedPictures &sealed, QNetworkAccessManager *client,
                     Calls calls, QObject *parent)
    : QObject(parent), m_parts(parts), m_pointer(pointer), m_sealed(sealed), m_calls(std::move(calls)),
      m_imageSaver(new AttachmentSaver(client, this))
{}

BubbleActionSheet *RowSheets::sheet() const
{
    return m_sheet;
}

ActionInputs RowSheets::actionsFor(const ChatMessage &m) const
{
    ActionInputs in;
    const QString me = m_parts.host.currentUserId ? m_parts.host.currentUserId() : QString();
    // An unknown user owns nothing: without the empty check, a message with an empty author id
    // would count as the user's own.
    in.isOwn = !me.isEmpty() && m.authorId() == me;
    in.mediaOnly = media::isMediaOnlyContent(m.content());
    in.bareSticker = m.isSticker() && m.content().trimmed().isEmpty();
    // Editing needs a way to send it. A host without canEditMessage allows it for each message;
    // one that has it decides per message.
    in.canEdit = bool(m_parts.host.sendEdit) && (!m_parts.host.canEditMessage || m_parts.host.canEditMessage(m));
    in.canReply = bool(m_parts.host.action);
    // Pinning needs both a host that takes actions and the right to manage messages.
    in.canPin = bool(m_parts.host.action) && m_parts.host.canManageMessages && m_parts.host.canManageMessages();
    in.canManageMessages = m_parts.host.canManageMessages && m_parts.host.canManageMessages();
    in.offgrid = m_parts.host.offgrid && m_parts.host.offgrid();
    in.hasLink = m_parts.host.messageLink && m_parts.host.messageLink(m).has_value();
    in.canPinForMe = bool(m_parts.host.pinnedForMe);
    in.canCreateThread = m_parts.host.canCreateThread && m_parts.host.canCreateThread();
    return in;
}

SheetInputs RowSheets::sheetFor(const ChatMessage &m, bool onImage) const
{
    // Starting from the bar's flags keeps the bar and the sheet in agreement on what is offered.
    const ActionInputs a = actionsFor(m);
    SheetInputs in;
    in.isOwn = a.isOwn;
    in.mediaOnly = a.mediaOnly;
    in.bareSticker = a.bareSticker;
    in.canReply = a.canReply;
    in.canEdit = a.canEdit;
    in.canPin = a.canPin;
    in.pinned = m.isPinned();
    in.offgrid = a.offgrid;
    in.canManageMessages = a.canManageMessages;
    in.hasLink = a.hasLink;
    in.canPinForMe = a.canPinForMe;
    // canPinForMe is true exactly when the callback is set, so this test also keeps an empty
    // function from being called, which would throw.
    in.pinnedForMe = a.canPinForMe && m_parts.host.pinnedForMe(m.id());
    in.canDelete = bool(m_parts.host.action);
    in.hasImage = onImage;
    return in;
}

void RowSheets::showReactionMenu(const QString &messageId, QPoint globalPos)
{
    // The popup belongs to the viewport and may outlive this object, so its callback holds a
    // QPointer. The message is looked up when an emoji is picked; if it has gone by then, nothing
    // happens.
    auto *popup = new ReactionPopup(
        quickReactions(),
        [self = QPointer<RowSheets>(this), messageId](const QString &emoji) {
            if (!self)
                return;
            if (const ChatMessage *m = self->m_parts.messageOf(messageId); m && self->m_parts.host.toggleReaction)
                self->m_parts.host.toggleReaction(*m, emoji);
        },
        m_parts.view.viewport());
    popup->popupAt(globalPos, m_parts.view.window());
}

// ---- long press and the context menu ------------------------------------------------------------

HoldOutcome RowSheets::holdAt(QPointF pos)
{
    const auto under = m_pointer.underPoint(pos);
    const ChatMessage *m = under ? m_parts.messageOf(under->id) : nullptr;
    // A message still being sent, or one the list shows collapsed, does not react to a hold.
    if (!m || m->isPending() || m_calls.collapsed(*m))
        return HoldOutcome::nothing;
    HoldInputs in;
    in.narrow = m_parts.view.window()->width() < kNarrowWindowPx;
    // The conversation view holds the same list: its holds follow the conversation's rules.
    in.isDm = m_parts.model.source().isDirect();
    in.hasCopy = false;
    QString imageUrl;
    // The order decides: a deleted message counts as deleted whatever region was hit, then a
    // picture under the point wins, and a sticker message is an attachment wherever it is held.
    // With no match the target keeps its default.
    if (m->deletedAt()) {
        in.target = HoldTarget::deletedBody;
    } else if (under->hit && under->hit->kind == HitKind::image) {
        in.target = HoldTarget::image;
        imageUrl = under->hit->key;
    } else if ((under->hit && (under->hit->kind == HitKind::video || under->hit->kind == HitKind::file ||
                               under->hit->kind == HitKind::pollOption)) ||
               m->isSticker()) {
        in.target = HoldTarget::otherAttachment;
    }
    const HoldOutcome outcome = holdOutcome(in);
    const ChatMessage message = *m;
    switch (outcome) {
    case HoldOutcome::fullSheet:
        // imageUrl is empty unless a picture was held, and that is how the sheet knows whether to
        // offer its picture rows.
        openSheet(message, true, imageUrl);
        break;
    case HoldOutcome::shortSheet:
        openSheet(message, false, {});
        break;
    case HoldOutcome::imageMenu: {
        auto *menu = new QMenu(m_parts.view.viewport());
        menu->setObjectName(QStringLiteral("image-menu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The menu stays open after this function returns, so the address is captured by value.
        // With this object as the context, the command is dropped if the object goes first.
        menu->addAction(i18n::tr(QStringLiteral("copy_image")), this, [this, imageUrl] { copyImage(imageUrl); });
        menu->addAction(i18n::tr(QStringLiteral("download_image")), this,
                        [this, imageUrl] { downloadImage(imageUrl); });
        menu->popup(m_parts.view.viewport()->mapToGlobal(pos.toPoint()));
        break;
    }
    case HoldOutcome::copy:
    case HoldOutcome::nothing:
        break;
    }
    return outcome;
}

void RowSheets::openSheet(const ChatMessage &message, bool full, const QString &imageUrl)
{
    const SheetInputs in = sheetFor(message, !imageUrl.isEmpty());
    const QList<SheetRow> rows = full ? fullSheetRows(in) : shortSheetRows(in);
    auto *sheet = new BottomSheet(&m_parts.view);
    sheet->setObjectName(QStringLiteral("bubble-bottom-sheet"));
    auto *content = new BubbleActionSheet(rows, in, full);
    sheet->setContent(content);
    m_sheet = content;
    // The sheet may be closed and gone before a choice is carried out, so each use of it below is
    // checked.
    QPointer<BottomSheet> guard(sheet);
    const QString id = message.id();
    connect(content, &BubbleActionSheet::chosen, this, [this, guard, id, imageUrl](SheetRow row) {
        const ChatMessage *m = m_parts.messageOf(id);
        // If the message has gone, nothing is copied but the sheet still closes.
        if (row == SheetRow::copy) {
            // Written first; the sheet closes once the clipboard holds the text.
            if (m)
                copyText(m->content());
            if (guard)
                guard->finish(true);
            return;
        }
        // Handled before the check for the message, because the address alone is enough to copy
        // the picture.
        if (row == SheetRow::copyImage) {
            // The sheet stays until the picture is on the clipboard; closing it first cancels.
            copyImage(imageUrl, guard);
            return;
        }
        // The remaining rows close the sheet first and act afterwards, and only if the message
        // still exists.
        if (guard)
            guard->finish(true);
        if (!m)
            return;
        switch (row) {
        case SheetRow::edit:
            m_calls.run(id, Action::edit);
            break;
        // copyImage has already returned above, as has copy below; in practice this branch serves
        // the download row alone.
        case SheetRow::copyImage:
        case SheetRow::downloadImage:
            downloadImage(imageUrl);
            break;
        case SheetRow::copy:
            break;
        case SheetRow::reply:
            m_calls.run(id, Action::reply);
            break;
        case SheetRow::forward:
            m_calls.run(id, Action::forward);
            break;
        case SheetRow::pinForMe:
            m_calls.run(id, Action::pinForMe);
            break;
        case SheetRow::copyLink:
            m_calls.run(id, Action::copyLink);
            break;
        case SheetRow::pin:
            m_calls.run(id, Action::pin);
            break;
        case SheetRow::report:
            m_calls.run(id, Action::report);
            break;
        case SheetRow::remove:
            m_calls.run(id, Action::remove);
            break;
        }
    });
    connect(content, &BubbleActionSheet::reacted, this, [this, guard, id](const QString &emoji) {
        if (guard)
            guard->finish(true);
        if (const ChatMessage *m = m_parts.messageOf(id); m && m_parts.host.toggleReaction)
            m_parts.host.toggleReaction(*m, emoji);
    });
    connect(content, &BubbleActionSheet::allEmojis, this, [this, guard, id] {
        if (guard)
            guard->finish(true);
        // The sheet is on its way out, so the reaction popup opens at the pointer.
        showReactionMenu(id, QCursor::pos());
    });
    sheet->open();
}

// ---- copying ------------------------------------------------------------------------------------

void RowSheets::toast(const QString &key)
{
    if (ToastMessenger *messenger = ToastMessenger::install(m_parts.view.window()))
        messenger->show(Toast{i18n::tr(key), kCopiedNote});
}

void RowSheets::copyText(const QString &text)
{
    // The clipboard write gives its outcome at once, so the note can follow directly; false marks
    // it as text, where pictures pass true.
    toast(copyOutcomeKey(writeClipboardText(text), false));
}

void RowSheets::copyImage(QString url, QPointer<BottomSheet> sheet)
{
    QPointer<RowSheets> self(this);
    if (!m_parts.session)
        return;
    // The arriving picture and the closing sheet race, and the first to set this shared flag
    // decides the single note shown. It is shared because both callbacks outlive this call.
    auto ended = std::make_shared<bool>(false); // written, refused or cancelled
    // Called without a sheet, as from the picture menu, there is nothing that could cancel the
    // copy.
    if (sheet)
        connect(sheet, &BottomSheet::finished, this, [self, ended] {
            if (*ended)
                return;
            *ended = true;
            if (self)
                self->toast(copyOutcomeKey(CopyOutcome::cancelled, true));
        });
    m_parts.session->app().ui().images().fetch(QUrl(m_parts.resolvedAddress(url)), this,
                                               [self, ended, sheet](const QImage &image) {
                                                   // A picture that arrives after the sheet was closed
                                                   // is ignored and leaves the clipboard alone.
                                                   if (!self || *ended)
                                                       return;
                                                   *ended = true;
                                                   // The flag is already set here, so closing the sheet
                                                   // below does not add a note about cancelling.
                                                   self->toast(copyOutcomeKey(writeClipboardImage(image), true));
                                                   if (sheet)
                                                       sheet->finish(true);
                                               });
}

// The picture is saved where the user chooses: an opened sealed picture from its bytes, any other
// from its address (asked for once the place is known), under a safe base name. Nothing is said
// afterwards.
void RowSheets::downloadImage(const QString &url)
{
    if (const SealedPictures::File *sealed = m_sealed.find(url)) {
        // Opened bytes are reached through the session, so without one a sealed picture cannot be
        // saved.
        if (!m_parts.session)
            return;
        if (const auto bytes = m_parts.session->attachments().peek(sealed->ref, sealed->address))
            async::detach(
                this,
                savedQuietly(media::saveBytesNative(*bytes, safeSaveName(sealed->ref.n(), QStringLiteral("image")))),
                "saving a picture");
        // Returns even when no bytes were found: a sealed picture is not fetched from its address
        // instead.
        return;
    }
    m_imageSaver->save(QUrl(m_parts.resolvedAddress(url)),
                       safeSaveName(media::downloadFileName(url), QStringLiteral("image")));
}

} // namespace bubbles
