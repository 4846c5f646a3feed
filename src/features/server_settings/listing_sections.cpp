// The general tab's sections of how a server is found and entered: the listing switches, the
// Discover checklist or the listing ban notice, category, tags, name colour, and a self-hosted
// server's registration mode.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/utils/generators/tag_normalize.h"
#include "features/server_settings/flow_layout.h"
#include "features/server_settings/general_tab.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/status/status_pane.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr Glyph kDoneGlyph{0xe86c}; // a ticked circle
constexpr Glyph kOpenGlyph{0xe836}; // an empty circle
constexpr Glyph kGavelGlyph{0xe90e};
constexpr Glyph kWarningGlyph{0xe002};
constexpr int kSwatch = 32; // px
constexpr int kSwatchesPerRow = 7;

// Looked up at each call rather than stored, so the choice between the two shades is made afresh
// whenever the colour is asked for.
QColor checkGreen()
{
    return AppColors::pick(QColor(0x10, 0xB9, 0x81), QColor(0x03, 0x5E, 0x44));
}

// The colour of a server name without one of its own. refreshColors() also uses it for the ring
// around the chosen swatch.
QColor defaultNameColor()
{
    return AppColors::pick(Qt::white, QColor(0x1E, 0x1F, 0x22));
}

// Returns a widget without a parent, which the caller must put into a layout, and hands its column
// back through `layout`. The margins are zero, so the place where the section is inserted decides
// its outer spacing.
QWidget *sectionColumn(QVBoxLayout *&layout, int spacing = 6)
{
    auto *w = new QWidget;
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return w;
}
} // namespace

// These strings are the values stored on a pick, not only paint. They must stay lower case,
// because refreshColors() lowers the stored colour and compares it with them as text.
QStringList serverNameColors()
{
    return {
        QStringLiteral("#f43f5e"), QStringLiteral("#f97316"), QStringLiteral("#f59e0b"), QStringLiteral("#eab308"),
        QStringLiteral("#84cc16"), QStringLiteral("#22c55e"), QStringLiteral("#14b8a6"), QStringLiteral("#06b6d4"),
        QStringLiteral("#3b82f6"), QStringLiteral("#6366f1"), QStringLiteral("#a855f7"), QStringLiteral("#ec4899")};
}

// The slugs are what is stored, and the order is that of the combo box. A new slug gets its label
// from the key "category_" plus the slug, and shows the slug itself when that key has no
// translation.
QStringList serverCategories()
{
    return {QStringLiteral("gaming"),    QStringLiteral("tech"),
                                   QStringLiteral("music"),     QStringLiteral("art"),
                                   QStringLiteral("science"),   QStringLiteral("education"),
                                   QStringLiteral("community"), QStringLiteral("entertainment"),
                                   QStringLiteral("sports"),    QStringLiteral("lifestyle"),
                                   QStringLiteral("finance"),   QStringLiteral("other")};
}

// Each mode also builds its translation keys and its button's object name, as "open" gives
// "offgrid_reg_open". refresh() finds the button by that name and falls back to "invite" when no
// mode is set.
QStringList registrationModes()
{
    return {QStringLiteral("invite"), QStringLiteral("open"), QStringLiteral("closed")};
}

