#pragma once
// The composer under a channel or direct-message view: the field with its keys, the completion
// lists, the inline parameter form, the length counter, the send button and the dice roll. The
// host owns what it edits (the field's document, so a draft keeper sees every change) and does
// the sending; the composer tells it through the handlers below.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/composer/autocomplete.h"
#include "core/composer/bot_commands.h"
#include "core/composer/param_form.h"
#include "core/models/sticker.h"
#include "core/utils/media/attachment_helpers.h"
#include "core/utils/text/dice_roller.h"
#include "features/composer/composer_dice_roll.h"
#include "features/composer/composer_notice.h"
#include "features/composer/formatting_hint.h"

class AttachmentStrip;
class ComposerEmojiDock;
class AutocompleteOverlay;
class ComposerField;
class ParamFormWidget;
class PickerButtons;
class QLabel;
class QToolButton;
class QUrl;
class SessionContext;
class TimerHandle;

struct MessageInputHandlers
{
    std::function<void()> onSend; // sends the field's text as it is now
    // Takes an over-long text as a file; true when the host took it (the field is then cleared).
    std::function<bool(const QString &)> onSendAsFile;
    std::function<void()> onEditLastOwnMessage;
    // Esc in edit mode (no list open) and the editing bar's close button.
    std::function<void()> onCancelEditing;
    std::function<void(const QByteArray &, const QString &, const QString &)> onInsertContent;
    // Given: Ctrl+V pastes a clipboard image as an attachment (bytes, file name).
    std::function<void(const QByteArray &, const QString &)> onPasteImage;
    // Files pasted from the clipboard (local files, as a file manager copies them).
    std::function<void(const QList<QUrl> &)> onPasteFiles;
    std::function<void()> onPickFile;
    std::function<void()> onCreatePoll; // also lists "/poll"
    // The address of the GIF picked in the GIF picker; without it the GIF button is hidden.
    std::function<void(const QString &)> onAttachGif;
    // The sticker picked in the sticker picker; without it the sticker button is hidden.
    std::function<void(const Sticker &)> onSendSticker;
    // The remove button of the staged attachment at that index.
    std::function<void(int)> onRemoveAttachment;
    std::function<void()> onFocused;
    std::function<void(const composer::SlashCommand &)> onSlashPicked;
    // Runs a bot command from the form; answers the refused option's name, or none when it ran.
    std::function<QCoro::Task<std::optional<QString>>(BotCommand, QMap<QString, QString>)> onRunBotForm;
    // Custom emoji shortcodes to tokens before sending.
    std::function<QString(const QString &)> resolveShortcodes;
    // A short text for the user (a snack bar in the host).
    std::function<void(const QString &)> onNotice;
};

class TimerSource;

