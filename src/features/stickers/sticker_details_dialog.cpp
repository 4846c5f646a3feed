/*
 * Asks for a sticker's name and related emoji under its preview, and hands both back once the name
 * passes the length rule. The constructor builds and wires the column; each change of the emoji
 * goes through setEmoji, which keeps the stored value and both emoji buttons in step. Picking an
 * emoji is a coroutine that waits for the caller's chooser or a small typing dialog, and the
 * details dialog may be gone when it resumes. Confirm and Enter both lead to submit, which fills
 * the result before it accepts; cancelling leaves the result empty.
 */
#include "features/stickers/sticker_details_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/services/sticker_service.h"
#include "core/theme/app_colors.h"
#include "features/stickers/sticker_grid.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/theme/app_theme.h"

namespace {

constexpr Glyph kClose{0xe5cd};
constexpr Glyph kAddReaction{0xe1d3};
constexpr int kEmojiButton = 44; // px

using stickers::plain;

// The related-emoji button: the chosen emoji, or the add-reaction icon when there is none.
class EmojiChoiceButton : public QPushButton
{
public:
    explicit EmojiChoiceButton(QWidget *parent) : QPushButton(parent)
    {
        setFixedSize(kEmojiButton, kEmojiButton);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("sticker_emoji_button"));
    }

protected:
    // Draws the whole button without the style's frame or label. The emoji is the button's own
    // text, so an empty text selects the icon.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::onSurface24(), 1));
        p.setBrush(underMouse() ? AppColors::hover() : QColor(Qt::transparent));
        // The half-pixel inset puts the 1 px outline on pixel centres: the 44 px button is
        // outlined from 0.5 to 43.5, so the line stays sharp and is not cut at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (text().isEmpty()) {
            glyph::paint(&p, rect(), kAddReaction, 22, AppColors::onSurface54());
            return;
        }
        QFont f = font();
        f.setPixelSize(22);
        p.setFont(f);
        p.setPen(AppColors::onSurface());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The fallback emoji chooser: a field to type or paste one emoji.
QCoro::Task<std::optional<QString>> typeEmoji(QPointer<QWidget> parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("sticker_emoji_field_dialog"));
    dialog->setWindowTitle(i18n::tr(QStringLiteral("sticker_related_emoji")));
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(plain(i18n::tr(QStringLiteral("sticker_pick_emoji")), dialog));
    auto *field = new QLineEdit(dialog);
    // The limit counts UTF-16 units, not visible characters: one family emoji of four people with
    // its joiners already takes 4 * 2 + 3 = 11.
    field->setMaxLength(16);
    column->addWidget(field);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), dialog);
    auto *ok = new QPushButton(i18n::tr(QStringLiteral("save")), dialog);
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    // The wait below can outlast the field, which is a child of the dialog; this pointer then
    // turns null and the text is not read.
    QPointer<QLineEdit> input(field);
    const int result = co_await dialogs::openAndWait(dialog);
    std::optional<QString> emoji;
    // Cancel and a blank text both end as no choice, which leaves the sticker's emoji as it was.
    if (result == QDialog::Accepted && input && !input->text().trimmed().isEmpty())
        emoji = input->text().trimmed();
    if (dialog)
        dialog->deleteLater();
    co_return emoji;
}

// The hook comes by value so that this coroutine's frame holds its own copy. A chooser that is a
// capturing lambda coroutine keeps its captures in that object, and a reference to the dialog's
// member would dangle if the dialog died during the wait.
QCoro::Task<std::optional<QString>> chooseEmojiWith(std::function<QCoro::Task<std::optional<QString>>(QWidget *)> hook,
                                                    QPointer<QWidget> parent)
{
    if (hook) {
        auto task = hook(parent);
        co_return co_await std::move(task);
    }
    auto task = typeEmoji(parent);
    co_return co_await std::move(task);
}

} // namespace

// ---- StickerDetailsDialog

