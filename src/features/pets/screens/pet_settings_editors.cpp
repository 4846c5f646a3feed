/*
 * Builds the content of the small dialogs in which a current value from the settings tab is
 * changed, together with the pill that shows such a value. Each editor is filled once from the
 * values passed to its constructor, keeps the user's choice in its own widgets, and hands it back
 * through closePetDialog; closing without a value means no change. The sleep and answers editors
 * fill the shared frame through body() and connect its action() themselves, while the diary picker
 * has its own column because a tap on a row is already the answer. Nothing here writes to a pet or
 * a form.
 */
#include "features/pets/screens/pet_settings_editors.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/models/channel.h"
#include "core/pets/pet_settings_form.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/theme/style_roles.h"

namespace pets_ui {

namespace {

constexpr int kButtonHeight = 50;
// Upper limit for the zone list's height; a longer list scrolls inside it, so the buttons below
// stay in reach.
constexpr int kZoneMenuMost = 320; // px
// Three digits are enough for the highest count, 200. The pattern in the answers field repeats
// this length, so change both together.
constexpr int kAnswerDigits = 3;

// Texts take their colour from the palette when they paint, so they follow a theme change.
KitText *editorText(const QString &text, int px, int weight, KitText::ColorRole color, QWidget *parent)
{
    auto *out = new KitText(text, TextStyleSpec{qreal(px), weight}, std::move(color));
    out->setParent(parent);
    return out;
}

// Shared by the frame and by the diary picker, which is not a frame, so that the titles of all
// editors match: 22 px in a sheet, 24 px in a dialog.
KitText *titleText(const QString &key, bool asSheet, QWidget *parent)
{
    auto *title = editorText(
        i18n::tr(key), asSheet ? 22 : 24, 600, [] { return PetType::strongText(); }, parent);
    title->setObjectName(QStringLiteral("pet-editor-title"));
    return title;
}

// Handed to editorText as a function, not called there, so the colour is looked up at paint time.
QColor secondary()
{
    return AppColors::textSecondary();
}

// Items are added in order from 0 to 23, so an item's index equals its hour and the clamped value
// can serve as the index: 22 selects hour 22, 24 falls back to 23 and -1 to 0. The hour is also
// stored as item data, which is what the editor reads back.
QComboBox *hourBox(const QString &name, qint64 value, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    for (int hour = 0; hour < 24; ++hour)
        box->addItem(pet_settings::hourText(hour), hour);
    box->setCurrentIndex(int(std::clamp<qint64>(value, 0, 23)));
    return box;
}

} // namespace

// An untappable chip is a disabled button: it gives no clicks, takes no focus and keeps the plain
// arrow. The font is set before the label because sizeHint measures the text with it.
PetChip::PetChip(const QString &label, bool tappable, bool compact, QWidget *parent)
    : QAbstractButton(parent), m_compact(compact)
{
    setText(label);
    setEnabled(tappable);
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QFont f = font();
    f.setPixelSize(compact ? 13 : 14);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setLabel(label);
}

void PetChip::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    // The width follows the text, so the layout has to ask for the size again whenever the label
    // changes.
    updateGeometry();
    update();
}

QSize PetChip::sizeHint() const
{
    const int height = m_compact ? 30 : 38;
    // The 32 px are the padding of both ends, and the width stops at 220. A text 100 px wide gives
    // a chip of 132; one of 250 gives 220, and paintEvent then cuts the text to the 196 px left
    // between its 12 px margins.
    return {std::min(fontMetrics().horizontalAdvance(text()) + 32, 220), height};
}

QSize PetChip::minimumSizeHint() const
{
    // Equal to the hint, so a tight layout can't squeeze the chip below its label.
    return sizeHint();
}

void PetChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel on each side keeps the 1 px outline whole and sharp inside the widget. At a
    // height of 38 the box is 37 high, so a radius of 18.5 makes round ends.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(underMouse() && isEnabled() ? AppColors::hover() : AppColors::cardBackground());
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(isEnabled() ? AppColors::onSurface() : AppColors::textTertiary());
    const QRect inner = rect().adjusted(12, 0, -12, 0);
    p.drawText(inner, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, inner.width()));
}

