/*
 * Turns each text or selection change in the field into one pass of a text pipeline, and lets its
 * result open, refresh or close the completion lists, the parameter form, the usage line and the
 * formatting hint. Key presses go through an event filter on the field, where an open list gets
 * the key before the editing, paste and send rules do. Choosing a row computes a text edit, and
 * applying that edit runs the pipeline again on the new text. An open form takes the field's place
 * in the same row, and its result returns either as a line put into the field and sent, or through
 * a coroutine that runs a bot command. The row lists kept as members must match what the overlays
 * show, because a choice arrives only as an index.
 */
#include "features/composer/message_input.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/composer/composer_insert.h"
#include "core/composer/moderation_commands.h"
#include "core/composer/text_pipeline.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/utils/media/attachment_helpers.h"
#include "features/composer/attachment_strip.h"
#include "features/composer/autocomplete_overlay.h"
#include "features/composer/composer_buttons.h"
#include "features/composer/composer_clipboard.h"
#include "features/composer/composer_dice_roll.h"
#include "features/composer/composer_field.h"
#include "features/composer/composer_notice.h"
#include "features/composer/composer_plus_menu.h"
#include "features/composer/formatting_hint.h"
#include "features/composer/param_form_widget.h"
#include "features/composer/picker_buttons.h"
#include "features/composer/send_as_file_dialog.h"
#include "features/composer/slash_command_list.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/toasts/toast_messenger.h"

using namespace composer;

namespace {

constexpr int kMentionHeader = 30;
constexpr int kMentionRowHeight = 40;
constexpr int kEmojiHeader = 34;
constexpr int kEmojiRowHeight = 44;
// The slash list has no header height: it is built with 0 and both of its callers show it with an
// empty title.
constexpr int kSlashRowHeight = 52;

} // namespace

// The parameters are taken by value so that they live in the coroutine frame across the wait, when
// the form and its spec may already be gone. The caller must have checked that the spec has a
// command and that onRunBotForm is set, since both are used unchecked before the first suspension.
QCoro::Task<> submitBotForm(QPointer<MessageInput> self, SlashParamSpec spec, QList<SlashValue> values)
{
    auto run = self->m_handlers.onRunBotForm(*spec.command, spec.botValues(values));
    const std::optional<QString> refused = co_await std::move(run);
    // The composer can be destroyed while the command runs, so no member may be touched before
    // this test.
    if (!self)
        co_return;
    if (refused) {
        // The refused option's name is mapped back to its position among the submitted values. If
        // the third value belongs to that option, index becomes 2; a name that matches nothing
        // leaves 0, the first parameter.
        int index = 0;
        for (int i = 0; i < values.size(); ++i)
            if (values[i].param.option && values[i].param.option->name() == *refused) {
                index = i;
                break;
            }
        // A refusal keeps the form open with its values. The form may have been closed during the
        // wait, hence the null test.
        if (self->m_paramForm)
            self->m_paramForm->finishSubmit(index);
        co_return;
    }
    // The user may have left this form or opened another while the command ran; only a form for
    // the same command is closed.
    if (self->m_paramSpec && self->m_paramSpec->name == spec.name)
        self->closeParamForm();
    self->m_field->setFocus(Qt::OtherFocusReason);
}

