/*
 * Lets the user put together a level's badge from a name, an icon and a colour, and hands the
 * choice back through an awaitable dialog. The state is two keys and the text of the name field,
 * where an empty one stands for the level's default. Typing, picking and resetting all end in
 * refresh(), which derives the preview, the error, the Done button and the checked boxes from that
 * state. Only Done stores a result, and the coroutine copies it out while the dialog still exists.
 */
#include "features/sparks/level_badge_picker.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/sparks/level_rules.h"
#include "core/theme/app_colors.h"
#include "features/sparks/level_badge.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/dialogs/dialog_wait.h"

namespace {

constexpr int kPickerSpacing = 6;
constexpr int kPickerColumns = 8;
constexpr int kPickerIconPx = 20;
constexpr int kPickerDisc = 22;
// Lower content gets its own height instead, see the scroll area's minimum height.
constexpr int kPickerMaxHeight = 560; // px of content before it scrolls
// A bound on what the name field takes; the name's own limit is in code points, shown as an error.
constexpr int kPickerNameUnits = 4 * sparks::kLevelNameMax;

// One icon or colour to choose: a rounded box, its border telling whether it is the one chosen.
class BadgeChoiceButton : public QAbstractButton
{
public:
    // With an icon the box paints it in `color`; without one it paints a filled disc of `color`.
    BadgeChoiceButton(std::optional<Glyph> icon, QColor color, QWidget *parent)
        : QAbstractButton(parent), m_icon(icon), m_color(std::move(color))
    {
        setFixedSize(SparksLevelBadgePicker::kChoiceBox, SparksLevelBadgePicker::kChoiceBox);
        setCheckable(true);
        // Which box is checked is decided by refresh() alone. A click first toggles the box
        // itself, then the clicked handler leads to refresh(), which sets the checks anew, so a
        // click on the chosen box leaves it checked.
        setAutoExclusive(false);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setInk(const QColor &ink)
    {
        m_color = ink;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 1 px keeps the 2 px border of a checked box inside the widget.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setBrush(Qt::NoBrush);
        p.setPen(isChecked() ? QPen(AppColors::primary(), 2) : QPen(AppColors::onSurface12(), 1));
        p.drawRoundedRect(box, 8, 8);
        if (hasFocus()) {
            p.setPen(QPen(AppColors::primaryLight(), 1, Qt::DotLine));
            p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 6, 6);
        }
        if (m_icon) {
            glyph::paintIconOrSpark(&p, QRectF(rect()), *m_icon, kPickerIconPx, m_color);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(m_color);
            p.drawEllipse(QRectF(rect()).center(), kPickerDisc / 2.0, kPickerDisc / 2.0);
        }
    }

private:
    std::optional<Glyph> m_icon;
    QColor m_color;
};

QLabel *pickerSection(const QString &key)
{
    auto *label = new QLabel(i18n::tr(key));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

QString sparks::defaultIconKey(const SparksLevel &level)
{
    // The first match wins, so of several keys with one icon the earliest in the list stands for
    // it.
    for (const QString &key : levelIconKeys())
        if (levelIconOf(key) == level.icon)
            return key;
    // Without a match this is the first key of the list; the literal is used only when the list is
    // empty.
    return levelIconKeys().value(0, QStringLiteral("spark"));
}

SparksLevel sparks::badgeLevel(int level, const SparksBadgeChoice &choice)
{
    // Levels count from 1 and the ladder from 0: level 3 reads entry 2, level 0 is raised to 1 and
    // reads entry 0.
    SparksLevel out = defaultLadder().value(std::clamp(level, 1, kLevelCount) - 1);
    // A key that gives no colour leaves the default one in place; the icon below works the same
    // way.
    if (const std::optional<QColor> c = levelColorOf(choice.color))
        out.color = *c;
    if (const std::optional<QString> icon = levelIconOf(choice.icon))
        out.icon = *icon;
    // A name of nothing but spaces counts as no name.
    const QString name = choice.name.trimmed();
    out.customName = name.isEmpty() ? std::nullopt : std::optional(name);
    return out;
}

// The ladder is read through m_level, not the parameter, so the index is already clamped; this
// relies on m_level being declared before m_default. A starting key that gives no icon or colour
// is replaced by the empty key.
SparksLevelBadgePicker::SparksLevelBadgePicker(int level, SparksBadgeChoice start, QWidget *parent)
    : QDialog(parent), m_level(std::clamp(level, 1, sparks::kLevelCount)),
      m_default(sparks::defaultLadder().value(m_level - 1)),
      m_icon(sparks::levelIconOf(start.icon) ? start.icon : QString()),
      m_color(sparks::levelColorOf(start.color) ? start.color : QString())
{
    setObjectName(QStringLiteral("sparks_level_badge_picker"));
    setWindowTitle(
        i18n::trArgs(QStringLiteral("sparks_level_badge_title"), {{QStringLiteral("name"), m_default.name()}}));
    auto *content = new QWidget;
    content->setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(content);
    m_preview = new SparksLevelBadge(m_default, {});
    m_preview->setObjectName(QStringLiteral("sparks_level_badge_preview"));
    column->addWidget(m_preview, 0, Qt::AlignHCenter);

    column->addWidget(pickerSection(QStringLiteral("sparks_level_badge_name")));
    m_name = new QLineEdit(start.name);
    m_name->setObjectName(QStringLiteral("sparks_level_badge_name"));
    m_name->setPlaceholderText(m_default.name());
    // This counts UTF-16 units, while the name's limit counts code points of one or two units
    // each. A name of 24 code points takes at most 48 of the 96 units, so a valid name fits and
    // one that is too long can still be typed and get its error. A longer starting name is cut
    // here.
    m_name->setMaxLength(kPickerNameUnits);
    column->addWidget(m_name);
    m_nameError = new QLabel;
    m_nameError->setObjectName(QStringLiteral("sparks_level_badge_name_error"));
    m_nameError->setWordWrap(true);
    m_nameError->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::dangerSoft().name()));
    column->addWidget(m_nameError);
    // Connected only after the starting text is set and cut, because refresh() uses widgets that
    // are created further down.
    connect(m_name, &QLineEdit::textChanged, this, [this] { refresh(); });

