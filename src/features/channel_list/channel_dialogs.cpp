/*
 * Builds the modal dialogs for channel work and offers each as a coroutine that answers with a
 * value, or with nothing when the user backs out. A caller's coroutine creates the dialog under an
 * overlay host, suspends until it finishes, and then reports the outcome. The dialogs delete
 * themselves on close, so the answer is copied out on the accepted signal into shared storage that
 * the coroutine reads after resuming. The small widget helpers at the top give every dialog the
 * same object names, wrapping and width rules. Choices are kept as table indices, so button ids
 * and the constant tables have to stay in step.
 */
#include "features/channel_list/channel_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/style_roles.h"
#include "core/channel_list/channel_type_icon.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace channel_dialogs {

namespace {

constexpr int kInset = 16;        // px
// Subtracted as a whole in clampedWidth, so a centred dialog would have 16 px free on either side.
constexpr int kWindowMargin = 32; // px a dialog leaves of its window's width
constexpr int kCategoryRow = 40;  // px, a row of the category picker
constexpr int kCategoryListMax = 360; // px; more categories scroll

// Keys written as literals go through here; keys that arrive as a QString are handed to i18n::tr
// directly.
QString t(const char *key)
{
    return i18n::tr(QLatin1String(key));
}

// Every dialog passes through here first. WA_DeleteOnClose means the dialog pointer must not be
// used after the wait for it has ended, which is why the coroutines below touch only the returned
// code and their shared storage from then on.
QDialog *prepared(QDialog *dialog, const QString &name, const QString &title)
{
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    return dialog;
}

// Plain text is forced because these labels also show names that people typed: with automatic
// detection a server called "<b>x</b>" would be rendered as markup. The label has no parent yet;
// adding it to a dialog's layout gives it one.
QLabel *plainLabel(const QString &text, const QString &name = {})
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// The size and colour are set on copies of the label's own font and palette, so the other
// attributes stay inherited. The colour is taken once, when the label is made.
QLabel *secondaryLabel(const QString &text, const QString &name = {})
{
    QLabel *label = plainLabel(text, name);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, AppColors::textSecondary());
    label->setPalette(pal);
    return label;
}

// The clicked signal is left unconnected, so each caller decides what a press does. Like the
// labels, the button is owned by the dialog once its layout takes it.
QPushButton *button(const char *key, const QString &name, ButtonVariant variant)
{
    auto *b = new QPushButton(t(key));
    b->setObjectName(name);
    setButtonVariant(b, variant);
    return b;
}

// Sets a style sheet on this one button, with the danger colour written in as #rrggbb at the time
// of the call.
void makeDanger(QPushButton *b)
{
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                    "border-radius: 13px; padding: 8px 18px; font-weight: 600; }")
                         .arg(AppColors::danger().name()));
}

