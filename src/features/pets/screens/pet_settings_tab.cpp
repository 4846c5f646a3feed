/*
 * Shows and edits one server's pet settings, following the pet's live state. Each change of the
 * watched state goes through onPet, which syncs the form and then lets refresh pick one of four
 * pages (status, no pet, egg, pet) and fill it. The controls write to the shared form and call
 * refresh, so the widgets mirror the form and hold no settings of their own; save sends the form
 * off. The width decides between the compact and the wide layout, and with it whether the Save
 * button stands in the hero row or is lent to the host's header. The list of who may do what is
 * separate: it is rebuilt from the server's roles.
 */
#include "features/pets/screens/pet_settings_tab.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_lines.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_states.h"
#include "core/server_settings/roles_state.h"
#include "core/server_settings/server_scope.h"
#include "core/services/community/channel_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "features/pets/screens/pet_settings_editors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/section_slide.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_none_view.h"
#include "kit/pets/pet_sprite.h"
#include "kit/theme/style_roles.h"

namespace pets_ui {

namespace {

// One day in microseconds: 86,400 seconds times 1,000,000.
constexpr qint64 kDayUs = 86'400'000'000;
constexpr int kScrollMs = 250;
constexpr qreal kFocusAlign = 0.1;

QLabel *label(const QString &text, int px, int weight, QWidget *parent, bool wrap = true)
{
    auto *out = new QLabel(text, parent);
    QFont font = out->font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    out->setFont(font);
    out->setWordWrap(wrap);
    // Names set by users end up in these labels. Plain text keeps a name such as <b>x</b> as
    // typed, where automatic detection would read it as markup.
    out->setTextFormat(Qt::PlainText);
    return out;
}

// Stores the colour as it is now, unlike quiet, whose colour is looked up when painting. Tinted
// labels therefore need to be tinted again after a palette change, which changeEvent brings about.
void tint(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Quiet texts that take their colour from the palette when they paint.
KitText *quiet(const QString &text, int px, QWidget *parent)
{
    // The 11 px size is the one for overlines and gets the heavier weight; other sizes use 600.
    auto *out =
        new KitText(text, TextStyleSpec{qreal(px), px == 11 ? 700 : 600}, [] { return AppColors::textTertiary(); });
    out->setParent(parent);
    return out;
}

KitText *settingsOverline(const QString &key, QWidget *parent)
{
    return quiet(i18n::tr(key).toUpper(), 11, parent);
}

// Names inside translated sentences keep their own direction.
QString isolated(const QString &name)
{
    // U+2068 and U+2069 are Unicode's first strong isolate and its end mark. A right-to-left name
    // between them doesn't reorder the words and punctuation of a left-to-right sentence, or the
    // other way round.
    return QChar(0x2068) + name + QChar(0x2069);
}

} // namespace

PetSettingsTab::PetSettingsTab(SessionContext &session, server_settings::ServerScope &scope, QString serverId,
                               QString serverName, std::function<void()> onOpenRoles, QWidget *parent)
    : QWidget(parent), m_session(&session), m_scope(&scope), m_serverId(std::move(serverId)),
      m_serverName(std::move(serverName)), m_onOpenRoles(std::move(onOpenRoles))
{
    setObjectName(QStringLiteral("pet-settings-tab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // This page has to be added first: refresh selects it by index 0, while it selects the other
    // pages by pointer.
    auto *statusPage = new QWidget(m_stack);
    auto *statusColumn = new QVBoxLayout(statusPage);
    statusColumn->addStretch(1);
    m_status = label(QString(), 14, 600, statusPage);
    m_status->setObjectName(QStringLiteral("pet-settings-status"));
    m_status->setAlignment(Qt::AlignCenter);
    statusColumn->addWidget(m_status);
    m_retry = new QPushButton(i18n::tr(QStringLiteral("retry")), statusPage);
    m_retry->setObjectName(QStringLiteral("pet-settings-retry"));
    // The session is held weakly and may be gone by the time of the click, so it is checked here
    // as in the other handlers.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_session)
            async::detach(this, m_session->pets().reload(m_serverId), "pet settings reload");
    });
    statusColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    statusColumn->addStretch(2);
    m_stack->addWidget(statusPage);

    m_nonePage = new PetNoneView(session.app(), m_serverId, m_serverName, false, m_stack);
    m_stack->addWidget(m_nonePage);
    m_eggPage = new QWidget(m_stack);
    auto *eggColumn = new QVBoxLayout(m_eggPage);
    eggColumn->addStretch(1);
    m_eggText = label(QString(), 15, 600, m_eggPage);
    m_eggText->setObjectName(QStringLiteral("pet-settings-egg"));
    m_eggText->setAlignment(Qt::AlignCenter);
    eggColumn->addWidget(m_eggText);
    auto *eggOpen = new QPushButton(i18n::tr(QStringLiteral("pet_settings_egg_open")), m_eggPage);
    eggOpen->setObjectName(QStringLiteral("pet-settings-egg-open"));
    connect(eggOpen, &QPushButton::clicked, this, [this] {
        if (m_session)
            showPetEgg(petHooks(m_session->app()), this, m_serverId);
    });
    eggColumn->addWidget(eggOpen, 0, Qt::AlignHCenter);
    eggColumn->addStretch(2);
    m_stack->addWidget(m_eggPage);
    // All pages have to exist before the watch is connected below, because refresh writes to their
    // widgets without testing them.
    m_petPage = buildPetPage();
    m_stack->addWidget(m_petPage);

    // Holding the shared pointer keeps the watch for the tab's lifetime. It is set before
    // followWidth, which can call refresh, and refresh reads the watch.
    m_watch = session.pets().watch(m_serverId);
    m_petSub = m_watch->state().listen(this, [this](const PetLoad &) { onPet(); });
    // Both signals lead to the same full rebuild, so the list follows changes of the roles and of
    // the scope.
    connect(&scope.rolesState(), &server_settings::RolesState::changed, this, &PetSettingsTab::rebuildWhoCan);
    connect(&scope, &server_settings::ServerScope::changed, this, &PetSettingsTab::rebuildWhoCan);
    // The width comes first so that the first fill already knows the layout. onPet is called by
    // hand to show the state the watch holds now, without waiting for its next change.
    followWidth();
    onPet();
    rebuildWhoCan();
}

PetSettingsTab::~PetSettingsTab()
{
    // Stops the listener before anything is torn down, so that no pet change reaches a
    // half-destroyed tab.
    m_petSub.cancel();
    // A button still lent to the header goes with the tab.
    if (m_save && m_save->parentWidget() != m_sprite->parentWidget()) {
        // The host is told to let go of the button before it is deleted. A button still in the
        // hero row is a child of the page and goes with it through Qt's ownership.
        if (m_headerSlot)
            m_headerSlot(nullptr);
        delete m_save.data();
    }
}

QWidget *PetSettingsTab::buildPetPage()
{
    auto *page = new QWidget(m_stack);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(page);
    m_scroll->setObjectName(QStringLiteral("pet-settings-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    pageColumn->addWidget(m_scroll);
    auto *content = new QWidget(m_scroll);
    // Caps the column's width in a wide window, while setWidgetResizable lets it shrink with a
    // narrow one.
    content->setMaximumWidth(kMaxWidth);
    m_scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 12, 16);
    column->setSpacing(20);

    // The hero: the kitten, its name, kind and age; the save button at the end.
    m_heroRow = new QHBoxLayout;
    m_heroRow->setSpacing(16);
    AppContext &app = m_session->app();
    // The coat is a starting value; refresh replaces it with the form's coat before the pet page
    // shows.
    m_sprite = new PetSprite(app, PetCoat::ginger, PetCell::sit(), 112, QString(), content);
    m_heroRow->addWidget(m_sprite);
    auto *heroText = new QVBoxLayout;
    heroText->addStretch(1);
    m_name = label(QString(), 32, 600, content, false);
    m_name->setObjectName(QStringLiteral("pet-settings-title"));
    m_name->setMinimumWidth(60);
    // The label's own width is ignored in the layout, so a long name can't push the Save button
    // out. The event filter cuts the name again whenever the label is resized.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name->installEventFilter(this);
    heroText->addWidget(m_name);
    m_kind = label(QString(), 13, 700, content);
    m_kind->setObjectName(QStringLiteral("pet-settings-kind"));
    heroText->addWidget(m_kind);
    heroText->addStretch(1);
    m_heroRow->addLayout(heroText, 1);
    // Its first parent is content, the same as the sprite's. placeSave and the destructor compare
    // the two parents to tell whether the button is currently lent out.
    m_save = new QPushButton(i18n::tr(QStringLiteral("save")), content);
    m_save->setObjectName(QStringLiteral("pet-settings-save"));
    setButtonVariant(m_save, ButtonVariant::filled);
    connect(m_save, &QPushButton::clicked, this, &PetSettingsTab::save);
    m_heroRow->addWidget(m_save, 0, Qt::AlignVCenter);
    column->addLayout(m_heroRow);

    // Name and coat.
    m_nameCoat = new QBoxLayout(QBoxLayout::LeftToRight);
    m_nameCoat->setSpacing(14);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->addWidget(settingsOverline(QStringLiteral("pet_settings_name"), content));
    m_nameBox = new QPushButton(content);
    m_nameBox->setObjectName(QStringLiteral("pet-settings-name"));
    m_nameBox->setFixedHeight(50);
    setButtonVariant(m_nameBox, ButtonVariant::outlined);
    // The name is not edited here: the box opens the vote, and just for a pet without a name. The
    // view is read at the click, since the pet may have been named after the last refresh.
    connect(m_nameBox, &QPushButton::clicked, this, [this] {
        const PetView *view = shownView();
        if (m_session && view && view->pet && !view->pet->name)
            showNameVote(petHooks(m_session->app()), this, m_serverId);
    });
    nameColumn->addWidget(m_nameBox);
    m_nameCoat->addLayout(nameColumn, 1);
    auto *coatColumn = new QVBoxLayout;
    coatColumn->addWidget(settingsOverline(QStringLiteral("pet_settings_coat"), content));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    for (PetCoat coat : petCoats()) {
        const QString wire = petCoatWire(coat);
        auto *tile = new QPushButton(content);
        tile->setObjectName(QStringLiteral("pet-coat-") + wire);
        tile->setCheckable(true);
        tile->setAccessibleName(petCoatName(coat));
        tile->setFixedSize(50, 50);
        auto *picture = new PetSprite(app, coat, PetCell::sit(), 57, QString(), tile);
        // The picture covers the whole tile, so it has to let the mouse through for the button
        // below to get its clicks.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setGeometry(-3, -3, 57, 57);
        // A checkable button flips itself before clicked is emitted. The refresh sets the check
        // from the form again, so a second tap on the picked coat leaves it picked, and a tap
        // without the right to manage has no lasting effect.
        connect(tile, &QPushButton::clicked, this, [this, wire] {
            if (canManage())
                m_form->coat = wire;
            refresh();
        });
        m_coats.insert(wire, tile);
        tiles->addWidget(tile);
    }
    tiles->addStretch(1);
    coatColumn->addLayout(tiles);
    auto *coatSection = new QWidget(content);
    coatSection->setLayout(coatColumn);
    coatColumn->setContentsMargins(0, 0, 0, 0);
    // The section is registered under its focus value so that focusSection can find the widget to
    // scroll to.
    m_sections.insert(int(PetSettingsFocus::coat), coatSection);
    m_nameCoat->addWidget(coatSection);
    column->addLayout(m_nameCoat);

    // Personality.
    auto *personality = new QWidget(content);
    auto *personalityColumn = new QVBoxLayout(personality);
    personalityColumn->setContentsMargins(0, 0, 0, 0);
    personalityColumn->addWidget(settingsOverline(QStringLiteral("pet_settings_personality"), personality));
    m_personality = new QPlainTextEdit(personality);
    m_personality->setObjectName(QStringLiteral("pet-settings-personality"));
    m_personality->setPlaceholderText(i18n::tr(QStringLiteral("pet_settings_personality_hint")));
    // Room for two to ten lines plus 16 px of margin: with a line spacing of 18 px the field grows
    // from 52 to 196 px.
    const int line = m_personality->fontMetrics().lineSpacing();
    m_personality->setMinimumHeight(2 * line + 16);
    m_personality->setMaximumHeight(10 * line + 16);
    connect(m_personality, &QPlainTextEdit::textChanged, this, [this] {
        // Filling the field from code emits textChanged too. The flag keeps that from being taken
        // for an edit, and keeps the correction below from calling this handler again.
        if (m_filling)
            return;
        const QString text = m_personality->toPlainText();
        const QString kept = pet_settings::limitPersonality(text);
        // A shorter result means that the text was over the limit. setPlainText puts the cursor at
        // the start, so it is moved to the end, where typing can go on.
        if (kept.size() != text.size()) {
            m_filling = true;
            m_personality->setPlainText(kept);
            m_personality->moveCursor(QTextCursor::End);
            m_filling = false;
        }
        // The form gets the limited text, so what is saved equals what the field shows.
        m_form->personality = kept;
        refresh();
    });
    personalityColumn->addWidget(m_personality);
    auto *noteRow = new QHBoxLayout;
    auto *note = quiet(i18n::tr(QStringLiteral("pet_settings_personality_note")), 12, personality);
    noteRow->addWidget(note, 1);
    m_counter = label(QString(), 12, 700, personality, false);
    m_counter->setObjectName(QStringLiteral("pet-settings-counter"));
    noteRow->addWidget(m_counter, 0, Qt::AlignTop);
    personalityColumn->addLayout(noteRow);
    m_sections.insert(int(PetSettingsFocus::personality), personality);
    column->addWidget(personality);

    column->addWidget(buildBehaviour());
    // Stays empty here; rebuildWhoCan fills it at the end of the constructor and again on later
    // changes.
    m_whoCanCard = new QWidget(content);
    m_whoCan = new QVBoxLayout(m_whoCanCard);
    m_whoCan->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_whoCanCard);
    column->addStretch(1);
    return page;
}

QWidget *PetSettingsTab::buildBehaviour()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(settingsOverline(QStringLiteral("pet_settings_behaviour"), box));
    QList<QWidget *> rows;
    // Builds one row with a switch and registers both under the same name. refresh looks them up
    // by these names, so a name added here also needs an entry there and a branch in the handler
    // below.
    const auto switchRow = [&](const QString &name, std::function<void()> onTap, QWidget *chip) {
        auto *trailing = new QWidget;
        auto *line = new QHBoxLayout(trailing);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        if (chip)
            line->addWidget(chip);
        auto *toggle = new SettingsSwitch(trailing);
        toggle->setObjectName(QStringLiteral("pet-settings-") + name);
        connect(toggle, &QAbstractButton::clicked, this, [this, name] {
            // Rights can be withdrawn while the tab is open, so they are checked at the click and
            // not just when the switch was enabled.
            if (!canManage())
                return;
            m_form->edit([&name](PetSettings &s) {
                // Picks the field by the row's name. The last branch has no test of its own, so
                // every name other than the first three flips visitsOpen.
                bool &field = name == u"greet"   ? s.greet
                              : name == u"diary" ? s.diary
                              : name == u"sleep" ? s.sleep
                                                 : s.visitsOpen;
                field = !field;
            });
            // The switch takes its position from the form, not from its own click.
            refresh();
        });
        line->addWidget(toggle);
        m_switches.insert(name, toggle);
        // The note is filled on every refresh; a row made without one has no note line.
        auto *row = new PetListRow(QString(), QStringLiteral(" "), nullptr, trailing, false, std::move(onTap));
        row->setObjectName(QStringLiteral("pet-settings-row-") + name);
        m_rows.insert(name, row);
        rows << row;
        return row;
    };
    // A tap on the row goes through the switch's own click, so there is one place that edits the
    // form. A disabled switch swallows the tap.
    const auto flip = [this](const QString &name) {
        return [this, name] {
            if (SettingsSwitch *toggle = m_switches.value(name); toggle && toggle->isEnabled())
                toggle->click();
        };
    };
    switchRow(QStringLiteral("greet"), flip(QStringLiteral("greet")), nullptr);
    m_diaryChip = new PetChip(QString(), true, true);
    m_diaryChip->setObjectName(QStringLiteral("pet-settings-diary-chip"));
    connect(m_diaryChip, &QAbstractButton::clicked, this, &PetSettingsTab::pickDiary);
    // In the compact layout the chip is hidden, so a tap on the row opens the picker and the
    // switch itself flips the setting. In the wide layout the row flips it and the chip opens the
    // picker. The layout is read at the tap, so the row needs no rebuild when the width changes.
    switchRow(
        QStringLiteral("diary"), [this] { m_compact ? pickDiary() : m_switches[QStringLiteral("diary")]->click(); },
        m_diaryChip);
    m_sleepChip = new PetChip(QString(), true, true);
    m_sleepChip->setObjectName(QStringLiteral("pet-settings-sleep-chip"));
    connect(m_sleepChip, &QAbstractButton::clicked, this, &PetSettingsTab::editSleep);
    // Divides the work between row, chip and switch in the same way as the diary row.
    switchRow(
        QStringLiteral("sleep"), [this] { m_compact ? editSleep() : m_switches[QStringLiteral("sleep")]->click(); },
        m_sleepChip);
    switchRow(QStringLiteral("visits"), flip(QStringLiteral("visits")), nullptr);
    auto *chevron = label(QStringLiteral("›"), 22, 600, nullptr, false);
    auto *send = new PetListRow(QString(), QStringLiteral(" "), nullptr, chevron, false, [this] {
        if (m_session && canManage())
            showSendOnVisit(petHooks(m_session->app()), this, m_serverId);
    });
    send->setObjectName(QStringLiteral("pet-settings-send-visit"));
    m_rows.insert(QStringLiteral("send"), send);
    m_sendVisit = send;
    rows << send;
    // This chip stays visible in both layouts, unlike the other two, and takes the taller form.
    // The chip and its row open the same editor.
    m_answersChip = new PetChip(QString(), true, false);
    m_answersChip->setObjectName(QStringLiteral("pet-settings-answers"));
    connect(m_answersChip, &QAbstractButton::clicked, this, &PetSettingsTab::editAnswers);
    auto *answersRow =
        new PetListRow(QString(), QStringLiteral(" "), nullptr, m_answersChip, false, [this] { editAnswers(); });
    m_rows.insert(QStringLiteral("answers"), answersRow);
    rows << answersRow;
    column->addWidget(new PetListCard(rows, box));
    // These sections are single rows inside the card, so a focus request scrolls to the row itself
    // and not to the top of the card.
    m_sections.insert(int(PetSettingsFocus::diary), m_rows.value(QStringLiteral("diary")));
    m_sections.insert(int(PetSettingsFocus::sleep), m_rows.value(QStringLiteral("sleep")));
    m_sections.insert(int(PetSettingsFocus::visits), m_rows.value(QStringLiteral("visits")));
    return box;
}

void PetSettingsTab::rebuildWhoCan()
{
    // Does nothing until the pet page has been built, and nothing once the scope is gone.
    if (!m_whoCan || !m_scope)
        return;
    server_settings::RolesState &roles = m_scope->rolesState();
    const QList<Role> all = roles.roles().value_or(QList<Role>());
    // Asks for the roles once per tab. Without the flag, a load that ends with an empty list would
    // signal a change, come back here and start the next load, without end.
    if (all.isEmpty() && !roles.isLoading() && !m_rolesAsked) {
        m_rolesAsked = true;
        QPointer<PetSettingsTab> self(this);
        // Starting the load from the event loop keeps a change it signals at once from entering
        // this function again while the rows are half rebuilt.
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_scope)
                async::detach(self.data(), self->m_scope->loadRoles(), "pet settings roles");
        });
    }
    // takeAt hands over the layout item, which has to be deleted here; the widget is separate.
    // deleteLater lets a row that is still handling an event finish first.
    while (QLayoutItem *item = m_whoCan->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_whoCan->addWidget(settingsOverline(QStringLiteral("pet_settings_who"), m_whoCanCard));
    QList<QWidget *> rows;
    const struct
    {
        qint64 bit;
        const char *note;
        const char *name;
    } kinds[] = {{permissions::kPetManage, "pet_settings_manage_desc", "manage"},
                 {permissions::kPetFeed, "pet_perm_feed_desc", "feed"},
                 {permissions::kPetSummon, "pet_perm_summon_desc", "summon"}};
    for (const auto &kind : kinds) {
        QStringList names;
        for (const Role &role : pet_settings::rolesWith(all, kind.bit))
            names << role.name();
        const QString holders =
            names.isEmpty() ? i18n::tr(QStringLiteral("pet_settings_nobody")) : names.join(QStringLiteral(", "));
        QWidget *trailing = nullptr;
        QString note = i18n::tr(QString::fromLatin1(kind.note));
        // A narrow row has no room for a column of names, so the holders replace the description
        // as the note, and the chevron appears just when a tap can open the roles. A wide row
        // keeps the description and lists the holders at its end.
        if (m_compact) {
            note = holders;
            if (m_onOpenRoles)
                trailing = label(QStringLiteral("›"), 22, 600, nullptr, false);
        } else {
            auto *holderLabel = label(holders, 13, 700, nullptr);
            holderLabel->setMaximumWidth(360);
            holderLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The colour is fixed when the row is built, which is why a palette change rebuilds
            // this list and doesn't just repaint it.
            tint(holderLabel, names.isEmpty() ? AppColors::textTertiary() : AppColors::primaryLight());
            trailing = holderLabel;
        }
        // Without a way to open the roles, the row gets an empty function as its tap action.
        auto *row = new PetListRow(permissions::permissionName(kind.bit), note, nullptr, trailing, false,
                                   m_onOpenRoles ? m_onOpenRoles : std::function<void()>(), m_compact);
        row->setObjectName(QStringLiteral("pet-settings-who-") + QLatin1String(kind.name));
        row->setProperty("holders", names);
        rows << row;
    }
    m_whoCan->addWidget(new PetListCard(rows, m_whoCanCard));
    auto *anyone = quiet(i18n::tr(QStringLiteral("pet_settings_anyone")), 12, m_whoCanCard);
    m_whoCan->addWidget(anyone);
}

