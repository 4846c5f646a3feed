#include "features/composer/message_input.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph_button.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/composer/moderation_commands.h"
#include "core/composer/text_pipeline.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/utils/media/attachment_helpers.h"
#include "core/utils/text/kaomoji.h"
#include "features/composer/attachment_strip.h"
#include "features/composer/autocomplete_overlay.h"
#include "features/composer/composer_field.h"
#include "features/composer/param_form_widget.h"
#include "features/composer/picker_buttons.h"

using namespace composer;

namespace {

constexpr int kMentionHeader = 30;
constexpr int kMentionRowHeight = 40;
constexpr int kEmojiHeader = 34;
constexpr int kEmojiRowHeight = 44;
constexpr int kSlashRowHeight = 52;
constexpr int kHintHeight = 36;
constexpr int kPromptWidth = 420; // the send-as-file question wraps at this width

QToolButton *actionButton(const QString &name, const QString &text, const QString &tooltipKey)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(i18n::tr(tooltipKey));
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    return b;
}

} // namespace

QCoro::Task<> submitBotForm(QPointer<MessageInput> self, SlashParamSpec spec, QList<SlashValue> values)
{
    auto run = self->m_handlers.onRunBotForm(*spec.command, spec.botValues(values));
    const std::optional<QString> refused = co_await std::move(run);
    if (!self)
        co_return;
    if (refused) {
        int index = 0;
        for (int i = 0; i < values.size(); ++i)
            if (values[i].param.option && values[i].param.option->name() == *refused) {
                index = i;
                break;
            }
        if (self->m_paramForm)
            self->m_paramForm->finishSubmit(index);
        co_return;
    }
    if (self->m_paramSpec && self->m_paramSpec->name == spec.name)
        self->closeParamForm();
    self->m_field->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> pasteClipboard(QPointer<MessageInput> self)
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    QByteArray bytes;
    if (mime && self->m_handlers.onPasteImage) {
        if (mime->hasFormat(QStringLiteral("image/png"))) {
            bytes = mime->data(QStringLiteral("image/png"));
        } else if (mime->hasImage()) {
            const QImage image = qvariant_cast<QImage>(mime->imageData());
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
    }
    if (mime && self->m_handlers.onPasteFiles && mime->hasUrls()) {
        QList<QUrl> files;
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                files.append(url);
        if (!files.isEmpty()) {
            self->m_handlers.onPasteFiles(files);
            co_return;
        }
    }
    const QString text = mime ? mime->text() : QString();
    if (!bytes.isEmpty()) {
        auto normalise = media::normalizePastedImage(bytes);
        const QByteArray image = co_await std::move(normalise);
        if (!self)
            co_return;
        if (!image.isEmpty() && self->m_handlers.onPasteImage) {
            const QString format = media::detectFileFormat(image);
            const QString ext = format == QLatin1String("unknown") ? QStringLiteral("png") : format;
            self->m_handlers.onPasteImage(image, QStringLiteral("clipboard_image.") + ext);
            co_return;
        }
    }
    if (text.isEmpty())
        co_return;
    self->m_field->textCursor().insertText(text);
}

MessageInput::MessageInput(TimerSource &timers, QWidget *parent) : QWidget(parent), m_timers(timers)
{
    setObjectName(QStringLiteral("message_input"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_editingBar = new QWidget;
    m_editingBar->setObjectName(QStringLiteral("composer_editing_bar"));
    auto *editing = new QHBoxLayout(m_editingBar);
    editing->setContentsMargins(8, 0, 0, 0);
    editing->addWidget(new QLabel(i18n::tr(QStringLiteral("editing_message"))), 1);
    QToolButton *stopEditing =
        actionButton(QStringLiteral("composer_editing_close"), QStringLiteral("✕"), QStringLiteral("cancel"));
    connect(stopEditing, &QToolButton::clicked, this, [this] {
        if (m_handlers.onCancelEditing)
            m_handlers.onCancelEditing();
    });
    editing->addWidget(stopEditing);
    m_editingBar->hide();
    column->addWidget(m_editingBar);

    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("composer_command_notice"));
    m_notice->setWordWrap(true);
    m_notice->hide();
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
    m_plus = actionButton(QStringLiteral("composer_plus"), QStringLiteral("+"), QStringLiteral("add_file"));
    m_field = new ComposerField;
    m_counter = new QLabel;
    m_counter->setObjectName(QStringLiteral("composer_counter"));
    m_counter->hide();
    m_send = actionButton(QStringLiteral("composer_send"), QStringLiteral("➤"), QStringLiteral("send"));
    row->addWidget(m_plus, 0, Qt::AlignBottom);
    row->addWidget(m_field, 1);
    row->addWidget(m_counter, 0, Qt::AlignBottom);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    column->addWidget(m_box);

    m_roll = new QLabel(m_box);
    m_roll->setObjectName(QStringLiteral("composer_roll"));
    m_roll->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_roll->setAlignment(Qt::AlignCenter);
    m_roll->setAutoFillBackground(true);
    m_roll->hide();

    m_mentionOverlay =
        new AutocompleteOverlay(QStringLiteral("mention_overlay"), kMentionHeader, kMentionRowHeight, kMentionRows);
    m_emojiOverlay =
        new AutocompleteOverlay(QStringLiteral("emoji_overlay"), kEmojiHeader, kEmojiRowHeight, kEmojiRows);
    m_slashOverlay = new AutocompleteOverlay(QStringLiteral("slash_overlay"), 0, kSlashRowHeight,
                                             AutocompleteOverlay::kSlashVisible);
    for (AutocompleteOverlay *o : {m_mentionOverlay, m_emojiOverlay, m_slashOverlay})
        o->setParent(this);
    connect(m_mentionOverlay, &AutocompleteOverlay::rowActivated, this, &MessageInput::selectMention);
    connect(m_emojiOverlay, &AutocompleteOverlay::rowActivated, this, &MessageInput::selectEmoji);
    connect(m_slashOverlay, &AutocompleteOverlay::rowActivated, this, &MessageInput::selectSlash);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("formatting_hint"));
    m_hint->setFocusPolicy(Qt::NoFocus);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setAutoFillBackground(true);
    m_hint->setTextFormat(Qt::RichText);
    m_hint->hide();

    m_field->installEventFilter(this);
    m_field->acceptsContent = [this] { return bool(m_handlers.onInsertContent); };
    m_field->onInsertContent = [this](const QByteArray &bytes, const QString &name, const QString &type) {
        if (m_handlers.onInsertContent)
            m_handlers.onInsertContent(bytes, name, type);
    };
    connect(m_field, &QPlainTextEdit::textChanged, this, &MessageInput::fieldChanged);
    connect(m_field, &QPlainTextEdit::cursorPositionChanged, this, &MessageInput::fieldChanged);
    connect(m_send, &QToolButton::clicked, this, &MessageInput::handleSend);
    connect(m_plus, &QToolButton::clicked, this, &MessageInput::openPlusMenu);
    setFocusProxy(m_field);
    updateSendState();
}

void MessageInput::showNotice(const QString &text, bool error)
{
    m_notice->setText(text);
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText, error ? QColor(0xE5, 0x48, 0x4D) : AppColors::onSurface());
    m_notice->setPalette(palette);
    m_notice->setProperty("error", error);
    m_notice->show();
    if (m_noticeTimer)
        m_noticeTimer->cancel();
    m_noticeTimer = m_timers.start(this, kNoticeLife, [this] { m_notice->hide(); });
}

