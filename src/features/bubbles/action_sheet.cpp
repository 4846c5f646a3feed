/*
 * Turns a list of commands into a column of buttons, each wired to report its own command through
 * a signal, and for the full sheet adds a strip of reaction buttons and a last row for all emoji.
 * The buttons are kept in the order of the rows, which is how one is found again later. Colours
 * and labels are read once while building, so an open sheet keeps those it was made with. The
 * clipboard functions at the end are independent of the widget and judge success by reading back
 * what they wrote.
 */
#include "features/bubbles/action_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph.h"
#include "kit/theme/app_theme.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace bubbles {
namespace {

constexpr int kSideInset = 16;    // px
constexpr int kRowIcon = 20;      // px
constexpr int kReactionText = 24; // px
constexpr int kCellGap = 4;       // px

// The two pin rows choose their icon by separate flags, pinnedForMe and pinned, so one can show
// the pinned state while the other does not. There is no default case: the return after the switch
// is reached only by a value outside the enum, and gives an empty glyph.
Glyph glyphOf(SheetRow row, const SheetInputs &in)
{
    switch (row) {
    case SheetRow::reply:
        return Glyph{0xe15e};
    case SheetRow::copy:
        return Glyph{0xe14d};
    case SheetRow::forward:
        return Glyph{0xe154};
    case SheetRow::copyImage:
        return Glyph{0xe3f4};
    case SheetRow::downloadImage:
        return Glyph{0xf090};
    case SheetRow::edit:
        return Glyph{0xe3c9};
    case SheetRow::pinForMe:
        return in.pinnedForMe ? Glyph{0xf10d} : Glyph{0xf10e};
    case SheetRow::copyLink:
        return Glyph{0xe157};
    case SheetRow::pin:
        return in.pinned ? Glyph{0xf10d} : Glyph{0xf10e};
    case SheetRow::report:
        return Glyph{0xe153};
    case SheetRow::remove:
        return glyphs::deleteOutline;
    }
    return {};
}

// The icon and the label are child widgets, so the button's own text stays empty. That is why the
// accessible name is set by hand, and why a minimum height is: a QPushButton takes its size hint
// from its own text and icon, not from a layout laid on it. An icon of 20 px with margins of 8 px
// above and below needs 36, which fits in the 40.
QPushButton *rowButton(const QString &icon, const QString &label, const QColor &colour, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(8);
    auto *glyph = new QLabel(icon, button);
    glyph->setFont(glyph::iconFont(kRowIcon));
    auto *text = new QLabel(label, button);
    text->setFont(TextStyleSpec{14, 400}.font());
    for (QLabel *l : {glyph, text}) {
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, colour);
        l->setPalette(palette);
        // Lets presses and hovering go straight to the button beneath instead of to the label.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    row->addWidget(glyph);
    row->addWidget(text, 1);
    button->setAccessibleName(label);
    button->setMinimumHeight(40);
    return button;
}

QFrame *hairline(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // The line is nothing but its filled background; without this the palette colour set below
    // would not be painted.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppColors::divider());
    line->setPalette(palette);
    return line;
}

} // namespace