// Points into the watch's current state and is null until a view has loaded. Use it at once: the
// next change of the state may replace what it points to, so don't keep it across a wait.
const PetView *PetSettingsTab::shownView() const
{
    if (!m_watch)
        return nullptr;
    const PetLoad &load = m_watch->state().read();
    return load.view ? &*load.view : nullptr;
}

// False while nothing has loaded, so no edit gets through before the rights are known.
bool PetSettingsTab::canManage() const
{
    const PetView *view = shownView();
    return view && view->can.manage;
}

QString PetSettingsTab::view() const
{
    const PetLoad &load = m_watch->state().read();
    // The status counts just while there is no view. If a reload fails after a view was loaded,
    // the pet, egg or none page stays up and the failure text does not replace it.
    if (!load.view)
        return load.status == PetLoad::Status::error ? QStringLiteral("failed") : QStringLiteral("loading");
    if (!load.view->pet)
        return load.view->egg ? QStringLiteral("egg") : QStringLiteral("none");
    return QStringLiteral("pet");
}

void PetSettingsTab::onPet()
{
    const PetView *view = shownView();
    if (view && view->pet) {
        // The text is replaced just when sync reports that it took over new values. Doing it on
        // each change of the pet would throw the cursor back to the start while someone is typing.
        if (m_form->sync(*view)) {
            m_filling = true;
            m_personality->setPlainText(m_form->personality);
            m_filling = false;
        }
        claimZone(*view);
        loadChannels();
    }
    // Comes after the sync, since it shows the form, and before focusSection, which needs the pet
    // page in front to scroll in.
    refresh();
    focusSection();
}