MessageInput::~MessageInput()
{
    if (m_noticeTimer)
        m_noticeTimer->cancel();
    // The lists and the hint live in the window while shown; they go with the composer.
    delete m_mentionOverlay;
    delete m_emojiOverlay;
    delete m_slashOverlay;
    delete m_hint;
    if (m_rollTimer)
        m_rollTimer->cancel();
    if (m_rollSettle)
        m_rollSettle->cancel();
}

QString MessageInput::text() const
{
    return m_field->text();
}

void MessageInput::setText(const QString &text)
{
    m_field->setText(text);
}

int MessageInput::caret() const
{
    return m_field->textPosition(m_field->textCursor().anchor());
}

void MessageInput::setHintText(const QString &hint)
{
    m_field->setPlaceholderText(hint);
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
    if (m_mentionOverlay->isShowing())
        showMentions(m_mentionQuery);
}

void MessageInput::setBotCommands(Json commands)
{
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
    return !m_editingBar->isHidden();
}

void MessageInput::setAttachments(const QList<PendingAttachment> &attachments)
{
    m_strip->setAttachments(attachments);
    m_strip->setVisible(!attachments.isEmpty());
}

void MessageInput::setPickers(SessionContext &session)
{
    if (m_pickers)
        return;
    PickerButtons::Handlers handlers;
    handlers.isDm = m_dm;
    handlers.onEmoji = [this](const QString &emoji) { insertAtCaret(emoji); };
    handlers.onSticker = [this](const Sticker &sticker) {
        if (m_handlers.onSendSticker)
            m_handlers.onSendSticker(sticker);
    };
    handlers.onGif = [this](const QString &url) {
        if (m_handlers.onAttachGif)
            m_handlers.onAttachGif(url);
    };
    m_pickers = new PickerButtons(session, std::move(handlers));
    connect(m_pickers->emojiButton(), &QPushButton::pressed, m_emojiOverlay, &AutocompleteOverlay::dismiss);
    static_cast<QHBoxLayout *>(m_box->layout())->insertWidget(1, m_pickers, 0, Qt::AlignBottom);
    m_strip->setImages(session.app().ui().imagesPtr());
    refreshActions();
}