MessageInput::MessageInput(TimerSource &timers, QWidget *parent) : QWidget(parent), m_timers(timers)
{
    setObjectName(QStringLiteral("message_input"));
    ToastMessenger::keepClear(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // Widgets made here without a parent get one when a layout that belongs to this widget takes
    // them in, so Qt's parent ownership frees them.
    m_editingBar = new QWidget;
    m_editingBar->setObjectName(QStringLiteral("composer_editing_bar"));
    auto *editing = new QHBoxLayout(m_editingBar);
    editing->setContentsMargins(8, 0, 0, 0);
    editing->addWidget(new QLabel(i18n::tr(QStringLiteral("editing_message"))), 1);
    QToolButton *stopEditing = composer_buttons::action(QStringLiteral("composer_editing_close"), QStringLiteral("✕"),
                                                        QStringLiteral("cancel"));
    // Handlers are looked up at the moment of the click, so the host can fill them in after
    // construction. The other lambdas below work the same way.
    connect(stopEditing, &QToolButton::clicked, this, [this] {
        if (m_handlers.onCancelEditing)
            m_handlers.onCancelEditing();
    });
    editing->addWidget(stopEditing);
    m_editingBar->hide();
    column->addWidget(m_editingBar);

    m_notice = new ComposerNotice(m_timers);
    column->addWidget(m_notice);

    m_usage = new QLabel;
    m_usage->setObjectName(QStringLiteral("composer_usage"));
    m_usage->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_usage->hide();
    column->addWidget(m_usage);

    m_strip = new AttachmentStrip(nullptr);
    m_strip->hide();
    connect(m_strip, &AttachmentStrip::removeRequested, this, [this](int index) {
        if (m_handlers.onRemoveAttachment)
            m_handlers.onRemoveAttachment(index);
    });
    column->addWidget(m_strip);

    m_box = new QFrame;
    m_box->setObjectName(QStringLiteral("composer_box"));
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    m_showActions = composer_buttons::glyph(QStringLiteral("composer_show_actions"), QStringLiteral("›"),
                                            QStringLiteral("show_actions"));
    // With an icon font present the chevron is drawn from it; otherwise the plain "›" given above
    // stays.
    if (!glyph::iconFamily().isEmpty()) {
        m_showActions->setText(QString(QChar(glyphs::chevronRight.code)));
        m_showActions->setFont(glyph::iconFont(composer_buttons::kGlyphPx));
    }
    m_showActions->hide();
    m_plus = composer_buttons::glyph(QStringLiteral("composer_plus"), QStringLiteral("+"), QStringLiteral("add_file"));
    m_field = new ComposerField;
    m_counter = new QLabel;
    m_counter->setObjectName(QStringLiteral("composer_counter"));
    m_counter->hide();
    m_send = composer_buttons::glyph(QStringLiteral("composer_send"), QStringLiteral("➤"), QStringLiteral("send"));
    row->addWidget(m_showActions, 0, Qt::AlignBottom);
    row->addWidget(m_plus, 0, Qt::AlignBottom);
    row->addWidget(m_field, 1);
    row->addWidget(m_counter, 0, Qt::AlignBottom);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    column->addWidget(m_box);

    // Needs the box and the field to exist already, as both are passed by reference. The second
    // callback lets the roll refresh the send button, which is disabled while rolling.
    m_roll = new ComposerDiceRoll(
        m_timers, *m_box, *m_field, [this] { return isVisible(); }, [this] { updateSendState(); }, this);

    m_mentionOverlay =
        new AutocompleteOverlay(QStringLiteral("mention_overlay"), kMentionHeader, kMentionRowHeight, kMentionRows);
    m_emojiOverlay =
        new AutocompleteOverlay(QStringLiteral("emoji_overlay"), kEmojiHeader, kEmojiRowHeight, kEmojiRows);
    m_slashOverlay = new AutocompleteOverlay(QStringLiteral("slash_overlay"), 0, kSlashRowHeight,
                                             AutocompleteOverlay::kSlashVisible);
    // The overlays belong to the composer from the start, though not to any layout, as they float
    // over other content.
    for (AutocompleteOverlay *o : {m_mentionOverlay, m_emojiOverlay, m_slashOverlay})
        o->setParent(this);
    connect(m_mentionOverlay, &AutocompleteOverlay::rowActivated, this, &MessageInput::selectMention);
    connect(m_emojiOverlay, &AutocompleteOverlay::rowActivated, this, &MessageInput::selectEmoji);
    connect(m_slashOverlay, &AutocompleteOverlay::rowActivated, this, &MessageInput::selectSlash);
    m_hint = new FormattingHint(this);

    m_field->installEventFilter(this);
    // Asked each time content arrives, so the field accepts it only while a handler is set.
    m_field->acceptsContent = [this] { return bool(m_handlers.onInsertContent); };
    m_field->onInsertContent = [this](const QByteArray &bytes, const QString &name, const QString &type) {
        if (m_handlers.onInsertContent)
            m_handlers.onInsertContent(bytes, name, type);
    };
    // Connected only after the overlays, the hint and the roll exist, because fieldChanged reaches
    // all of them. Both signals lead to the same slot, which drops the second call for an
    // unchanged state.
    connect(m_field, &QPlainTextEdit::textChanged, this, &MessageInput::fieldChanged);
    connect(m_field, &QPlainTextEdit::cursorPositionChanged, this, &MessageInput::fieldChanged);
    connect(m_send, &QToolButton::clicked, this, &MessageInput::handleSend);
    connect(m_plus, &QToolButton::clicked, this, [this] { openPlusMenu(*this, *m_plus); });
    connect(m_showActions, &QToolButton::clicked, this, [this] {
        setActionsExpanded(true);
        m_field->setFocus(Qt::OtherFocusReason);
    });
    // Giving focus to the composer as a whole puts it in the field.
    setFocusProxy(m_field);
    updateSendState();
}

void MessageInput::showNotice(const QString &text, bool error)
{
    m_notice->showText(text, error);
}

// Deleting a QObject also takes it out of its parent's child list, so an overlay that is still a
// child of this widget is not deleted a second time by the base destructor.
MessageInput::~MessageInput()
{
    // The lists and the hint live in the window while shown; they go with the composer.
    delete m_mentionOverlay;
    delete m_emojiOverlay;
    delete m_slashOverlay;
    delete m_hint;
}

QString MessageInput::text() const
{
    return m_field->text();
}

void MessageInput::setText(const QString &text)
{
    m_field->setText(text);
}

// This is the anchor of the selection, not its moving end: with text selected from 2 to 5 by
// dragging right it gives 2. The result is an offset into text(), which is why it is converted
// from the document position.
int MessageInput::caret() const
{
    return m_field->textPosition(m_field->textCursor().anchor());
}

void MessageInput::setDm(bool dm)
{
    m_dm = dm;
}

void MessageInput::setPermissions(qint64 permissions)
{
    m_permissions = permissions;
}

void MessageInput::setMentionSuggestions(QList<MentionSuggestion> suggestions, std::optional<QString> failure)
{
    m_mentions = MentionIndex(std::move(suggestions));
    m_mentionFailure = std::move(failure);
    // An open list is ranked again with the query it was opened for, so it fills in as soon as a
    // retry brings the members, without another key press.
    if (m_mentionOverlay->isShowing())
        showMentions(m_mentionQuery);
}

void MessageInput::setBotCommands(Json commands)
{
    // Anything but an array is stored as an empty array. The raw JSON feeds the slash list and the
    // argument choices, while m_botList serves only the forms, so a parse failure below still
    // leaves the commands listed.
    m_botCommands = commands.is_array() ? std::move(commands) : Json::array();
    try {
        m_botList = BotCommand::listFrom(m_botCommands);
    } catch (const std::exception &) {
        m_botList.clear(); // a list with mistyped fields offers no bot forms
    }
}

void MessageInput::setCustomEmoji(QList<std::pair<QString, QString>> emoji)
{
    m_customEmoji = std::move(emoji);
}

void MessageInput::setEditing(bool editing)
{
    m_editingBar->setVisible(editing);
}

bool MessageInput::editing() const
{
    // The bar's own hidden flag is the edit state. isVisible() would not do here: it is false
    // whenever a parent is hidden, even with editing on.
    return !m_editingBar->isHidden();
}

void MessageInput::setAttachments(const QList<PendingAttachment> &attachments)
{
    m_strip->setAttachments(attachments);
    m_strip->setVisible(!attachments.isEmpty());
}

void MessageInput::setTypingLine(QWidget *line)
{
    // The cast relies on the constructor having installed a QVBoxLayout. Inserting at the index of
    // the box puts the line directly above it.
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->insertWidget(column->indexOf(m_box), line);
}

void MessageInput::insertAtCaret(const QString &text, bool focus)
{
    QTextCursor cursor = m_field->textCursor();
    // Moving the cursor to its anchor collapses a selection, so the inserted text is added beside
    // the selected text instead of replacing it.
    cursor.setPosition(cursor.anchor());
    cursor.insertText(text);
    m_field->setTextCursor(cursor);
    if (focus)
        m_field->setFocus(Qt::OtherFocusReason);
}

void MessageInput::setUploading(bool uploading)
{
    m_uploading = uploading;
    updateSendState();
}

QList<SlashCommand> MessageInput::availableSlashCommands() const
{
    // Built anew on each call from the current handler, conversation kind, permissions and bot
    // list, so none of the setters has to refresh a stored copy.
    return slashCommandList(bool(m_handlers.onCreatePoll), m_dm, m_permissions, m_botCommands);
}

void MessageInput::playRollAnimation(const DiceResult &result, std::function<void()> onDone)
{
    m_roll->play(result, std::move(onDone));
}

// Replaces the text by the edit's text and puts the caret where the edit asks, then runs the
// pipeline once. Going from "hey @al" to "hey @alice ", the common prefix is 7 characters and the
// suffix 0, so only "ice " is inserted.
void MessageInput::applyEdit(const TextEdit &edit)
{
    // Only the changed middle is replaced, so undo and the draft see one small edit.
    const QString old = text();
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < edit.text.size() && old[prefix] == edit.text[prefix])
        ++prefix;
    // The suffix may not run into the prefix. From "aa" to "aaa" the prefix takes 2, which leaves
    // no old text for a suffix, and one "a" is inserted.
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < edit.text.size() - prefix &&
           old[old.size() - 1 - suffix] == edit.text[edit.text.size() - 1 - suffix])
        ++suffix;
    // The insertion and the caret move each emit signals synchronously; the flag keeps
    // fieldChanged from running on the half-done states between them.
    m_applying = true;
    QTextCursor cursor(m_field->document());
    // The prefix and suffix count characters of text(), so they are converted to document
    // positions, both before the insertion changes the document.
    cursor.setPosition(m_field->documentPosition(int(prefix)));
    cursor.setPosition(m_field->documentPosition(int(old.size() - suffix)), QTextCursor::KeepAnchor);
    cursor.insertText(edit.text.mid(prefix, edit.text.size() - prefix - suffix));
    QTextCursor caret = m_field->textCursor();
    // Converted after the insertion, since the edit's caret counts in the new text. The clamp
    // keeps a caret outside 0 to the text's length from giving an invalid position.
    caret.setPosition(m_field->documentPosition(std::clamp(edit.caret, 0, int(edit.text.size()))));
    m_field->setTextCursor(caret);
    m_applying = false;
    fieldChanged();
}