// Builds the switches, the checklist and the ban notice together; refresh() then decides which of
// them show. It must run once only, as it appends to m_checkItems and refreshChecklist() works on
// exactly three items.
QWidget *GeneralTab::buildListingSection()
{
    QVBoxLayout *layout = nullptr;
    QWidget *section = sectionColumn(layout, 12);
    m_publicRow = new SettingsToggleRow({}, {}, m_edits.isPublic, [this](bool on) { setPublic(on); });
    kept(m_publicRow, QStringLiteral("public_server"));
    kept(m_publicRow, QStringLiteral("public_server_subtitle"), "subtitle");
    m_publicRow->setObjectName(QStringLiteral("server_public"));
    m_indexingRow = new SettingsToggleRow({}, {}, m_edits.searchIndexing, [this](bool on) { setSearchIndexing(on); });
    kept(m_indexingRow, QStringLiteral("search_indexing_title"));
    kept(m_indexingRow, QStringLiteral("search_indexing_subtitle"), "subtitle");
    m_indexingRow->setObjectName(QStringLiteral("search_indexing_switch"));
    layout->addWidget(new SettingsGroup({m_publicRow, m_indexingRow}));

    // What the Discover card still lacks.
    m_checklist = new QWidget;
    m_checklist->setObjectName(QStringLiteral("discover_readiness_checklist"));
    auto *list = new QVBoxLayout(m_checklist);
    list->setContentsMargins(14, 12, 14, 12);
    list->setSpacing(8);
    list->addWidget(keptAs(new KitText({}, TextStyleSpec{14, 700}, [] { return AppColors::onSurface(); }),
                           QStringLiteral("discover_checklist_title")));
    // The order matters: refreshChecklist() pairs these rows by index with icon, description and
    // tags. Each row holds both the ticked and the empty circle, and a refresh shows one of the
    // two.
    for (const char *key : {"discover_checklist_icon", "discover_checklist_description", "discover_checklist_tag"}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        CheckItem item;
        item.doneIcon = new GlyphView(kDoneGlyph, 18, checkGreen);
        item.openIcon = new GlyphView(kOpenGlyph, 18, [] { return AppColors::textSecondary(); });
        item.text = keptAs(new KitText({}, TextStyleSpec{14, 500}, [] { return AppColors::textSecondary(); }),
                           QString::fromLatin1(key));
        row->addWidget(item.doneIcon);
        row->addWidget(item.openIcon);
        row->addWidget(item.text, 1);
        list->addLayout(row);
        m_checkItems.append(item);
    }
    m_checkNote = keptAs(new KitText({}, TextStyleSpec{13, 400}, [] { return AppColors::textSecondary(); }),
                         QStringLiteral("discover_checklist_note"));
    list->addWidget(m_checkNote);
    layout->addWidget(m_checklist);

    m_banNotice = new QWidget;
    m_banNotice->setObjectName(QStringLiteral("public_listing_banned"));
    auto *ban = new QHBoxLayout(m_banNotice);
    ban->setContentsMargins(14, 12, 14, 12);
    ban->setSpacing(10);
    ban->addWidget(new GlyphView(kGavelGlyph, 20, [] { return AppColors::danger(); }), 0, Qt::AlignTop);
    auto *banTexts = new QVBoxLayout;
    banTexts->addWidget(keptAs(new KitText({}, TextStyleSpec{14, 700}, [] { return AppColors::onSurface(); }),
                               QStringLiteral("public_listing_banned_title")));
    // Not tied to a key like the title above, because its text depends on the ban reason;
    // refresh() fills it in.
    m_banText = new KitText({}, TextStyleSpec{13, 400}, [] { return AppColors::textSecondary(); });
    m_banText->setObjectName(QStringLiteral("public_listing_banned_body"));
    banTexts->addWidget(m_banText);
    ban->addLayout(banTexts, 1);
    layout->addWidget(m_banNotice);
    return section;
}

// The box is filled and set to the stored category here; refresh() does not touch it afterwards.
QWidget *GeneralTab::buildCategorySection()
{
    QVBoxLayout *layout = nullptr;
    QWidget *section = sectionColumn(layout);
    layout->addWidget(keptAs(new SettingsFieldLabel(QString()), QStringLiteral("server_category")));
    m_category = new QComboBox;
    m_category->setObjectName(QStringLiteral("server_category"));
    m_category->addItem(i18n::tr(QStringLiteral("category_none")), QString());
    for (const QString &slug : serverCategories())
        m_category->addItem(i18n::trOr(QStringLiteral("category_") + slug, slug), slug);
    // A stored category outside the list stays as it is until another is picked.
    if (!m_edits.category.isEmpty() && m_category->findData(m_edits.category) < 0)
        m_category->addItem(m_edits.category, m_edits.category);
    // findData() gives -1 for a value that is not in the box, and the max turns that into 0, the
    // entry for no category.
    m_category->setCurrentIndex(std::max(0, m_category->findData(m_edits.category)));
    // activated comes only from the user's choice, not from setCurrentIndex() above, so building
    // the box does not trigger a save.
    connect(m_category, &QComboBox::activated, this,
            [this](int index) { setCategory(m_category->itemData(index).toString()); });
    layout->addWidget(m_category);
    layout->addWidget(keptAs(new SettingsHint(QString()), QStringLiteral("server_category_desc")));
    return section;
}