void MessageInput::insertAtCaret(const QString &text)
{
    QTextCursor cursor = m_field->textCursor();
    cursor.setPosition(cursor.anchor());
    cursor.insertText(text);
    m_field->setTextCursor(cursor);
    m_field->setFocus(Qt::OtherFocusReason);
}

void MessageInput::showEvent(QShowEvent *event)
{
    refreshActions();
    QWidget::showEvent(event);
}

void MessageInput::refreshActions()
{
    m_plus->setVisible(bool(m_handlers.onPickFile) || bool(m_handlers.onCreatePoll));
    m_plus->setToolTip(i18n::tr(m_handlers.onPickFile ? QStringLiteral("add_file") : QStringLiteral("create_poll")));
    if (m_pickers) {
        m_pickers->gifButton()->setVisible(bool(m_handlers.onAttachGif));
        m_pickers->stickerButton()->setVisible(bool(m_handlers.onSendSticker));
    }
}

void MessageInput::openPlusMenu()
{
    // One action goes at once; with both the menu asks which.
    if (!m_handlers.onPickFile || !m_handlers.onCreatePoll) {
        if (m_handlers.onPickFile)
            m_handlers.onPickFile();
        else if (m_handlers.onCreatePoll)
            m_handlers.onCreatePoll();
        return;
    }
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("composer_plus_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(i18n::tr(QStringLiteral("add_file")), this,
                    [this] {
                        if (m_handlers.onPickFile)
                            m_handlers.onPickFile();
                    })
        ->setObjectName(QStringLiteral("add_file"));
    menu->addAction(i18n::tr(QStringLiteral("create_poll")), this,
                    [this] {
                        if (m_handlers.onCreatePoll)
                            m_handlers.onCreatePoll();
                    })
        ->setObjectName(QStringLiteral("create_poll"));
    menu->popup(m_plus->mapToGlobal(QPoint(0, -menu->sizeHint().height())));
}

void MessageInput::setUploading(bool uploading)
{
    m_uploading = uploading;
    updateSendState();
}

QList<SlashCommand> MessageInput::availableSlashCommands() const
{
    QList<SlashCommand> rows;
    const auto builtIn = [&rows](const QString &name, const QString &key, const QString &usage, const QString &icon) {
        rows.append({name, i18n::tr(QStringLiteral("cmd_") + key + QStringLiteral("_desc")), usage, icon});
    };
    const auto usageOf = [](const char *key) { return i18n::tr(QStringLiteral("cmd_%1_usage").arg(key)); };
    if (m_handlers.onCreatePoll)
        builtIn(QStringLiteral("/poll"), QStringLiteral("poll"), usageOf("poll"), QStringLiteral("📊"));
    builtIn(QStringLiteral("/roll"), QStringLiteral("roll"), usageOf("roll"), QStringLiteral("🎲"));
    builtIn(QStringLiteral("/spoiler"), QStringLiteral("spoiler"), usageOf("spoiler"), QStringLiteral("◌"));
    builtIn(QStringLiteral("/style"), QStringLiteral("style"), usageOf("style"), QStringLiteral("?"));
    if (!m_dm) {
        builtIn(QStringLiteral("/discord"), QStringLiteral("discord"),
                QStringLiteral("/discord [link | status | unlink]"), QStringLiteral("💬"));
        builtIn(QStringLiteral("/tiphat"), QStringLiteral("tiphat"), usageOf("tiphat"), QStringLiteral("🎩"));
        for (const ModerationPickerEntry &e : moderationPickerEntriesFor(m_permissions))
            rows.append({e.command, i18n::tr(e.descriptionKey), i18n::tr(e.usageKey), QStringLiteral("🛡")});
    }
    for (const auto &[key, face] : Kaomoji::all())
        rows.append({QLatin1Char('/') + key, face, QLatin1Char('/') + key, QStringLiteral("☺")});
    if (!m_dm)
        rows += botSlashCommands(m_botCommands);
    return rows;
}