    column->addWidget(pickerSection(QStringLiteral("sparks_level_badge_icon")));
    auto *icons = new QGridLayout;
    icons->setSpacing(kPickerSpacing);
    const QStringList &iconKeys = sparks::levelIconKeys();
    for (int i = 0; i < iconKeys.size(); ++i) {
        const QString key = iconKeys[i];
        // Each listed key must have an icon, as the optional is dereferenced unchecked. The colour
        // is left invalid here; refresh() sets the ink before the dialog is shown.
        auto *b = new BadgeChoiceButton(glyphs::levelIcon(*sparks::levelIconOf(key)), QColor(), content);
        b->setObjectName(QStringLiteral("sparks_level_icon_") + key);
        b->setToolTip(key);
        b->setAccessibleName(key);
        connect(b, &QAbstractButton::clicked, this, [this, key] { pickIcon(key); });
        // Filled row by row: index 9 goes to row 1, column 1.
        icons->addWidget(b, i / kPickerColumns, i % kPickerColumns);
        // Kept in the order of the keys, because refresh() pairs buttons and keys by index.
        m_icons.append(b);
    }
    column->addLayout(icons);

    column->addWidget(pickerSection(QStringLiteral("sparks_level_badge_color")));
    auto *colors = new QGridLayout;
    colors->setSpacing(kPickerSpacing);
    const QStringList &colorKeys = sparks::levelColorKeys();
    for (int i = 0; i < colorKeys.size(); ++i) {
        const QString key = colorKeys[i];
        auto *b = new BadgeChoiceButton(std::nullopt, *sparks::levelColorOf(key), content);
        b->setObjectName(QStringLiteral("sparks_level_color_") + key.mid(1));
        b->setToolTip(key);
        b->setAccessibleName(key);
        connect(b, &QAbstractButton::clicked, this, [this, key] { pickColor(key); });
        colors->addWidget(b, i / kPickerColumns, i % kPickerColumns);
        m_colors.append(b);
    }
    column->addLayout(colors);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(kWidth + 24);
    // Read after the content is filled: a content of 400 px asks for 400, one of 700 px for 560
    // and scrolls.
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), kPickerMaxHeight));

    auto *toDefaultButton = new QPushButton(i18n::tr(QStringLiteral("sparks_level_badge_default")));
    toDefaultButton->setObjectName(QStringLiteral("sparks_level_badge_default"));
    // Neither this button nor Cancel may become the default one, so Enter in the name field goes
    // to Done.
    toDefaultButton->setAutoDefault(false);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")));
    cancel->setAutoDefault(false);
    m_done = new QPushButton(i18n::tr(QStringLiteral("done")));
    m_done->setObjectName(QStringLiteral("sparks_level_badge_done"));
    m_done->setDefault(true);
    connect(toDefaultButton, &QPushButton::clicked, this, &SparksLevelBadgePicker::toDefault);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_done, &QPushButton::clicked, this, [this] {
        // Keeps a bad name out of the result even if the button's enabled state were out of step.
        if (!canFinish())
            return;
        SparksBadgeChoice choice = picked();
        // Trimmed only here, so that the text is not changed under the user's cursor while typing.
        choice.name = choice.name.trimmed();
        // Must be set before accept(), since the handler of accepted reads it through result().
        m_result = choice;
        accept();
    });
    auto *actions = new QHBoxLayout;
    actions->addWidget(toDefaultButton);
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(m_done);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(scroll);
    outer->addLayout(actions);
    // The first run, possible only now that all the widgets it updates exist.
    refresh();
}

