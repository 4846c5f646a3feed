// What the chat view does around its composer: staged files and stickers (the attach and sticker
// buttons, the line that says what is uploading or ready, the file picker), "/tiphat", and the
// channel's draft.
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "core/base/async.h"
#include "core/chat/chat_attachments.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/sticker.h"
#include "core/services/messaging/drafts.h"
#include "core/theme/app_colors.h"
#include "core/utils/media/attachment_kinds.h"
#include "features/chat/chat_view.h"
#include "features/composer/composer_field.h"
#include "features/stickers/sticker_picker_sheet.h"

void ChatView::buildUploads(QVBoxLayout *composerLayout)
{
    m_attachments = new ChatAttachments(
        *m_session, [state = QPointer(m_state)] { return state ? state->channel().id : QString(); }, this);
    connect(m_attachments, &ChatAttachments::changed, this, &ChatView::syncUploads);
    connect(m_attachments, &ChatAttachments::notice, this, [this](const QString &text) {
        Q_EMIT noticeShown(text);
        showNoticeText(text);
    });

    m_uploadRow = new QWidget;
    m_uploadRow->setObjectName(QStringLiteral("chat-upload-row"));
    auto *row = new QHBoxLayout(m_uploadRow);
    row->setContentsMargins(0, 0, 0, 0);
    const auto button = [this, row](const QString &name, const QString &key) {
        auto *b = new QPushButton(i18n::tr(key), m_uploadRow);
        b->setObjectName(name);
        b->setFlat(true);
        row->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("chat-attach"), QStringLiteral("attach_files")), &QPushButton::clicked, this,
            &ChatView::pickFiles);
    connect(button(QStringLiteral("chat-sticker"), QStringLiteral("send_sticker")), &QPushButton::clicked, this,
            [this] { async::detach(this, pickSticker(), "sticker pick"); });
    m_uploads = new QLabel(m_uploadRow);
    m_uploads->setObjectName(QStringLiteral("chat-uploads"));
    m_uploads->setFont(TextStyleSpec{12, 500}.font());
    row->addWidget(m_uploads, 1);
    QPushButton *drop = button(QStringLiteral("chat-uploads-clear"), QStringLiteral("remove"));
    connect(drop, &QPushButton::clicked, m_attachments, &ChatAttachments::clear);
    composerLayout->addWidget(m_uploadRow);
    syncUploads();
}

void ChatView::syncUploads()
{
    const QList<PendingAttachment> &pending = m_attachments->pending();
    const qsizetype uploading =
        std::count_if(pending.begin(), pending.end(), [](const PendingAttachment &a) { return a.uploading; });
    QString text;
    if (uploading > 0)
        text = i18n::trArgs(QStringLiteral("attachments_uploading"),
                            {{QStringLiteral("count"), QString::number(uploading)}});
    else if (!pending.isEmpty())
        text = i18n::trArgs(QStringLiteral("attachments_ready"),
                            {{QStringLiteral("count"), QString::number(pending.size())}});
    m_uploads->setText(text);
    QPalette pal = m_uploads->palette();
    pal.setColor(QPalette::WindowText, AppColors::textSecondary());
    m_uploads->setPalette(pal);
    if (auto *drop = m_uploadRow->findChild<QPushButton *>(QStringLiteral("chat-uploads-clear")))
        drop->setVisible(!pending.isEmpty());
}

void ChatView::pickFiles()
{
    if (!m_attachments)
        return;
    if (m_attachments->isFull()) {
        async::detach(this, m_attachments->addPicked({}), "attachments full");
        return;
    }
    QStringList patterns;
    for (const QStringList *list : {&media::imageExtensions(), &media::videoExtensions(), &media::audioExtensions(),
                                    &media::documentExtensions()}) {
        for (const QString &ext : *list)
            patterns.append(QStringLiteral("*.") + ext);
    }
    auto *dialog = new QFileDialog(this, i18n::tr(QStringLiteral("attach_files")));
    dialog->setObjectName(QStringLiteral("chat-file-picker"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(i18n::tr(QStringLiteral("attachment")) + QStringLiteral(" (") +
                          patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &paths) {
        QList<ChatAttachments::Picked> picked;
        for (const QString &path : paths) {
            const QFileInfo info(path);
            picked.append({info.fileName(), media::PickedFile{info.size(), std::nullopt, path}});
        }
        if (!picked.isEmpty())
            async::detach(this, m_attachments->addPicked(picked), "picked files");
    });
    dialog->open();
}

QCoro::Task<> ChatView::pickSticker()
{
    if (!m_session)
        co_return;
    QPointer<ChatView> self(this);
    const std::optional<Sticker> sticker = co_await StickerPickerSheet::pick(self.data(), *m_session);
    if (!self || !sticker)
        co_return;
    if (m_state->sendSticker(sticker->toJson(), m_replyingTo))
        cancelReply();
}

QCoro::Task<> ChatView::tipHat(QString argument)
{
    QPointer<ChatView> self(this);
    const bool sent = co_await m_state->runTipHat(argument);
    if (self && sent && m_composer)
        m_composer->clear();
}

void ChatView::attachDraft(const QString &channelId)
{
    if (!m_composer || !m_session)
        return;
    QPointer<SessionContext> session = m_session;
    m_draft = new ComposerDraft(
        m_session->drafts(), m_composer->document(), DraftKey::channel(m_serverId, channelId), [] { return false; },
        [this](const Json &reply) {
            if (m_replyingTo)
                return;
            if (const auto restored = replyFromDraft(reply))
                startReply(restored->first.id());
        },
        [session]() -> TimerSource & { return session->app().timers(); }, ComposerDraft::kDebounce, this);
    m_draft->attach();
}

void ChatView::saveReplyDraft()
{
    if (!m_draft)
        return;
    const int at = m_replyingTo ? m_state->indexOf(*m_replyingTo) : -1;
    m_draft->saveReply(at >= 0 ? std::optional<Json>(replyDraftOf(m_state->messages().at(at), std::nullopt))
                               : std::nullopt);
}
