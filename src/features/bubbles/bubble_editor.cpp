/*
 * Edits a message in place and shows a message's earlier versions. The editor turns the stored
 * content into field text with startEdit() when built; save() turns the field text back with
 * editResult() and starts sendEdit(), which locks the controls until the send has answered.
 * closed() and heightChanged() are how the editor reports to its owner, as it does not remove or
 * resize itself. The history dialog starts loadHistory() from its constructor and swaps a loader
 * page for the entries when the answer comes. Both coroutines hold an owner guard and test it
 * after waiting, because the widget may be gone by then.
 */
#include "features/bubbles/bubble_editor.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/tips/loaders.h"
#include "kit/theme/app_theme.h"
#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace bubbles {
namespace {

constexpr QColor kEditorFill{0x12, 0x12, 0x2A};
constexpr int kEditorPadding = 8; // px
constexpr int kEditorRadius = 8;  // px
constexpr int kButtonGap = 4;     // px
constexpr int kFieldGap = 6;      // px, between the field and the buttons
constexpr int kMinFieldLines = 1;
constexpr Glyph kCloseGlyph{0xe5cd};

QLabel *textLabel(const QString &text, int px, int weight, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Message text passes through here, so anything in it that looks like HTML must appear as
    // typed and not be rendered.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(TextStyleSpec{qreal(px), weight}.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // The line is nothing but its filled background; without this flag the Window colour set below
    // would not be painted.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppColors::onSurface12());
    line->setPalette(palette);
    return line;
}

} // namespace

// m_start is computed from the member m_content, not from the parameter, which has already been
// moved from. This relies on m_content being declared before m_start in the class, since members
// are initialised in declaration order.
BubbleEditor::BubbleEditor(QString messageId, QString content, Send send, Resolve resolve, QWidget *parent)
    : QWidget(parent), m_messageId(std::move(messageId)), m_content(std::move(content)), m_start(startEdit(m_content)),
      m_send(std::move(send)), m_resolve(std::move(resolve)), m_field(new QPlainTextEdit(this)),
      m_cancel(new QPushButton(i18n::tr(QStringLiteral("cancel")), this)),
      m_save(new QPushButton(i18n::tr(QStringLiteral("save")), this)), m_error(new QLabel(this))
{
    setObjectName(QStringLiteral("bubble-editor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kEditorPadding, kEditorPadding, kEditorPadding, kEditorPadding);
    column->setSpacing(kFieldGap);
    m_field->setObjectName(QStringLiteral("edit-field"));
    m_field->setFont(TextStyleSpec{14, 400}.font());
    m_field->setPlainText(m_start.fieldText);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setFrameShape(QFrame::NoFrame);
    // Lets eventFilter() see key presses before the field does, so that Enter can save instead of
    // breaking the line.
    m_field->installEventFilter(this);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, AppColors::inputFill());
    palette.setColor(QPalette::Text, AppColors::pick(Qt::white, QColor(0xFF1E1F22)));
    m_field->setPalette(palette);
    column->addWidget(m_field);
    m_error->setObjectName(QStringLiteral("edit-error"));
    m_error->setWordWrap(true);
    m_error->setFont(TextStyleSpec{12, 400}.font());
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, AppColors::danger());
    m_error->setPalette(errorPalette);
    m_error->hide();
    column->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kButtonGap);
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("edit-cancel"));
    m_save->setObjectName(QStringLiteral("edit-save"));
    m_cancel->setFlat(true);
    QPalette cancelPalette = m_cancel->palette();
    cancelPalette.setColor(QPalette::ButtonText, AppColors::textSecondaryHigh());
    m_cancel->setPalette(cancelPalette);
    m_save->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:4px;"
                                         "padding:4px 12px;}QPushButton:disabled{color:rgba(255,255,255,128);}")
                              .arg(AppColors::primary().name()));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &BubbleEditor::cancel);
    connect(m_save, &QPushButton::clicked, this, &BubbleEditor::save);
    // Connected after setPlainText() above, so filling in the starting text emits no
    // heightChanged() from the constructor. updateGeometry() tells a parent layout, the signal
    // tells an owner that places the editor itself.
    connect(m_field->document(), &QTextDocument::contentsChanged, this, [this] {
        updateGeometry();
        emit heightChanged();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_field->setFocus();
}

int BubbleEditor::heightForWidth(int width) const
{
    // A width of 300 gives 300 - 16 - 8 = 276 px for the text; below a width of 64 the floor of 40
    // px takes over.
    const int fieldWidth = std::max(40, width - 2 * kEditorPadding - 8);
    QTextDocument *doc = m_field->document();
    doc->setTextWidth(fieldWidth);
    const QFontMetrics fm(m_field->font());
    const int lines = std::max(kMinFieldLines, 1);
    const int fieldHeight = std::max(int(std::ceil(doc->size().height())) + 8, fm.lineSpacing() * lines + 8);
    // The error line takes room, with its gap, only while it is visible, which is why sendEdit()
    // announces a new height after showing it.
    const int errorHeight = m_error->isVisible() ? m_error->heightForWidth(width - 2 * kEditorPadding) + kFieldGap : 0;
    return 2 * kEditorPadding + fieldHeight + kFieldGap + m_save->sizeHint().height() + errorHeight;
}

bool BubbleEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Key_Return is the main key and Key_Enter the keypad's. Shift alone lets the key through
        // to the field; with Ctrl or Alt it still saves.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            save();
            // Swallows the key, so no line break reaches the text, even when save() returned at
            // once because a send is under way.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BubbleEditor::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kEditorFill);
    p.drawRoundedRect(QRectF(rect()), kEditorRadius, kEditorRadius);
}

