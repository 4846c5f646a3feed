/*
 * Shows a slash command as a row of input boxes, one per parameter value, with suggestion chips
 * above them. The model holds the texts, the focused box, the highlight and the missing mark; the
 * widgets are written from it. An edit or key changes the model first, then `rebuildBoxes` adds
 * boxes for new values and `refresh` redraws texts, borders and chips. `submit` emits the values
 * and blocks further submits until the owner calls `finishSubmit`. Leaving the form emits
 * `exitRequested` with a line of text.
 */
#include "features/composer/param_form_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

using namespace composer;

namespace {

constexpr int kMinBoxWidth = 48;
constexpr int kGap = 6;

QString boxStyle(const QString &border)
{
    return QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; padding: 4px 6px; }").arg(border);
}

} // namespace

// `rebuildBoxes` comes last because it uses the row, the chip layout and the close button made
// before it. The title takes position 0 of the row, which is why box cells start at 1.
ParamFormWidget::ParamFormWidget(SlashParamSpec spec, QStringList memberNames, QStringList roleNames, QWidget *parent)
    : QWidget(parent), m_model(std::move(spec), std::move(memberNames), std::move(roleNames))
{
    setObjectName(QStringLiteral("slash_param_form"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_chipRow = new QWidget;
    m_chips = new QHBoxLayout(m_chipRow);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(kGap);
    column->addWidget(m_chipRow);
    auto *rowHost = new QWidget;
    m_row = new QHBoxLayout(rowHost);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(kGap);
    m_title = new QLabel(QLatin1Char('/') + m_model.spec().name);
    m_title->setObjectName(QStringLiteral("slash_param_title"));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, AppColors::primary());
    m_title->setPalette(titlePalette);
    m_row->addWidget(m_title);
    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("slash_param_close"));
    m_close->setText(QStringLiteral("×"));
    m_close->setToolTip(i18n::tr(QStringLiteral("close")));
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QToolButton::clicked, this, [this] { Q_EMIT exitRequested(m_model.currentLine()); });
    column->addWidget(rowHost);
    rebuildBoxes();
}

// Brings the boxes up to the number of model values. With two boxes and three values, the new box
// gets index 2 and its cell row position 3, after the title and two cells. Every box then reads
// the value at its own index, so the model must never hold fewer values than there are boxes.
void ParamFormWidget::rebuildBoxes()
{
    const QList<SlashValue> &values = m_model.values();
    while (m_boxes.size() < values.size()) {
        const int index = int(m_boxes.size());
        const SlashParam &param = values[index].param;
        auto *label = new QLabel(param.name + (!param.required && !param.repeats ? QStringLiteral("?") : QString()));
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, param.required ? AppColors::textSecondary() : AppColors::textTertiary());
        label->setPalette(lp);
        QFont small = label->font();
        small.setPixelSize(10);
        label->setFont(small);
        auto *edit = new QLineEdit;
        edit->setMinimumWidth(kMinBoxWidth);
        edit->installEventFilter(this);
        // The index is looked up at each edit instead of being captured, so it follows the box's
        // current place in the list.
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString &text) {
            if (!m_syncing)
                onEdited(int(m_boxes.indexOf(edit)), text);
        });
        auto *cell = new QWidget;
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(1);
        cellLayout->addWidget(label);
        cellLayout->addWidget(edit);
        // Boxes are only ever added: a new one goes right after the box it follows.
        m_boxes.insert(index, edit);
        m_labels.insert(index, label);
        m_row->insertWidget(1 + index, cell);
        cell->show(); // at once, so a new box can take the focus now
    }
    // Box order follows the model: names and texts are written from it by index.
    for (int i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i]->setObjectName(QStringLiteral("slash_param_%1").arg(i));
        const SlashParam &param = values[i].param;
        m_labels[i]->setText(param.name + (!param.required && !param.repeats ? QStringLiteral("?") : QString()));
    }
    m_row->removeWidget(m_close); // keeps the close button last
    m_row->addWidget(m_close);
    refresh();
}

// Writes the model's state to the widgets and makes the chips anew. It does not add boxes, so
// after a change that may add values call `rebuildBoxes`, which ends here.
void ParamFormWidget::refresh()
{
    m_syncing = true;
    const QList<SlashValue> &values = m_model.values();
    for (int i = 0; i < m_boxes.size(); ++i) {
        // Only differing text is written, because `setText` moves the cursor to the end and would
        // disturb typing in the middle of a box.
        if (m_boxes[i]->text() != values[i].text)
            m_boxes[i]->setText(values[i].text);
        const bool missing = m_model.missing() == i;
        const bool focused = m_model.focused() == i;
        // The missing mark beats the focus colour, so a box that is both stays red.
        m_boxes[i]->setStyleSheet(boxStyle(missing   ? QStringLiteral("#e5484d")
                                           : focused ? AppColors::primary().name()
                                                     : AppColors::divider().name()));
        m_boxes[i]->setProperty("missing", missing);
    }
    m_syncing = false;

    while (QLayoutItem *item = m_chips->takeAt(0)) {
        if (QWidget *chip = item->widget()) {
            // Hidden at once, since `deleteLater` leaves the old chip alive until control returns
            // to the event loop.
            chip->hide();
            chip->deleteLater(); // a chip may be the one being clicked
        }
        // `takeAt` hands over the layout item, which is separate from its widget. The trailing
        // stretch has no widget and is only deleted here.
        delete item;
    }
    const QStringList suggestions = m_model.suggestions(m_model.focused());
    for (int i = 0; i < suggestions.size(); ++i) {
        auto *chip = new QToolButton;
        chip->setObjectName(QStringLiteral("slash_suggestion_%1").arg(i));
        chip->setText(suggestions[i]);
        // A chip takes no focus, so clicking it leaves the keyboard in the box being filled.
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setAutoRaise(true);
        if (i == m_model.highlight())
            chip->setStyleSheet(
                QStringLiteral("QToolButton { color: %1; background: %2; border-radius: 6px; }")
                    .arg(AppColors::primary().name(), AppColors::glowPrimary(0.12).name(QColor::HexArgb)));
        connect(chip, &QToolButton::clicked, this, [this, i] {
            const int box = m_model.focused();
            m_model.focus(box);
            while (m_model.highlight() != i)
                m_model.moveHighlight(1);
            m_model.acceptSuggestion(box);
            rebuildBoxes();
            // The count is read after the rebuild, so a box added by the accepted value can be
            // reached. From the last of three boxes, min(3, 2) stays on box 2.
            focusBox(std::min(box + 1, boxCount() - 1));
        });
        m_chips->addWidget(chip);
        chip->show();
    }
    m_chips->addStretch(1);
    m_chipRow->setVisible(!suggestions.isEmpty());
}