// A typed key moves the caret and changes the text, and Qt tells each; the steps run once for
// each new text or selection, on the text built once for them.
void MessageInput::fieldChanged()
{
    if (m_applying)
        return; // applyEdit runs the steps once its edit is done
    const QTextCursor cursor = m_field->textCursor();
    const FieldState state{m_field->revision(), cursor.anchor(), cursor.position()};
    if (state == m_seen)
        return;
    // Must be read before m_seen is overwritten. A mere caret move leaves the revision alone and
    // so skips the length count.
    const bool textChanged = state.revision != m_seen.revision;
    // Stored before the steps run, because they may edit the text and enter this method again; the
    // inner call then compares with this state and leaves its own behind.
    m_seen = state;
    const QString current = text();
    onTextChanged(current);
    // A replacement made by the steps ran them again, and the length, for its own text.
    if (textChanged && m_seen == state)
        updateLength(current);
}

// Form, replacement and slash results are final and return at once. Mention, emoji and idle
// results share the tail, which first settles the choices and the usage line and then leaves at
// most the matching list open.
void MessageInput::onTextChanged(const QString &current)
{
    PipelineInput input{current, caret()};
    if (m_paramSpec)
        input.openForm = m_paramSpec->name;
    // The pipeline asks the same specFor that openParamForm uses, so a name it reports as having a
    // form can also be opened.
    input.hasParamSpec = [this](const QString &name) { return specFor(name).has_value(); };
    input.mentions = &m_mentions;
    const PipelineResult r = runPipeline(input);
    switch (r.step) {
    case PipelineStep::formKept:
        return;
    case PipelineStep::formClosed:
        closeParamForm();
        return;
    case PipelineStep::formOpened:
        openParamForm(r.formName);
        return;
    case PipelineStep::replaced:
        m_emojiOverlay->dismiss();
        // This runs fieldChanged for the new text before it returns, so nothing after it may rely
        // on current, which is the old text by then.
        applyEdit(*r.edit);
        return;
    case PipelineStep::slash:
        showSlash(r.query);
        return;
    case PipelineStep::mention:
    case PipelineStep::emoji:
    case PipelineStep::idle:
        break;
    }
    // Argument choices share the slash overlay, so it is closed only when there are none to show.
    if (!showChoices(current))
        m_slashOverlay->dismiss();
    updateUsage(current);
    if (r.step == PipelineStep::mention) {
        m_emojiOverlay->dismiss();
        showMentions(r.query);
        return;
    }
    m_mentionOverlay->dismiss();
    if (r.step == PipelineStep::emoji) {
        m_hint->hide();
        showEmoji(r.query);
        return;
    }
    m_emojiOverlay->dismiss();
    if (r.formattingHint)
        m_hint->showAbove(*m_box);
    else
        m_hint->hide();
}