PetEditorFrame::PetEditorFrame(const QString &titleKey, bool asSheet, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, asSheet ? 10 : 24, 24, 24);
    column->setSpacing(14);
    auto *title = titleText(titleKey, asSheet, this);
    // The dialog form keeps room for the close button.
    title->setContentsMargins(0, 0, asSheet ? 0 : PetCloseButton::kSize, 0);
    column->addWidget(title);
    // Left empty for the subclass. It is placed before the button row, so whatever is added
    // through body() later still stands above the buttons.
    m_body = new QVBoxLayout;
    m_body->setSpacing(10);
    column->addLayout(m_body);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), this);
    m_cancel->setObjectName(QStringLiteral("pet-editor-cancel"));
    // The frame gives this button no behaviour: each subclass connects it and closes with its own
    // result.
    m_action = new QPushButton(i18n::tr(QStringLiteral("done")), this);
    setButtonVariant(m_cancel, ButtonVariant::outlined);
    setButtonVariant(m_action, ButtonVariant::filled);
    for (QPushButton *button : {m_cancel, m_action}) {
        button->setFixedHeight(kButtonHeight);
        buttons->addWidget(button, 1);
    }
    // Closes without a value, which the opener takes as no change.
    connect(m_cancel, &QPushButton::clicked, this, [this] { closePetDialog(this); });
    column->addLayout(buttons);
    column->addStretch(1);
    if (!asSheet)
        new PetDialogClose(this);
}

// zoneList() yields a function that may be unset, hence the test before it is called. Without one
// the list is empty, and shownZones still passes m_tz on to zoneChoices.
PetSleepEditor::PetSleepEditor(qint64 from, qint64 to, const QString &tz, bool asSheet, QWidget *parent)
    : PetEditorFrame(QStringLiteral("pet_settings_sleep_title"), asSheet, parent), m_tz(tz),
      m_zones(pet_settings::zoneList() ? pet_settings::zoneList()() : QStringList())
{
    setObjectName(QStringLiteral("pet-sleep-editor"));
    auto *hours = new QHBoxLayout;
    hours->setSpacing(12);
    const auto labelled = [this](const QString &key, QComboBox *box) {
        auto *column = new QVBoxLayout;
        column->setSpacing(6);
        column->addWidget(editorText(i18n::tr(key), 13, 700, secondary, this));
        column->addWidget(box);
        return column;
    };
    m_from = hourBox(QStringLiteral("pet-sleep-from"), from, this);
    m_to = hourBox(QStringLiteral("pet-sleep-to"), to, this);
    hours->addLayout(labelled(QStringLiteral("pet_settings_sleep_from"), m_from), 1);
    hours->addLayout(labelled(QStringLiteral("pet_settings_sleep_to"), m_to), 1);
    body()->addLayout(hours);
    body()->addWidget(editorText(i18n::tr(QStringLiteral("pet_settings_sleep_zone")), 13, 700, secondary, this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pet-sleep-zone"));
    // The field's text is just a filter. The chosen zone shows as the placeholder, and so
    // reappears when the search is cleared.
    m_search->setPlaceholderText(pet_settings::zoneCity(m_tz));
    m_search->setClearButtonEnabled(true);
    body()->addWidget(m_search);
    m_menu = new QListWidget(this);
    m_menu->setObjectName(QStringLiteral("pet-sleep-zone-menu"));
    m_menu->setMaximumHeight(kZoneMenuMost);
    body()->addWidget(m_menu);
    connect(m_search, &QLineEdit::textChanged, this, &PetSleepEditor::fillMenu);
    // A click on a row is what changes m_tz; typing merely narrows the list. The zone is read from
    // the item first, since fillMenu clears the list and deletes that item.
    connect(m_menu, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_tz = item->data(Qt::UserRole).toString();
        m_search->setPlaceholderText(pet_settings::zoneCity(m_tz));
        fillMenu();
    });
    fillMenu();
    action()->setObjectName(QStringLiteral("pet-sleep-ok"));
    // Reads the hours from the item data, not from the displayed text. They go out as chosen, so a
    // span over midnight such as 22 to 7 is passed with from above to.
    connect(action(), &QPushButton::clicked, this, [this] {
        closePetDialog(this, QVariantMap{{QStringLiteral("from"), m_from->currentData().toInt()},
                                         {QStringLiteral("to"), m_to->currentData().toInt()},
                                         {QStringLiteral("tz"), m_tz}});
    });
}

// Worked out anew on each call from the current search text and m_tz, so it matches the rows that
// fillMenu shows.
QStringList PetSleepEditor::shownZones() const
{
    return pet_settings::filterZones(pet_settings::zoneChoices(m_zones, m_tz), m_search->text());
}

void PetSleepEditor::fillMenu()
{
    // Clearing also drops the selection, so it is set again below from m_tz. If the search filters
    // that zone out, no row is marked here, but m_tz stays and Done still returns it.
    m_menu->clear();
    for (const QString &zone : shownZones()) {
        auto *item = new QListWidgetItem(zone, m_menu);
        item->setData(Qt::UserRole, zone);
        if (zone == m_tz) {
            item->setSelected(true);
            m_menu->setCurrentItem(item);
        }
    }
    if (QListWidgetItem *current = m_menu->currentItem())
        m_menu->scrollToItem(current);
}

PetAnswersEditor::PetAnswersEditor(qint64 current, bool asSheet, QWidget *parent)
    : PetEditorFrame(QStringLiteral("pet_settings_answers"), asSheet, parent)
{
    setObjectName(QStringLiteral("pet-answers-editor"));
    m_field = new QLineEdit(QString::number(current), this);
    m_field->setObjectName(QStringLiteral("pet-answers-field"));
    m_field->setMaxLength(kAnswerDigits);
    // Lets through an empty field and any three digits, so the text can be cleared and retyped.
    // The range is checked in follow: 250 can be typed, but it leaves Done disabled.
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_field));
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    m_field->installEventFilter(this);
    body()->addWidget(m_field);
    m_error = editorText(
        i18n::tr(QStringLiteral("pet_settings_answers_range")), 12, 600, [] { return AppColors::textTertiary(); },
        this);
    m_error->setObjectName(QStringLiteral("pet-answers-range"));
    body()->addWidget(m_error);
    body()->addWidget(editorText(i18n::tr(QStringLiteral("pet_settings_answers_desc")), 13, 500, secondary, this));
    action()->setObjectName(QStringLiteral("pet-answers-ok"));
    connect(action(), &QPushButton::clicked, this, &PetAnswersEditor::finish);
    connect(m_field, &QLineEdit::textChanged, this, &PetAnswersEditor::follow);
    // The field got its text before the signal was connected, so the first check has to be made by
    // hand.
    follow();
}