void ParamFormWidget::focusCurrent()
{
    focusBox(m_model.focused());
}

// An index outside the list, such as -1 when stepping back from the first box, yields null and
// changes nothing. The model is told first, so the FocusIn event finds the index already current
// and skips its own refresh.
void ParamFormWidget::focusBox(int index)
{
    QLineEdit *edit = m_boxes.value(index);
    if (!edit)
        return;
    m_model.focus(index);
    edit->setFocus(Qt::OtherFocusReason);
    edit->setCursorPosition(int(edit->text().size()));
    refresh();
}

void ParamFormWidget::onEdited(int index, const QString &text)
{
    if (index < 0)
        return;
    const int before = boxCount();
    const int focus = m_model.setText(index, text);
    rebuildBoxes();
    // The focus moves only if the model names another box or a box was added. Calling `focusBox`
    // on each keystroke would throw the cursor to the end of the text.
    if (focus != index || boxCount() != before)
        focusBox(focus);
}

void ParamFormWidget::submit()
{
    if (m_running)
        return;
    if (const auto missing = m_model.checkMissing()) {
        refresh();
        focusBox(*missing);
        return;
    }
    // Set before the signal, so a receiver that calls `finishSubmit` directly from its slot still
    // leaves the form ready for the next submit.
    m_running = true;
    Q_EMIT submitRequested(m_model.values());
}

// Must follow each `submitRequested`, or `submit` keeps returning early. With a box index it also
// marks that box and puts the focus where the model then points.
void ParamFormWidget::finishSubmit(std::optional<int> markBox)
{
    m_running = false;
    if (!markBox)
        return;
    m_model.markMissing(*markBox);
    refresh();
    focusBox(m_model.focused());
}

bool ParamFormWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int index = int(m_boxes.indexOf(static_cast<QLineEdit *>(watched)));
        if (index >= 0 && handleKey(index, static_cast<QKeyEvent *>(event)))
            return true;
    } else if (event->type() == QEvent::FocusIn) {
        // Catches focus that arrives without `focusBox`, such as a mouse click, so that the chips
        // shown belong to the box in use.
        const int index = int(m_boxes.indexOf(static_cast<QLineEdit *>(watched)));
        if (index >= 0 && index != m_model.focused()) {
            m_model.focus(index);
            refresh();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// True swallows the key, so neither the line edit nor Qt's own Tab handling sees it; false lets
// the box treat it as usual.
bool ParamFormWidget::handleKey(int index, QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    QLineEdit *edit = m_boxes[index];
    switch (event->key()) {
    case Qt::Key_Backtab:
        focusBox(index - 1);
        return true;
    case Qt::Key_Tab:
        if (shift) {
            focusBox(index - 1);
            return true;
        }
        m_model.focus(index);
        if (m_model.acceptSuggestion(index))
            rebuildBoxes();
        // Stops at the last box: with two boxes, Tab in box 1 gives min(2, 1) = 1. If accepting
        // the suggestion added a third, it gives min(2, 2) = 2.
        focusBox(std::min(index + 1, boxCount() - 1));
        return true;
    case Qt::Key_Down:
        m_model.moveHighlight(1);
        refresh();
        return true;
    case Qt::Key_Right:
        // Right moves the highlight only from the end of the text. In "ab" with the cursor at 1,
        // it is still an ordinary cursor move.
        if (edit->cursorPosition() < edit->text().size())
            return false;
        m_model.moveHighlight(1);
        refresh();
        return true;
    case Qt::Key_Up:
        m_model.moveHighlight(-1);
        refresh();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (shift)
            return true;
        // A free text parameter is submitted as typed; for other kinds Enter first tries to accept
        // the suggestion.
        if (m_model.values()[index].param.kind != SlashParamKind::text && m_model.acceptSuggestion(index))
            rebuildBoxes();
        submit();
        return true;
    case Qt::Key_Escape:
        Q_EMIT exitRequested(m_model.currentLine());
        return true;
    case Qt::Key_Backspace:
        // Backspace leaves a box only when it is empty: from the first box it ends the form with
        // the bare line, from a later one it steps back.
        if (!edit->text().isEmpty())
            return false;
        if (index == 0)
            Q_EMIT exitRequested(m_model.bareLine());
        else
            focusBox(index - 1);
        return true;
    default:
        return false;
    }
}