SparksBadgeChoice SparksLevelBadgePicker::picked() const
{
    // Follows the field order of the struct: colour, icon, name. All three are strings, so a swap
    // would compile.
    return {m_color, m_icon, m_name->text()};
}

const SparksLevel &SparksLevelBadgePicker::previewed() const
{
    return m_preview->level();
}

bool SparksLevelBadgePicker::canFinish() const
{
    return sparks::levelNameOk(m_name->text());
}

QString SparksLevelBadgePicker::nameError() const
{
    return m_nameError->text();
}

void SparksLevelBadgePicker::pickIcon(const QString &key)
{
    // Compared by key with the first one that has the default icon; a later key with the same icon
    // is kept as a choice of its own. An unknown key counts as the default.
    m_icon = key == sparks::defaultIconKey(m_default) || !sparks::levelIconOf(key) ? QString() : key;
    refresh();
}

void SparksLevelBadgePicker::pickColor(const QString &key)
{
    const std::optional<QColor> c = sparks::levelColorOf(key);
    // Compared by value, so whichever key has the default's colour gives the empty key.
    m_color = !c || *c == m_default.color ? QString() : key;
    refresh();
}

void SparksLevelBadgePicker::toDefault()
{
    // The keys go first, because clearing a name that is not empty already runs refresh() through
    // textChanged.
    m_icon.clear();
    m_color.clear();
    m_name->clear();
    // Needed for a name that was empty before: clearing it sends no signal.
    refresh();
}

void SparksLevelBadgePicker::refresh()
{
    // The preview is built from the name as typed, so a name that is not accepted still shows in
    // it.
    const SparksLevel shown = sparks::badgeLevel(m_level, picked());
    m_preview->setLevel(shown);
    const bool ok = canFinish();
    m_nameError->setText(ok ? QString()
                            : i18n::trArgs(QStringLiteral("sparks_levels_name_bad"),
                                           {{QStringLiteral("name"), m_default.name()},
                                            {QStringLiteral("max"), QString::number(sparks::kLevelNameMax)}}));
    m_nameError->setVisible(!ok);
    m_done->setEnabled(ok);
    // An empty key still marks a box, that of the default icon.
    const QString selectedIcon = m_icon.isEmpty() ? sparks::defaultIconKey(m_default) : m_icon;
    const QColor ink = AppColors::pillText(shown.color);
    const QStringList &iconKeys = sparks::levelIconKeys();
    for (int i = 0; i < m_icons.size(); ++i) {
        m_icons[i]->setChecked(iconKeys[i] == selectedIcon);
        // The cast holds because the constructor appends nothing but BadgeChoiceButton to the
        // list.
        static_cast<BadgeChoiceButton *>(m_icons[i])->setInk(ink);
    }
    const QStringList &colorKeys = sparks::levelColorKeys();
    // With no colour chosen, the box of the default's colour is checked; if no key has that
    // colour, none is.
    for (int i = 0; i < m_colors.size(); ++i)
        m_colors[i]->setChecked(m_color.isEmpty() ? sparks::levelColorOf(colorKeys[i]) == m_default.color
                                                  : colorKeys[i] == m_color);
}

QCoro::Task<std::optional<SparksBadgeChoice>> showSparksLevelBadgePicker(QWidget *parent, int level,
                                                                         SparksBadgeChoice start)
{
    QPointer<SparksLevelBadgePicker> picker = new SparksLevelBadgePicker(level, std::move(start), parent);
    // The dialog deletes itself once closed, so the result is copied in the accepted handler and
    // not read from the dialog after the wait. The QPointer becomes null with the deletion instead
    // of dangling.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    std::optional<SparksBadgeChoice> result;
    QObject::connect(picker, &QDialog::accepted, picker, [&result, p = picker.data()] { result = p->result(); });
    const int code = co_await dialogs::openAndWait(picker);
    // Cancel, Escape and closing the window all end here.
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return result;
}