// Only the frame is built here: the chips come from refreshTags(), which also swaps the input row
// for the notice when the tag limit is reached. Enter in the field and the add button both lead to
// addTag().
QWidget *GeneralTab::buildTagsSection()
{
    QVBoxLayout *layout = nullptr;
    QWidget *section = sectionColumn(layout, 8);
    layout->addWidget(keptAs(new SettingsFieldLabel(QString()), QStringLiteral("server_tags")));
    m_chips = new QWidget;
    m_chips->setObjectName(QStringLiteral("server_tag_chips"));
    // The layout belongs to m_chips, and refreshTags() gets it back through m_chips->layout(), so
    // no pointer to it is kept.
    new FlowLayout(m_chips, 6);
    layout->addWidget(m_chips);
    m_tagInput = new QWidget;
    auto *input = new QHBoxLayout(m_tagInput);
    input->setContentsMargins(0, 0, 0, 0);
    input->setSpacing(8);
    m_tagField = new QLineEdit;
    m_tagField->setObjectName(QStringLiteral("server_tag_field"));
    kept(m_tagField, QStringLiteral("tag_hint"), "placeholder");
    connect(m_tagField, &QLineEdit::returnPressed, this, &GeneralTab::addTag);
    input->addWidget(m_tagField, 1);
    m_addTag = keptAs(new GlyphButton(QString(), glyphs::add, 16, ButtonVariant::outlined), QStringLiteral("add_tag"));
    m_addTag->setObjectName(QStringLiteral("server_tag_add"));
    connect(m_addTag, &QPushButton::clicked, this, &GeneralTab::addTag);
    input->addWidget(m_addTag);
    layout->addWidget(m_tagInput);
    m_maxTags = keptAs(new KitText({}, TextStyleSpec{13, 500}, [] { return AppColors::textSecondary(); }),
                       QStringLiteral("max_tags_reached"));
    m_maxTags->setObjectName(QStringLiteral("server_tags_max"));
    layout->addWidget(m_maxTags);
    return section;
}

