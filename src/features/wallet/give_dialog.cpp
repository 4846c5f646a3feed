/*
 * Lets someone pick how many sparks to give, between 1 and their balance, and hands the amount to
 * a coroutine caller. One number, m_selection, is the state: chips set it through select(), the
 * slider through its valueChanged handler, and both finish in render(), which redraws the amount
 * and the chips from it. Closing the dialog ends the wait in showSparksGiveDialog, which returns
 * the amount when accepted and nothing otherwise.
 */
#include "features/wallet/give_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "core/l10n/translations.h"
#include "core/wallet/wallet_rules.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"

namespace {
// The slider holds ints; a larger balance is given through the chips and the top of the slider.
int sliderValue(qint64 n)
{
    // A balance of 3,000,000,000 becomes 2,147,483,647 here; a plain cast would not keep the
    // value.
    return int(std::min<qint64>(n, std::numeric_limits<int>::max()));
}
} // namespace

SparksGiveDialog::SparksGiveDialog(qint64 balance, std::optional<qint64> initial, QWidget *parent)
    : QDialog(parent), m_balance(balance)
{
    setObjectName(QStringLiteral("sparks_give_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("sparks_give_title")));
    const wallet::GiveChoices choices = wallet::giveChoicesFor(balance, initial);
    m_selection = choices.selection;
    m_presets = choices.presets;
    auto *column = new QVBoxLayout(this);
    auto *content = new QWidget(this);
    content->setFixedWidth(kContentWidth);
    auto *inner = new QVBoxLayout(content);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(new SparkIcon(34, std::nullopt, content));
    m_amount = new QLabel(content);
    m_amount->setObjectName(QStringLiteral("sparks_give_amount"));
    QFont big = m_amount->font();
    big.setPixelSize(56);
    big.setWeight(QFont::Black);
    m_amount->setFont(big);
    top->addWidget(m_amount);
    top->addStretch(1);
    inner->addLayout(top);
    auto *chips = new QHBoxLayout;
    chips->addStretch(1);
    for (qint64 preset : std::as_const(m_presets)) {
        // With a balance of 120, the preset 120 carries the "all" wording and the number, while a
        // preset of 50 shows just "50".
        const QString label = preset == balance ? i18n::tr(QStringLiteral("sparks_give_all")) + QStringLiteral(" · ") +
                                                      QString::number(balance)
                                                : QString::number(preset);
        auto *chip = new QPushButton(label, content);
        chip->setObjectName(QStringLiteral("sparks_give_chip_%1").arg(preset));
        chip->setCheckable(true);
        // Keeps a focused chip from taking over as the default button, which stays with the
        // confirm button.
        chip->setAutoDefault(false);
        chip->setFocusPolicy(Qt::TabFocus);
        // A click on the checked chip toggles it off first; render(), at the end of select(),
        // checks it again.
        connect(chip, &QPushButton::clicked, this, [this, preset] { select(preset); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    inner->addLayout(chips);
    // Without a slider m_slider stays null, so later uses test it first.
    if (choices.slider) {
        m_slider = new QSlider(Qt::Horizontal, content);
        m_slider->setObjectName(QStringLiteral("sparks_give_slider"));
        m_slider->setAccessibleName(i18n::tr(QStringLiteral("sparks_give_slider")));
        m_slider->setRange(1, sliderValue(balance));
        m_slider->setSingleStep(1);
        // A tenth of the range, at least 1: a balance of 250 pages by 25, while 7 / 10 gives 0 and
        // is raised to 1.
        m_slider->setPageStep(std::max(1, sliderValue(balance) / 10));
        // Set before the connect below, so a starting selection cut to fit an int is not written
        // back into m_selection.
        m_slider->setValue(sliderValue(m_selection));
        connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
            m_selection = v;
            render();
        });
        inner->addWidget(m_slider);
    }
    column->addWidget(content);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("sparks_give_cancel"));
    cancel->setAutoDefault(false);
    auto *give = new QPushButton(i18n::tr(QStringLiteral("sparks_give")), this);
    give->setObjectName(QStringLiteral("sparks_give_confirm"));
    give->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(give, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(cancel);
    actions->addWidget(give);
    column->addLayout(actions);
    if (m_slider)
        m_slider->setFocus();
    render();
}

void SparksGiveDialog::select(qint64 amount)
{
    // The inner max keeps the upper bound from falling below 1, which std::clamp requires. With a
    // balance of 120, 500 becomes 120; with a balance of 0, the result is 1.
    m_selection = std::clamp<qint64>(amount, 1, std::max<qint64>(m_balance, 1));
    if (m_slider) {
        // Unblocked, setValue would run the valueChanged handler and replace a selection beyond
        // the int range with the slider's capped value.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(sliderValue(m_selection));
    }
    render();
}

QString SparksGiveDialog::amountText() const
{
    return m_amount->text();
}

void SparksGiveDialog::keyPressEvent(QKeyEvent *event)
{
    // The slider takes the arrows and Page keys wherever the focus is.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The key that moves the focus also moves the slider, through the copy sent to it. Once
        // the slider has the focus, a key it leaves unhandled goes on to QDialog.
        if (m_slider && !m_slider->hasFocus()) {
            m_slider->setFocus();
            QKeyEvent copy(event->type(), event->key(), event->modifiers());
            QCoreApplication::sendEvent(m_slider, &copy);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void SparksGiveDialog::render()
{
    m_amount->setText(QString::number(m_selection));
    // Chips and presets share indexes, as the constructor appends one chip per preset in order.
    // Sliding onto a preset's amount checks its chip; moving one further clears it.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(m_presets[i] == m_selection);
}

namespace wallet {

// Only asks for the amount: acting on it is left to the caller.
QCoro::Task<std::optional<qint64>> showSparksGiveDialog(QWidget *anchor, qint64 balance, std::optional<qint64> initial)
{
    QPointer<SparksGiveDialog> dialog = new SparksGiveDialog(balance, initial, overlay::hostFor(anchor));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    qint64 chosen = 0;
    // Copies the selection while the dialog still exists, since WA_DeleteOnClose may have
    // destroyed it by the time the wait ends.
    QObject::connect(dialog, &QDialog::accepted, dialog, [&chosen, dialog] {
        if (dialog)
            chosen = dialog->selection();
    });
    const int result = co_await dialogs::openAndWait(dialog);
    // An amount below 1 counts as no gift even when accepted, including the 0 that stays if no
    // selection was copied.
    if (result != QDialog::Accepted || chosen < 1)
        co_return std::nullopt;
    co_return chosen;
}

} // namespace wallet
