/*
 * Shows one direct conversation: header, warning bands, message list with search over it, and
 * composer. The chat state is the shared centre: user actions go into it, and its signals lead
 * back to sync, which works out afresh which bands, labels and composer slot show. Message signals
 * take the shorter syncAroundList. The constructor relies on its order, because later parts are
 * handed widgets and objects built by earlier ones. Profile fetches and unblocking run in
 * coroutines that check, after waiting, that the view still exists.
 */
#include "features/dm/dm_view.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

#include "core/base/async.h"
#include "core/composer/attachment_intake.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/context/ui_services.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_chat_state.h"
#include "core/l10n/translations.h"
#include "core/models/user.h"
#include "core/services/friend_service.h"
#include "core/services/messaging/drafts.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/format/status_helper.h"
#include "features/bubbles/bubble_list.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/composer/attachment_strip.h"
#include "features/composer/composer_field.h"
#include "features/composer/drop_target.h"
#include "features/composer/message_input.h"
#include "features/composer/typing_line.h"
#include "features/dm/dm_bubble_host.h"
#include "features/dm/dm_call_bands.h"
#include "features/dm/dm_call_views.h"
#include "features/dm/dm_forward.h"
#include "features/dm/dm_list_source.h"
#include "features/dm/dm_request_banner.h"
#include "features/dm/dm_search.h"
#include "features/dm/dm_search_panel.h"
#include "kit/cosmetics/chat_snow.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace dm_view {