// Rows 0 to m_mentionRows.size() - 1 of the overlay mirror m_mentionRows; with a failure two more
// rows follow. With 3 matches the names are rows 0 to 2, the failure row 3 and retry row 4, and
// selectMention depends on this order.
void MessageInput::showMentions(const QString &query)
{
    m_mentionQuery = query;
    m_mentionRows = m_mentions.rank(query);
    if (m_mentionRows.isEmpty() && !m_mentionFailure) {
        m_mentionOverlay->dismiss();
        return;
    }
    QList<OverlayRow> rows;
    for (const MentionSuggestion &s : std::as_const(m_mentionRows))
        rows.append(s.isRole ? OverlayRow{QStringLiteral("🛡"), QLatin1Char('@') + s.name, {}, {}, true}
                             : OverlayRow{QStringLiteral("👤"), s.name, {}, {}, false});
    // A list that could not be read never passes for a short one: it says so under the names
    // it still has, and offers to read it again.
    if (m_mentionFailure) {
        rows.append(
            {QStringLiteral("⚠"), i18n::tr(QStringLiteral("members_load_failed")), *m_mentionFailure, {}, false});
        rows.append({QStringLiteral("↻"), i18n::tr(QStringLiteral("retry")), {}, {}, true});
    }
    // While the list is open the highlighted row number is kept as the query changes; a newly
    // opened list starts at the top. The other lists do the same.
    const int selected = m_mentionOverlay->isShowing() ? m_mentionOverlay->selected() : 0;
    m_mentionOverlay->setGlyphs(m_field->glyphs());
    m_mentionOverlay->showRows(m_box, i18n::tr(QStringLiteral("members")), rows, selected);
}