// "cancel" on the left of the confirming button, at the end of the row.
QHBoxLayout *actionRow(QDialog *dialog, QPushButton *cancel, QPushButton *ok)
{
    // Only the cancel button is wired here. The confirming one is left to the caller because its
    // action differs: most dialogs accept at once, while channel creation has to check the name
    // first.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(ok);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

// Keeps a dialog inside a narrow window but never under 200 px. With 400 wanted, a window 1000
// wide gives 400, one 390 wide gives 358, and one 210 wide gives 200 because 178 is too small.
// Without a host the wanted width is used unchanged.
int clampedWidth(QWidget *host, int wanted)
{
    if (!host)
        return wanted;
    return std::max(200, std::min(wanted, host->window()->width() - kWindowMargin));
}

// One selectable option: `value` is the string handed back to the caller, while `label` and
// `description` are translation keys and are never shown as they stand.
struct Choice
{
    const char *value;
    const char *label;
    const char *description;
};

// The position in these tables is also the button id. showTypeIcon takes id 1 as voice, and submit
// and changes index the tables by id, so reordering the entries changes what those methods mean.
constexpr Choice kTypes[] = {{"text", "text", "text_channel_desc"}, {"voice", "voice", "voice_channel_desc"}};
constexpr Choice kVisibilities[] = {{"public", "visibility_public", "visibility_public_desc"},
                                    {"private", "visibility_private", "visibility_private_desc"},
                                    {"hidden", "visibility_hidden", "visibility_hidden_desc"}};

// A row of equally wide, checkable tiles; the description of the checked one sits in `hint`.
template <size_t N>
QButtonGroup *choiceRow(QVBoxLayout *column, const Choice (&choices)[N], const QString &value, QLabel *hint,
                        const QString &groupName)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The group is a plain QObject and takes no part in the layout; making it a child of the
    // column ties its lifetime to the dialog.
    auto *group = new QButtonGroup(column);
    group->setObjectName(groupName);
    group->setExclusive(true);
    // Falls back to the first choice when `value` matches none of them, so exactly one tile is
    // checked from the start.
    int checked = 0;
    for (size_t i = 0; i < N; ++i) {
        auto *tile = new QToolButton;
        tile->setObjectName(groupName + QLatin1Char('-') + QLatin1String(choices[i].value));
        tile->setText(t(choices[i].label));
        tile->setCheckable(true);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tile->setMinimumHeight(40);
        group->addButton(tile, int(i));
        row->addWidget(tile, 1);
        if (value == QLatin1String(choices[i].value))
            checked = int(i);
    }
    // Checking a button from code does not emit idClicked, so the first description has to be set
    // by hand on the next line.
    group->button(checked)->setChecked(true);
    hint->setText(t(choices[checked].description));
    // The lambda keeps a reference to the choices array beyond this call. That works because the
    // tables passed in are constants of static storage; a local array would dangle by the time of
    // the first click.
    QObject::connect(group, &QButtonGroup::idClicked, hint, [hint, &choices](int id) {
        hint->setText(t(choices[std::clamp(id, 0, int(N) - 1)].description));
    });
    column->addLayout(row);
    column->addWidget(hint);
    return group;
}

} // namespace

// A separate list that repeats the values and order of kVisibilities. It is not derived from that
// table, so a new visibility has to be added in both places.
const QStringList &visibilities()
{
    static const QStringList values{QStringLiteral("public"), QStringLiteral("private"), QStringLiteral("hidden")};
    return values;
}

// ---- confirmation and prompt -------------------------------------------------------------------