void PetSettingsTab::claimZone(const PetView &view)
{
    if (!m_form->claimsZone(view))
        return;
    // deviceZone() yields a function that may be unset, hence the test before the call. An empty
    // zone or plain UTC is not claimed.
    const std::optional<QString> zone = pet_settings::deviceZone() ? pet_settings::deviceZone()() : std::nullopt;
    if (!zone || zone->isEmpty() || *zone == QLatin1String("UTC") || !m_session)
        return;
    async::detach(this, m_session->pets().claimZone(m_serverId, *zone), "pet zone claim");
}

void PetSettingsTab::loadChannels()
{
    if (m_channelsAsked || !m_session || !m_scope)
        return;
    // Set before the request, since onPet runs on each change of the pet and would otherwise start
    // a new load each time.
    m_channelsAsked = true;
    QPointer<PetSettingsTab> self(this);
    async::detach(
        this,
        [](QPointer<PetSettingsTab> self, QPointer<SessionContext> session, CommunityTarget target) -> QCoro::Task<> {
            if (!session)
                co_return;
            ListLoad<Channel> loaded = co_await session->channels().loadChannels(target);
            // The tab may have been closed during the wait, so it is checked before its members
            // are touched.
            if (!self)
                co_return;
            self->m_channels = loaded.items;
            self->refresh();
        }(self, m_session, m_scope->target()),
        "pet settings channels");
}