void MessageInput::showEmoji(const QString &query)
{
    m_emojiRows = emojiCandidates(query, m_customEmoji);
    if (m_emojiRows.isEmpty()) {
        m_emojiOverlay->dismiss();
        return;
    }
    QList<OverlayRow> rows;
    for (const EmojiCandidate &c : std::as_const(m_emojiRows))
        rows.append({c.value.startsWith(QLatin1Char('<')) ? QStringLiteral("◆") : c.value,
                     QLatin1Char(':') + c.shortcode + QLatin1Char(':'),
                     {},
                     {},
                     false});
    const int selected = m_emojiOverlay->isShowing() ? m_emojiOverlay->selected() : 0;
    m_emojiOverlay->setGlyphs(m_field->glyphs());
    m_emojiOverlay->showRows(m_box, i18n::tr(QStringLiteral("emoji_matching")) + QStringLiteral(" :") + query.toUpper(),
                             rows, selected);
}

void MessageInput::showSlash(const QString &query)
{
    m_mentionOverlay->dismiss();
    m_emojiOverlay->dismiss();
    m_hint->hide();
    // Only the query is lower-cased, and each name is compared without its first character: the
    // query "Po" becomes "po" and matches "/poll".
    const QString q = query.toLower();
    m_slashRows.clear();
    for (const SlashCommand &c : availableSlashCommands())
        if (c.name.mid(1).startsWith(q))
            m_slashRows.append(c);
    // Emptied so that selectSlash takes the rows for commands and not for argument choices.
    m_choices.clear();
    if (m_usageHint) {
        m_usageHint.reset();
        m_usage->hide();
    }
    if (m_slashRows.isEmpty()) {
        m_slashOverlay->dismiss();
        return;
    }
    QList<OverlayRow> rows;
    for (const SlashCommand &c : std::as_const(m_slashRows))
        rows.append({c.isBot ? QStringLiteral("🤖") : c.icon, c.name, c.description, c.usage, false});
    const int selected = m_slashOverlay->isShowing() ? m_slashOverlay->selected() : 0;
    m_slashOverlay->setGlyphs(m_field->glyphs());
    m_slashOverlay->showRows(m_box, QString(), rows, selected);
}

// Returns whether the choices are shown. They are drawn in the slash overlay, and a direct message
// has none.
bool MessageInput::showChoices(const QString &text)
{
    m_choices = m_dm ? QList<ArgSuggestion>{} : argSuggestions(m_botCommands, text);
    if (m_choices.isEmpty())
        return false;
    m_mentionOverlay->dismiss();
    m_emojiOverlay->dismiss();
    m_hint->hide();
    m_slashRows.clear();
    QList<OverlayRow> rows;
    for (const ArgSuggestion &c : std::as_const(m_choices)) {
        // m_slashRows is filled in step with m_choices, because selectSlash checks its index
        // against m_slashRows first.
        m_slashRows.append({c.label, c.option, {}, QStringLiteral("⚙")});
        rows.append({QStringLiteral("⚙"), c.label, c.option, {}, false});
    }
    const int selected = m_slashOverlay->isShowing() ? m_slashOverlay->selected() : 0;
    m_slashOverlay->setGlyphs(m_field->glyphs());
    m_slashOverlay->showRows(m_box, QString(), rows, selected);
    return true;
}