QCoro::Task<bool> confirm(QPointer<QWidget> parent, QString name, QString title, QString text, QString confirmKey)
{
    // The parent is held by a QPointer, so a widget destroyed before this point reads as null and
    // the question counts as declined. The other parameters are taken by value because the
    // coroutine's frame must keep them alive across the wait.
    if (!parent)
        co_return false;
    auto *dialog = prepared(new QDialog(overlay::hostFor(parent)), name, title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(kInset + 8, kInset + 8, kInset + 8, kInset);
    column->setSpacing(14);
    QLabel *heading = plainLabel(title, QStringLiteral("title"));
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setWeight(QFont::Bold);
    heading->setFont(f);
    column->addWidget(heading);
    column->addWidget(plainLabel(text, QStringLiteral("text")));
    QPushButton *cancel = button("cancel", QStringLiteral("cancel"), ButtonVariant::text);
    auto *ok = new QPushButton(i18n::tr(confirmKey));
    ok->setObjectName(QStringLiteral("confirm"));
    makeDanger(ok);
    column->addLayout(actionRow(dialog, cancel, ok));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setFixedWidth(clampedWidth(parent, 400));
    // Suspends here without blocking the event loop. Anything other than Accepted, such as the
    // cancel button's reject, comes out as false.
    const int answer = co_await dialogs::openAndWait(dialog);
    co_return answer == QDialog::Accepted;
}

// Gives the text exactly as typed, neither trimmed nor checked. An accepted empty field is an
// engaged optional holding an empty string, which differs from the nullopt of a cancelled prompt.
QCoro::Task<std::optional<QString>> askText(QPointer<QWidget> parent, Prompt prompt)
{
    if (!parent)
        co_return std::nullopt;
    auto *dialog = prepared(new QDialog(overlay::hostFor(parent)), prompt.name, i18n::tr(prompt.titleKey));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(kInset + 8, kInset + 8, kInset + 8, kInset);
    column->setSpacing(14);
    QLabel *heading = plainLabel(i18n::tr(prompt.titleKey), QStringLiteral("title"));
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setWeight(QFont::Bold);
    heading->setFont(f);
    column->addWidget(heading);
    auto *field = new QLineEdit(prompt.initial);
    field->setObjectName(QStringLiteral("name"));
    field->setPlaceholderText(i18n::tr(prompt.hintKey));
    column->addWidget(field);
    QPushButton *cancel = button("cancel", QStringLiteral("cancel"), ButtonVariant::text);
    auto *ok = new QPushButton(i18n::tr(prompt.confirmKey));
    ok->setObjectName(QStringLiteral("confirm"));
    setButtonVariant(ok, ButtonVariant::filled);
    ok->setDefault(true);
    column->addLayout(actionRow(dialog, cancel, ok));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    dialog->setFixedWidth(clampedWidth(parent, prompt.width));
    if (prompt.focus)
        field->setFocus();
    // The text is read when the dialog finishes, before it is deleted.
    auto typed = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &QDialog::accepted, field, [typed, field] { *typed = field->text(); });
    const int answer = co_await dialogs::openAndWait(dialog);
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *typed;
}