QString PetSettingsTab::diaryName() const
{
    // With no form the reference binds to an empty temporary, which lives as long as the reference
    // does.
    const std::optional<QString> &id = m_form->form ? m_form->form->diaryChannel : std::nullopt;
    if (!id)
        return {};
    for (const Channel &channel : m_channels)
        if (channel.id() == *id)
            return channel.name();
    // An id without a match, as before the channels have loaded, gives the same empty text as no
    // id. refresh shows both with its wording for no channel.
    return {};
}

// Everything the form and the view decide: texts, values, which controls work.
void PetSettingsTab::refresh()
{
    const PetLoad &load = m_watch->state().read();
    const QString shown = view();
    m_retry->setVisible(shown == u"failed");
    m_status->setText(shown == u"failed" ? i18n::tr(QStringLiteral("pet_settings_load_failed"))
                                         : i18n::tr(QStringLiteral("loading")));
    // Each early return still calls placeSave, so that a button lent to the header is taken back
    // when the pet page is not in front.
    if (shown == u"loading" || shown == u"failed") {
        m_stack->setCurrentIndex(0);
        placeSave();
        return;
    }
    if (shown == u"none") {
        m_stack->setCurrentWidget(m_nonePage);
        placeSave();
        return;
    }
    if (shown == u"egg") {
        m_eggText->setText(i18n::trArgs(QStringLiteral("pet_settings_egg"),
                                        {{QStringLiteral("count"), QString::number(load.view->egg->livelyDays)}}));
        m_stack->setCurrentWidget(m_eggPage);
        placeSave();
        return;
    }
    m_stack->setCurrentWidget(m_petPage);
    const PetView &pet = *load.view;
    const bool manage = pet.can.manage;
    const QString name = petName(pet.pet);
    // Taken from the form and not from the pet, so the hero previews a coat that has not been
    // saved yet.
    const PetCoat coat = petCoatOr(m_form->coat.value_or(QString()));
    m_sprite->setCoat(coat);
    m_sprite->setAccessibleName(name);
    // The tooltip holds the whole name and is where elideName reads it from, so it has to be set
    // before that call.
    m_name->setToolTip(name);
    elideName();
    tint(m_name, PetType::strongText());
    QString kind = i18n::trArgs(QStringLiteral("pet_settings_kind"), {{QStringLiteral("coat"), petCoatName(coat)}});
    if (pet.pet->hatchedAt) {
        // Whole days since hatching, rounded down: 36 hours are 129,600,000 ms, or 129,600,000,000
        // µs, which gives 1. Anything under 24 hours gives 0 and reads as today, and so does a
        // hatching time slightly ahead of this device's clock.
        const qint64 days = pet.pet->hatchedAt->msecsTo(QDateTime::currentDateTimeUtc()) * 1000 / kDayUs;
        kind += QStringLiteral(" · ") + (days > 0 ? i18n::trArgs(QStringLiteral("pet_card_hatched"),
                                                                 {{QStringLiteral("count"), QString::number(days)}})
                                                  : i18n::tr(QStringLiteral("pet_card_hatched_today")));
    }
    m_kind->setText(kind);
    tint(m_kind, AppColors::textSecondary());
    if (m_save)
        m_save->setEnabled(manage && m_form->dirty() && !m_form->saving);

    const bool named = pet.pet->name.has_value();
    m_nameBox->setText(named ? pet.pet->name->trimmed() : i18n::tr(QStringLiteral("pet_settings_name_voting")));
    m_nameBox->setEnabled(!named);
    m_nameBox->setCursor(named ? Qt::ArrowCursor : Qt::PointingHandCursor);
    for (auto it = m_coats.cbegin(); it != m_coats.cend(); ++it) {
        // The form's coat is optional; while it is unset it equals no key, so no tile is picked.
        const bool picked = m_form->coat == it.key();
        it.value()->setChecked(picked);
        it.value()->setEnabled(manage);
        // The kitten at 1.15 times the tile, centred and cut by the tile.
        const int side = m_compact ? 62 : 50;
        // In the compact layout 62 times 1.15 is 71.3, rounded to 71, and the offset is (62 - 71)
        // / 2 = -4 in whole numbers, so the picture reaches past the tile on all sides.
        const int picture = qRound(side * 1.15);
        it.value()->setFixedSize(side, side);
        if (auto *sprite = it.value()->findChild<PetSprite *>())
            sprite->setGeometry((side - picture) / 2, (side - picture) / 2, picture, picture);
        it.value()->setStyleSheet(
            QStringLiteral("QPushButton{border:%1px solid %2;border-radius:12px;background:transparent;}")
                .arg(picked ? 2 : 1)
                .arg((picked ? AppColors::primaryLight() : AppColors::divider()).name(QColor::HexArgb)));
        it.value()->setAccessibleDescription(picked ? i18n::tr(QStringLiteral("pet_settings_coat_shown")) : QString());
    }
    m_personality->setReadOnly(!manage);
    m_personality->setEnabled(manage);
    // Counts code points and not QChars: an emoji stored as a surrogate pair counts as one
    // character, not two. The counter stays hidden until the text passes kCounterFrom.
    const qsizetype points = pet_settings::codePoints(m_personality->toPlainText());
    m_counter->setVisible(points > pet_settings::kCounterFrom);
    m_counter->setText(QStringLiteral("%1 / %2").arg(points).arg(pet_settings::kPersonalityLimit));

    const PetSettings s = m_form->form.value_or(PetSettings{});
    const QHash<QString, bool> values{{QStringLiteral("greet"), s.greet},
                                      {QStringLiteral("diary"), s.diary},
                                      {QStringLiteral("sleep"), s.sleep},
                                      {QStringLiteral("visits"), s.visitsOpen}};
    // The keys have to match the names given in buildBehaviour, because the lookup result is used
    // without a test. setChecked doesn't emit clicked, so this does not count as an edit.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        SettingsSwitch *toggle = m_switches.value(it.key());
        toggle->setChecked(it.value());
        toggle->setEnabled(manage);
        toggle->setAccessibleName(i18n::tr(QStringLiteral("pet_settings_") + it.key()));
    }
    const QString channel = diaryName();
    const QString hours[] = {pet_settings::hourText(s.sleepFrom), pet_settings::hourText(s.sleepTo)};
    const auto setRow = [this](const QString &name, const QString &title, const QString &note) {
        PetListRow *row = m_rows.value(name);
        row->titleText()->setText(title);
        if (row->noteText())
            row->noteText()->setText(note);
        row->setAccessibleName(title);
    };
    setRow(QStringLiteral("greet"), i18n::tr(QStringLiteral("pet_settings_greet")),
           i18n::tr(QStringLiteral("pet_settings_greet_desc")));
    // The note makes up for the hidden chip: compact, it names the channel; wide, the chip does
    // that and the note speaks of the pet.
    setRow(QStringLiteral("diary"), i18n::tr(QStringLiteral("pet_settings_diary")),
           m_compact
               ? (channel.isEmpty() ? i18n::tr(QStringLiteral("pet_settings_diary_desc_phone_none"))
                                    : i18n::trArgs(QStringLiteral("pet_settings_diary_desc_phone"),
                                                   {{QStringLiteral("channel"), isolated("#" + channel)}}))
               : i18n::trArgs(QStringLiteral("pet_settings_diary_desc"), {{QStringLiteral("name"), isolated(name)}}));
    const QString sleepKey =
        m_compact ? QStringLiteral("pet_settings_sleep_desc_phone") : QStringLiteral("pet_settings_sleep_desc");
    setRow(QStringLiteral("sleep"), i18n::tr(QStringLiteral("pet_settings_sleep")),
           i18n::trArgs(sleepKey, {{QStringLiteral("from"), hours[0]}, {QStringLiteral("to"), hours[1]}}));
    setRow(QStringLiteral("visits"), i18n::tr(QStringLiteral("pet_settings_visits")),
           i18n::tr(m_compact ? QStringLiteral("pet_settings_visits_desc_phone")
                              : QStringLiteral("pet_settings_visits_desc")));
    setRow(QStringLiteral("send"), i18n::tr(QStringLiteral("pet_settings_send_visit")),
           i18n::trArgs(QStringLiteral("pet_settings_send_visit_desc"), {{QStringLiteral("name"), isolated(name)}}));
    setRow(QStringLiteral("answers"), i18n::tr(QStringLiteral("pet_settings_answers")),
           i18n::tr(QStringLiteral("pet_settings_answers_desc")));
    m_sendVisit->setVisible(manage);
    m_diaryChip->setLabel(channel.isEmpty() ? i18n::tr(QStringLiteral("pet_settings_diary_none"))
                                            : QStringLiteral("#") + channel);
    m_sleepChip->setLabel(pet_settings::zoneCity(s.tz));
    m_answersChip->setLabel(QString::number(s.answersPerDay));
    m_diaryChip->setVisible(!m_compact);
    m_sleepChip->setVisible(!m_compact);
    for (PetChip *chip : {m_diaryChip, m_sleepChip, m_answersChip})
        chip->setEnabled(manage);
    // Disabling a row also disables the widgets inside it, so members without the right can read
    // the settings but not operate them.
    for (PetListRow *row : std::as_const(m_rows))
        row->setEnabled(manage);
    placeSave();
}