void MessageInput::applyEdit(const TextEdit &edit)
{
    // Only the changed middle is replaced, so undo and the draft see one small edit.
    const QString old = text();
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < edit.text.size() && old[prefix] == edit.text[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < edit.text.size() - prefix &&
           old[old.size() - 1 - suffix] == edit.text[edit.text.size() - 1 - suffix])
        ++suffix;
    m_applying = true;
    QTextCursor cursor(m_field->document());
    cursor.setPosition(m_field->documentPosition(int(prefix)));
    cursor.setPosition(m_field->documentPosition(int(old.size() - suffix)), QTextCursor::KeepAnchor);
    cursor.insertText(edit.text.mid(prefix, edit.text.size() - prefix - suffix));
    QTextCursor caret = m_field->textCursor();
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
    const bool textChanged = state.revision != m_seen.revision;
    m_seen = state;
    const QString current = text();
    onTextChanged(current);
    // A replacement made by the steps ran them again, and the length, for its own text.
    if (textChanged && m_seen == state)
        updateLength(current);
}

void MessageInput::onTextChanged(const QString &current)
{
    PipelineInput input{current, caret()};
    if (m_paramSpec)
        input.openForm = m_paramSpec->name;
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
        setHintShown(false);
        showEmoji(r.query);
        return;
    }
    m_emojiOverlay->dismiss();
    setHintShown(r.formattingHint);
}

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
    setHintShown(false);
    const QString q = query.toLower();
    m_slashRows.clear();
    for (const SlashCommand &c : availableSlashCommands())
        if (c.name.mid(1).startsWith(q))
            m_slashRows.append(c);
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

bool MessageInput::showChoices(const QString &text)
{
    m_choices = m_dm ? QList<ArgSuggestion>{} : argSuggestions(m_botCommands, text);
    if (m_choices.isEmpty())
        return false;
    m_mentionOverlay->dismiss();
    m_emojiOverlay->dismiss();
    setHintShown(false);
    m_slashRows.clear();
    QList<OverlayRow> rows;
    for (const ArgSuggestion &c : std::as_const(m_choices)) {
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
    if (usage == m_usageHint)
        return;
    m_usageHint = usage;
    m_usage->setText(usage.value_or(QString()));
    m_usage->setVisible(usage.has_value());
}

void MessageInput::setHintShown(bool shown)
{
    if (!shown) {
        m_hint->hide();
        return;
    }
    if (m_hint->isVisible())
        return;
    QWidget *window = m_box->window();
    if (m_hint->parentWidget() != window)
        m_hint->setParent(window);
    m_hint->setText(
        QStringLiteral("<b>%1:</b>&nbsp; <b>%2</b> &nbsp;<i>%3</i> &nbsp;<s>%4</s> &nbsp;%5 &nbsp;<tt>%6</tt> "
                       "&nbsp;<tt>%7</tt>")
            .arg(i18n::tr(QStringLiteral("formatting_help")).toHtmlEscaped(),
                 i18n::tr(QStringLiteral("formatting_bold")).toHtmlEscaped(),
                 i18n::tr(QStringLiteral("formatting_italic")).toHtmlEscaped(),
                 i18n::tr(QStringLiteral("formatting_strike")).toHtmlEscaped(),
                 i18n::tr(QStringLiteral("formatting_spoiler")).toHtmlEscaped(),
                 i18n::tr(QStringLiteral("formatting_code")).toHtmlEscaped(),
                 i18n::tr(QStringLiteral("formatting_codeblock")).toHtmlEscaped()));
    const QPoint topLeft = m_box->mapTo(window, QPoint(0, 0));
    m_hint->setGeometry(topLeft.x(), std::max(0, topLeft.y() - AutocompleteOverlay::kGap - kHintHeight), m_box->width(),
                        kHintHeight);
    m_hint->show();
    m_hint->raise();
}

void MessageInput::hideOverlays()
{
    m_mentionOverlay->dismiss();
    m_emojiOverlay->dismiss();
    m_slashOverlay->dismiss();
    m_choices.clear();
    setHintShown(false);
}

void MessageInput::selectMention(int index)
{
    if (m_mentionFailure && index >= m_mentionRows.size() && index < m_mentionOverlay->rowCount()) {
        // The list stays open and fills in once the members are read.
        emit mentionRetryRequested();
        return;
    }
    if (index < 0 || index >= m_mentionRows.size())
        return;
    const auto edit = acceptMention(text(), caret(), m_mentionRows[index].name, m_mentions.lowerNames());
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
        const TextEdit edit = acceptChoice(text(), m_choices[index].label);
        m_choices.clear();
        m_slashOverlay->dismiss();
        applyEdit(edit);
    } else {
        const SlashCommand row = m_slashRows[index];
        if (m_handlers.onSlashPicked)
            m_handlers.onSlashPicked(row);
        m_chosenBotId = row.botId;
        m_slashOverlay->dismiss();
        applyEdit(acceptSlashRow(row.name));
    }
    if (m_field->isVisible())
        m_field->setFocus(Qt::OtherFocusReason);
}