// ---- move to a category -------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> askCategory(QPointer<QWidget> parent, QList<Category> categories)
{
    if (!parent)
        co_return std::nullopt;
    auto *dialog =
        prepared(new QDialog(overlay::hostFor(parent)), QStringLiteral("select-category-dialog"), t("select_category"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(kInset + 8, kInset + 8, kInset + 8, kInset);
    column->setSpacing(12);
    QLabel *heading = plainLabel(t("select_category"), QStringLiteral("title"));
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setWeight(QFont::Bold);
    heading->setFont(f);
    column->addWidget(heading);
    auto *rows = new QListWidget;
    rows->setObjectName(QStringLiteral("categories"));
    rows->setFrameShape(QFrame::NoFrame);
    rows->setSelectionMode(QAbstractItemView::SingleSelection);
    // Constructing the item with the list as parent also appends it, so rows appear in call order.
    // The id travels in UserRole, which keeps two categories with the same name distinguishable.
    const auto addRow = [rows](const QString &text, const QString &id) {
        auto *item = new QListWidgetItem(text, rows);
        item->setData(Qt::UserRole, id);
        item->setSizeHint(QSize(0, kCategoryRow));
    };
    addRow(t("no_category"), QString());
    for (const Category &c : categories)
        addRow(c.name(), c.id());
    rows->setCurrentRow(0);
    // The list is as tall as its rows up to the limit, plus 2 px. Three categories and the "no
    // category" row give 4 * 40 + 2 = 162; twelve categories would need 520, so the height stops
    // at 362 and the list scrolls.
    rows->setFixedHeight(std::min(kCategoryRow * int(rows->count()), kCategoryListMax) + 2);
    column->addWidget(rows);
    QPushButton *cancel = button("cancel", QStringLiteral("cancel"), ButtonVariant::text);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The pick is read when the dialog finishes, before it is deleted.
    auto picked = std::make_shared<std::optional<QString>>();
    // Stores the id before accepting, so the slot is already filled when the wait ends. There is
    // no confirming button: picking a row is the confirmation.
    const auto pick = [dialog, picked](QListWidgetItem *item) {
        if (!item)
            return;
        *picked = item->data(Qt::UserRole).toString();
        dialog->accept();
    };
    QObject::connect(rows, &QListWidget::itemClicked, dialog, pick);
    // Activation covers the keyboard, where Enter on the current row emits no click. The list gets
    // the focus below so that the arrow keys work at once.
    QObject::connect(rows, &QListWidget::itemActivated, dialog, pick);
    dialog->setFixedWidth(clampedWidth(parent, 360));
    rows->setFocus();
    const int answer = co_await dialogs::openAndWait(dialog);
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *picked;
}

// ---- create channel -----------------------------------------------------------------------------

CreateChannelDialog::CreateChannelDialog(const QString &serverName, const QList<Category> &categories, QWidget *parent)
    : QDialog(parent)
{
    prepared(this, QStringLiteral("create-channel-dialog"), t("create_channel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, 24, kInset, 24);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    QLabel *title = plainLabel(t("create_channel"), QStringLiteral("title"));
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    titles->addWidget(title);
    QLabel *server = secondaryLabel(serverName, QStringLiteral("server-name"));
    // A long server name stays on a single line here, unlike the other labels.
    server->setWordWrap(false);
    titles->addWidget(server);
    head->addLayout(titles, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setToolTip(t("cancel"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addSpacing(8);

    column->addWidget(plainLabel(t("channel_name")));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(t("new_channel_hint"));
    column->addWidget(m_name);
    m_error = plainLabel(QString(), QStringLiteral("error"));
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, AppColors::danger());
    m_error->setPalette(errorPalette);
    m_error->hide();
    column->addWidget(m_error);
    // textEdited fires only for changes made by the user, so the message disappears with the first
    // correction and not through a setText from code.
    connect(m_name, &QLineEdit::textEdited, this, [this] { m_error->hide(); });
    connect(m_name, &QLineEdit::returnPressed, this, &CreateChannelDialog::submit);

    column->addSpacing(6);
    column->addWidget(plainLabel(t("channel_type")));
    m_typeHint = secondaryLabel(QString(), QStringLiteral("type-hint"));
    // The hint label must exist before this call, since choiceRow fills it and places it below the
    // tiles.
    m_types = choiceRow(column, kTypes, QStringLiteral("text"), m_typeHint, QStringLiteral("type"));
    connect(m_types, &QButtonGroup::idClicked, this, [this] { showTypeIcon(); });

    column->addSpacing(6);
    column->addWidget(plainLabel(t("channel_visibility")));
    m_visibilityHint = secondaryLabel(QString(), QStringLiteral("visibility-hint"));
    m_visibilities =
        choiceRow(column, kVisibilities, QStringLiteral("public"), m_visibilityHint, QStringLiteral("visibility"));

    // With no categories there is nothing to choose, so the combo box is not created at all;
    // submit therefore tests the pointer before reading it.
    if (!categories.isEmpty()) {
        column->addSpacing(6);
        column->addWidget(plainLabel(t("category_optional")));
        m_category = new QComboBox;
        m_category->setObjectName(QStringLiteral("category"));
        // An invalid QVariant marks "no category". submit checks isValid(), so this entry leaves
        // the category id unset instead of turning into an empty string.
        m_category->addItem(t("no_category"), QVariant());
        for (const Category &c : categories)
            m_category->addItem(c.name(), c.id());
        column->addWidget(m_category);
    }

    column->addSpacing(8);
    QPushButton *cancel = button("cancel", QStringLiteral("cancel"), ButtonVariant::text);
    QPushButton *create = button("create_channel_btn", QStringLiteral("confirm"), ButtonVariant::filled);
    column->addLayout(actionRow(this, cancel, create));
    // Goes to submit and not straight to accept, so an empty name keeps the dialog open. Enter in
    // the name field takes the same path.
    connect(create, &QPushButton::clicked, this, &CreateChannelDialog::submit);
    setFixedWidth(clampedWidth(parent, kWidth));
    // The initial check of the type tile emitted no click, so the first icon has to be drawn
    // explicitly. It needs both m_name and m_types to exist.
    showTypeIcon();
    m_name->setFocus();
}

// Swaps the icon inside the name field for the one of the checked type. It runs once from the
// constructor and again on each click of a type tile.
void CreateChannelDialog::showTypeIcon()
{
    // The field leads with the type's sign.
    const bool voice = m_types->checkedId() == 1;
    m_name->setTextMargins(0, 0, 0, 0);
    // The old sign goes first, otherwise every click would add one more icon to the field.
    // actions() returns a list by value, so removing entries does not disturb the loop.
    for (QAction *a : m_name->actions()) {
        m_name->removeAction(a);
        a->deleteLater();
    }
    // The pixmap is sized in device pixels and then told its ratio, so the painting below can use
    // an 18 x 18 logical square. At a ratio of 1.5 it holds 27 x 27 pixels and stays sharp.
    QPixmap glyph(QSize(18, 18) * devicePixelRatioF());
    glyph.setDevicePixelRatio(devicePixelRatioF());
    glyph.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the icon; a pixmap
        // should not be copied while it is being painted on.
        QPainter p(&glyph);
        p.setRenderHint(QPainter::Antialiasing);
        channel_icon::paint(p, QRectF(0, 0, 18, 18), voice, QString(), AppColors::textSecondary(),
                            layoutDirection() == Qt::RightToLeft);
    }
    auto *sign = new QAction(QIcon(glyph), QString(), m_name);
    sign->setObjectName(voice ? QStringLiteral("sign-voice") : QStringLiteral("sign-text"));
    m_name->addAction(sign, QLineEdit::LeadingPosition);
}

// Checks the name, fills m_result and only then accepts, because the accepted handler in
// askNewChannel reads the result during that call. A name of spaces alone trims to nothing: the
// error is shown and the dialog stays open with its other choices intact.
void CreateChannelDialog::submit()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_error->setText(t("channel_name_required"));
        m_error->show();
        return;
    }
    m_result.name = name;
    // checkedId() is -1 when nothing is checked; max turns that into index 0, the first entry of
    // the table, so the lookup stays in range.
    m_result.type = QLatin1String(kTypes[std::max(0, m_types->checkedId())].value);
    m_result.visibility = QLatin1String(kVisibilities[std::max(0, m_visibilities->checkedId())].value);
    // Cleared first so that the id is set only when this submission really has a category
    // selected.
    m_result.categoryId.reset();
    if (m_category && m_category->currentData().isValid())
        m_result.categoryId = m_category->currentData().toString();
    accept();
}

QCoro::Task<std::optional<NewChannel>> askNewChannel(QPointer<QWidget> parent, QString serverName,
                                                     QList<Category> categories)
{
    if (!parent)
        co_return std::nullopt;
    auto *dialog = new CreateChannelDialog(serverName, categories, overlay::hostFor(parent));
    auto out = std::make_shared<std::optional<NewChannel>>();
    // result() gives the NewChannel that submit filled, hiding QDialog's integer result of the
    // same name. The copy is made while the dialog still exists.
    QObject::connect(dialog, &QDialog::accepted, dialog, [out, dialog] { *out = dialog->result(); });
    const int answer = co_await dialogs::openAndWait(dialog);
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *out;
}

// ---- edit channel -------------------------------------------------------------------------------

EditChannelDialog::EditChannelDialog(const Channel &channel, QWidget *parent) : QDialog(parent), m_channel(channel)
{
    prepared(this, QStringLiteral("edit-channel-dialog"), t("edit_channel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kInset + 8, 24, kInset + 8, kInset);
    column->setSpacing(8);
    QLabel *title = plainLabel(t("edit_channel"), QStringLiteral("title"));
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    column->addWidget(title);

    column->addWidget(plainLabel(t("channel_name")));
    m_name = new QLineEdit(channel.name());
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(t("channel_name"));
    column->addWidget(m_name);

    column->addWidget(plainLabel(t("channel_topic")));
    m_topic = new QPlainTextEdit(channel.topic());
    m_topic->setObjectName(QStringLiteral("topic"));
    m_topic->setPlaceholderText(t("channel_topic_hint"));
    // Room for three lines of text plus 16 px for the frame and margins: a line spacing of 17 px
    // gives 67.
    m_topic->setFixedHeight(QFontMetrics(m_topic->font()).lineSpacing() * 3 + 16);
    connect(m_topic, &QPlainTextEdit::textChanged, this, [this] {
        // The field holds at most kTopicLimit characters.
        const QString text = m_topic->toPlainText();
        if (text.size() > kTopicLimit) {
            QTextCursor cursor = m_topic->textCursor();
            // setPlainText emits textChanged again, so this handler is re-entered; the shortened
            // text is no longer above the limit and the inner call does nothing. Replacing the
            // text also resets the caret, so it is put at the end for typing to continue there.
            m_topic->setPlainText(text.left(kTopicLimit));
            cursor.movePosition(QTextCursor::End);
            m_topic->setTextCursor(cursor);
        }
    });
    column->addWidget(m_topic);

    column->addWidget(plainLabel(t("channel_visibility")));
    m_visibilities = new QButtonGroup(this);
    m_visibilities->setObjectName(QStringLiteral("visibility"));
    for (int i = 0; i < int(std::size(kVisibilities)); ++i) {
        const Choice &c = kVisibilities[i];
        auto *radio = new QRadioButton(t(c.label));
        radio->setObjectName(QStringLiteral("visibility-") + QLatin1String(c.value));
        // A visibility that matches no table entry leaves all the radio buttons unchecked, and
        // changes() then reports no change of visibility.
        radio->setChecked(channel.visibility() == QLatin1String(c.value));
        m_visibilities->addButton(radio, i);
        column->addWidget(radio);
        QLabel *hint = secondaryLabel(t(c.description));
        hint->setContentsMargins(24, 0, 0, 4);
        column->addWidget(hint);
    }

    QPushButton *cancel = button("cancel", QStringLiteral("cancel"), ButtonVariant::text);
    QPushButton *save = button("save", QStringLiteral("confirm"), ButtonVariant::filled);
    column->addLayout(actionRow(this, cancel, save));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    setFixedWidth(clampedWidth(parent, 460));
}

// Sets only the fields that differ from the original channel. An emptied name is ignored, so a
// channel cannot lose its name here, whereas an emptied topic counts as a change and clears it.
// With the topic "a" edited to "" and the rest untouched, only `topic` is set, to an empty string.
EditChannelDialog::Changes EditChannelDialog::changes() const
{
    Changes out;
    const QString name = m_name->text();
    if (!name.isEmpty() && name != m_channel.name())
        out.name = name;
    const QString topic = m_topic->toPlainText();
    if (topic != m_channel.topic())
        out.topic = topic;
    const int id = m_visibilities->checkedId();
    // The id is -1 when no radio button is checked, which must not be used as an index.
    if (id >= 0) {
        const QString visibility = QLatin1String(kVisibilities[id].value);
        if (visibility != m_channel.visibility())
            out.visibility = visibility;
    }
    return out;
}

QCoro::Task<std::optional<EditChannelDialog::Changes>> askChannelChanges(QPointer<QWidget> parent, Channel channel)
{
    if (!parent)
        co_return std::nullopt;
    auto *dialog = new EditChannelDialog(channel, overlay::hostFor(parent));
    auto out = std::make_shared<std::optional<EditChannelDialog::Changes>>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [out, dialog] { *out = dialog->changes(); });
    const int answer = co_await dialogs::openAndWait(dialog);
    // Saving without having altered anything gives nullopt, the same as cancelling, so a caller
    // that gets a value knows there is at least one change to apply.
    if (answer != QDialog::Accepted || !*out || !(*out)->any())
        co_return std::nullopt;
    co_return *out;
}

} // namespace channel_dialogs