void PetSettingsTab::followWidth()
{
    // The host's rule wins when there is one; otherwise the window's width decides, not the tab's
    // own.
    const bool compact = m_narrow ? m_narrow() : window() && window()->width() < kCompactBelow;
    const bool changed = compact != m_compact;
    m_compact = compact;
    m_sprite->setFixedSize(compact ? 92 : 112, compact ? 92 : 112);
    QFont font = m_name->font();
    font.setPixelSize(compact ? 28 : 32);
    m_name->setFont(font);
    if (m_save)
        m_save->setFixedHeight(compact ? 40 : 50);
    m_nameCoat->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Runs on every resize, so the costly part is left to the moment the layout really switches.
    // The refresh also cuts the name again for its new font size.
    if (changed) {
        rebuildWhoCan();
        refresh();
    }
}

// Narrow and shown, the button stands in the host's header; otherwise at the end of the hero.
void PetSettingsTab::placeSave()
{
    if (!m_save) // the host's header went first
        return;
    // All four have to hold. A hidden tab or another page must not leave its Save button standing
    // in the header.
    const bool inHeader = m_compact && m_headerSlot && isVisible() && m_stack->currentWidget() == m_petPage;
    if (inHeader) {
        // Taken out of the hero's layout first, so that the layout doesn't go on placing a button
        // that lives elsewhere. refresh comes through here each time, so the slot has to accept
        // the same button again.
        m_heroRow->removeWidget(m_save);
        m_headerSlot(m_save);
        m_save->show();
        return;
    }
    // A different parent means the button is lent out. The host lets go first, then the button
    // returns to the hero's end. Qt hides a widget when its parent changes, so the setVisible
    // below is needed to show it again.
    if (m_save->parentWidget() != m_sprite->parentWidget()) {
        if (m_headerSlot)
            m_headerSlot(nullptr);
        m_save->setParent(m_sprite->parentWidget());
        m_heroRow->addWidget(m_save, 0, Qt::AlignVCenter);
    }
    m_save->setVisible(m_stack->currentWidget() == m_petPage);
}

