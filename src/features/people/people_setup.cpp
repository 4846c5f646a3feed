/*
 * Shows an editor whose whole page is thrown away and built again from m_steps when something
 * changes. The constructor puts up a loader and starts load(), which asks for the catalogues,
 * fills m_steps and makes the two long-lived pickers. Taps go through toggle(), goTo() or next(),
 * which change m_steps and queue a rebuild for after the tap; width, palette and language changes
 * rebuild at once. The plain pointers to labels and buttons hold until the next rebuild(), which
 * clears them first, while the pickers are moved out of the old page so that they outlive it.
 * save() sends the answers and then passes the stored listing to onSaved.
 */
#include "features/people/people_setup.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/activity/activity_service.h"
#include "core/theme/app_colors.h"
#include "features/people/facet_controls.h"
#include "features/people/people_chips.h"
#include "features/people/people_layouts.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/tips/loaders.h"

namespace people_ui {

namespace {

constexpr int kStepGap = 12;    // px between the questions
constexpr int kMargin = 20;     // px above and below
constexpr int kWideSide = 28;   // px at the sides, side by side
constexpr int kNarrowSide = 16; // px at the sides, stacked

// Plain text makes markup characters in a user name or catalogue label appear as typed. Word wrap
// starts on, so callers that need a single line, such as the step question, switch it off
// afterwards.
QLabel *setupText(const QString &text, int px, int weight, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    return label;
}

void setupTint(QLabel *label, const QColor &colour)
{
    QPalette pal = label->palette();
    // Without a colour group this sets active, inactive and disabled alike, so the labels inside a
    // disabled StepHeader keep their tint. The colour is fixed at this moment, which is why a
    // palette change needs a rebuild.
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// A rounded panel in the card colour with an optional soft glow of one colour.
class Panel : public QWidget
{
public:
    explicit Panel(std::optional<QColor> glow, QWidget *parent = nullptr) : QWidget(parent), m_glow(glow) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by 1 px because the pen is centred on the path: a 1.5 px outline reaches 0.75 px
        // outwards and would be cut at the widget's border.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath shape;
        shape.addRoundedRect(box, 16, 16);
        p.fillPath(shape, AppColors::cardBackground());
        QColor edge = m_glow.value_or(AppColors::divider());
        // setAlphaF replaces the alpha, so without a glow the divider colour is drawn fully
        // opaque.
        edge.setAlphaF(m_glow ? 0.45f : 1.0f);
        p.setPen(QPen(edge, m_glow ? 1.5 : 1));
        p.drawPath(shape);
    }

private:
    std::optional<QColor> m_glow;
};

// A step's title line; tappable only when the step was reached and is not open.
class StepHeader : public QAbstractButton
{
public:
    // The row layout makes content a child of this button. Plain labels leave mouse presses
    // unhandled, so a press on the text reaches the button and the whole line acts as one target.
    StepHeader(QWidget *content, bool tappable, QWidget *parent) : QAbstractButton(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(content);
        setEnabled(tappable);
        setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so it has to be defined; the labels inside
    // draw themselves and the button adds nothing.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

// m_steps is initialised from m_in and not from inputs, which has been moved from by then. This
// relies on m_in being declared before m_steps in the class, since members are initialised in
// declaration order.
PeopleSetup::PeopleSetup(SessionContext &session, PeopleSetupInputs inputs, QWidget *parent)
    : QWidget(parent), m_session(&session), m_in(std::move(inputs)), m_steps(m_in.listing.listed, m_in.listing.answers),
      m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("people_setup"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);
    // m_loading is still true here, so this first page holds just the loader.
    rebuild();
    async::detach(this, load(), "loading the listing editor");
}

// Started once, by the constructor. The replies are gathered in locals, and the members change
// together at the end, so leaving early keeps the loader page and its state as they were.
QCoro::Task<> PeopleSetup::load()
{
    // The editor or the session can be destroyed while a reply is awaited. After each co_await
    // both are tested, the guard first, before a member or the session is used again.
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_session;
    if (!session)
        co_return;
    auto asking = session->people().catalogue(Facet::lang, people::kLanguageCatalogueLimit);
    const QList<Answer> languages = co_await std::move(asking);
    if (!guard || !session)
        co_return;
    // The playtime is copied before the next waits, so the list being walked stays the same
    // however long the replies take.
    QList<people::Playtime> playtime;
    for (const PlaytimeRecord &r : session->app().activity().recentPlaytime())
        playtime.append({r.game, r.minutes});
    // One catalogue question per played game, one after the other.
    QList<QList<Answer>> replies;
    for (const people::Playtime &p : std::as_const(playtime)) {
        auto finding = session->people().catalogue(Facet::game, people::kDetectLimit, p.game);
        // Waiting inside the loop keeps the replies in playtime order, so replies[i] belongs to
        // playtime[i] when both go to detectedGames(). With three played games, three questions
        // run in turn and the loader stays until the last is answered.
        replies.append(co_await std::move(finding));
        if (!guard || !session)
            co_return;
    }
    // Has to come before the pickers are made: they start from the answers and suggestions that
    // m_steps holds after this call.
    m_steps.loaded(languages, playtime, people::detectedGames(playtime, replies), i18n::currentLanguage());
    m_loading = false;
    // The pickers belong to the editor and not to a page. body() lends one to the page while its
    // step is open, and rebuild() takes it back.
    m_games = new CataloguePicker(
        *session, Facet::game, m_steps.answers().games(), [this](const Answer &a) { toggle(Facet::game, a); },
        i18n::tr(QStringLiteral("people_search_games")), m_steps.suggestions(), this);
    m_interests = new CataloguePicker(
        *session, Facet::interest, m_steps.answers().interests(),
        [this](const Answer &a) { toggle(Facet::interest, a); }, i18n::tr(QStringLiteral("people_search_interests")),
        {}, this);
    // Hidden explicitly, because showing a parent also shows its children unless they were hidden;
    // otherwise the pickers could appear loose on top of the scroll area.
    m_games->hide();
    m_interests->hide();
    rebuild();
}

// The one way in for the language chips and both pickers. Both pickers are brought up to date
// whichever facet changed, since they survive the rebuild with their own copy of the selection to
// show; chips, step summaries, footer and preview are simply made again.
void PeopleSetup::toggle(Facet facet, const Answer &answer)
{
    m_steps.toggle(facet, answer);
    if (m_games)
        m_games->setSelected(m_steps.answers().games(), m_steps.suggestions());
    if (m_interests)
        m_interests->setSelected(m_steps.answers().interests(), {});
    requestRebuild();
}

// Used by the step headers and the Back button. When m_steps refuses the step, the page stays as
// it is and no rebuild is queued.
void PeopleSetup::goTo(int i)
{
    if (m_steps.goTo(i))
        requestRebuild();
}

void PeopleSetup::next()
{
    m_steps.next();
    requestRebuild();
}

void PeopleSetup::requestRebuild()
{
    // A tap's own control goes with the page: the page is rebuilt once the tap has been handled.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // Two toggles before the timer fires give one rebuild, because the second finds the flag set.
    // Passing this as the context drops the call if the editor is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

// When beginSave() returns false, nothing is sent and the page is left alone. Otherwise the page
// is redrawn twice: once to show that saving runs, and once with the outcome.
QCoro::Task<> PeopleSetup::save()
{
    async::OwnerGuard guard(this);
    if (!m_session || !m_steps.beginSave())
        co_return;
    // Queued and not done at once, because save() starts inside the primary button's own press
    // handler, and a direct rebuild would delete that button while it is still running.
    requestRebuild();
    auto saving = m_session->people().saveMine(m_steps.answers());
    const std::optional<MyListing> saved = co_await std::move(saving);
    if (!guard)
        co_return;
    // An empty result means failure. m_steps records it, footer() then shows the error text if
    // there is one, and onSaved is not called.
    if (!saved) {
        m_steps.saveFailed();
        rebuild();
        co_return;
    }
    m_steps.saveDone();
    rebuild();
    // The host is told last, when the steps and the page are settled; no member is used after the
    // call.
    if (m_in.onSaved)
        m_in.onSaved(*saved);
}

// Rebuilds when the width crosses the limit and not at every size change: going from 819 to 820 px
// switches to side by side, and going on from 820 to 900 px changes nothing here. m_wide starts as
// false, so the first page is stacked until a resize says otherwise.
void PeopleSetup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kSideBySideFrom;
    if (wide != m_wide) {
        m_wide = wide;
        rebuild();
    }
}

// Texts are fetched through i18n::tr() while the page is made, so a language change needs a new
// page as much as a palette change does. Tinting the labels during a rebuild sends the palette
// event to those labels and not to this widget, so it does not start another rebuild.
void PeopleSetup::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        rebuild(); // colours are read as the page is made: made again at once, never from a tap
    else if (event->type() == QEvent::LanguageChange)
        rebuild();
}

// Builds the new page completely before the old one is deleted. It must not be called from a
// handler of a control on the page, as that control would be deleted under its own handler; such
// callers use requestRebuild().
void PeopleSetup::rebuild()
{
    m_rebuildPending = false;
    // The pickers keep their searches across rebuilds: take them out before the page goes.
    for (CataloguePicker *picker : {m_games.data(), m_interests.data()})
        if (picker) {
            picker->hide();
            // Qt deletes children with their parent, so a picker left in the old page would be
            // lost along with its search. The one whose step is not open stays here, hidden, until
            // body() wants it.
            picker->setParent(this);
        }
    // These point into the page about to be deleted. The builders set them again as needed: the
    // loading page sets none of them, and m_langNote is set just while the language question is
    // open, so readers have to expect null.
    m_primary = nullptr;
    m_status = nullptr;
    m_langNote = nullptr;
    m_previewAnswers = nullptr;
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    const int side = m_wide ? kWideSide : kNarrowSide;
    outer->setContentsMargins(side, kMargin, side, kMargin);
    if (m_loading) {
        outer->addStretch(1);
        outer->addWidget(new CustomLoader(32), 0, Qt::AlignCenter);
        outer->addStretch(1);
    } else if (m_wide) {
        auto *row = new QHBoxLayout;
        row->setSpacing(28);
        QWidget *form = buildForm();
        // At 820 px the form gets 820 - 2 × 28 - 28 - 300 = 436 px, less a scroll bar if one
        // shows. It grows with the window and reaches its limit of 620 px at 1004 px.
        form->setMaximumWidth(kFormMax);
        row->addWidget(form, 1, Qt::AlignTop);
        QWidget *preview = buildPreview();
        preview->setFixedWidth(kPreviewWidth);
        row->addWidget(preview, 0, Qt::AlignTop);
        outer->addLayout(row);
        outer->addStretch(1);
    } else {
        outer->addWidget(buildForm());
        outer->addSpacing(28);
        outer->addWidget(buildPreview());
        outer->addStretch(1);
    }
    // setWidget() puts the view back at the top, so the offset is read first and restored at the
    // end, where the scroll bar limits it to its range. On the very first build there is no page
    // yet and the offset is 0.
    const int scrolled = m_scroll->widget() ? m_scroll->verticalScrollBar()->value() : 0;
    // takeWidget() hands ownership to the caller, hence the delete; on the first build it returns
    // null, which delete ignores.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(page);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget *PeopleSetup::buildForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("people_setup_form"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kStepGap);
    column->addWidget(setupText(i18n::tr(m_steps.listed() ? QStringLiteral("people_setup_heading_edit")
                                                          : QStringLiteral("people_setup_heading")),
                                24, 700));
    auto *privacy = setupText(i18n::tr(QStringLiteral("people_setup_privacy")), 14, 400);
    privacy->setMaximumWidth(460);
    setupTint(privacy, AppColors::textSecondary());
    column->addWidget(privacy);

    // Progress: three bars, then "Question n of 3".
    auto *progress = new QWidget(form);
    progress->setObjectName(QStringLiteral("people_setup_progress"));
    auto *bars = new QHBoxLayout(progress);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(6);
    for (int i = 0; i < people::kSetupSteps; ++i) {
        auto *bar = new QWidget(progress);
        bar->setFixedHeight(4);
        // A plain child widget does not paint its background by itself; without this the palette
        // colour set below would not show.
        bar->setAutoFillBackground(true);
        QPalette pal = bar->palette();
        // The bars follow the open step, not the furthest one reached. With step() at 1, bars 0
        // and 1 are lit, bar 2 is grey and the counter says 2; going back a step puts a bar out
        // again.
        pal.setColor(QPalette::Window, i <= m_steps.step() ? AppColors::primary() : AppColors::divider());
        bar->setPalette(pal);
        bars->addWidget(bar, 1);
    }
    auto *count = setupText(i18n::trArgs(QStringLiteral("people_step_progress"),
                                         {{QStringLiteral("n"), QString::number(m_steps.step() + 1)},
                                          {QStringLiteral("total"), QString::number(people::kSetupSteps)}}),
                            12, 600);
    count->setObjectName(QStringLiteral("people_step_progress"));
    count->setWordWrap(false);
    setupTint(count, AppColors::textTertiary());
    bars->addSpacing(6);
    bars->addWidget(count);
    column->addWidget(progress);
    for (int i = 0; i < people::kSetupSteps; ++i)
        column->addWidget(stepBlock(i));
    column->addWidget(footer());
    return form;
}

// A block takes one of three forms. The open step shows its hint and its body, a reached but
// closed one shows a summary with an edit label, and one not reached shows the summary, faded and
// without a tap.
QWidget *PeopleSetup::stepBlock(int i)
{
    const Facet facet = people::facetOfStep(i);
    const bool current = i == m_steps.step();
    const bool reached = m_steps.reached(i);
    auto *block = new Panel(std::nullopt);
    block->setObjectName(QStringLiteral("people_step_") + QString::number(i));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *icon = new QLabel(QString(QChar(facetGlyph(facet).code)));
    icon->setFont(glyph::iconFont(20));
    setupTint(icon, current || reached ? AppColors::primaryLight() : AppColors::textTertiary());
    row->addWidget(icon);
    auto *question = setupText(m_steps.question(i), 15, 600);
    question->setWordWrap(false);
    setupTint(question, current || reached ? AppColors::onSurface() : AppColors::textTertiary());
    row->addWidget(question, 1);
    if (current) {
        auto *hint = setupText(m_steps.hint(i), 12, 400);
        hint->setWordWrap(false);
        setupTint(hint, AppColors::textTertiary());
        row->addWidget(hint);
    } else {
        auto *summary = setupText(m_steps.summary(facet), 13, 400);
        summary->setObjectName(QStringLiteral("people_step_summary"));
        summary->setWordWrap(false);
        // The cap keeps a long summary from squeezing out the question, which takes the remaining
        // width of the row.
        summary->setMaximumWidth(200);
        summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setupTint(summary, AppColors::textSecondary());
        row->addWidget(summary);
        if (reached) {
            // This is a plain label and has no handler: a tap on it counts as a tap on the whole
            // header.
            auto *edit = setupText(i18n::tr(QStringLiteral("edit")), 13, 600);
            edit->setWordWrap(false);
            setupTint(edit, AppColors::primaryLight());
            row->addWidget(edit);
        }
    }
    auto *header = new StepHeader(line, reached && !current, block);
    header->setObjectName(QStringLiteral("people_step_header_") + QString::number(i));
    // i is captured by value because the header outlives this call. The connection ends when the
    // header is deleted with its page.
    connect(header, &QAbstractButton::clicked, this, [this, i] { goTo(i); });
    column->addWidget(header);
    if (current)
        column->addWidget(body(facet));
    // A step not reached yet shows faded.
    if (!reached) {
        // The effect covers the block together with its children, and setGraphicsEffect() takes
        // ownership of it.
        auto *fade = new QGraphicsOpacityEffect(block);
        fade->setOpacity(0.45);
        block->setGraphicsEffect(fade);
    }
    return block;
}

// Called for the open step alone, so at most one picker is on the page at a time. Languages are
// laid out in full as chips; the other two facets borrow their picker.
QWidget *PeopleSetup::body(Facet facet)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (facet == Facet::lang) {
        auto *chips = new QWidget(box);
        chips->setObjectName(QStringLiteral("people_lang_chips"));
        auto *wrap = new WrapLayout(8, 8, chips);
        for (const Answer &entry : m_steps.langCatalogue()) {
            auto *chip = new ToggleChip(
                entry.label(), m_steps.answers().contains(Facet::lang, entry.slug()),
                [this, entry] { toggle(Facet::lang, entry); }, chips);
            chip->setObjectName(QStringLiteral("lang-chip-") + entry.slug());
            wrap->addWidget(chip);
        }
        column->addWidget(chips);
        m_langNote = setupText(m_steps.languageNote(i18n::currentLanguage()), 12, 400, box);
        m_langNote->setObjectName(QStringLiteral("people_lang_note"));
        setupTint(m_langNote, AppColors::textTertiary());
        column->addWidget(m_langNote);
        return box;
    }
    CataloguePicker *picker = facet == Facet::game ? m_games.data() : m_interests.data();
    if (facet == Facet::game && !m_steps.detected().isEmpty()) {
        auto *note = setupText(i18n::tr(QStringLiteral("people_games_prefilled")), 12, 400, box);
        setupTint(note, AppColors::textTertiary());
        column->addWidget(note);
    }
    if (picker) {
        picker->setParent(box);
        column->addWidget(picker);
        // rebuild() hid the picker when it took it out, and setParent() hides a widget too, so it
        // has to be shown again in its new place.
        picker->show();
    }
    return box;
}

QWidget *PeopleSetup::footer()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    auto *buttons = new QWidget(box);
    auto *wrap = new WrapLayout(10, 10, buttons);
    // Decided once as the button is made and captured by value, so the icon and what the press
    // does agree even if m_steps changes before the rebuild.
    const bool saves = m_steps.primarySaves();
    m_primary = new GamifiedPrimaryButton(i18n::tr(m_steps.primaryKey()), {}, saves ? icons::groups : icons::forward,
                                          false, buttons);
    m_primary->setObjectName(QStringLiteral("people_setup_primary"));
    // When primaryEnabled() is false no handler is set, so a press neither saves nor moves on.
    if (m_steps.primaryEnabled())
        m_primary->setOnPressed([this, saves] {
            if (saves)
                async::detach(this, save(), "saving the listing");
            else
                next();
        });
    m_primary->setLoading(m_steps.saving());
    wrap->addWidget(m_primary);
    const auto secondary = [&](const QString &key, Glyph icon, std::function<void()> run) {
        auto *b = new GamifiedPrimaryButton(i18n::tr(key), std::move(run), icon, true, buttons);
        // The object name is the prefix plus the translation key, and button() searches by it:
        // button("back") looks for people_setup_back. Renaming a key here breaks that lookup.
        b->setObjectName(QStringLiteral("people_setup_") + key);
        wrap->addWidget(b);
    };
    if (m_steps.showsNextQuestion())
        secondary(QStringLiteral("people_step_next"), icons::forward, [this] { next(); });
    if (m_steps.showsBack())
        secondary(QStringLiteral("back"), icons::back, [this] { goTo(m_steps.step() - 1); });
    if (m_in.onCancel)
        secondary(QStringLiteral("cancel"), {}, [cancel = m_in.onCancel] { cancel(); });
    column->addWidget(buttons);
    // An error takes the place of the normal status line, and the tint below follows the same
    // test.
    m_status = setupText(m_steps.error() ? *m_steps.error() : m_steps.statusLine(), 13, 400, box);
    m_status->setObjectName(QStringLiteral("people_setup_status"));
    setupTint(m_status,
              m_steps.error() ? AppColors::pick(QColor(0xFFEF5350), QColor(0xFFC62828)) : AppColors::textTertiary());
    column->addWidget(m_status);
    return box;
}