StickerDetailsDialog::StickerDetailsDialog(const QString &title, const QString &confirmLabel, const QString &name,
                                           const QString &emoji, QWidget *preview,
                                           std::function<QCoro::Task<std::optional<QString>>(QWidget *)> chooseEmoji,
                                           QWidget *parent)
    : QDialog(parent), m_name(new QLineEdit(this)), m_count(plain(QString(), this)),
      m_error(new stickers::ColoredLabel([] { return AppColors::danger(); }, this)),
      m_emojiButton(new EmojiChoiceButton(this)),
      m_clearEmoji(new GlyphButton(QString(), kClose, 18, ButtonVariant::text, this)),
      m_confirm(new QPushButton(confirmLabel, this)),
      m_cancel(new QPushButton(i18n::tr(QStringLiteral("cancel")), this)), m_chooseEmoji(std::move(chooseEmoji))
{
    setObjectName(QStringLiteral("sticker_details_dialog"));
    setWindowTitle(title);
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto *heading = plain(title, this);
    QFont hf = heading->font();
    hf.setPixelSize(18);
    hf.setWeight(QFont::Bold);
    heading->setFont(hf);
    column->addWidget(heading);

    auto *previewBox = new QWidget(this);
    previewBox->setFixedSize(kPreviewSize, kPreviewSize);
    auto *previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    // The preview now belongs to the dialog's widget tree and is deleted with it, so the caller
    // must pass a non-null widget and give up its ownership.
    preview->setParent(previewBox);
    previewLayout->addWidget(preview, 0, Qt::AlignCenter);
    column->addWidget(previewBox, 0, Qt::AlignHCenter);

    column->addWidget(plain(i18n::tr(QStringLiteral("sticker_name")), this));
    m_name->setObjectName(QStringLiteral("sticker_name_field"));
    m_name->setMaxLength(StickerService::kMaxNameLength);
    m_name->setText(name);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_count);
    column->addLayout(nameRow);
    m_error->hide();
    column->addWidget(m_error);
    const auto updateCount = [this] {
        m_count->setText(QStringLiteral("%1/%2").arg(m_name->text().size()).arg(StickerService::kMaxNameLength));
    };
    // The text was set before the signal is connected, so the first count is written by hand. It
    // counts the raw text: a name of two letters with a space on each side shows 4, while submit
    // trims it and measures 2.
    updateCount();
    connect(m_name, &QLineEdit::textChanged, this, updateCount);
    connect(m_name, &QLineEdit::returnPressed, this, &StickerDetailsDialog::submit);

    auto *emojiRow = new QHBoxLayout;
    emojiRow->addWidget(plain(i18n::tr(QStringLiteral("sticker_related_emoji")), this), 1);
    emojiRow->addWidget(m_emojiButton);
    m_clearEmoji->setObjectName(QStringLiteral("sticker_emoji_clear"));
    m_clearEmoji->setToolTip(i18n::tr(QStringLiteral("remove")));
    emojiRow->addWidget(m_clearEmoji);
    column->addLayout(emojiRow);
    connect(m_emojiButton, &QPushButton::clicked, this,
            [this] { async::detach(this, this->chooseEmoji(), "choosing a sticker's emoji"); });
    connect(m_clearEmoji, &QPushButton::clicked, this, [this] { setEmoji(QString()); });
    setEmoji(emoji);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("sticker_details_cancel"));
    m_confirm->setObjectName(QStringLiteral("sticker_details_confirm"));
    // Enter in the name field confirms; no button of the dialog takes it.
    for (QPushButton *b :
         {static_cast<QPushButton *>(m_confirm), m_cancel, m_emojiButton, static_cast<QPushButton *>(m_clearEmoji)}) {
        // Qt makes push buttons in a dialog auto-default, so without this Enter would also click
        // one of them, besides running submit through returnPressed.
        b->setDefault(false);
        b->setAutoDefault(false);
    }
    setButtonVariant(m_confirm, ButtonVariant::filled);
    setButtonVariant(m_cancel, ButtonVariant::text);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &StickerDetailsDialog::submit);
    m_name->setFocus();
}

QString StickerDetailsDialog::nameError() const
{
    // isHidden reports only the label's own hide and show calls, so the message can be read even
    // while the dialog itself is not on screen; isVisible would be false then.
    return m_error->isHidden() ? QString() : m_error->text();
}

void StickerDetailsDialog::setEmoji(const QString &emoji)
{
    m_emoji = emoji;
    m_emojiButton->setText(emoji);
    // With no emoji there is nothing to remove, so the clear button goes away.
    m_clearEmoji->setVisible(!emoji.isEmpty());
    m_emojiButton->update();
}

QCoro::Task<> StickerDetailsDialog::chooseEmoji()
{
    async::OwnerGuard guard(this);
    auto pick = chooseEmojiWith(m_chooseEmoji, this);
    const std::optional<QString> chosen = co_await std::move(pick);
    // The guard is tested first because the dialog may have closed and been deleted during the
    // wait. No choice or an empty one keeps the former emoji; only the clear button removes it.
    if (guard && chosen && !chosen->isEmpty())
        setEmoji(*chosen);
}

void StickerDetailsDialog::submit()
{
    const QString name = m_name->text().trimmed();
    // The rule applies to the trimmed name, so a single letter among spaces is refused. A refusal
    // keeps the dialog open with its message and leaves the result unset.
    if (name.size() < StickerService::kMinNameLength || name.size() > StickerService::kMaxNameLength) {
        m_error->setText(i18n::tr(QStringLiteral("sticker_name_invalid")));
        m_error->show();
        return;
    }
    m_error->hide();
    // Set before accept, because accept ends the dialog and whoever waits for that reads the
    // result next.
    m_result = StickerDetails{name, m_emoji};
    accept();
}