void MessageInput::updateUsage(const QString &text)
{
    std::optional<QString> usage;
    if (text.startsWith(QLatin1Char('/'))) {
        QList<UsageRow> rows;
        for (const SlashCommand &c : availableSlashCommands())
            rows.append({c.name, c.usage});
        usage = usageFor(text, rows);
    }
    // Most key presses leave the hint as it was; returning here spares rebuilding the label each
    // time.
    if (usage == m_usageHint)
        return;
    m_usageHint = usage;
    m_usage->setText(usage.value_or(QString()));
    m_usage->setVisible(usage.has_value());
}

void MessageInput::hideOverlays()
{
    m_mentionOverlay->dismiss();
    m_emojiOverlay->dismiss();
    m_slashOverlay->dismiss();
    // Cleared along with the overlay, so that no later pick is read as a choice from a closed
    // list.
    m_choices.clear();
    m_hint->hide();
}

void MessageInput::selectMention(int index)
{
    // An index past the names is the failure or the retry row, and either one asks for the members
    // again.
    if (m_mentionFailure && index >= m_mentionRows.size() && index < m_mentionOverlay->rowCount()) {
        // The list stays open and fills in once the members are read.
        emit mentionRetryRequested();
        return;
    }
    if (index < 0 || index >= m_mentionRows.size())
        return;
    const auto edit = acceptMention(text(), caret(), m_mentionRows[index].name, m_mentions.lowerNames());
    // Closed before the edit is applied: applying it runs the pipeline, which may open a list for
    // the new text, and a later dismissal would close that one.
    m_mentionOverlay->dismiss();
    if (edit)
        applyEdit(*edit);
    m_field->setFocus(Qt::OtherFocusReason);
}

void MessageInput::selectEmoji(int index)
{
    if (index < 0 || index >= m_emojiRows.size())
        return;
    const auto edit = acceptEmoji(text(), caret(), m_emojiRows[index]);
    m_emojiOverlay->dismiss();
    if (edit)
        applyEdit(*edit);
    m_field->setFocus(Qt::OtherFocusReason);
}

void MessageInput::selectSlash(int index)
{
    if (index < 0 || index >= m_slashRows.size())
        return;
    if (!m_choices.isEmpty() && index < m_choices.size()) {
        // The edit is computed while m_choices still holds the label; the next line empties it.
        const TextEdit edit = acceptChoice(text(), m_choices[index].label);
        m_choices.clear();
        m_slashOverlay->dismiss();
        applyEdit(edit);
    } else {
        // A copy, because applying the edit can run showSlash, which clears and refills
        // m_slashRows.
        const SlashCommand row = m_slashRows[index];
        if (m_handlers.onSlashPicked)
            m_handlers.onSlashPicked(row);
        // Set before the edit, as the edit's pipeline run calls specFor, which uses this id when
        // it looks up the form for the name. It stays until the next command is picked.
        m_chosenBotId = row.botId;
        m_slashOverlay->dismiss();
        applyEdit(acceptSlashRow(row.name));
    }
    // The edit may have opened a parameter form, which hides the field and takes the focus; the
    // field must not take it back then.
    if (m_field->isVisible())
        m_field->setFocus(Qt::OtherFocusReason);
}

std::optional<SlashParamSpec> MessageInput::specFor(const QString &name) const
{
    // Without a handler to run them, bot commands get no form, so the lookup sees an empty bot
    // list.
    const QList<BotCommand> bots = m_handlers.onRunBotForm ? m_botList : QList<BotCommand>{};
    return slashParamSpecFor(name, bots, m_chosenBotId, !m_dm, m_permissions);
}

// Returns false and changes nothing when the name has no form. Otherwise the lists and the usage
// line are closed first, since they belong to the field that is about to be hidden.
bool MessageInput::openParamForm(const QString &name)
{
    const auto spec = specFor(name);
    if (!spec)
        return false;
    hideOverlays();
    m_paramSpec = spec;
    m_usageHint.reset();
    m_usage->hide();
    QStringList members, roles;
    for (const MentionSuggestion &s : m_mentions.suggestions())
        (s.isRole ? roles : members).append(s.name);
    m_paramForm = new ParamFormWidget(*spec, members, roles);
    connect(m_paramForm, &ParamFormWidget::submitRequested, this, &MessageInput::submitParamForm);
    connect(m_paramForm, &ParamFormWidget::exitRequested, this, &MessageInput::exitParamForm);
    auto *row = static_cast<QHBoxLayout *>(m_box->layout());
    // The form goes in at the field's index with the same stretch. The field is only hidden, so
    // its document survives until the form closes.
    row->insertWidget(row->indexOf(m_field), m_paramForm, 1);
    m_field->hide();
    m_paramForm->show();
    m_paramForm->focusCurrent();
    return true;
}