namespace {

constexpr int kHeaderHeight = 64;     // px
constexpr int kHeaderPad = 24;        // px
constexpr int kHeaderIcon = 22;       // px
constexpr Glyph kShieldGlyph{0xe8e8}; // verified_user: the conversation is encrypted

QColor viewPlainFill()
{
    return AppColors::onSurface10();
}

QString trView(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// A plain widget that paints its own bottom divider: at the header's height of 64 the line fills
// pixel row 63, just inside the widget.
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

} // namespace

// A participant without a status counts as offline, so the header has a presence to work with
// before the full profile is fetched.
DmView::Partner DmView::Partner::of(const Participant &participant)
{
    return {.username = participant.username(),
            .displayName = participant.displayName(),
            .avatarUrl = participant.avatarUrl(),
            .status = participant.status().value_or(QStringLiteral("offline")),
            .lastSeen = participant.lastSeen()};
}

// Overwrites every field, also with nothing: a profile without a last-seen time clears the old
// one. The time is turned to text because the participant record supplies it in that form.
void DmView::Partner::take(const User &profile)
{
    username = profile.username();
    displayName = profile.displayName();
    avatarUrl = profile.avatarUrl();
    status = profile.status();
    lastSeen = profile.lastSeen() ? std::optional<QString>(profile.lastSeen()->text()) : std::nullopt;
}

DmView::DmView(SessionContext &session, const Conversation &conversation, int unread, QWidget *parent)
    : QWidget(parent), m_session(&session), m_conversation(conversation)
{
    setObjectName(QStringLiteral("dm_view"));
    // The partner is the first participant with an id other than the user's own. When the own id
    // is unknown nobody is picked, since the user could be taken for the partner; then there is no
    // profile refresh and no lookup in the friend store. In a group this is just the first other
    // member, which is why later checks ask isGroup as well.
    const std::optional<QString> me = session.dms().ownUserId();
    for (const Participant &p : conversation.participants()) {
        if (me && p.userId() != *me && !p.userId().isEmpty()) {
            m_partner = Partner::of(p);
            m_partnerId = p.userId();
            break;
        }
    }
    // Each layer reads the one before it: the source the state, the model the source.
    m_state = new dm::DmChatState(dm::chatServicesOf(session), conversation, unread, this);
    m_source = new DmListSource(session, *m_state, this);
    m_model = new ChatListModel(*m_source, this);
    m_files = new DmFileStager(
        m_session, *m_state, [this](const QString &text) { showNotice(text); }, *this);
    connect(m_files, &DmFileStager::staged, this, &DmView::filesStaged);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The call buttons made here are handed to DmCallBands below, so the header has to come first.
    buildHeader();
    column->addWidget(m_header);

    m_lockedBanner = new DmBand(QStringLiteral("dm_locked_banner"), this);
    connect(m_lockedBanner, &DmBand::actionClicked, this,
            [this] { async::detach(this, promptForPhrase(), "restoring the identity from a DM"); });
    column->addWidget(m_lockedBanner);
    m_keyBanner = new DmBand(QStringLiteral("dm_keychange_banner"), this);
    // The key state is read at the click, not when the band appeared, so the peer id is the
    // current one and a state that has gone does nothing.
    connect(m_keyBanner, &DmBand::actionClicked, this, [this] {
        if (const auto &k = m_state->keyState())
            async::detach(this, verifyPeerKey(k->peerId), "verifying a changed key");
    });
    column->addWidget(m_keyBanner);

    // The call band.
    m_call = new DmCallBands(
        m_session, m_conversation, *m_callVoice, *m_callVideo, [this](const QString &text) { showNotice(text); },
        *this);
    column->addWidget(m_call->banner());
    column->addWidget(m_call->strip());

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
    // The only stretch in the column, so a band that appears takes its height from the message
    // area.
    column->addWidget(m_area, 1);
    // The two callbacks give a message its sender's name and avatar. No avatar is returned for the
    // user's own messages, nor when no partner is known.
    m_search = new DmSearch(m_session, *m_state, *m_source, *m_list, *m_area,
                            {[this](const DmMessage &m) { return nameOf(m); },
                             [this](const DmMessage &m) -> std::optional<QString> {
                                 const std::optional<QString> me =
                                     m_session ? m_session->dms().ownUserId() : std::nullopt;
                                 if ((me && m.senderId() == *me) || !m_partner)
                                     return std::nullopt;
                                 return m_partner->avatarUrl;
                             }});

    m_cooldown = new QLabel(this);
    m_cooldown->setObjectName(QStringLiteral("dm_slow_down"));
    m_cooldown->setContentsMargins(16, 4, 16, 4);
    column->addWidget(m_cooldown);
    m_typing = new TypingLine(this); // placed right above the field by buildComposer
    m_plainBand = new DmBand(QStringLiteral("dm_not_encrypted"), this);
    // This band serves both the notSetUp and the notEncrypted banner, and only the first offers an
    // action. The test at the click keeps an outdated band from starting the setup.
    connect(m_plainBand, &DmBand::actionClicked, this, [this] {
        if (plainUntilSetUp())
            async::detach(this, setUpEncryption(), "setting up encryption from a DM");
    });
    column->addWidget(m_plainBand);

    m_request = new DmRequestBanner(
        m_session, m_conversation.id(), m_partnerId, [this](const QString &text) { showNotice(text); }, this);
    m_request->setPending(conversation.requestPending());
    connect(m_request, &DmRequestBanner::answered, this, &DmView::sync);
    column->addWidget(m_request);

    m_slotBand = new DmBand(QStringLiteral("dm_composer_band"), this);
    // Acts on the slot last stored by syncSlot, which also filled the band, so label and action
    // match. The cases are the slots to which showSlotBand gives an action label.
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

    connect(m_state, &dm::DmChatState::chromeChanged, this, &DmView::sync);
    // The list draws its own rows; around it only the search and the reply line read messages.
    connect(m_state, &dm::DmChatState::listReset, this, &DmView::syncAroundList);
    connect(m_state, &dm::DmChatState::messagesTrimmed, this, &DmView::syncAroundList);
    connect(m_state, &dm::DmChatState::messagesInserted, this, &DmView::syncAroundList);
    connect(m_state, &dm::DmChatState::messagesPrepended, this, &DmView::syncAroundList);
    connect(m_state, &dm::DmChatState::messageChanged, this, &DmView::syncAroundList);
    connect(m_state, &dm::DmChatState::messageRemoved, this, &DmView::syncAroundList);
    // The state sends a translation key rather than finished text. The hash is repacked as the
    // argument list trArgs takes, and a notice without arguments goes through plain tr.
    connect(m_state, &dm::DmChatState::notice, this, [this](const QString &key, const QHash<QString, QString> &args) {
        i18n::Args list;
        for (auto it = args.begin(); it != args.end(); ++it)
            list.push_back({it.key(), it.value()});
        showNotice(args.isEmpty() ? i18n::tr(key) : i18n::trArgs(key, list));
    });
    connect(m_state, &dm::DmChatState::noticeText, this, &DmView::showNotice);
    dm::DmCallService &calls = session.dmCalls();
    connect(&calls, &dm::DmCallService::changed, m_call, &DmCallBands::sync);
    crypto::E2eeService &e2ee = session.e2ee().service();
    connect(&e2ee, &crypto::E2eeService::statusChanged, this, &DmView::sync);
    m_friendsSub = session.friends().listen(this, [this] { sync(); });

    // The list's names first, so the cached messages are turned into rows once, not again when
    // the header learns the names.
    syncHeader();
    m_state->open();
    // Comes after open, because a saved reply is restored only when its message is already in the
    // state's list.
    attachDraft();
    sync();
    // Until now the header shows what the conversation record held. The fetch replaces that, and
    // the timer then repeats it.
    async::detach(this, refreshPartner(), "refreshing a DM partner");
    schedulePartnerRefresh();
}

// The timer and the draft are ended first, while the field and the state still exist: Qt deletes
// the remaining child objects only after this body.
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

QDialog *DmView::forwardWarning(QWidget *parent)
{
    return dm_view::forwardWarning(parent);
}

void DmView::openSearch()
{
    m_search->open();
}

void DmView::closeSearch()
{
    m_search->close();
}

// Wires the list's bubble actions back to the view. They run on a tap, after the constructor, so
// they may use m_input and m_draft although neither exists yet at this point. Each holds a guarded
// pointer and does nothing once the view is gone.
void DmView::installBubbles()
{
    QPointer<DmView> self(this);
    DmBubbleActions actions;
    actions.reply = [self](const ChatMessage &m) {
        if (!self)
            return;
        dm::DmChatState &state = *self->m_state;
        state.setReplyTo(m.id());
        // A message that is not in the list gives a negative index. There is then no sender to
        // name, so the reply is set but not saved with the draft.
        const int at = state.indexOf(m.id());
        if (self->m_draft && at >= 0)
            self->m_draft->saveReply(replyDraftOf(m, self->nameOf(state.messages().at(at))));
        self->m_input->field()->setFocus();
    };
    actions.forward = [self](const ChatMessage &m) {
        if (!self)
            return;
        if (const int at = self->m_state->indexOf(m.id()); at >= 0)
            async::detach(self.data(),
                          forwardMessage(self->m_session, self->m_state->messages().at(at), self.data(),
                                         [self](const QString &text) {
                                             // Forwarding goes on after the tap has been handled,
                                             // so the view is tested again when the notice comes;
                                             // the check at the top covers only the tap itself.
                                             if (self)
                                                 self->showNotice(text);
                                         }),
                          "forwarding a DM");
    };
    m_bubbles = bubbles::BubbleList::install(*m_list, *m_model, dmBubbleHost(*m_session, *m_state, *m_list, actions));
    connect(m_list, &ChatListView::joinRequested, this, &DmView::joinRequested);
}

// Builds the fixed-height bar with title over subtitle on the left and the buttons on the right.
// The safety number and the not-encrypted mark start hidden, and sync decides on them. The click
// handlers reach m_search and m_call, which the constructor makes later, so no click may be
// triggered during the build.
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
    // Stretch above and below keeps the lines centred, also when syncHeader hides an empty
    // subtitle and the title stands alone.
    names->addStretch();
    names->addWidget(m_title);
    names->addWidget(m_subtitle);
    names->addStretch();
    row->addLayout(names, 1);
    m_callVoice = new GlyphButton(QString(), kCallGlyph, kHeaderIcon, ButtonVariant::text, m_header);
    m_callVoice->setObjectName(QStringLiteral("dm_call_voice"));
    m_callVideo = new GlyphButton(QString(), kVideoGlyph, kHeaderIcon, ButtonVariant::text, m_header);
    m_callVideo->setObjectName(QStringLiteral("dm_call_video"));
    m_callVideo->setToolTip(trView("dm_call_start_video"));
    connect(m_callVoice, &QPushButton::clicked, this, [this] { startCall(false); });
    connect(m_callVideo, &QPushButton::clicked, this, [this] { startCall(true); });
    m_safetyNumber = new GlyphButton(QString(), kShieldGlyph, kHeaderIcon, ButtonVariant::text, m_header);
    m_safetyNumber->setObjectName(QStringLiteral("dm_safety_number"));
    m_safetyNumber->setToolTip(trView("e2ee_verify_title"));
    m_safetyNumber->hide();
    connect(m_safetyNumber, &QPushButton::clicked, this, [this] {
        if (m_partnerId && m_session)
            async::detach(this, showSafetyNumber(*m_partnerId), "showing the safety number");
    });
    row->addWidget(m_safetyNumber);
    m_plainMark =
        new GlyphButton(trView("dm_not_encrypted_header"), kLockOpenGlyph, kHeaderIcon, ButtonVariant::text, m_header);
    m_plainMark->setObjectName(QStringLiteral("dm_not_encrypted_mark"));
    m_plainMark->setToolTip(trView("e2ee_turn_on"));
    m_plainMark->hide();
    connect(m_plainMark, &QPushButton::clicked, this,
            [this] { async::detach(this, setUpEncryption(), "setting up encryption from a DM"); });
    row->addWidget(m_plainMark);
    row->addWidget(m_callVoice);
    row->addWidget(m_callVideo);
    m_searchToggle = new GlyphButton(QString(), glyphs::search, kHeaderIcon, ButtonVariant::text, m_header);
    m_searchToggle->setObjectName(QStringLiteral("dm_search_toggle"));
    m_searchToggle->setToolTip(trView("search_messages"));
    // An existing panel is what marks the search as open, so the button needs no flag of its own.
    connect(m_searchToggle, &QPushButton::clicked, this, [this] {
        if (m_search->panel())
            closeSearch();
        else
            openSearch();
    });
    row->addWidget(m_searchToggle);
}