void PetSettingsTab::setHeaderSlot(std::function<void(QWidget *)> slot)
{
    m_headerSlot = std::move(slot);
    // A slot that arrives after the first fill takes effect at once, without waiting for a resize
    // or a pet change.
    placeSave();
}

void PetSettingsTab::setNarrowRule(std::function<bool()> narrow)
{
    m_narrow = std::move(narrow);
    followWidth();
}

void PetSettingsTab::setFocusRequest(std::optional<PetSettingsFocus> focus, int serial)
{
    // The serial tells requests apart, so asking for the same section again with a new number
    // scrolls again.
    m_focus = focus;
    m_focusSerial = serial;
    focusSection();
}

// Brings the asked section to a tenth of the visible height, once per serial, once the pet shows.
void PetSettingsTab::focusSection()
{
    if (!m_focus || m_focusSeen == m_focusSerial || view() != u"pet")
        return;
    // Marked before the timer fires, so a pet change in between doesn't queue a second scroll. A
    // request made before the pet has loaded stays open, and onPet tries it again.
    m_focusSeen = m_focusSerial;
    QPointer<PetSettingsTab> self(this);
    const PetSettingsFocus focus = *m_focus;
    // Waits one turn of the event loop, so that the page just brought to the front can be laid out
    // before positions are measured. The section is copied, since a new request may replace
    // m_focus meanwhile.
    QTimer::singleShot(0, this, [self, focus] {
        if (!self)
            return;
        if (!SectionSlide::start(self->m_scroll, self->section(focus), kFocusAlign, kScrollMs))
            return;
        ++self->m_focusScrolls;
        if (focus == PetSettingsFocus::personality)
            self->m_personality->setFocus(Qt::OtherFocusReason);
    });
}