// The flag matters as much as the disabled buttons: save() and cancel() are public and Enter calls
// save() directly, so both test m_saving. The field becomes read-only, not disabled, and its text
// can still be selected.
void BubbleEditor::setSaving(bool saving)
{
    m_saving = saving;
    m_field->setReadOnly(saving);
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
}

void BubbleEditor::cancel()
{
    // While a send is under way its answer decides whether the editor closes or shows the error.
    if (m_saving)
        return;
    emit closed();
}

void BubbleEditor::save()
{
    if (m_saving)
        return;
    const auto result = editResult(m_field->toPlainText(), m_content, m_start, m_resolve);
    // No result, or no function to send with, ends the edit without a request.
    if (!result || !m_send) {
        emit closed();
        return;
    }
    // The task runs at once up to its first wait, so m_saving is already set when this returns and
    // a second Enter does nothing.
    async::detach(this, sendEdit(*result), "sending an edit");
}

// The content is taken by value so that the coroutine keeps its own copy while it waits.
QCoro::Task<> BubbleEditor::sendEdit(QString content)
{
    async::OwnerGuard guard(this);
    setSaving(true);
    m_error->hide();
    auto send = m_send(m_messageId, content);
    const bool sent = co_await std::move(send);
    // The editor may have been destroyed during the wait; no member may be touched before this
    // test.
    if (!guard)
        co_return;
    setSaving(false);
    if (sent) {
        // Emitted last, after the controls are unlocked: the owner may remove the editor in
        // answer, so nothing of it is used afterwards.
        emit closed();
        co_return;
    }
    // A failed edit keeps the typed text and the unlocked controls, so saving again retries it.
    m_error->setText(i18n::tr(QStringLiteral("edit_failed")));
    m_error->show();
    updateGeometry();
    emit heightChanged();
}