// Stacks reply row, attachment strip, typing line and input in one box, so that syncSlot can swap
// them all for a band by hiding the box.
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
        auto *cancel = new QPushButton(trView("cancel"), m_replyRow);
        cancel->setObjectName(QStringLiteral("dm_reply_cancel"));
        setButtonVariant(cancel, ButtonVariant::text);
        connect(cancel, &QPushButton::clicked, this, &DmView::cancelReply);
        row->addWidget(m_replyLabel, 1);
        row->addWidget(cancel);
    }
    m_replyRow->hide();
    column->addWidget(m_replyRow);
    m_strip = new AttachmentStrip(m_session->app().ui().imagesPtr(), m_composerBox);
    // The index counts in the order in which syncStrip copied the staged files, so it names the
    // same entry here. The range test drops an index that no longer fits: with two files staged, 0
    // and 1 remove one and 2 does nothing.
    connect(m_strip, &AttachmentStrip::removeRequested, this, [this](int index) {
        const auto staged = m_state->staged();
        if (index >= 0 && index < staged.size())
            m_state->unstage(staged[index]);
    });
    column->addWidget(m_strip);
    // The typing line was made as a child of the view. Adding it to this layout moves it into the
    // box, so it hides with the composer.
    column->addWidget(m_typing);
    m_input = new MessageInput(m_session->app().timers(), m_composerBox);
    m_input->setDm(true);
    MessageInputHandlers &h = m_input->handlers();
    h.onSend = [this] { sendComposer(); };
    h.onNotice = [this](const QString &text) { showNotice(text); };
    h.onPickFile = [this] { async::detach(this, m_files->pick(), "picking files for a DM"); };
    h.onPasteImage = [this](const QByteArray &bytes, const QString &name) { m_files->stagePasted(bytes, name); };
    h.onFocused = [this] { m_source->dismissUnread(); };
    // Searches from the newest message back and takes the first that canEdit allows, which need
    // not be the last one in the list. If none qualifies, the field and the draft stay untouched.
    h.onEditLastOwnMessage = [this] {
        const auto &messages = m_state->messages();
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            if (m_state->canEdit(messages[i])) {
                // Has to come before startEditing: once an edit is open, the gate given to
                // ComposerDraft stops writes, and text still waiting for the debounce would be
                // replaced by setText below without having been saved.
                if (m_draft)
                    m_draft->flush(); // the draft waits under the edit
                m_state->startEditing(messages[i].id());
                m_input->setText(messages[i].content());
                return;
            }
        }
    };
    m_snow = new cosmetics::ChatSnow(m_session->app().winterSnow(), m_session->app().preferences(),
                                     m_session->app().timers(), m_composerBox);
    m_snow->setTextBox(m_input->field());
    connect(m_input->field(), &ComposerField::textChanged, this, [this] {
        if (!m_input->field()->document()->isEmpty()) // no need to build the whole text
            m_state->noteTyping();
    });
    column->addWidget(m_input);
}

