#include "features/dm/dm_view.h"

#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"
#include "core/api/api_config.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/composer/attachment_intake.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_call_text.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_jump.h"
#include "core/l10n/translations.h"
#include "core/models/user.h"
#include "core/services/friend_service.h"
#include "core/services/messaging/drafts.h"
#include "core/services/messaging/recent_destinations.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/utils/format/status_helper.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/media/download_native.h"
#include "core/utils/text/forward_helpers.h"
#include "features/bubbles/bubble_list.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/composer/attachment_strip.h"
#include "features/composer/composer_field.h"
#include "features/composer/drop_target.h"
#include "features/composer/message_input.h"
#include "features/composer/typing_line.h"
#include "features/dm/dm_call_views.h"
#include "features/dm/dm_list_source.h"
#include "features/dm/dm_search_panel.h"
#include "features/e2ee/e2ee_flows.h"
#include "features/e2ee/safety_number_dialogs.h"

namespace dm_view {

namespace {

constexpr int kHeaderHeight = 64; // px
constexpr int kHeaderPad = 24;    // px
constexpr int kHeaderIcon = 22;   // px
constexpr Glyph kShieldGlyph{0xe8e8}; // verified_user: the conversation is encrypted
constexpr double kBannerAlpha = 0.12;
constexpr double kRequestAlpha = 0.06;

const QStringList kImageExt{"jpg", "jpeg", "png", "gif", "webp", "heic", "heif", "bmp"};
const QStringList kVideoExt{"mp4", "mov", "avi", "webm", "mkv", "m4v"};
const QStringList kAudioExt{"mp3", "wav", "ogg", "aac", "m4a", "flac"};
const QStringList kDocExt{"txt", "json", "csv", "xml", "html", "pdf", "log", "md"};

QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

QColor orangeFill()
{
    return AppColors::warnFill();
}

QColor redFill()
{
    return AppColors::dangerFill();
}

QColor plainFill()
{
    return AppColors::onSurface10();
}

QString trKey(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// A band of a filled colour with a painted fill (the call banner and the in-call strip).
class FilledRow : public QWidget
{
public:
    explicit FilledRow(std::function<QColor()> fill, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(std::move(fill))
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_fill());
    }

private:
    std::function<QColor()> m_fill;
};

class HeaderBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::divider());
    }
};

// The state's edit as the in-place editor's send: it closes once the edit went through the state
// (which puts the old text back and says why when the server refuses it).
QCoro::Task<bool> editThrough(QPointer<dm::DmChatState> state, QString messageId, QString content)
{
    if (!state)
        co_return false;
    auto editing = state->editMessage(std::move(messageId), std::move(content));
    co_await std::move(editing);
    co_return true;
}

// One older page for the search panel; the view's own list is left alone.
QCoro::Task<dm::DmMessagePage> searchPage(QPointer<dm::DMService> service, dm::ConversationInfo c, QString cursor)
{
    if (!service)
        co_return dm::DmMessagePage{.failed = true};
    auto loading = service->loadMessages(c.id, c.isGroup, c.isSelf, c.knownEncrypted, c.peerLeft, c.partnerId, cursor);
    co_return co_await std::move(loading);
}

// The conversation's message a bubble draws, or null.
const DmMessage *dmMessageOf(const QPointer<dm::DmChatState> &state, const ChatMessage &m)
{
    const int i = state ? state->indexOf(m.id()) : -1;
    return i >= 0 ? &state->messages().at(i) : nullptr;
}

} // namespace