EditHistoryDialog::EditHistoryDialog(QString messageId, QString currentContent, Load load, QWidget *parent)
    : QDialog(parent), m_messageId(std::move(messageId)), m_current(std::move(currentContent)), m_load(std::move(load)),
      m_body(new QStackedWidget), m_entries(new QWidget)
{
    setObjectName(QStringLiteral("edit-history"));
    // Closing deletes the dialog, even with a load still running; the guard in loadHistory()
    // covers that case.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(i18n::tr(QStringLiteral("edit_history")));
    const QWidget *window = parent ? parent->window() : nullptr;
    // Measured on the parent's window, not the screen. Without a parent this stays false, so the
    // full-screen branch below can use window without a null test.
    m_fullScreen = window && window->width() < kHistoryDialogMinWidth;

    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CustomLoader(24, AppColors::primary(), loading), 0, Qt::AlignCenter);
    // The page order counts: the loader is page 0, which the stack shows first, and the entries
    // are page 1, which showEntries() selects by number.
    m_body->addWidget(loading);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("edit-history-entries"));
    // Stretches the entries to the width of the scroll area, so long texts wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_entries);
    m_body->addWidget(scroll);

    auto *outer = new QVBoxLayout(this);
    if (m_fullScreen) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(8, 8, 16, 8);
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("edit-history-close"));
        close->setAutoRaise(true);
        close->setFont(glyph::iconFont(22));
        close->setText(QString(QChar(kCloseGlyph.code)));
        // The button's text is a bare icon character, which a screen reader could not speak.
        close->setAccessibleName(i18n::tr(QStringLiteral("close")));
        connect(close, &QToolButton::clicked, this, &QDialog::reject);
        bar->addWidget(close);
        bar->addWidget(textLabel(i18n::tr(QStringLiteral("edit_history")), 18, 700, AppColors::onSurface(), this), 1);
        outer->addLayout(bar);
        outer->addWidget(divider(this));
        auto *padded = new QVBoxLayout;
        padded->setContentsMargins(16, 16, 16, 16);
        padded->addWidget(m_body, 1);
        outer->addLayout(padded, 1);
        setGeometry(window->geometry());
    } else {
        outer->addWidget(textLabel(i18n::tr(QStringLiteral("edit_history")), 18, 700, AppColors::onSurface(), this));
        m_body->setFixedWidth(kHistoryDialogWidth);
        outer->addWidget(m_body, 1);
        auto *buttons = new QDialogButtonBox(this);
        auto *close = buttons->addButton(i18n::tr(QStringLiteral("close")), QDialogButtonBox::RejectRole);
        close->setObjectName(QStringLiteral("edit-history-close"));
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        outer->addWidget(buttons);
    }
    // Must stay last. Without a load function nothing waits, and showEntries() then runs inside
    // this constructor and needs both pages in place.
    async::detach(this, loadHistory(), "loading the edit history");
}

QCoro::Task<> EditHistoryDialog::loadHistory()
{
    async::OwnerGuard guard(this);
    // Stays empty without a load function, which shows the same notice as a message that has no
    // earlier versions.
    QList<Json> edits;
    if (m_load) {
        auto load = m_load(m_messageId);
        edits = co_await std::move(load);
    }
    if (!guard)
        co_return;
    showEntries(edits);
}

// Runs once per dialog, as it gives m_entries its layout. Edits appear in the order received, two
// labels each: two edits give time, text, divider, time, text, divider, then the heading and the
// current text. An empty list gives the notice alone, without the current text.
void EditHistoryDialog::showEntries(const QList<Json> &edits)
{
    m_loading = false;
    auto *column = new QVBoxLayout(m_entries);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (edits.isEmpty()) {
        column->addWidget(
            textLabel(i18n::tr(QStringLiteral("no_edit_history")), 14, 400, AppColors::onSurface70(), m_entries));
    } else {
        for (qsizetype i = 0; i < edits.size(); ++i) {
            if (i > 0)
                column->addWidget(divider(m_entries));
            column->addWidget(textLabel(historyTimeLabel(edits[i]), 12, 400, AppColors::textSecondary(), m_entries));
            column->addWidget(textLabel(historyOldContent(edits[i]), 14, 400, AppColors::onSurface(), m_entries));
        }
        column->addWidget(divider(m_entries));
        column->addWidget(textLabel(i18n::tr(QStringLiteral("edit_history_current")), 12, 700,
                                    AppColors::textSecondary(), m_entries));
        column->addWidget(textLabel(m_current, 14, 400, AppColors::onSurface(), m_entries));
    }
    // Takes up the spare height, so a short history stays at the top.
    column->addStretch(1);
    m_body->setCurrentIndex(1);
}

QStringList EditHistoryDialog::shownTexts() const
{
    QStringList out;
    // The labels are created in display order as direct children of m_entries, so the child order
    // is the reading order. Dividers are plain frames and are not matched; two edits give 2 * 2 +
    // 2 = 6 texts. Before the entries arrive the list is empty.
    for (const QLabel *label : m_entries->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        out << label->text();
    return out;
}

} // namespace bubbles