// Hands the text to the state and clears the field only when it was queued or applied as an edit.
// With any other outcome the text stays in the field for another try.
void DmView::sendComposer()
{
    using Kind = dm::DmChatState::SendKind;
    // Read before send, which may end the edit. The flag keeps the draft gate closed until the
    // edited text has left the field; otherwise that text could be saved as the conversation's
    // draft.
    m_sendingEdit = m_state->editing().has_value();
    const Kind kind = m_state->send(m_input->text());
    if (kind == Kind::queued)
        m_snow->sent();
    if (kind == Kind::queued || kind == Kind::edited) {
        m_input->setText(QString());
        m_input->setEditing(false);
    }
    // Lowered before the restore below, so the gate is open again when the draft's own text
    // returns.
    m_sendingEdit = false;
    // After an edit the waiting draft comes back.
    if (kind == Kind::edited && m_draft)
        m_draft->restore();
}

// Binds the field's document to the draft stored under this conversation's id. The callbacks guard
// the view and the state separately, as a debounced write can come late.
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
            // A saved reply has to pass three tests: it can be read, no other reply is set by now,
            // and its message is in the list. Without the last one syncReply would have nothing to
            // show for it.
            const auto restored = replyFromDraft(reply);
            if (state && !state->replyTo() && restored && state->indexOf(restored->first.id()) >= 0)
                state->setReplyTo(restored->first.id());
        },
        [app]() -> TimerSource & { return app->timers(); }, ComposerDraft::kDebounce, this);
    m_draft->attach();
}