PickedKind pickedKindOf(const QString &fileName)
{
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

DmView::DmView(SessionContext &session, const Conversation &conversation, int unread, QWidget *parent)
    : QWidget(parent), m_session(&session), m_conversation(conversation),
      m_requestPending(conversation.requestPending())
{
    setObjectName(QStringLiteral("dm_view"));
    const std::optional<QString> me = session.dms().ownUserId();
    for (const Participant &p : conversation.participants()) {
        if (me && p.userId() != *me && !p.userId().isEmpty()) {
            m_partner = p.toJson();
            m_partnerId = p.userId();
            break;
        }
    }
    Json record = conversation.toJson();
    if (m_partnerId)
        record["partner_id"] = *m_partnerId;
    m_state = new dm::DmChatState(session, record, unread, this);
    m_source = new DmListSource(session, *m_state, this);
    m_model = new ChatListModel(*m_source, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildHeader();
    column->addWidget(m_header);

    m_lockedBanner = new DmBand(QStringLiteral("dm_locked_banner"), this);
    connect(m_lockedBanner, &DmBand::actionClicked, this,
            [this] { async::detach(this, promptForPhrase(), "restoring the identity from a DM"); });
    column->addWidget(m_lockedBanner);
    m_keyBanner = new DmBand(QStringLiteral("dm_keychange_banner"), this);
    connect(m_keyBanner, &DmBand::actionClicked, this, [this] {
        if (const auto &k = m_state->keyState())
            async::detach(this, verifyPeerKey(k->peerId), "verifying a changed key");
    });
    column->addWidget(m_keyBanner);

    // The call band.
    m_callBanner = new FilledRow([] { return colors::withAlpha(AppColors::primary(), kBannerAlpha); }, this);
    m_callBanner->setObjectName(QStringLiteral("dm_call_join_banner"));
    {
        auto *row = new QHBoxLayout(m_callBanner);
        row->setContentsMargins(16, 10, 16, 10);
        m_callBannerText = new QLabel(m_callBanner);
        QFont f = m_callBannerText->font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        m_callBannerText->setFont(f);
        auto *join = new GlyphButton(trKey("dm_call_join"), kCallGlyph, 16, ButtonVariant::filled, m_callBanner);
        join->setObjectName(QStringLiteral("dm_call_join"));
        connect(join, &QPushButton::clicked, this, [this] { startCall(false); });
        row->addWidget(m_callBannerText, 1);
        row->addWidget(join);
    }
    column->addWidget(m_callBanner);
    m_callStrip = new FilledRow([] { return colors::withAlpha(AppColors::primary(), kBannerAlpha); }, this);
    m_callStrip->setObjectName(QStringLiteral("dm_call_strip"));
    {
        auto *row = new QHBoxLayout(m_callStrip);
        row->setContentsMargins(16, 8, 16, 8);
        row->addWidget(new QLabel(trKey("dm_call_ongoing"), m_callStrip), 1);
    }
    column->addWidget(m_callStrip);

    // The first page failed after its retries: this row offers to load it again.
    m_loadFailedBand = new DmBand(QStringLiteral("dm_load_failed"), this);
    connect(m_loadFailedBand, &DmBand::actionClicked, this,
            [this] { async::detach(this, m_state->load(), "loading a conversation again"); });
    column->addWidget(m_loadFailedBand);

    // The list, and the search panel laid over it while search is open (one cell of a grid).
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("dm_message_area"));
    auto *area = new QGridLayout(m_area);
    area->setContentsMargins(0, 0, 0, 0);
    m_list = new ChatListView(*m_model, m_area);
    m_list->setObjectName(QStringLiteral("dm_list"));
    area->addWidget(m_list, 0, 0);
    installBubbles();
    column->addWidget(m_area, 1);

    m_cooldown = new QLabel(this);
    m_cooldown->setObjectName(QStringLiteral("dm_slow_down"));
    m_cooldown->setContentsMargins(16, 4, 16, 4);
    column->addWidget(m_cooldown);
    m_typing = new TypingLine(this);
    column->addWidget(m_typing);
    m_plainBand = new DmBand(QStringLiteral("dm_not_encrypted"), this);
    column->addWidget(m_plainBand);

    m_request = new FilledRow([] { return AppColors::onSurfaceAlpha(kRequestAlpha); }, this);
    m_request->setObjectName(QStringLiteral("dm_request_banner"));
    {
        auto *row = new QHBoxLayout(m_request);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(8);
        m_requestText = new QLabel(m_request);
        m_requestText->setObjectName(QStringLiteral("dm_request_text"));
        m_requestText->setWordWrap(true);
        row->addWidget(m_requestText, 1);
        auto button = [this, row](const char *name, const char *key) {
            auto *b = new QPushButton(trKey(key), m_request);
            b->setObjectName(QString::fromLatin1(name));
            setButtonVariant(b, ButtonVariant::text);
            row->addWidget(b);
            m_requestButtons.append(b);
            return b;
        };
        connect(button("dm_request_accept", "dm_request_accept"), &QPushButton::clicked, this,
                [this] { async::detach(this, acceptRequest(), "accepting a message request"); });
        connect(button("dm_request_decline", "dm_request_decline"), &QPushButton::clicked, this,
                [this] { async::detach(this, declineRequest(false), "declining a message request"); });
        connect(button("dm_request_block", "block_user"), &QPushButton::clicked, this,
                [this] { async::detach(this, declineRequest(true), "blocking from a message request"); });
    }
    column->addWidget(m_request);

    m_slotBand = new DmBand(QStringLiteral("dm_composer_band"), this);
    connect(m_slotBand, &DmBand::actionClicked, this, [this] {
        switch (m_slot) {
        case ComposerSlot::blockedByYou:
            async::detach(this, unblock(), "unblocking from a DM");
            break;
        case ComposerSlot::keyChanged:
            if (const auto &k = m_state->keyState())
                async::detach(this, verifyPeerKey(k->peerId), "verifying a changed key");
            break;
        case ComposerSlot::locked:
            async::detach(this, promptForPhrase(), "restoring the identity from a DM");
            break;
        case ComposerSlot::keyBlocked:
            async::detach(this, retryKeys(), "retrying a conversation key");
            break;
        default:
            break;
        }
    });
    column->addWidget(m_slotBand);
    buildComposer();
    column->addWidget(m_composerBox);

    connect(m_state, &dm::DmChatState::changed, this, &DmView::sync);
    connect(m_state, &dm::DmChatState::notice, this, [this](const QString &key, const QHash<QString, QString> &args) {
        i18n::Args list;
        for (auto it = args.begin(); it != args.end(); ++it)
            list.push_back({it.key(), it.value()});
        showNotice(args.isEmpty() ? i18n::tr(key) : i18n::trArgs(key, list));
    });
    connect(m_state, &dm::DmChatState::noticeText, this, &DmView::showNotice);
    dm::DmCallService &calls = session.dmCalls();
    connect(&calls, &dm::DmCallService::changed, this, &DmView::syncCall);
    crypto::E2eeService &e2ee = session.e2ee().service();
    connect(&e2ee, &crypto::E2eeService::statusChanged, this, &DmView::sync);
    m_friendsSub = session.friends().listen(this, [this] { sync(); });

    // The list's names first, so the cached messages are turned into rows once, not again when
    // the header learns the names.
    syncHeader();
    m_state->open();
    attachDraft();
    sync();
    async::detach(this, refreshPartner(), "refreshing a DM partner");
    schedulePartnerRefresh();
}

DmView::~DmView()
{
    if (m_partnerTimer)
        m_partnerTimer->cancel();
    if (m_draft)
        m_draft->dispose();
    // The list reads the model and the model the state: the list goes first.
    delete m_list;
    m_list = nullptr;
    if (m_state)
        m_state->close();
}

void DmView::installBubbles()
{
    bubbles::BubbleListHost host;
    QPointer<SessionContext> session = m_session;
    QPointer<dm::DmChatState> state = m_state;
    QPointer<DmView> self(this);
    host.currentUserId = [session] { return session ? session->dms().ownUserId().value_or(QString()) : QString(); };
    host.offgrid = [] { return false; };
    host.toggleReaction = [state](const ChatMessage &m, const QString &emoji) {
        if (state)
            async::detach(state.data(), state->toggleReaction(m.id(), emoji), "toggling a DM reaction");
    };
    host.sendEdit = [state](QString messageId, QString content) {
        return editThrough(state, std::move(messageId), std::move(content));
    };
    host.canEditMessage = [state](const ChatMessage &m) {
        const DmMessage *dm = dmMessageOf(state, m);
        return dm && state->canEdit(*dm);
    };
    host.sealedFile = [state](const ChatMessage &m) -> std::optional<AttachmentRef> {
        const DmMessage *dm = dmMessageOf(state, m);
        const std::optional<AttachmentRef> ref = dm ? dm->attachment() : std::nullopt;
        if (!ref || !ref->fk() || ref->fk()->isEmpty())
            return std::nullopt;
        return ref;
    };
    // Cards as the channel list draws them; a sealed message's previews wait for the user, and
    // its invite cards look nothing up.
    bubbles::BubbleList::wireCards(host, *m_session, true);
    // A join from an invite goes to the window, as from a channel's list.
    host.openInvite = [list = QPointer<ChatListView>(m_list)](const QString &link, const QString &slug) {
        if (list)
            Q_EMIT list->joinRequested(link, slug);
    };
    // A tapped author opens the profile card, as in a channel (without the server's roles).
    host.showAuthor = [session, list = QPointer<ChatListView>(m_list)](const ChatMessage &m, const QString &userId) {
        if (session && list)
            bubbles::BubbleList::showAuthorCard(*session, *list, CommunityTarget{}, m, userId);
    };
    host.isSealed = [state](const ChatMessage &m) {
        const DmMessage *dm = dmMessageOf(state, m);
        return dm && dm->contentEnc() && !dm->contentEnc()->isEmpty();
    };
    host.action = [self, state](const ChatMessage &m, bubbles::Action action) {
        if (!self || !state)
            return;
        switch (action) {
        case bubbles::Action::reply: {
            state->setReplyTo(m.id());
            const int at = state->indexOf(m.id());
            if (self->m_draft && at >= 0)
                self->m_draft->saveReply(replyDraftOf(m, self->nameOf(state->messages().at(at))));
            self->m_input->field()->setFocus();
            break;
        }
        case bubbles::Action::remove:
            async::detach(state.data(), state->deleteMessage(m.id()), "deleting a DM");
            break;
        case bubbles::Action::forward:
            async::detach(self.data(), self->forward(m.id()), "forwarding a DM");
            break;
        default:
            break;
        }
    };
    m_bubbles = bubbles::BubbleList::install(*m_list, *m_model, std::move(host));
    connect(m_list, &ChatListView::joinRequested, this, &DmView::joinRequested);
}

QDialog *DmView::forwardWarning(QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("dm_forward_warning"));
    dialog->setWindowTitle(trKey("e2ee_forward_title"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *title = new QLabel(trKey("e2ee_forward_title"), dialog);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    title->setFont(bold);
    auto *body = new QLabel(trKey("e2ee_forward_body"), dialog);
    body->setWordWrap(true);
    body->setMaximumWidth(420);
    column->addWidget(title);
    column->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(trKey("cancel"), dialog);
    cancel->setObjectName(QStringLiteral("dm_forward_cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    auto *go = new QPushButton(trKey("forward"), dialog);
    go->setObjectName(QStringLiteral("dm_forward_go"));
    setButtonVariant(go, ButtonVariant::filled);
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(go, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

QCoro::Task<> DmView::forward(QString messageId)
{
    async::OwnerGuard guard(this);
    const int i = m_state->indexOf(messageId);
    if (i < 0)
        co_return;
    const DmMessage message = m_state->messages().at(i);
    const std::optional<AttachmentRef> ref = message.attachment();
    if (ref && ref->fk() && !ref->fk()->isEmpty()) {
        QDialog *dialog = forwardWarning(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto waiting = dialogs::openAndWait(dialog);
        const int answer = co_await std::move(waiting);
        if (!guard || answer != QDialog::Accepted)
            co_return;
    }
    messages::ForwardedMessage forwarded{message.content(), message.resolvedAttachmentUrl(),
                                         m_session ? ApiConfig::currentCommunityBaseUrl(m_session->api()) : QString()};
    auto building = messages::buildForwardShare(forwarded, ref);
    const share::PendingShare built = co_await std::move(building);
    if (!guard || !m_session)
        co_return;
    const PendingShare share = messages::inboxShareOf(built);
    if (share.isEmpty()) {
        showNotice(trKey("forward_failed"));
        co_return;
    }
    m_session->pendingShare().set(share);
}

void DmView::buildHeader()
{
    m_header = new HeaderBar(this);
    m_header->setObjectName(QStringLiteral("dm_header"));
    m_header->setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(kHeaderPad, 0, kHeaderPad, 0);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("dm_header_name"));
    QFont bold = m_title->font();
    bold.setPixelSize(18);
    bold.setWeight(QFont::Bold);
    m_title->setFont(bold);
    m_subtitle = new QLabel(m_header);
    m_subtitle->setObjectName(QStringLiteral("dm_header_status"));
    QFont small = m_subtitle->font();
    small.setPixelSize(13);
    m_subtitle->setFont(small);
    names->addStretch();
    names->addWidget(m_title);
    names->addWidget(m_subtitle);
    names->addStretch();
    row->addLayout(names, 1);
    m_callVoice = new GlyphButton(QString(), kCallGlyph, kHeaderIcon, ButtonVariant::text, m_header);
    m_callVoice->setObjectName(QStringLiteral("dm_call_voice"));
    m_callVideo = new GlyphButton(QString(), kVideoGlyph, kHeaderIcon, ButtonVariant::text, m_header);
    m_callVideo->setObjectName(QStringLiteral("dm_call_video"));
    m_callVideo->setToolTip(trKey("dm_call_start_video"));
    connect(m_callVoice, &QPushButton::clicked, this, [this] { startCall(false); });
    connect(m_callVideo, &QPushButton::clicked, this, [this] { startCall(true); });
    m_safetyNumber = new GlyphButton(QString(), kShieldGlyph, kHeaderIcon, ButtonVariant::text, m_header);
    m_safetyNumber->setObjectName(QStringLiteral("dm_safety_number"));
    m_safetyNumber->setToolTip(trKey("e2ee_verify_title"));
    m_safetyNumber->hide();
    connect(m_safetyNumber, &QPushButton::clicked, this, [this] {
        if (m_partnerId && m_session)
            async::detach(this, showSafetyNumber(*m_partnerId), "showing the safety number");
    });
    row->addWidget(m_safetyNumber);
    row->addWidget(m_callVoice);
    row->addWidget(m_callVideo);
    m_searchToggle = new GlyphButton(QString(), glyphs::search, kHeaderIcon, ButtonVariant::text, m_header);
    m_searchToggle->setObjectName(QStringLiteral("dm_search_toggle"));
    m_searchToggle->setToolTip(trKey("search_messages"));
    connect(m_searchToggle, &QPushButton::clicked, this, [this] {
        if (m_search)
            closeSearch();
        else
            openSearch();
    });
    row->addWidget(m_searchToggle);
}

void DmView::buildComposer()
{
    m_composerBox = new QWidget(this);
    m_composerBox->setObjectName(QStringLiteral("dm_composer"));
    auto *column = new QVBoxLayout(m_composerBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_replyRow = new QWidget(m_composerBox);
    m_replyRow->setObjectName(QStringLiteral("dm_reply_bar"));
    {
        auto *row = new QHBoxLayout(m_replyRow);
        row->setContentsMargins(16, 0, 8, 0);
        m_replyLabel = new QLabel(m_replyRow);
        m_replyLabel->setObjectName(QStringLiteral("dm_reply_label"));
        QFont f = m_replyLabel->font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        m_replyLabel->setFont(f);
        auto *cancel = new QPushButton(trKey("cancel"), m_replyRow);
        cancel->setObjectName(QStringLiteral("dm_reply_cancel"));
        setButtonVariant(cancel, ButtonVariant::text);
        connect(cancel, &QPushButton::clicked, this, &DmView::cancelReply);
        row->addWidget(m_replyLabel, 1);
        row->addWidget(cancel);
    }
    m_replyRow->hide();
    column->addWidget(m_replyRow);
    m_strip = new AttachmentStrip(m_session->app().ui().imagesPtr(), m_composerBox);
    connect(m_strip, &AttachmentStrip::removeRequested, this, [this](int index) {
        const auto staged = m_state->staged();
        if (index >= 0 && index < staged.size())
            m_state->unstage(staged[index]);
    });
    column->addWidget(m_strip);
    m_input = new MessageInput(m_session->app().timers(), m_composerBox);
    m_input->setDm(true);
    MessageInputHandlers &h = m_input->handlers();
    h.onSend = [this] { sendComposer(); };
    h.onNotice = [this](const QString &text) { showNotice(text); };
    h.onPickFile = [this] { async::detach(this, pickFiles(), "picking files for a DM"); };
    h.onPasteImage = [this](const QByteArray &bytes, const QString &name) {
        async::detach(this, stagePasted(bytes, name), "staging a pasted picture");
    };
    h.onFocused = [this] { m_source->dismissUnread(); };
    h.onEditLastOwnMessage = [this] {
        const auto &messages = m_state->messages();
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            if (m_state->canEdit(messages[i])) {
                if (m_draft)
                    m_draft->flush(); // the draft waits under the edit
                m_state->startEditing(messages[i].id());
                m_input->setText(messages[i].content());
                return;
            }
        }
    };
    connect(m_input->field(), &ComposerField::textChanged, this, [this] {
        if (!m_input->field()->document()->isEmpty()) // no need to build the whole text
            m_state->noteTyping();
    });
    column->addWidget(m_input);
}

void DmView::sendComposer()
{
    using Kind = dm::DmChatState::SendKind;
    m_sendingEdit = m_state->editing().has_value();
    const Kind kind = m_state->send(m_input->text());
    if (kind == Kind::queued || kind == Kind::edited) {
        m_input->setText(QString());
        m_input->setEditing(false);
    }
    m_sendingEdit = false;
    // After an edit the waiting draft comes back.
    if (kind == Kind::edited && m_draft)
        m_draft->restore();
}

void DmView::attachDraft()
{
    QPointer<dm::DmChatState> state = m_state;
    QPointer<DmView> self(this);
    AppContext *app = &m_session->app(); // process-wide: it outlives the session and this view
    m_draft = new ComposerDraft(
        m_session->drafts(), m_input->field()->document(), DraftKey::dm(m_conversation.id()),
        // Nothing is written while the composer holds an edit.
        [self, state] { return (self && self->m_sendingEdit) || (state && state->editing().has_value()); },
        [state](const Json &reply) {
            const auto restored = replyFromDraft(reply);
            if (state && !state->replyTo() && restored && state->indexOf(restored->first.id()) >= 0)
                state->setReplyTo(restored->first.id());
        },
        [app]() -> TimerSource & { return app->timers(); }, ComposerDraft::kDebounce, this);
    m_draft->attach();
}

void DmView::syncReply()
{
    const std::optional<QString> &id = m_state->replyTo();
    const int at = id ? m_state->indexOf(*id) : -1;
    m_replyRow->setVisible(at >= 0);
    if (at >= 0)
        m_replyLabel->setText(i18n::trArgs(QStringLiteral("replying_to"),
                                           {{QStringLiteral("name"), nameOf(m_state->messages().at(at))}}));
}

void DmView::cancelReply()
{
    m_state->setReplyTo(std::nullopt);
    if (m_draft)
        m_draft->saveReply(std::nullopt);
}

QString DmView::nameOf(const DmMessage &message) const
{
    const std::optional<QString> me = m_session ? m_session->dms().ownUserId() : std::nullopt;
    if (me && message.senderId() == *me) {
        if (m_session)
            if (const auto mine = m_session->profiles().cachedMyName())
                return *mine;
        return QStringLiteral("Me");
    }
    return conversationTitle();
}

void DmView::openSearch()
{
    if (m_search || !m_session)
        return;
    DmSearchInputs in;
    in.messages = m_state->messages();
    in.hasMore = m_state->hasMore();
    in.clock = &m_session->app().clock();
    in.loadPage = [service = QPointer<dm::DMService>(&m_session->dms()), info = m_state->conversation()](
                      QString cursor) { return searchPage(service, info, std::move(cursor)); };
    // The panel is the view's child: it never calls these after the view is gone.
    in.nameOf = [this](const DmMessage &m) { return nameOf(m); };
    in.avatarOf = [this](const DmMessage &m) -> std::optional<QString> {
        const std::optional<QString> me = m_session ? m_session->dms().ownUserId() : std::nullopt;
        const Json *avatar = json::member(m_partner, "avatar_url");
        if ((me && m.senderId() == *me) || !avatar)
            return std::nullopt;
        return json::text(*avatar);
    };
    in.onSelect = [this](const DmMessage &m) {
        const QString id = m.id();
        closeSearch();
        async::detach(this, showSearchResult(id), "showing a search result");
    };
    in.onClose = [this] { closeSearch(); };
    in.me = m_session->dms().ownUserId();
    m_search = new DmSearchPanel(m_session->app().timers(), std::move(in), m_area);
    m_search->setAutoFillBackground(true);
    static_cast<QGridLayout *>(m_area->layout())->addWidget(m_search, 0, 0);
    m_search->show();
    m_search->raise();
    m_search->field()->setFocus(Qt::OtherFocusReason);
}

void DmView::closeSearch()
{
    if (!m_search)
        return;
    // It may be closing itself from one of its own handlers: it goes on the next turn.
    DmSearchPanel *panel = m_search;
    m_search = nullptr;
    panel->hide();
    panel->deleteLater();
}

QCoro::Task<> DmView::showSearchResult(QString messageId)
{
    async::OwnerGuard guard(this);
    const quint64 jump = ++m_jumpGeneration;
    auto loading = dm::loadUntilShown(*m_state, messageId);
    const int at = co_await std::move(loading);
    if (!guard || at < 0 || jump != m_jumpGeneration || !m_session)
        co_return;
    m_list->reveal(messageId);
    // The message is washed for a moment; a later jump moves the wash, and this timer leaves it.
    m_source->setHighlighted(messageId);
    if (m_highlightTimer)
        m_highlightTimer->cancel();
    m_highlightTimer = m_session->app().timers().start(this, kHighlight, [this, messageId] {
        if (m_source->highlightedMessageId() == messageId)
            m_source->setHighlighted(std::nullopt);
    });
}

QCoro::Task<> DmView::refreshPartner()
{
    if (!m_partnerId || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    std::optional<User> user;
    try {
        auto fetching = m_session->profiles().getProfile(*m_partnerId);
        user = co_await std::move(fetching);
    } catch (const std::exception &) {
        user.reset(); // the header keeps what it showed
    }
    if (!guard || !user)
        co_return;
    if (!m_partner.is_object())
        m_partner = Json::object();
    const Json fresh = user->toJson();
    for (auto it = fresh.begin(); it != fresh.end(); ++it)
        m_partner[it.key()] = it.value();
    syncHeader();
}

void DmView::schedulePartnerRefresh()
{
    if (!m_session || !m_partnerId)
        return;
    m_partnerTimer = m_session->app().timers().start(this, kPartnerRefresh, [this] {
        async::detach(this, refreshPartner(), "refreshing a DM partner");
        schedulePartnerRefresh();
    });
}

void DmView::showNotice(const QString &text)
{
    // Over the composer when it shows; a band or nothing in its place: a toast over the window.
    if (m_composerBox && m_composerBox->isVisible()) {
        m_input->showNotice(text, true);
        return;
    }
    ToastMessenger *toasts = ToastMessenger::of(this);
    if (!toasts)
        toasts = ToastMessenger::install(window());
    toasts->show(Toast{text});
}

QString DmView::conversationTitle() const
{
    if (m_conversation.isSelf()) {
        // As the sidebar names it: "<own name> (you)", above the "Notes to self" line.
        const std::optional<QString> mine = m_session ? m_session->profiles().cachedMyName() : std::nullopt;
        if (!mine || mine->isEmpty())
            return trKey("share_self_subtitle");
        return i18n::trArgs(QStringLiteral("dm_self_name"), {{QStringLiteral("name"), *mine}});
    }
    if (m_conversation.isGroup() && m_conversation.name())
        return *m_conversation.name();
    for (const char *key : {"display_name", "username"}) {
        const Json *field = json::member(m_partner, key);
        const std::optional<QString> text = field ? json::text(*field) : std::nullopt;
        if (text && !text->isEmpty())
            return *text;
    }
    return QStringLiteral("User");
}

std::optional<QString> DmView::userBlock() const
{
    if (const auto &code = m_state->blockCode())
        return code;
    if (!m_conversation.isGroup() && !m_conversation.isSelf() && m_partnerId && m_session &&
        m_session->friends().stateOf(*m_partnerId) == FriendState::blocked)
        return QStringLiteral("BLOCKED_BY_YOU");
    return std::nullopt;
}

ComposerSlot composerSlotFor(const SlotInputs &in)
{
    using K = crypto::ConvKeyState::Kind;
    if (in.declined)
        return ComposerSlot::none;
    if (in.userBlock)
        return *in.userBlock == QLatin1String("BLOCKED_BY_YOU") ? ComposerSlot::blockedByYou
                                                                : ComposerSlot::blockedByThem;
    const auto &key = in.keyState;
    if (key && key->kind == K::peerChanged && !key->peerId.isEmpty())
        return ComposerSlot::keyChanged;
    if (key && key->kind == K::blocked)
        return in.needsRestore ? ComposerSlot::locked : ComposerSlot::keyBlocked;
    if (key && key->kind == K::noPeer)
        return ComposerSlot::noPeer;
    return ComposerSlot::composer;
}

ComposerSlot DmView::decideSlot() const
{
    SlotInputs in;
    in.declined = m_requestDeclined;
    in.userBlock = userBlock();
    in.keyState = m_state->keyState();
    in.needsRestore = m_session && m_session->e2ee().service().status() == crypto::E2eeStatus::needsRestore;
    return composerSlotFor(in);
}

void DmView::sync()
{
    if (!m_session)
        return;
    syncHeader();
    syncCall();
    using K = crypto::ConvKeyState::Kind;
    const auto &key = m_state->keyState();
    const bool encrypted = m_conversation.e2eeSince().has_value() || m_state->conversation().knownEncrypted;
    m_safetyNumber->setVisible(encrypted && m_partnerId && !m_conversation.isGroup() && !m_conversation.isSelf());
    // Locked: the identity needs restoring, or a lock has just taken it (the band shows from the
    // lock on, before the status follows).
    const crypto::E2eeService &e2ee = m_session->e2ee().service();
    const bool locked = e2ee.status() == crypto::E2eeStatus::needsRestore ||
                        (e2ee.status() == crypto::E2eeStatus::ready && !e2ee.identity());
    if (locked && encrypted)
        showHeaderBanner(*m_lockedBanner, HeaderBanner::locked);
    else
        m_lockedBanner->hide();
    if (key && key->kind == K::peerChanged && !key->peerId.isEmpty())
        showHeaderBanner(*m_keyBanner, HeaderBanner::keyChanged);
    else
        m_keyBanner->hide();
    if (key && key->kind == K::peerNotReady)
        showHeaderBanner(*m_plainBand, HeaderBanner::notEncrypted);
    else
        m_plainBand->hide();

    const int seconds = m_state->cooldownSeconds();
    m_cooldown->setVisible(seconds > 0);
    if (seconds > 0)
        m_cooldown->setText(
            i18n::trArgs(QStringLiteral("slow_down_wait"), {{QStringLiteral("seconds"), QString::number(seconds)}}));
    QPalette orange = m_cooldown->palette();
    orange.setColor(QPalette::WindowText, AppColors::statusText(AppColors::warnFill()));
    m_cooldown->setPalette(orange);

    QList<Typer> typers;
    if (m_state->partnerTyping())
        typers.append(Typer{false, conversationTitle()});
    m_typing->setTypers(typers);

    m_request->setVisible(m_requestPending || m_requestDeclined);
    m_requestText->setText(m_requestDeclined ? trKey("dm_request_declined") : trKey("dm_request_body"));
    for (QPushButton *b : std::as_const(m_requestButtons))
        b->setVisible(!m_requestDeclined);

    if (m_state->loadFailed())
        m_loadFailedBand->present(glyphs::cloudOff, trKey("dm_load_failed"), plainFill, trKey("retry"));
    else
        m_loadFailedBand->hide();
    if (m_search)
        m_search->setMessages(m_state->messages());

    syncSlot();
    syncStrip();
    syncReply();
    m_input->setUploading(m_state->uploading());
    m_input->setEditing(m_state->editing().has_value());
}

void DmView::syncHeader()
{
    const QString title = conversationTitle();
    m_title->setText(title);
    Names names;
    names.mine = QStringLiteral("Me");
    if (m_session) {
        if (const auto me = m_session->profiles().cachedMyName())
            names.mine = *me;
    }
    names.title = title;
    if (const Json *avatar = json::member(m_partner, "avatar_url"))
        names.partnerAvatarUrl = json::text(*avatar);
    m_source->setNames(names);

    QString subtitle;
    QColor colour = AppColors::textSecondary();
    if (m_conversation.isSelf()) {
        // Without the own name the title already reads "Notes to self": never twice.
        if (title != trKey("share_self_subtitle"))
            subtitle = trKey("share_self_subtitle");
    } else {
        const QString presence =
            display::getActualUserStatus(m_partner.is_object() ? m_partner : Json::object(),
                                         m_session ? m_session->app().clock().now() : QDateTime::currentDateTime());
        if (presence == QLatin1String("online")) {
            subtitle = trKey("status_online");
            colour = AppColors::statusText(AppColors::success());
        } else if (presence == QLatin1String("busy")) {
            subtitle = trKey("status_busy");
            colour = AppColors::statusText(AppColors::danger());
        } else if (presence == QLatin1String("away")) {
            subtitle = trKey("status_away");
            colour = AppColors::statusText(AppColors::warnFill());
        } else {
            subtitle = trKey("status_offline");
        }
    }
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    QPalette pal = m_subtitle->palette();
    pal.setColor(QPalette::WindowText, colour);
    m_subtitle->setPalette(pal);
    m_input->setHintText(i18n::trArgs(QStringLiteral("message_user"), {{QStringLiteral("name"), title}}));
    if (m_dropClaim)
        m_dropClaim->setLabel(title);
}

void DmView::syncCall()
{
    if (!m_session)
        return;
    dm::DmCallService &calls = m_session->dmCalls();
    const bool canCall = calls.enabled() && !m_conversation.isSelf();
    const std::optional<dm::DmCall> ongoing = calls.callIn(m_conversation.id());
    const bool inCall = m_callPanel != nullptr;
    m_callVoice->setVisible(canCall && !inCall);
    m_callVoice->setToolTip(ongoing ? trKey("dm_call_join") : trKey("dm_call_start"));
    m_callVideo->setVisible(canCall && !inCall && !ongoing);
    if (inCall) {
        const std::optional<int> h = dm::callPanelHeight(window()->height(), height());
        m_callPanel->setVisible(h.has_value());
        if (h)
            m_callPanel->setFixedHeight(*h);
        m_callStrip->setVisible(!h);
        QStringList ringing;
        if (ongoing) {
            const std::optional<QString> me = m_session->dms().ownUserId();
            const QStringList inRoom = ongoing->inRoomIds();
            const bool someoneElse =
                std::any_of(inRoom.begin(), inRoom.end(), [&](const QString &id) { return !me || id != *me; });
            if (!someoneElse && !ongoing->ringingIds().isEmpty())
                ringing.append(conversationTitle());
        }
        m_callPanel->setRinging(ringing);
        m_callBanner->hide();
        return;
    }
    m_callStrip->hide();
    m_callBanner->setVisible(canCall && ongoing.has_value());
    if (ongoing) {
        const int count = int(ongoing->inRoomIds().size());
        m_callBannerText->setText(count == 0
                                      ? trKey("dm_call_ongoing")
                                      : trKey("dm_call_ongoing") + QStringLiteral(" · ") + QString::number(count));
    }
}

void showHeaderBanner(DmBand &band, HeaderBanner which)
{
    switch (which) {
    case HeaderBanner::locked:
        band.present(kLockGlyph, trKey("e2ee_locked_banner"), orangeFill, trKey("e2ee_restore_open"));
        break;
    case HeaderBanner::keyChanged:
        band.present(kShieldWarnGlyph, trKey("e2ee_keychange_banner"), orangeFill, trKey("e2ee_keychange_verify"));
        break;
    case HeaderBanner::notEncrypted:
        band.present(kLockOpenGlyph, trKey("e2ee_send_not_encrypted"), orangeFill);
        break;
    }
}

void showSlotBand(DmBand &band, ComposerSlot slot, bool partnerKnown)
{
    switch (slot) {
    case ComposerSlot::none:
    case ComposerSlot::composer:
        band.hide();
        break;
    case ComposerSlot::blockedByYou:
        band.present(kBlockGlyph, trKey("dm_blocked_by_you"), plainFill, partnerKnown ? trKey("unblock") : QString());
        break;
    case ComposerSlot::blockedByThem:
        band.present(kBlockGlyph, trKey("dm_blocked_by_them"), plainFill);
        break;
    case ComposerSlot::keyChanged:
        band.present(kShieldWarnGlyph, trKey("e2ee_send_keychange"), orangeFill, trKey("e2ee_keychange_verify"));
        break;
    case ComposerSlot::locked:
        band.present(kLockGlyph, trKey("e2ee_send_locked"), redFill, trKey("e2ee_restore_open"));
        break;
    case ComposerSlot::keyBlocked:
        band.present(kLockGlyph, trKey("e2ee_send_blocked"), redFill, trKey("e2ee_retry"));
        break;
    case ComposerSlot::noPeer:
        band.present(kPersonOffGlyph, trKey("dm_no_peer"), plainFill);
        break;
    }
}

void DmView::syncSlot()
{
    m_slot = decideSlot();
    m_composerBox->setVisible(m_slot == ComposerSlot::composer);
    showSlotBand(*m_slotBand, m_slot, m_partnerId.has_value());
    if (m_dropClaim)
        m_dropClaim->setEnabled(m_slot == ComposerSlot::composer);
}

void DmView::syncStrip()
{
    QList<PendingAttachment> list;
    for (const auto &a : m_state->staged())
        list.append(*a);
    m_strip->setAttachments(list);
    m_strip->setVisible(!list.isEmpty());
}

QCoro::Task<> DmView::pickFiles()
{
    if (m_state->staged().size() >= intake::kMaxPending) {
        showNotice(i18n::trArgs(QStringLiteral("max_attachments"), {{QStringLiteral("limit"), QStringLiteral("10")}}));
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
        auto *dialog =
            new QFileDialog(this, QString(), media::pickerStartFolder(),
                            QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' '))));
        dialog->setFileMode(QFileDialog::ExistingFiles);
        async::OwnerGuard guard(this);
        QPointer<QFileDialog> picker(dialog);
        auto waiting = dialogs::openAndWait(dialog);
        const int answer = co_await std::move(waiting);
        if (!guard || !picker)
            co_return;
        if (answer == QDialog::Accepted)
            paths = picker->selectedFiles();
        picker->deleteLater();
    }
    if (paths.isEmpty())
        co_return;
    auto staging = stageFiles(paths);
    co_await std::move(staging);
}

QCoro::Task<> DmView::stageFiles(QStringList paths)
{
    async::OwnerGuard guard(this);
    const qsizetype room = intake::kMaxPending - m_state->staged().size();
    paths = paths.mid(0, std::max<qsizetype>(0, room));
    for (const QString &path : std::as_const(paths)) {
        if (m_state->staged().size() >= intake::kMaxPending)
            break;
        // The size is checked before a byte is read.
        auto reading = intake::localFile(path, kMaxPickedBytes);
        intake::FileOutcome outcome = co_await std::move(reading);
        if (!guard)
            co_return;
        if (!outcome.attachment) {
            if (QFileInfo(path).size() > kMaxPickedBytes)
                showNotice(
                    i18n::trArgs(QStringLiteral("file_too_large"), {{QStringLiteral("limit"), QStringLiteral("50")}}));
            continue;
        }
        // The count is checked again as each file lands: a paste may have taken a place meanwhile.
        if (m_state->staged().size() >= intake::kMaxPending)
            break;
        m_state->stage(pickedAttachment(outcome.attachment->bytes, QFileInfo(path).fileName()));
    }
    Q_EMIT filesStaged();
}

void DmView::stageDropped(const QList<QUrl> &files)
{
    if (!m_session || !m_session->dms().ownUserId())
        return;
    QStringList kept;
    for (const QUrl &url : files) {
        const QFileInfo info(url.toLocalFile());
        if (url.isLocalFile() && info.isFile() && media::isAllowedDropItem(media::DropItem{info.fileName(), {}}))
            kept.append(info.filePath());
    }
    if (kept.isEmpty()) {
        showNotice(trKey("only_images_upload"));
        return;
    }
    async::detach(this, stageFiles(kept), "staging dropped files");
}

QCoro::Task<> DmView::stagePasted(QByteArray bytes, QString name)
{
    if (m_state->staged().size() >= intake::kMaxPending)
        co_return;
    m_state->stage(std::make_shared<PendingAttachment>(bytes, name, QStringLiteral("image/png")));
}

QCoro::Task<> DmView::acceptRequest()
{
    async::OwnerGuard guard(this);
    auto call = m_session->dms().acceptRequest(m_conversation.id());
    const bool ok = co_await std::move(call);
    if (!guard || !answerTaken(ok))
        co_return;
    m_requestPending = false;
    sync();
}

QCoro::Task<> DmView::declineRequest(bool block)
{
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_session;
    if (block && m_partnerId && session) {
        auto blocking = session->friends().block(*m_partnerId);
        const bool blocked = co_await std::move(blocking);
        // A block that did not go through must not pass for one: the request stays as it was.
        if (!guard || !session || !answerTaken(blocked))
            co_return;
    }
    auto call = session->dms().declineRequest(m_conversation.id());
    const bool ok = co_await std::move(call);
    if (!guard || !answerTaken(ok))
        co_return;
    m_requestDeclined = true;
    sync();
}

bool DmView::answerTaken(bool ok)
{
    if (!ok)
        showNotice(trKey("action_failed"));
    return ok;
}

QCoro::Task<> DmView::unblock()
{
    if (!m_partnerId)
        co_return;
    async::OwnerGuard guard(this);
    auto call = m_session->friends().unblock(*m_partnerId);
    const bool ok = co_await std::move(call);
    if (!guard)
        co_return;
    if (!ok) {
        showNotice(trKey("action_failed"));
        co_return;
    }
    // A block that came from the friend store goes through its own change notice.
    m_state->clearBlockCode();
}

QCoro::Task<> DmView::showSafetyNumber(QString peer)
{
    std::optional<QString> name;
    if (m_partner.is_object())
        name = conversationTitle();
    co_await showSafetyNumberDialog(this, *m_session, name, std::move(peer));
}

QCoro::Task<> DmView::verifyPeerKey(QString peer)
{
    async::OwnerGuard guard(this);
    std::optional<QString> name;
    if (m_partner.is_object())
        name = conversationTitle();
    auto dialog = showKeyChangeDialog(this, *m_session, name, peer);
    const bool accepted = co_await std::move(dialog);
    if (!guard || !accepted)
        co_return;
    auto retry = retryKeys();
    co_await std::move(retry);
}

QCoro::Task<> DmView::promptForPhrase()
{
    async::OwnerGuard guard(this);
    crypto::E2eeService &service = m_session->e2ee().service();
    auto flow = showE2eeRestoreFlow(this, service, service.lostFingerprint());
    const bool restored = co_await std::move(flow);
    if (!guard || !restored)
        co_return;
    auto retry = retryKeys();
    co_await std::move(retry);
}

QCoro::Task<> DmView::retryKeys()
{
    async::OwnerGuard guard(this);
    m_session->e2ee().conversationKeys().invalidate(m_conversation.id());
    auto load = m_state->load();
    co_await std::move(load);
    if (guard)
        sync();
}

void DmView::startCall(bool video)
{
    async::detach(this, joinCall(video), "starting a DM call");
}

QCoro::Task<> DmView::joinCall(bool video)
{
    Q_UNUSED(video); // the camera comes with the voice room
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_session;
    std::optional<dm::DmCallJoin> joined;
    try {
        auto join = session->dmCalls().join(m_conversation.id());
        joined = co_await std::move(join);
    } catch (const std::exception &) {
        joined.reset();
    }
    if (!guard)
        co_return;
    if (!joined) {
        showNotice(trKey("dm_call_failed"));
        co_return;
    }
    if (!m_callPanel) {
        m_callPanel = new DmCallPanel(placeholderVoiceView(), this);
        static_cast<QVBoxLayout *>(layout())->insertWidget(layout()->indexOf(m_callStrip), m_callPanel);
        connect(m_callPanel, &DmCallPanel::leaveRequested, this, &DmView::leaveCall);
    }
    syncCall();
}

void DmView::leaveCall()
{
    if (!m_callPanel || !m_session)
        return;
    async::detach(&m_session->dmCalls(), m_session->dmCalls().leave(m_conversation.id()), "leaving a DM call");
    m_callPanel->deleteLater();
    m_callPanel = nullptr;
    syncCall();
}

void DmView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        sync();
    QWidget::changeEvent(event);
}

void DmView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The newest view on screen takes what is dropped anywhere on its window.
    if (m_dropClaim)
        return;
    WindowDropTarget *target = WindowDropTarget::of(this);
    if (!target)
        target = new WindowDropTarget(window());
    DropClaim claim;
    claim.onDrop = [self = QPointer<DmView>(this)](const QList<QUrl> &files) {
        if (self)
            self->stageDropped(files);
    };
    claim.label = conversationTitle();
    claim.enabled = m_slot == ComposerSlot::composer;
    m_dropClaim = new WindowDropClaim(target, std::move(claim), this);
}

void DmView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_callPanel)
        syncCall();
}

} // namespace dm_view