std::optional<SlashParamSpec> MessageInput::specFor(const QString &name) const
{
    const QList<BotCommand> bots = m_handlers.onRunBotForm ? m_botList : QList<BotCommand>{};
    return slashParamSpecFor(name, bots, m_chosenBotId, !m_dm, m_permissions);
}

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
        m_paramForm->deleteLater();
        m_paramForm = nullptr;
    }
    m_field->show();
}

void MessageInput::submitParamForm(const QList<SlashValue> &values)
{
    if (!m_paramSpec)
        return;
    if (!m_paramSpec->command) {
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
    if (m_paramForm) {
        m_paramForm->submit();
        return;
    }
    const QString current = text();
    switch (sendDecision(current, bool(m_handlers.onSendAsFile))) {
    case SendDecision::send: {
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
        offerSendAsFile();
        break;
    case SendDecision::refuse:
        if (m_handlers.onNotice)
            m_handlers.onNotice(i18n::trArgs(QStringLiteral("message_too_long"),
                                             {{QStringLiteral("max"), QString::number(kMaxMessageLength)}}));
        break;
    }
}

void MessageInput::offerSendAsFile()
{
    const QString kept = text();
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("send_as_file_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(i18n::tr(QStringLiteral("message_too_long_title")));
    auto *layout = new QVBoxLayout(dialog);
    layout->setSizeConstraint(QLayout::SetFixedSize); // as tall as its wrapped text needs
    auto *body = new QLabel(i18n::trArgs(QStringLiteral("send_as_file_prompt"),
                                         {{QStringLiteral("count"), QString::number(codePointCount(kept))},
                                          {QStringLiteral("max"), QString::number(kMaxMessageLength)}}));
    body->setWordWrap(true);
    body->setFixedWidth(kPromptWidth);
    layout->addWidget(body);
    auto *buttons = new QDialogButtonBox;
    QPushButton *cancel = buttons->addButton(i18n::tr(QStringLiteral("cancel")), QDialogButtonBox::RejectRole);
    QPushButton *send = buttons->addButton(i18n::tr(QStringLiteral("send_as_file")), QDialogButtonBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("send_as_file_cancel"));
    send->setObjectName(QStringLiteral("send_as_file_send"));
    send->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    connect(dialog, &QDialog::finished, this, [this, kept](int result) {
        if (result != QDialog::Accepted || !m_handlers.onSendAsFile)
            return;
        if (m_handlers.onSendAsFile(kept))
            m_field->clear();
        m_field->setFocus(Qt::OtherFocusReason);
    });
    dialog->open();
}

void MessageInput::updateLength(const QString &current)
{
    const int count = codePointCount(current);
    m_length = count;
    const bool over = count >= kCounterFrom;
    if (over || m_counterShown) {
        m_counterShown = over;
        m_counter->setVisible(over);
        m_counter->setText(QStringLiteral("%1/%2").arg(count).arg(kMaxMessageLength));
        QPalette palette = m_counter->palette();
        palette.setColor(QPalette::WindowText,
                         count > kMaxMessageLength ? QColor(0xE5, 0x48, 0x4D) : AppColors::textSecondary());
        m_counter->setPalette(palette);
    }
    updateSendState();
}

void MessageInput::updateSendState()
{
    const bool blocked = m_length > kMaxMessageLength && !m_handlers.onSendAsFile;
    m_send->setEnabled(!rolling() && !blocked && !m_uploading);
}

bool MessageInput::moveIn(AutocompleteOverlay *overlay, QKeyEvent *event, const std::function<void(int)> &accept)
{
    if (!overlay->isShowing() || overlay->rowCount() == 0)
        return false;
    const int count = overlay->rowCount();
    switch (event->key()) {
    case Qt::Key_Down:
        overlay->setSelected((overlay->selected() + 1) % count);
        return true;
    case Qt::Key_Up:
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
    if (moveIn(m_slashOverlay, event, [this](int i) { selectSlash(i); }) ||
        moveIn(m_mentionOverlay, event, [this](int i) { selectMention(i); }) ||
        moveIn(m_emojiOverlay, event, [this](int i) { selectEmoji(i); }))
        return true;
    const int key = event->key();
    if (key == Qt::Key_Escape && editing() && m_handlers.onCancelEditing) {
        m_handlers.onCancelEditing();
        return true;
    }
    if (key == Qt::Key_Up && text().isEmpty() && !rolling()) {
        if (m_handlers.onEditLastOwnMessage)
            m_handlers.onEditLastOwnMessage();
        return true;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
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
            if (key->key() == Qt::Key_Escape && (m_slashOverlay->isShowing() || m_mentionOverlay->isShowing() ||
                                                 m_emojiOverlay->isShowing() || editing()))
                event->accept();
            break;
        }
        case QEvent::FocusIn:
            if (m_handlers.onFocused)
                m_handlers.onFocused();
            break;
        case QEvent::FocusOut: {
            // Another window or a context menu taking the keyboard leaves the lists as they are.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                hideOverlays();
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessageInput::playRollAnimation(const DiceResult &result, std::function<void()> onDone)
{
    if (!isVisible())
        return;
    if (m_rollTimer)
        m_rollTimer->cancel();
    if (m_rollSettle)
        m_rollSettle->cancel();
    const int generation = ++m_rollGeneration;
    m_rollResult = result;
    m_rollDone = std::move(onDone);
    m_rollFaces.clear();
    for (int i = 0; i < result.spec.count; ++i)
        m_rollFaces.append(int(QRandomGenerator::global()->bounded(result.spec.sides)) + 1);
    m_field->setReadOnly(true);
    m_field->setEnabled(false);
    showRoll();
    updateSendState();
    m_rollTimer =
        m_timers.start(this, std::chrono::milliseconds(kRollTick), [this, generation] { rollTick(generation); });
    m_rollSettle = m_timers.start(this, std::chrono::milliseconds(kRollSettle), [this, generation] {
        if (!isVisible() || generation != m_rollGeneration)
            return;
        if (m_rollTimer)
            m_rollTimer->cancel();
        m_rollFaces = m_rollResult->rolls;
        showRoll();
        m_rollSettle = m_timers.start(this, std::chrono::milliseconds(kRollLinger), [this, generation] {
            if (!isVisible() || generation != m_rollGeneration)
                return;
            auto done = std::move(m_rollDone);
            m_rollResult.reset();
            m_rollFaces.clear();
            m_rollDone = nullptr;
            m_roll->hide();
            m_field->setEnabled(true);
            m_field->setReadOnly(false);
            updateSendState();
            if (done)
                done();
        });
    });
}

void MessageInput::rollTick(int generation)
{
    if (!isVisible() || generation != m_rollGeneration || !m_rollResult)
        return;
    for (int &face : m_rollFaces)
        face = int(QRandomGenerator::global()->bounded(m_rollResult->spec.sides)) + 1;
    showRoll();
    m_rollTimer =
        m_timers.start(this, std::chrono::milliseconds(kRollTick), [this, generation] { rollTick(generation); });
}

void MessageInput::showRoll()
{
    QStringList chips;
    for (int i = 0; i < std::min(int(m_rollFaces.size()), kMaxRollChips); ++i)
        chips.append(QStringLiteral("[%1]").arg(m_rollFaces[i]));
    if (m_rollFaces.size() > kMaxRollChips)
        chips.append(QStringLiteral("+%1").arg(m_rollFaces.size() - kMaxRollChips));
    m_roll->setText(QStringLiteral("🎲 ") + i18n::tr(QStringLiteral("rolling_dice")) + QStringLiteral("   ") +
                    chips.join(QLatin1Char(' ')));
    m_roll->setGeometry(m_box->rect());
    m_roll->show();
    m_roll->raise();
}