// Refreshes the two parts beside the list that read messages: the search panel when it is open,
// and the reply line, whose message may have just arrived or gone.
void DmView::syncAroundList()
{
    if (DmSearchPanel *panel = m_search->panel())
        panel->setMessages(m_state->messages());
    syncReply();
}

// The row shows only while the answered message is in the list, since the sender's name comes from
// there. Index -1 hides the row but leaves the stored reply id alone, so the row can return when
// the message does.
void DmView::syncReply()
{
    const std::optional<QString> &id = m_state->replyTo();
    const int at = id ? m_state->indexOf(*id) : -1;
    m_replyRow->setVisible(at >= 0);
    if (at >= 0)
        m_replyLabel->setText(i18n::trArgs(QStringLiteral("replying_to"),
                                           {{QStringLiteral("name"), nameOf(m_state->messages().at(at))}}));
}

// The reply is cleared in the draft as well as in the state, or restoring the draft would bring it
// back.
void DmView::cancelReply()
{
    m_state->setReplyTo(std::nullopt);
    if (m_draft)
        m_draft->saveReply(std::nullopt);
}

// Own messages get the cached profile name, or a translated word when none is cached. All others
// get the conversation title, as do the user's own while the own id is unknown.
QString DmView::nameOf(const DmMessage &message) const
{
    const std::optional<QString> me = m_session ? m_session->dms().ownUserId() : std::nullopt;
    if (me && message.senderId() == *me) {
        if (m_session)
            if (const auto mine = m_session->profiles().cachedMyName())
                return *mine;
        return i18n::tr(QStringLiteral("dm_me"));
    }
    return conversationTitle();
}