BubbleActionSheet::BubbleActionSheet(const QList<SheetRow> &rows, const SheetInputs &inputs, bool withReactions,
                                     QWidget *parent)
    : QWidget(parent), m_rows(rows)
{
    setObjectName(QStringLiteral("bubble-sheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSideInset, 0, kSideInset, kSideInset);
    column->setSpacing(0);
    const QColor ink = AppColors::onSurface70();
    QHBoxLayout *pair = nullptr;
    int pairGroup = 0;
    for (const SheetRow row : rows) {
        const QColor colour = row == SheetRow::remove ? AppColors::danger() : ink;
        // The qualified name is needed: inside the class, the member rowButton(SheetRow) hides the
        // free function of the same name.
        QPushButton *button = bubbles::rowButton(QString(QChar(glyphOf(row, inputs).code)),
                                                 i18n::tr(sheetRowLabelKey(row, inputs)), colour, this);
        connect(button, &QPushButton::clicked, this, [this, row] { emit chosen(row); });
        // Appended for every row, before any `continue`, so that m_buttons[i] belongs to
        // m_rows[i]; rowButton() relies on it.
        m_buttons.append(button);
        // Reply and copy share a line, as do copy image and download image (full sheet only).
        const int group = !withReactions                                                   ? 0
                          : (row == SheetRow::reply || row == SheetRow::copy)              ? 1
                          : (row == SheetRow::copyImage || row == SheetRow::downloadImage) ? 2
                                                                                           : 0;
        // Only neighbours share a line. With reply, copy, forward, copyImage, reply opens a line,
        // copy joins it, forward resets the group and takes a full line, and copyImage opens a new
        // one. With reply, forward, copy, all three stand alone, since forward has reset the group
        // in between. A lone member of a group fills its whole line.
        if (group != 0) {
            if (group != pairGroup) {
                pair = new QHBoxLayout;
                pair->setSpacing(8);
                column->addLayout(pair);
                pairGroup = group;
            }
            pair->addWidget(button, 1);
            continue;
        }
        pairGroup = 0;
        pair = nullptr;
        column->addWidget(button);
    }
    if (withReactions) {
        column->addSpacing(8);
        column->addWidget(hairline(this));
        column->addSpacing(8);
        auto *cells = new QHBoxLayout;
        cells->setSpacing(kCellGap);
        for (const QString &emoji : sheetReactions()) {
            auto *cell = new QPushButton(emoji, this);
            cell->setFlat(true);
            cell->setFont(TextStyleSpec{qreal(kReactionText), 400}.font());
            cell->setAccessibleName(emoji);
            connect(cell, &QPushButton::clicked, this, [this, emoji] { emit reacted(emoji); });
            cells->addWidget(cell);
            m_reactions.append(cell);
        }
        cells->addStretch(1);
        column->addLayout(cells);
        column->addSpacing(8);
        column->addWidget(hairline(this));
        column->addSpacing(8);
        QPushButton *all =
            bubbles::rowButton(QString(QChar(0xe7f2)), i18n::tr(QStringLiteral("all_emojis")), ink, this);
        all->setObjectName(QStringLiteral("all-emojis"));
        connect(all, &QPushButton::clicked, this, &BubbleActionSheet::allEmojis);
        column->addWidget(all);
    }
    column->addStretch(1);
}

// Null when the sheet was made without that row, so callers must check. A row listed twice gives
// its first button.
QPushButton *BubbleActionSheet::rowButton(SheetRow row) const
{
    const qsizetype i = m_rows.indexOf(row);
    return i < 0 ? nullptr : m_buttons[i];
}

CopyOutcome writeClipboardText(const QString &text)
{
    QClipboard *clipboard = QApplication::clipboard();
    if (!clipboard)
        return CopyOutcome::refused;
    clipboard->setText(text);
    // setText() reports no failure, so the text is read back. The comparison is exact: text that
    // returns altered in any way counts as refused.
    return clipboard->text() == text ? CopyOutcome::copied : CopyOutcome::refused;
}

CopyOutcome writeClipboardImage(const QImage &image)
{
    // Checked before the clipboard is touched, so a missing picture leaves the user's present
    // contents in place.
    if (image.isNull())
        return CopyOutcome::fetchFailed;
    QClipboard *clipboard = QApplication::clipboard();
    if (!clipboard)
        return CopyOutcome::refused;
    clipboard->setImage(image);
    const QImage back = clipboard->image();
    // Only the presence and the size of the picture are compared, so a change of pixel format on
    // the way through the clipboard does not count as a refusal.
    return !back.isNull() && back.size() == image.size() ? CopyOutcome::copied : CopyOutcome::refused;
}

} // namespace bubbles