void PetAnswersEditor::showEvent(QShowEvent *event)
{
    PetEditorFrame::showEvent(event);
    // With the old count focused and selected, the first digit typed replaces it.
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}

// The note turns into the error while the text is no valid count; Done follows it.
void PetAnswersEditor::follow()
{
    const bool valid = pet_settings::answersValue(m_field->text()).has_value();
    m_error->setProperty("error", !valid);
    // Both branches are turned into ColorRole explicitly, because two different lambdas have no
    // common type for the conditional.
    m_error->setColorRole(valid ? KitText::ColorRole([] { return AppColors::textTertiary(); })
                                : KitText::ColorRole([] { return AppColors::danger(); }));
    action()->setEnabled(valid);
}

void PetAnswersEditor::finish()
{
    // Checked again because Enter comes here without passing through the Done button, which may be
    // disabled. An invalid text leaves the dialog open.
    if (const std::optional<int> value = pet_settings::answersValue(m_field->text()))
        closePetDialog(this, *value);
}

bool PetAnswersEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            finish();
            // Enter is consumed even when the count is invalid, so it reaches neither the field
            // nor a dialog around it.
            return true;
        }
    }
    return PetEditorFrame::eventFilter(watched, event);
}

PetDiaryPicker::PetDiaryPicker(const QList<Channel> &channels, const std::optional<QString> &current, bool asSheet,
                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pet-diary-picker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, asSheet ? 10 : 24, 24, 24);
    column->setSpacing(12);
    auto *title = titleText(QStringLiteral("pet_settings_diary_title"), asSheet, this);
    title->setContentsMargins(0, 0, asSheet ? 0 : PetCloseButton::kSize, 0);
    column->addWidget(title);
    column->addWidget(editorText(i18n::tr(QStringLiteral("pet_settings_diary_note")), 13, 500, secondary, this));
    // A missing id and an empty one both mean the automatic choice. Past this test, not automatic
    // implies that current holds a value, which makes *current valid in the loop.
    const bool automatic = !current || current->isEmpty();
    QList<QWidget *> rows;
    // An empty string is a real result, the automatic choice, and differs from dismissing the
    // picker, which gives no result.
    auto *none = new PetListRow(
        i18n::tr(QStringLiteral("pet_settings_diary_auto")), i18n::tr(QStringLiteral("pet_settings_diary_auto_note")),
        nullptr, automatic ? new PetPickedCheck : nullptr, automatic, [this] { closePetDialog(this, QString()); });
    none->setObjectName(QStringLiteral("pet-diary-none"));
    rows << none;
    for (const Channel &channel : pet_settings::diaryChannels(channels)) {
        // If the current channel is not among those offered, no row carries the check.
        const bool picked = !automatic && channel.id() == *current;
        // The id is captured by value because the handler runs long after the loop's channel is
        // gone.
        auto *row =
            new PetListRow(QStringLiteral("#") + channel.name(), {}, nullptr, picked ? new PetPickedCheck : nullptr,
                           picked, [this, id = channel.id()] { closePetDialog(this, id); });
        row->setObjectName(QStringLiteral("pet-diary-") + channel.id());
        m_offered << channel.id();
        rows << row;
    }
    column->addWidget(new PetListCard(rows, this));
    column->addStretch(1);
    if (!asSheet)
        new PetDialogClose(this);
}

} // namespace pets_ui