class MessageInput : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRollTick = ComposerDiceRoll::kTick;
    static constexpr int kRollSettle = ComposerDiceRoll::kSettle;
    static constexpr int kRollLinger = ComposerDiceRoll::kLinger;
    static constexpr int kMaxRollChips = ComposerDiceRoll::kMaxChips;
    static constexpr std::chrono::milliseconds kNoticeLife = ComposerNotice::kLife;
    // px: a window narrower than this folds the composer's actions into the "+" menu.
    static constexpr int kNarrowWindow = 600;

    // `timers` runs the notice's life and the dice roll (the session's, or a test's manual ones).
    explicit MessageInput(TimerSource &timers, QWidget *parent = nullptr);
    ~MessageInput() override;

    MessageInputHandlers &handlers() { return m_handlers; }
    ComposerField *field() const { return m_field; }
    // Once per input, when its view first shows for a conversation the user just opened: the
    // field takes the keyboard, unless another text field of the window holds it or the window
    // is not the active one.
    void focusOnOpen();
    QString text() const;
    // Replaces the whole text, caret at the end (the pipeline runs on it).
    void setText(const QString &text);

    // The field's placeholder; `narrowHint`, when given, in a narrow window.
    void setHintText(const QString &hint, const QString &narrowHint = QString());
    void setDm(bool dm);
    void setPermissions(qint64 permissions);
    // The "@" list. With `failure` (the line saying why the member list could not be read) the
    // list ends with that line and a retry row, whose choice emits mentionRetryRequested.
    void setMentionSuggestions(QList<composer::MentionSuggestion> suggestions,
                               std::optional<QString> failure = std::nullopt);
    void setBotCommands(Json commands);
    // Custom emoji the emoji list offers first: (name, token).
    void setCustomEmoji(QList<std::pair<QString, QString>> emoji);
    void setEditing(bool editing);
    bool editing() const;
    void setUploading(bool uploading);
    // The files staged for the next message, shown as chips above the field.
    void setAttachments(const QList<PendingAttachment> &attachments);
    // Shows the view's typing line right above the field, under the staged files.
    void setTypingLine(QWidget *line);
    // Adds the emoji, sticker and GIF buttons, whose pickers read `session`; the sticker and GIF
    // buttons show only for the handlers given by then.
    void setPickers(SessionContext &session);
    // Shows the "+", GIF and sticker buttons for the handlers given now and the window's width.
    void refreshActions();
    // The window is narrower than kNarrowWindow: the picker buttons live in the "+" menu, and
    // while the field has the focus the actions fold behind the "show actions" chevron.
    bool narrow() const;
    bool actionsExpanded() const { return m_actionsExpanded; }
    void setActionsExpanded(bool expanded);
    // GIFs are offered: the host takes them and the app is not in offgrid mode.
    bool offersGifs() const;
    // The emoji picker: anchored at its button in a wide window; docked under the composer in a
    // narrow one, where it opens or closes and takes the focus from the field while open.
    void toggleEmojiPicker();
    // The docked picker while it is open (null otherwise), and the height it keeps.
    ComposerEmojiDock *emojiDock() const { return m_emojiDock; }
    std::optional<int> emojiDockHeight() const { return m_emojiDockHeight; }

    // Plays the dice roll and calls onDone when it ends; a newer roll supersedes it.
    void playRollAnimation(const DiceResult &result, std::function<void()> onDone);
    bool rolling() const { return m_roll->rolling(); }
    const QList<int> &rollFaces() const { return m_roll->faces(); }

    // State a host or a test reads.
    AutocompleteOverlay *mentionOverlay() const { return m_mentionOverlay; }
    const std::optional<QString> &mentionFailure() const { return m_mentionFailure; }
    AutocompleteOverlay *emojiOverlay() const { return m_emojiOverlay; }
    AutocompleteOverlay *slashOverlay() const { return m_slashOverlay; }
    QLabel *formattingHint() const { return m_hint; }
    ParamFormWidget *paramForm() const { return m_paramForm; }
    QLabel *usageLine() const { return m_usage; }
    QLabel *counter() const { return m_counter; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *plusButton() const { return m_plus; }
    QToolButton *showActionsButton() const { return m_showActions; }
    PickerButtons *pickers() const { return m_pickers; }
    AttachmentStrip *attachmentStrip() const { return m_strip; }
    QWidget *box() const { return m_box; }
    QList<composer::SlashCommand> availableSlashCommands() const;

    // A line above the composer for 6 s (red for a failure).
    void showNotice(const QString &text, bool error);
    QLabel *notice() const { return m_notice; }

    // Send button and Enter.
    void handleSend();
    void hideOverlays();
    // Puts a picked emoji in at the caret (at the end without one) and focuses the field.
    void insertAtCaret(const QString &text, bool focus = true);

Q_SIGNALS:
    void mentionRetryRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend QCoro::Task<> submitBotForm(QPointer<MessageInput> self, composer::SlashParamSpec spec,
                                       QList<composer::SlashValue> values);

    int caret() const;
    void focusChanged(bool focused, Qt::FocusReason reason);
    void watchWindow();
    void closeEmojiDock();
    void placeEmojiDock();
    void fieldChanged();
    void onTextChanged(const QString &current);
    void applyEdit(const composer::TextEdit &edit);
    bool handleKey(QKeyEvent *event);
    bool moveIn(AutocompleteOverlay *overlay, QKeyEvent *event, const std::function<void(int)> &accept);

    void showMentions(const QString &query);
    void showEmoji(const QString &query);
    void showSlash(const QString &query);
    bool showChoices(const QString &text);
    void updateUsage(const QString &text);
    void selectMention(int index);
    void selectEmoji(int index);
    void selectSlash(int index);

    bool openParamForm(const QString &name);
    void closeParamForm();
    void submitParamForm(const QList<composer::SlashValue> &values);
    void exitParamForm(const QString &line);
    std::optional<composer::SlashParamSpec> specFor(const QString &name) const;

    void updateLength(const QString &current);
    void updateSendState();

    MessageInputHandlers m_handlers;
    ComposerField *m_field = nullptr;
    QWidget *m_box = nullptr;
    QWidget *m_editingBar = nullptr;
    QLabel *m_usage = nullptr;
    ComposerNotice *m_notice = nullptr;
    TimerSource &m_timers;
    QLabel *m_counter = nullptr;
    QToolButton *m_plus = nullptr;
    QToolButton *m_showActions = nullptr;
    QPointer<QWidget> m_window;         // whose width decides narrow
    QPointer<SessionContext> m_session; // given with the pickers
    bool m_actionsExpanded = true;
    ComposerEmojiDock *m_emojiDock = nullptr;
    std::optional<int> m_emojiDockHeight; // kept once the dock first opened
    QString m_hintWide;
    QString m_hintNarrow;
    PickerButtons *m_pickers = nullptr;
    AttachmentStrip *m_strip = nullptr;
    QToolButton *m_send = nullptr;
    ComposerDiceRoll *m_roll = nullptr;
    FormattingHint *m_hint = nullptr;
    AutocompleteOverlay *m_mentionOverlay = nullptr;
    AutocompleteOverlay *m_emojiOverlay = nullptr;
    AutocompleteOverlay *m_slashOverlay = nullptr;
    ParamFormWidget *m_paramForm = nullptr;
    std::optional<composer::SlashParamSpec> m_paramSpec;

    bool m_dm = false;
    bool m_uploading = false;
    bool m_focusedOnOpen = false;
    qint64 m_permissions = 0;
    composer::MentionIndex m_mentions;
    std::optional<QString> m_mentionFailure;
    QString m_mentionQuery; // of the "@" list shown
    Json m_botCommands = Json::array();
    QList<BotCommand> m_botList;
    QList<std::pair<QString, QString>> m_customEmoji;
    QList<composer::EmojiCandidate> m_emojiRows;
    QList<composer::MentionSuggestion> m_mentionRows;
    QList<composer::SlashCommand> m_slashRows;
    QList<composer::ArgSuggestion> m_choices;
    std::optional<QString> m_chosenBotId;
    std::optional<QString> m_usageHint;
    bool m_applying = false;
    bool m_counterShown = false;
    // The field's text and selection the steps last ran for.
    struct FieldState
    {
        int revision = -1;
        int anchor = -1;
        int position = -1;
        bool operator==(const FieldState &) const = default;
    };
    FieldState m_seen;
    int m_length = 0; // code points of the text
};