QWidget *GeneralTab::buildColorSection()
{
    QVBoxLayout *layout = nullptr;
    QWidget *section = sectionColumn(layout, 8);
    layout->addWidget(keptAs(new SettingsFieldLabel(QString()), QStringLiteral("server_name_color")));
    m_colorPreview = new KitText({}, TextStyleSpec{16, 700}, {}, KitText::Mode::elide);
    m_colorPreview->setObjectName(QStringLiteral("server_name_color_preview"));
    layout->addWidget(m_colorPreview);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    // The empty value in front is the default colour. With it there are 13 swatches in rows of 7:
    // index 7 goes to row 1, column 0, and the last, index 12, to row 1, column 5.
    const QStringList values = QStringList{QString()} + serverNameColors();
    for (int i = 0; i < values.size(); ++i) {
        const QString value = values[i];
        auto *swatch = new QPushButton(value.isEmpty() ? QStringLiteral("⊘") : QString());
        swatch->setObjectName(value.isEmpty() ? QStringLiteral("name_color_default")
                                              : QStringLiteral("name_color_") + value);
        if (value.isEmpty())
            kept(swatch, QStringLiteral("server_name_color_default"), "accessible");
        else
            swatch->setAccessibleName(value);
        swatch->setFixedSize(kSwatch, kSwatch);
        swatch->setCheckable(true);
        swatch->setProperty("colorValue", value);
        // The empty string stands for the default only inside the swatches; the edits hold it as
        // no value at all.
        connect(swatch, &QPushButton::clicked, this, [this, value] {
            setNameColor(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
        });
        grid->addWidget(swatch, i / kSwatchesPerRow, i % kSwatchesPerRow);
        m_swatches.append(swatch);
    }
    // The empty column after the last swatch takes the spare width, so the swatches stay together
    // at the start.
    grid->setColumnStretch(kSwatchesPerRow, 1);
    layout->addLayout(grid);
    layout->addWidget(keptAs(new SettingsHint(QString()), QStringLiteral("server_name_color_hint")));
    return section;
}

// The mode's description is added twice, as the button's tooltip and as a hint below it. No button
// is checked here; refresh() does that from the edits.
QWidget *GeneralTab::buildRegistrationSection()
{
    QVBoxLayout *layout = nullptr;
    QWidget *section = sectionColumn(layout, 8);
    layout->addWidget(keptAs(new SettingsFieldLabel(QString()), QStringLiteral("offgrid_registration_mode")));
    // A button group is exclusive by default, so checking one mode unchecks the others. The
    // section owns the group.
    auto *group = new QButtonGroup(section);
    for (const QString &mode : registrationModes()) {
        auto *row = keptAs(new QRadioButton, QStringLiteral("offgrid_reg_") + mode);
        row->setObjectName(QStringLiteral("offgrid_reg_") + mode);
        kept(row, QStringLiteral("offgrid_reg_") + mode + QStringLiteral("_desc"), "tooltip");
        group->addButton(row);
        // clicked is not emitted by setChecked(), so refresh() can move the mark without starting
        // a save.
        connect(row, &QRadioButton::clicked, this, [this, mode] { setRegistrationMode(mode); });
        layout->addWidget(row);
        layout->addWidget(keptAs(new SettingsHint(QString()), QStringLiteral("offgrid_reg_") + mode + QStringLiteral("_desc")));
        m_modeRows.append(row);
    }
    // Adding the text to this row's layout makes the row its parent. refresh() hides the row
    // through m_openWarning->parentWidget(), so another widget placed between them would leave the
    // glyph showing.
    auto *warningRow = new QWidget;
    warningRow->setObjectName(QStringLiteral("offgrid_reg_open_warning"));
    auto *warning = new QHBoxLayout(warningRow);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->addWidget(new GlyphView(kWarningGlyph, 18, [] { return QColor(0xF5, 0x9E, 0x0B); }), 0, Qt::AlignTop);
    m_openWarning = keptAs(new KitText({}, TextStyleSpec{13, 500}, [] { return AppColors::onSurface(); }),
                           QStringLiteral("offgrid_reg_open_warning"));
    warning->addWidget(m_openWarning, 1);
    layout->addWidget(warningRow);
    return section;
}

// Renames the items in place, so the selection and the stored slugs stay as they are. A category
// outside the list has no translation and keeps its raw text.
void GeneralTab::retranslateCategories()
{
    if (!m_category)
        return;
    for (int i = 0; i < m_category->count(); ++i) {
        const QString slug = m_category->itemData(i).toString();
        if (slug.isEmpty())
            m_category->setItemText(i, i18n::tr(QStringLiteral("category_none")));
        else if (serverCategories().contains(slug))
            m_category->setItemText(i, i18n::trOr(QStringLiteral("category_") + slug, slug));
    }
}

// Brings the widgets in line with m_edits and saves nothing. The setters change m_edits first and
// then call it. Apart from the category box, the sections of the current mode must be built before
// the first call, as their pointers are used unchecked.
void GeneralTab::refresh()
{
    m_nameError->setVisible(m_edits.name.trimmed().isEmpty());
    // A self-hosted server has only the registration mode to update here; the return keeps the
    // listing, tag and colour widgets untouched.
    if (m_offgrid) {
        const QString mode = m_edits.registrationMode.value_or(QStringLiteral("invite"));
        // In an exclusive group Qt ignores unchecking the checked button, so it is checking the
        // matching one that moves the mark. A mode that matches no button leaves the mark where it
        // was.
        for (QAbstractButton *row : m_modeRows)
            row->setChecked(row->objectName() == QStringLiteral("offgrid_reg_") + mode);
        const bool open = mode == QStringLiteral("open");
        m_openWarning->parentWidget()->setVisible(open);
        return;
    }
    // A ban shows the switch off and disabled without changing m_edits.isPublic. It also hides the
    // indexing switch and the checklist, which otherwise appear only for a public server.
    const bool banned = m_edits.publicListingBanned;
    m_publicRow->setValue(m_edits.isPublic && !banned);
    m_publicRow->setEnabled(!banned);
    m_indexingRow->setValue(m_edits.searchIndexing);
    m_indexingRow->setVisible(m_edits.isPublic && !banned);
    m_checklist->setVisible(m_edits.isPublic && !banned);
    m_banNotice->setVisible(banned);
    // A reason made of spaces counts as none and gives the text without a reason.
    const QString reason = m_banReason.value_or(QString()).trimmed();
    m_banText->setText(reason.isEmpty() ? i18n::tr(QStringLiteral("public_listing_banned_body_no_reason"))
                                        : i18n::trArgs(QStringLiteral("public_listing_banned_body"),
                                                       {{QStringLiteral("reason"), reason}}));
    refreshChecklist();
    refreshTags();
    refreshColors();
}

// Does nothing until the three rows exist. The result is also kept in each item, where
// checklistDone() reads it.
void GeneralTab::refreshChecklist()
{
    if (m_checkItems.size() != 3)
        return;
    // In the order of the rows: icon, description, tags. An icon address or description of only
    // spaces counts as missing.
    const bool done[3] = {!m_edits.iconUrl.value_or(QString()).trimmed().isEmpty(),
                          !m_edits.description.trimmed().isEmpty(), !m_edits.tags.isEmpty()};
    for (int i = 0; i < 3; ++i) {
        CheckItem &item = m_checkItems[i];
        item.done = done[i];
        item.doneIcon->setVisible(done[i]);
        item.openIcon->setVisible(!done[i]);
        item.text->setColorRole(done[i] ? KitText::ColorRole([] { return AppColors::onSurface(); })
                                        : KitText::ColorRole([] { return AppColors::textSecondary(); }));
    }
    // The note needs both icon and description to be missing; one of them is enough to hide it,
    // and tags play no part.
    m_checkNote->setVisible(!done[0] && !done[1]);
}

// Gives the state of the last refresh, not of the edits at this moment, and an empty list before
// the section is built.
QList<bool> GeneralTab::checklistDone() const
{
    QList<bool> done;
    for (const CheckItem &item : m_checkItems)
        done.append(item.done);
    return done;
}

// isHidden() looks at the note's own flag, so the answer is right even while the tab is not on
// screen. For the same reason it says nothing about whether the checklist around the note is
// hidden.
bool GeneralTab::checklistNoteShown() const
{
    return m_checkNote && !m_checkNote->isHidden();
}

// Rebuilds all chips from m_edits.tags instead of comparing old and new.
void GeneralTab::refreshTags()
{
    QLayout *chips = m_chips->layout();
    // A chip may be removing itself: the old ones go once its click has ended.
    for (QAbstractButton *chip : std::as_const(m_chipButtons)) {
        // Deletion waits for the event loop, so without hiding and removal the old chips would
        // still be drawn and take up room beside the new ones.
        chip->hide();
        chips->removeWidget(chip);
        chip->deleteLater();
    }
    // Cleared at once, so tagChips() never returns a chip that is waiting to be deleted.
    m_chipButtons.clear();
    for (const QString &tag : std::as_const(m_edits.tags)) {
        auto *chip = new QPushButton(tag + QStringLiteral("  ✕"), m_chips);
        chip->setObjectName(QStringLiteral("server_tag_") + tag);
        chip->setProperty("tag", tag);
        kept(chip, QStringLiteral("remove_tag"), "tooltip");
        setButtonVariant(chip, ButtonVariant::outlined);
        connect(chip, &QPushButton::clicked, this, [this, tag] { removeTag(tag); });
        chips->addWidget(chip);
        // A widget created under a parent that is already visible stays hidden until it is shown.
        chip->show();
        m_chipButtons.append(chip);
    }
    m_chips->setVisible(!m_edits.tags.isEmpty());
    // A record may already hold more tags than the limit; the comparison treats that as full too.
    const bool full = m_edits.tags.size() >= kMaxTags;
    m_tagInput->setVisible(!full);
    m_maxTags->setVisible(full);
}

QList<QAbstractButton *> GeneralTab::tagChips() const
{
    return m_chipButtons;
}

// Marks the chosen swatch and paints the name preview. A stored colour outside the palette selects
// no swatch, yet the preview still uses it if it can be parsed.
void GeneralTab::refreshColors()
{
    // No colour becomes the empty string, which equals the value of the default swatch. A stored
    // "#F43F5E" is lowered to "#f43f5e" and so matches the first coloured one.
    const QString chosen = m_edits.nameColor.value_or(QString()).toLower();
    for (QAbstractButton *swatch : m_swatches) {
        const QString value = swatch->property("colorValue").toString();
        const bool selected = value == chosen;
        // A click on the selected swatch toggles it off before its handler runs; setting the state
        // from the edits puts the mark back.
        swatch->setChecked(selected);
        const QString fill = value.isEmpty() ? AppColors::cardBackground().name() : value;
        const QString ring = selected ? QStringLiteral("3px solid %1").arg(defaultNameColor().name())
                                      : QStringLiteral("1px solid %1").arg(AppColors::divider().name());
        // The radius is half the side, 32 / 2 = 16 px, which makes the square button a circle. The
        // text colour matters only for the sign on the default swatch, as the others have no text.
        swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2; border-radius: %3px; "
                                             "color: %4; }")
                                  .arg(fill, ring)
                                  .arg(kSwatch / 2)
                                  .arg(AppColors::textSecondary().name()));
    }
    // While the name field is blank the preview shows the record's name, so it does not go empty
    // during typing.
    const QString shown = m_edits.name.trimmed().isEmpty() ? m_record.name() : m_edits.name.trimmed();
    m_colorPreview->setText(shown);
    const std::optional<QColor> color = parseServerNameColor(m_edits.nameColor);
    if (color)
        m_colorPreview->setColorRole([c = *color] { return c; });
    else
        m_colorPreview->setColorRole(defaultNameColor);
}