void PetSettingsTab::save()
{
    // Tested again here because the state may have changed since refresh last enabled the button.
    if (!canManage() || !m_form->dirty() || m_form->saving)
        return;
    async::detach(this, runSave(), "pet settings save");
}

QCoro::Task<> PetSettingsTab::runSave()
{
    QPointer<PetSettingsTab> self(this);
    // An own share of the form keeps it alive until the save ends, even if the tab is closed
    // during the wait.
    std::shared_ptr<PetSettingsForm> form = m_form;
    // A QCoro task starts running when it is created, up to its first wait. The refresh before
    // co_await can therefore already show what the save has set on the form by then.
    auto saving = savePetSettings(m_session->pets(), m_serverId, form);
    refresh();
    const QString key = co_await std::move(saving);
    if (!self)
        co_return;
    petToast(this, i18n::tr(key));
    refresh();
    // Emitted last, after the tab's own work, so nothing here touches the tab after a listener has
    // reacted.
    Q_EMIT saved(key);
}

void PetSettingsTab::changeEvent(QEvent *event)
{
    // Texts, tinted labels and the tiles' style sheets hold the language and the colours of the
    // moment they were set, so both are filled in anew.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        rebuildWhoCan();
        refresh();
    }
    QWidget::changeEvent(event);
}

void PetSettingsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    followWidth();
}

bool PetSettingsTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_name && event->type() == QEvent::Resize)
        elideName();
    return QWidget::eventFilter(watched, event);
}

// One line, cut with an ellipsis to the width the header leaves it.
void PetSettingsTab::elideName()
{
    // Starts from the whole name in the tooltip, because the label's own text may already be cut
    // and could not grow back. The lower limit of 60 covers the time before the first layout.
    const QString name = m_name->toolTip();
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideRight, std::max(60, m_name->width())));
}

void PetSettingsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // On show the tab stands in its real window, so the width is judged again. isVisible is now
    // true, which allows placeSave to lend the button to the header.
    followWidth();
    placeSave();
}

void PetSettingsTab::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The tab already counts as hidden at this point, so this takes the button back from the
    // header.
    placeSave();
}

} // namespace pets_ui