// Fetches the partner's profile and redraws the header. A failure is not reported to the user; the
// timer brings the next try.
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
    // The guard is tested first after the wait: the view may have been destroyed meanwhile, and
    // then no member may be touched.
    if (!guard || !user)
        co_return;
    if (!m_partner)
        m_partner = Partner{};
    m_partner->take(*user);
    syncHeader();
}

// Arms one shot, and arms the next from within it without waiting for the fetch to finish. Each
// new handle replaces m_partnerTimer, so the destructor cancels the one that is pending.
void DmView::schedulePartnerRefresh()
{
    if (!m_session || !m_partnerId)
        return;
    m_partnerTimer = m_session->app().timers().start(this, kPartnerRefresh, [this] {
        async::detach(this, refreshPartner(), "refreshing a DM partner");
        schedulePartnerRefresh();
    });
}

// The box is tested for null because helpers made early in the constructor already hold this as
// their callback. A box inside a hidden parent does not count as visible either, and then the
// toast is used.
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

// The first name that fits wins: self chat, named group, the partner's display name, the username,
// and last a general word. An empty display name counts as missing, so a partner with only the
// username "kit" is shown as "kit". An unnamed group falls through to its first other member.
QString DmView::conversationTitle() const
{
    if (m_conversation.isSelf()) {
        // As the sidebar names it: "<own name> (you)", above the "Notes to self" line.
        const std::optional<QString> mine = m_session ? m_session->profiles().cachedMyName() : std::nullopt;
        if (!mine || mine->isEmpty())
            return trView("share_self_subtitle");
        return i18n::trArgs(QStringLiteral("dm_self_name"), {{QStringLiteral("name"), *mine}});
    }
    if (m_conversation.isGroup() && m_conversation.name())
        return *m_conversation.name();
    if (m_partner) {
        if (m_partner->displayName && !m_partner->displayName->isEmpty())
            return *m_partner->displayName;
        if (!m_partner->username.isEmpty())
            return m_partner->username;
    }
    return i18n::tr(QStringLiteral("user"));
}

// A code held by the chat state wins over the friend store. The store is asked only in a
// one-to-one chat, and its answer is given as the same kind of code, so composerSlotFor has a
// single form to test.
std::optional<QString> DmView::userBlock() const
{
    if (const auto &code = m_state->blockCode())
        return code;
    if (!m_conversation.isGroup() && !m_conversation.isSelf() && m_partnerId && m_session &&
        m_session->friends().stateOf(*m_partnerId) == FriendState::blocked)
        return QStringLiteral("BLOCKED_BY_YOU");
    return std::nullopt;
}

// Gathers the inputs afresh on each call, so no copy has to be kept in step.
ComposerSlot DmView::decideSlot() const
{
    SlotInputs in;
    in.declined = m_request->declined();
    in.userBlock = userBlock();
    in.keyState = m_state->keyState();
    in.needsRestore = m_session && m_session->e2ee().service().status() == crypto::E2eeStatus::needsRestore;
    return composerSlotFor(in);
}