// Reads the answers as they stand in m_steps, so the card shows choices that are not saved yet;
// the queued rebuild after a toggle is what refreshes it.
QWidget *PeopleSetup::buildPreview()
{
    auto *preview = new QWidget;
    preview->setObjectName(QStringLiteral("people_setup_preview"));
    auto *column = new QVBoxLayout(preview);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new SectionLabel(i18n::tr(QStringLiteral("people_how_you_appear"))));
    auto *card = new Panel(UserAvatar::colorForName(m_in.username));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(18, 18, 18, 18);
    cardColumn->setSpacing(12);
    auto *who = new QHBoxLayout;
    who->setSpacing(12);
    UserAvatarSpec spec;
    spec.name = m_in.username;
    if (m_session)
        spec.userId = m_session->app().tokens().currentUserId();
    spec.radius = 24;
    spec.avatarUrl = m_in.avatarUrl;
    spec.hatId = m_in.hatId;
    // Fixed, whatever the user's real status is, to match the online line written beside the
    // avatar.
    spec.status = QStringLiteral("online");
    spec.fitCosmetics = true;
    // If the session has gone, the card is still built, just without an avatar.
    if (m_session)
        who->addWidget(new UserAvatar(m_session->app().ui().imagesPtr(), spec, card, m_session.data()));
    auto *names = new QVBoxLayout;
    auto *name = setupText(m_in.username, 15, 700);
    name->setWordWrap(false);
    names->addWidget(name);
    auto *online = setupText(i18n::tr(QStringLiteral("people_online_now")), 12, 400);
    setupTint(online, AppColors::textSecondary());
    names->addWidget(online);
    who->addLayout(names, 1);
    cardColumn->addLayout(who);
    cardColumn->addWidget(new SectionLabel(i18n::tr(QStringLiteral("people_your_answers"))));
    m_previewAnswers = new QWidget(card);
    m_previewAnswers->setObjectName(QStringLiteral("people_preview_answers"));
    const PersonAnswers &answers = m_steps.answers();
    if (answers.isEmpty()) {
        // In this branch there are no pills, so previewAnswers() returns an empty list, not the
        // placeholder text.
        auto *column2 = new QVBoxLayout(m_previewAnswers);
        column2->setContentsMargins(0, 0, 0, 0);
        auto *none = setupText(i18n::tr(QStringLiteral("people_preview_empty")), 13, 400);
        setupTint(none, AppColors::textTertiary());
        column2->addWidget(none);
    } else {
        auto *wrap = new WrapLayout(8, 8, m_previewAnswers);
        // The pills are grouped by facet in this fixed order, whatever order the answers were
        // picked in.
        for (Facet f : {Facet::lang, Facet::game, Facet::interest})
            for (const Answer &a : answers.listFor(f))
                wrap->addWidget(new AnswerPill(f, a.label(), false, true, m_previewAnswers));
    }
    cardColumn->addWidget(m_previewAnswers);
    column->addWidget(card);
    auto *note = new Panel(std::nullopt);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(14, 12, 14, 12);
    auto *eye = new QLabel(QString(QChar(icons::eyeOff.code)));
    eye->setFont(glyph::iconFont(18));
    setupTint(eye, AppColors::textTertiary());
    noteRow->addWidget(eye, 0, Qt::AlignTop);
    auto *noteText = setupText(i18n::tr(QStringLiteral("people_unlisted_note")), 12, 400);
    setupTint(noteText, AppColors::textSecondary());
    noteRow->addWidget(noteText, 1);
    column->addWidget(note);
    return preview;
}

QAbstractButton *PeopleSetup::stepHeader(int i) const
{
    // Gives null while the loader shows, since no headers exist then, and for a step number
    // outside the range. The result is good until the next rebuild.
    return findChild<QAbstractButton *>(QStringLiteral("people_step_header_") + QString::number(i));
}

QAbstractButton *PeopleSetup::button(const QString &key) const
{
    // Gives null for a button the footer left out, such as the Back button when showsBack() is
    // false.
    return findChild<QAbstractButton *>(QStringLiteral("people_setup_") + key);
}

QString PeopleSetup::statusText() const
{
    return m_status ? m_status->text() : QString();
}

QString PeopleSetup::languageNoteText() const
{
    return m_langNote ? m_langNote->text() : QString();
}

QStringList PeopleSetup::previewAnswers() const
{
    QStringList labels;
    if (m_previewAnswers)
        for (const auto *pill : m_previewAnswers->findChildren<AnswerPill *>())
            labels.append(pill->label());
    return labels;
}

} // namespace people_ui