void MessageInput::closeParamForm()
{
    m_paramSpec.reset();
    if (m_paramForm) {
        m_paramForm->hide();
        // Deletion is deferred because this runs inside the form's own submit and exit signals;
        // deleting it at once would destroy the sender in mid-emission. The pointer is cleared
        // now, so handleSend stops routing to the form immediately.
        m_paramForm->deleteLater();
        m_paramForm = nullptr;
    }
    m_field->show();
}

// A form without a bot command becomes a text line sent the usual way; one with a command is run
// through the handler and closed only once it succeeds.
void MessageInput::submitParamForm(const QList<SlashValue> &values)
{
    if (!m_paramSpec)
        return;
    if (!m_paramSpec->command) {
        // The line is built first because closing the form resets m_paramSpec. Closing must also
        // come before handleSend, which would otherwise submit the form again instead of sending
        // the text.
        const QString line = m_paramSpec->lineFor(values);
        closeParamForm();
        setText(line);
        handleSend();
        return;
    }
    if (!m_handlers.onRunBotForm) {
        if (m_paramForm)
            m_paramForm->finishSubmit(std::nullopt);
        return;
    }
    // Both arguments are copied into the coroutine, so closing the form during the wait does not
    // affect them.
    async::detach(this, submitBotForm(this, *m_paramSpec, values), "bot command form");
}

void MessageInput::exitParamForm(const QString &line)
{
    closeParamForm();
    setText(line);
    m_field->setFocus(Qt::OtherFocusReason);
}

void MessageInput::handleSend()
{
    // While a form is open, the send action submits it; the hidden field's text is not sent.
    if (m_paramForm) {
        m_paramForm->submit();
        return;
    }
    const QString current = text();
    switch (sendDecision(current, bool(m_handlers.onSendAsFile))) {
    case SendDecision::send: {
        // onSend takes no text and reads the field, so the resolved text has to be written back
        // first. An unchanged text is left alone, which keeps the caret and undo history.
        if (m_handlers.resolveShortcodes) {
            const QString resolved = m_handlers.resolveShortcodes(current);
            if (resolved != current)
                setText(resolved);
        }
        if (m_handlers.onSend)
            m_handlers.onSend();
        m_field->setFocus(Qt::OtherFocusReason);
        break;
    }
    case SendDecision::offerFile:
        // The answer can come after the composer is gone or the handler was removed, so both are
        // tested again. The field is cleared only when the host took the file; otherwise the text
        // stays.
        offerSendAsFile(this, text(), [self = QPointer<MessageInput>(this)](const QString &kept) {
            if (!self || !self->m_handlers.onSendAsFile)
                return;
            if (self->m_handlers.onSendAsFile(kept))
                self->m_field->clear();
            self->m_field->setFocus(Qt::OtherFocusReason);
        });
        break;
    case SendDecision::refuse:
        if (m_handlers.onNotice)
            m_handlers.onNotice(i18n::trArgs(QStringLiteral("message_too_long"),
                                             {{QStringLiteral("max"), QString::number(kMaxMessageLength)}}));
        break;
    }
}

// Counts code points, not UTF-16 units: an emoji stored as a surrogate pair adds 1, though it
// takes two QChars.
void MessageInput::updateLength(const QString &current)
{
    const int count = codePointCount(current);
    m_length = count;
    const bool over = count >= kCounterFrom;
    // The second condition gives one last pass after the count drops below kCounterFrom, which
    // hides the counter and resets the flag. Shorter texts then skip the label work.
    if (over || m_counterShown) {
        m_counterShown = over;
        m_counter->setVisible(over);
        m_counter->setText(QStringLiteral("%1/%2").arg(count).arg(kMaxMessageLength));
        QPalette palette = m_counter->palette();
        // A text of exactly kMaxMessageLength is still allowed and keeps the normal colour; one
        // more code point turns it red.
        palette.setColor(QPalette::WindowText,
                         count > kMaxMessageLength ? QColor(0xE5, 0x48, 0x4D) : AppColors::textSecondary());
        m_counter->setPalette(palette);
    }
    updateSendState();
}