// Recomputes the view from current state without being told what changed, so many different
// signals can share it and repeated calls do no harm. It needs all the widgets to exist, and once
// the session is gone it leaves the screen as it is.
void DmView::sync()
{
    if (!m_session)
        return;
    syncHeader();
    m_call->sync();
    using K = crypto::ConvKeyState::Kind;
    const auto &key = m_state->keyState();
    // Either mark is enough: the start time in the conversation record, or the flag on the state's
    // own copy of the conversation.
    const bool encrypted = m_conversation.e2eeSince().has_value() || m_state->conversation().knownEncrypted;
    // A safety number belongs to a pair of people, so it needs a known partner and is left out of
    // groups and the self chat.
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
    // Tested before peerNotReady because both share m_plainBand, and only this banner has an
    // action the user can take.
    const bool notSetUp = plainUntilSetUp();
    m_plainMark->setVisible(notSetUp);
    // Text and tooltip are set again on each pass, so a language change reaches them.
    m_plainMark->setText(trView("dm_not_encrypted_header"));
    m_plainMark->setToolTip(trView("e2ee_turn_on"));
    if (notSetUp)
        showHeaderBanner(*m_plainBand, HeaderBanner::notSetUp);
    else if (key && key->kind == K::peerNotReady)
        showHeaderBanner(*m_plainBand, HeaderBanner::notEncrypted);
    else
        m_plainBand->hide();

    const int seconds = m_state->cooldownSeconds();
    // At 0 the line is hidden and its old text left in place; at 5 it shows with 5 filled in for
    // the seconds.
    m_cooldown->setVisible(seconds > 0);
    if (seconds > 0)
        m_cooldown->setText(
            i18n::trArgs(QStringLiteral("slow_down_wait"), {{QStringLiteral("seconds"), QString::number(seconds)}}));
    QPalette orange = m_cooldown->palette();
    orange.setColor(QPalette::WindowText, AppColors::statusText(AppColors::warnFill()));
    m_cooldown->setPalette(orange);

    // Built anew on each pass, so a partner who has stopped typing leaves an empty list and clears
    // the line.
    QList<Typer> typers;
    if (m_state->partnerTyping())
        typers.append(Typer{false, conversationTitle()});
    m_typing->setTypers(typers);

    m_request->sync();

    if (m_state->loadFailed())
        m_loadFailedBand->present(glyphs::cloudOff, trView("dm_load_failed"), viewPlainFill, trView("retry"));
    else
        m_loadFailedBand->hide();
    syncSlot();
    syncStrip();
    syncAroundList();
    m_input->setUploading(m_state->uploading());
    m_input->setEditing(m_state->editing().has_value());
}

// Besides the labels, this passes the names to the list source and the title to the input hint and
// the drop label, so they change together. It uses m_input and therefore cannot run before
// buildComposer.
void DmView::syncHeader()
{
    const QString title = conversationTitle();
    m_title->setText(title);
    Names names;
    names.mine = i18n::tr(QStringLiteral("dm_me"));
    if (m_session) {
        if (const auto me = m_session->profiles().cachedMyName())
            names.mine = *me;
    }
    names.title = title;
    if (m_partner)
        names.partnerAvatarUrl = m_partner->avatarUrl;
    m_source->setNames(names);

    QString subtitle;
    QColor colour = AppColors::textSecondary();
    if (m_conversation.isSelf()) {
        // Without the own name the title already reads "Notes to self": never twice.
        if (title != trView("share_self_subtitle"))
            subtitle = trView("share_self_subtitle");
    } else {
        // The stored status is not shown as it stands: the helper also weighs the last-seen time
        // against the present. Without a partner the presence is offline.
        const QDateTime now = m_session ? m_session->app().clock().now() : QDateTime::currentDateTime();
        const QString presence = m_partner ? display::getActualUserStatus(m_partner->status, m_partner->lastSeen, now)
                                           : QStringLiteral("offline");
        if (presence == QLatin1String("online")) {
            subtitle = trView("status_online");
            colour = AppColors::statusText(AppColors::success());
        } else if (presence == QLatin1String("busy")) {
            subtitle = trView("status_busy");
            colour = AppColors::statusText(AppColors::danger());
        } else if (presence == QLatin1String("away")) {
            subtitle = trView("status_away");
            colour = AppColors::statusText(AppColors::warnFill());
        } else {
            // Any value not named above ends here, also a status this view does not know.
            subtitle = trView("status_offline");
        }
    }
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    QPalette pal = m_subtitle->palette();
    pal.setColor(QPalette::WindowText, colour);
    m_subtitle->setPalette(pal);
    m_input->setHintText(i18n::trArgs(QStringLiteral("message_user"), {{QStringLiteral("name"), title}}),
                         i18n::trArgs(QStringLiteral("message_user_short"), {{QStringLiteral("name"), title}}));
    // No claim exists until the first show, which reads the title itself.
    if (m_dropClaim)
        m_dropClaim->setLabel(title);
}