// An empty, repeated or surplus tag is ignored and the text stays in the field. The repeat check
// comes after normalizing, so two spellings with the same normal form count as one tag.
void GeneralTab::addTag()
{
    const QString tag = normalizeTag(m_tagField->text());
    if (tag.isEmpty() || m_edits.tags.size() >= kMaxTags || m_edits.tags.contains(tag))
        return;
    m_edits.tags.append(tag);
    saveNow();
    m_tagField->clear();
    refresh();
}

// A tag that is already gone causes neither a refresh nor a save. Falling below the limit brings
// the input row back through refreshTags().
void GeneralTab::removeTag(const QString &tag)
{
    if (!m_edits.tags.removeOne(tag))
        return;
    refresh();
    saveNow();
}

// No value means back to the default. That alone looks the same as a colour never set, so the
// touched flag records that a choice was made.
void GeneralTab::setNameColor(const std::optional<QString> &color)
{
    m_edits.nameColor = color;
    m_edits.nameColorTouched = true;
    refresh();
    saveNow();
}

// An empty string means no category; it is the data of the box's first entry.
void GeneralTab::setCategory(const QString &category)
{
    m_edits.category = category;
    refresh();
    saveNow();
}

// While the server is banned from listing nothing changes, whoever calls this, so the edits keep
// their earlier value.
void GeneralTab::setPublic(bool on)
{
    if (m_edits.publicListingBanned)
        return;
    m_edits.isPublic = on;
    refresh();
    saveNow();
}

// The touched flag is set even when the value stays the same, which tells a choice made here from
// a value merely loaded.
void GeneralTab::setSearchIndexing(bool on)
{
    m_edits.searchIndexing = on;
    m_edits.searchIndexingTouched = true;
    refresh();
    saveNow();
}

// The refresh also shows or hides the warning that belongs to the open mode.
void GeneralTab::setRegistrationMode(const QString &mode)
{
    m_edits.registrationMode = mode;
    refresh();
    saveNow();
}

} // namespace server_settings