void MessageInput::updateSendState()
{
    // An over-long text blocks the button only if it cannot be offered as a file.
    const bool blocked = m_length > kMaxMessageLength && !m_handlers.onSendAsFile;
    m_send->setEnabled(!rolling() && !blocked && !m_uploading);
}

// Returns true when the list used the key. Keys it does not know return false, so typing goes on
// to the field while the list is open.
bool MessageInput::moveIn(AutocompleteOverlay *overlay, QKeyEvent *event, const std::function<void(int)> &accept)
{
    // An empty list would also make the modulo below divide by zero.
    if (!overlay->isShowing() || overlay->rowCount() == 0)
        return false;
    const int count = overlay->rowCount();
    switch (event->key()) {
    case Qt::Key_Down:
        overlay->setSelected((overlay->selected() + 1) % count);
        return true;
    case Qt::Key_Up:
        // Adding count keeps the value from going negative, as % keeps the sign in C++. With 5
        // rows, Up from row 0 gives (0 + 4) % 5 = 4, and Down from row 4 gives 5 % 5 = 0.
        overlay->setSelected((overlay->selected() + count - 1) % count);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept(overlay->selected());
        return true;
    case Qt::Key_Escape:
        overlay->dismiss();
        if (overlay == m_slashOverlay)
            m_choices.clear();
        return true;
    default:
        return false;
    }
}

bool MessageInput::handleKey(QKeyEvent *event)
{
    // The lists come first, so Esc closes an open list and leaves editing on; only the next Esc
    // cancels the edit. Return likewise accepts a row before it can send.
    if (moveIn(m_slashOverlay, event, [this](int i) { selectSlash(i); }) ||
        moveIn(m_mentionOverlay, event, [this](int i) { selectMention(i); }) ||
        moveIn(m_emojiOverlay, event, [this](int i) { selectEmoji(i); }))
        return true;
    const int key = event->key();
    if (key == Qt::Key_Escape && editing() && m_handlers.onCancelEditing) {
        m_handlers.onCancelEditing();
        return true;
    }
    // Only an empty field gives Up this meaning; with text it moves the caret as usual.
    if (key == Qt::Key_Up && text().isEmpty() && !rolling()) {
        if (m_handlers.onEditLastOwnMessage)
            m_handlers.onEditLastOwnMessage();
        return true;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Needs Ctrl or Meta without Shift or Alt. Without the handler the key falls through to the
    // field's own paste.
    if (m_handlers.onPasteImage && key == Qt::Key_V && (mods & (Qt::ControlModifier | Qt::MetaModifier)) &&
        !(mods & (Qt::ShiftModifier | Qt::AltModifier))) {
        async::detach(this, pasteClipboard(this), "composer paste");
        return true;
    }
    // The keypad's Enter is a plain key here: it never sends.
    if (key != Qt::Key_Return || (mods & Qt::KeypadModifier))
        return false;
    if (mods & Qt::ShiftModifier)
        return false;
    // During a roll Return is still consumed, so it neither sends nor adds a line break.
    if (!rolling())
        handleSend();
    return true;
}

bool MessageInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->isAutoRepeat())
                break; // repeats go to the field: held Down moves the caret, not the list
            if (handleKey(key))
                return true;
            break;
        }
        case QEvent::ShortcutOverride: {
            // Esc and paste must reach the key rules instead of a window shortcut.
            auto *key = static_cast<QKeyEvent *>(event);
            // Accepting the override makes Qt deliver Esc as a key press to the field. With no
            // list open and no edit under way it is left to the window's shortcuts.
            if (key->key() == Qt::Key_Escape && (m_slashOverlay->isShowing() || m_mentionOverlay->isShowing() ||
                                                 m_emojiOverlay->isShowing() || editing()))
                event->accept();
            break;
        }
        case QEvent::FocusIn:
            focusChanged(true, static_cast<QFocusEvent *>(event)->reason());
            if (m_handlers.onFocused)
                m_handlers.onFocused();
            break;
        case QEvent::FocusOut: {
            // Another window or a context menu taking the keyboard leaves the lists as they are.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            focusChanged(false, reason);
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                hideOverlays();
            break;
        }
        default:
            break;
        }
    } else if (watched == m_window && event->type() == QEvent::Resize) {
        // The window's width decides which action buttons fit, so they are worked out again on
        // each resize.
        refreshActions();
    }
    // Events not consumed above continue to the field, including the focus changes, which are only
    // observed here.
    return QWidget::eventFilter(watched, event);
}