// Box and band never show together: the composer slot hides the band, every other slot hides the
// box, and none hides both. Drops are accepted only while the composer is there to hold the files.
void DmView::syncSlot()
{
    m_slot = decideSlot();
    m_composerBox->setVisible(m_slot == ComposerSlot::composer);
    showSlotBand(*m_slotBand, m_slot, m_partnerId.has_value());
    if (m_dropClaim)
        m_dropClaim->setEnabled(m_slot == ComposerSlot::composer);
}

// The strip gets copies of the staged entries, so a later change in the state appears there only
// after another pass.
void DmView::syncStrip()
{
    QList<PendingAttachment> list;
    for (const auto &a : m_state->staged())
        list.append(*a);
    m_strip->setAttachments(list);
    m_strip->setVisible(!list.isEmpty());
}

// The block code is cleared only after success, so a failure leaves the band and its action in
// place for another try.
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
        showNotice(trView("action_failed"));
        co_return;
    }
    // A block that came from the friend store goes through its own change notice.
    m_state->clearBlockCode();
}

// Returns the stager's own task instead of awaiting it, so the caller decides whether to wait.
QCoro::Task<> DmView::stageFiles(QStringList paths)
{
    return m_files->stage(std::move(paths));
}

void DmView::stageDropped(const QList<QUrl> &files)
{
    m_files->stageDropped(files);
}

void DmView::setCallHost(DmCallHost host)
{
    m_call->setHost(std::move(host));
}

void DmView::startCall(bool video)
{
    m_call->start(video);
}

void DmView::leaveCall()
{
    m_call->leave();
}

// Labels hold text that is already translated, so sync has to write them again after a language
// change.
void DmView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        sync();
    QWidget::changeEvent(event);
}

// The drop claim is made at the first show rather than in the constructor, when the view may not
// yet sit in its window. Later shows keep the claim.
void DmView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_input)
        m_input->focusOnOpen();
    // The newest view on screen takes what is dropped anywhere on its window.
    if (m_dropClaim)
        return;
    // One target serves the whole window: an existing one is reused, and a new one is made only
    // when there is none.
    WindowDropTarget *target = WindowDropTarget::of(this);
    if (!target)
        target = new WindowDropTarget(window());
    DropClaim claim;
    claim.onDrop = [self = QPointer<DmView>(this)](const QList<QUrl> &files) {
        if (self)
            self->stageDropped(files);
    };
    // Starting values; from here on syncHeader updates the label and syncSlot the enabled state.
    claim.label = conversationTitle();
    claim.enabled = m_slot == ComposerSlot::composer;
    m_dropClaim = new WindowDropClaim(target, std::move(claim), this);
}

// With a call panel open, a size change also runs the call bands' sync; without one, the layouts
// handle it alone.
void DmView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_call->panel())
        m_call->sync();
}

} // namespace dm_view
