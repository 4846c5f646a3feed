/*
 * Shows one bot in full: a fixed header and add button around a scrolling column of panels that is
 * filled again whenever more data arrives. showBotDetails() puts a BotDetailsView in a bottom
 * sheet on a narrow window and in a dialog otherwise. The view first draws the record it was
 * given, then two independent coroutines fetch the full record and the maker's name. Each stores
 * what it got in members and calls rebuild(), which reads only those members, so the two may
 * finish in either order. Pressing add closes the host first and runs the caller's callback
 * afterwards.
 */
#include "features/bots/bot_details_view.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/async.h"
#include "core/bots/bot_rules.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/bot_command.h"
#include "core/models/user.h"
#include "core/server_settings/bot_rules.h"
#include "core/services/community/bot_service.h"
#include "core/services/profile_service.h"
#include "core/settings/bot_rules.h"
#include "core/theme/app_colors.h"
#include "core/utils/format/responsive.h"
#include "core/utils/text/bot_command_docs.h"
#include "features/bots/bot_card.h"
#include "features/bots/bot_text.h"
#include "features/profiles/bot_sections.h"
#include "kit/controls/avatar/bot_avatar.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/dialogs/in_window.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/tips/loaders.h"

namespace bots_ui {

namespace {

// rebuild() subtracts the same 64 as a literal when it fits the name, so the two have to change
// together.
constexpr int kDetailsAvatar = 64;   // px
constexpr qreal kDetailsRadius = 16; // px
constexpr int kPanelGap = 12;        // px between panels
// These code points lie in Unicode's private use area and have a shape only in the icon font, so
// they have to be drawn through detailsIcon() or a Glyph, not as ordinary text.
constexpr char16_t kInfoIcon = 0xe88e;
constexpr char16_t kTerminalIcon = 0xeb8e;
constexpr char16_t kVerifiedUserIcon = 0xe8e8;
constexpr char16_t kBadgeIcon = 0xea67;
constexpr char16_t kWarningIcon = 0xe002;
constexpr char16_t kCheckIcon = 0xe5ca;
constexpr char16_t kCloseIcon = 0xe5cd;

// The color is a role, a callable that returns a QColor, so callers pass AppColors::onSurface
// itself and not its result.
QLabel *detailsText(const QString &text, qreal px, int weight, ToneLabel::ColorRole color, bool wrap = true)
{
    QLabel *label = toneLabel(text, px, weight, std::move(color));
    label->setWordWrap(wrap);
    return label;
}

// The fixed width, 2 px wider than the glyph size (16 gives 18), makes the text beside the icons
// start at the same x in each row of a panel.
QLabel *detailsIcon(char16_t icon, int px, ToneLabel::ColorRole color)
{
    auto *label = new ToneLabel(QString(QChar(icon)), std::move(color));
    label->setFont(glyph::iconFont(px));
    label->setFixedWidth(px + 2);
    return label;
}

QColor detailsDanger()
{
    return AppColors::pick(QColor(0xF4, 0x43, 0x36), QColor(0xB4, 0x23, 0x18));
}

// The panel's frame: the card surface with its border.
class DetailsPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // A 1 px pen is centred on its path, so the rectangle is drawn in by half a pixel. On a panel
    // 100 px wide the path runs from 0.5 to 99.5 and the stroke covers 0 to 100; without the inset
    // the outer half of the border would be clipped.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::divider(), 1));
        p.setBrush(AppColors::cardBackground());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

} // namespace

// Header, scroll area and add button are built once here; later updates touch only the name label
// and the contents of m_body. m_record starts as a copy of m_given, and members are initialised in
// declaration order, so m_given has to stay declared before it. `add` may be empty, in which case
// the button just closes the view.
BotDetailsView::BotDetailsView(SessionContext &session, Json bot, std::function<void()> add, bool asSheet,
                               QWidget *parent)
    : QWidget(parent), m_session(&session), m_given(std::move(bot)), m_record(m_given), m_add(std::move(add)),
      m_asSheet(asSheet)
{
    setObjectName(QStringLiteral("bot_details"));
    // Set before anything else uses it: load() asks for the bot by this id, and rebuild() shows it
    // when the record has no name.
    m_id = server_settings::botId(m_given);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header.
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, asSheet ? 8 : 20, 8, 12);
    headerRow->setSpacing(14);
    auto *avatar = new BotAvatar(session.app().ui().images(), kDetailsAvatar, kDetailsRadius, true, header);
    avatar->setObjectName(QStringLiteral("bot_details_avatar"));
    // The picture comes from the given record only; rebuild() does not touch the avatar, so a
    // fetched record does not change it.
    avatar->setUrl(bot_rules::BotCardData::fromJson(m_given).iconUrl);
    headerRow->addWidget(avatar, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    // Left empty until rebuild() fills it. The font has to be final here, because rebuild()
    // measures the name with this label's font.
    m_name = detailsText(QString(), 20, QFont::Bold, AppColors::onSurface);
    m_name->setObjectName(QStringLiteral("bot_details_name"));
    names->addWidget(m_name);
    auto *badge = detailsText(
        i18n::tr(QStringLiteral("bot_badge")), 12, QFont::Bold, [] { return QColor(Qt::white); }, false);
    QFont bf = badge->font();
    bf.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    badge->setFont(bf);
    badge->setContentsMargins(6, 2, 6, 2);
    // A QLabel does not paint its Window color by itself, so without this the badge would be white
    // text with no background. That background is read from the theme once, here.
    badge->setAutoFillBackground(true);
    QPalette bp = badge->palette();
    bp.setColor(QPalette::Window, AppColors::primary());
    badge->setPalette(bp);
    names->addWidget(badge, 0, Qt::AlignLeading);
    names->addStretch(1);
    headerRow->addLayout(names, 1);
    // A sheet gets no close button, and its header starts 8 px from the top where the dialog's
    // starts at 20.
    if (!asSheet) {
        auto *close = new GlyphButton(QString(), Glyph{kCloseIcon}, 20, ButtonVariant::text, header);
        close->setObjectName(QStringLiteral("bot_details_close"));
        close->setToolTip(i18n::tr(QStringLiteral("close")));
        connect(close, &QPushButton::clicked, this, &BotDetailsView::closeRequested);
        headerRow->addWidget(close, 0, Qt::AlignTop);
    }
    column->addWidget(header);

    // The panels.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, which lets the wrapped labels break at the visible
    // edge; with the horizontal bar off, wider content could not be scrolled to. The body gets its
    // layout before setWidget(), which also takes ownership of it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(20, 4, 20, 12);
    m_body->setSpacing(kPanelGap);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // The action.
    auto *actions = new QWidget(this);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(20, 4, 20, 16);
    auto *addButton = new GlyphButton(i18n::tr(QStringLiteral("add_bot_to_server")), glyphs::add, 18,
                                      ButtonVariant::elevated, actions);
    addButton->setObjectName(QStringLiteral("bot_details_add"));
    connect(addButton, &QPushButton::clicked, this, &BotDetailsView::add);
    actionRow->addWidget(addButton, 1);
    column->addWidget(actions);

    // Needs m_name and m_body to exist, and comes before the fetches so that the given data shows
    // at once.
    rebuild();
    async::detach(this, load(), "loading a bot's details");
    // The owner's id is wrapped as {"id": ...} so that botId() can read it like a bot's own.
    // Without an owner_id the wrapped value is null; loadOwner() stops at once on an empty id.
    async::detach(this, loadOwner(server_settings::botId(Json{{"id", m_given.value("owner_id", Json())}})),
                  "loading a bot's maker");
}

// Fetches the full record and lays it over the given one. A failed fetch keeps the given data, and
// the view is redrawn in both cases.
QCoro::Task<> BotDetailsView::load()
{
    // The view can be closed while the request runs, so the guard is made before the await and
    // tested after it, before any member is touched.
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    auto loading = m_session->bots().getBot(m_id);
    const std::optional<Json> full = co_await std::move(loading);
    if (!guard)
        co_return;
    // Cleared on failure too; otherwise a bot without usage or commands would keep its spinner for
    // good.
    m_loading = false;
    if (full && full->is_object()) {
        // Fetched keys win and keys found only in the given record stay. Given {id: 7, name: "A"}
        // and fetched {name: "B", usage: "x"}, the result is {id: 7, name: "B", usage: "x"}. A
        // fetched null also replaces a given value.
        Json merged = m_given;
        for (auto it = full->begin(); it != full->end(); ++it)
            merged[it.key()] = it.value();
        m_record = std::move(merged);
        m_loaded = true;
    }
    rebuild();
}

// The id is taken by value because the caller passes a temporary: the coroutine's frame keeps its
// own copy across the await, where a reference would dangle.
QCoro::Task<> BotDetailsView::loadOwner(QString ownerId)
{
    async::OwnerGuard guard(this);
    if (ownerId.isEmpty() || !m_session)
        co_return;
    auto asking = m_session->profiles().getProfile(ownerId);
    const std::optional<User> owner = co_await std::move(asking);
    if (!guard || !owner)
        co_return;
    // A display name made only of spaces counts as missing, so "  " with the username "ana" gives
    // "ana". When both are blank the maker's line is simply left out.
    const QString shown = owner->displayName().value_or(QString()).trimmed();
    const QString name = shown.isEmpty() ? owner->username().trimmed() : shown;
    if (name.isEmpty())
        co_return;
    m_ownerName = name;
    rebuild();
}

void BotDetailsView::add()
{
    // Closed first; the add flow then runs from discovery.
    const std::function<void()> action = m_add;
    // Closing can destroy this view (the dialog deletes itself on close), so the callback was
    // copied to a local beforehand and no member is read after this signal. The timer has no
    // context object, so it still fires once the view is gone, when control is back in the event
    // loop.
    Q_EMIT closeRequested();
    if (action)
        QTimer::singleShot(0, action);
}

QLabel *BotDetailsView::muted(const QString &text)
{
    auto *label = detailsText(text, 13, QFont::Normal, AppColors::textSecondary);
    label->setObjectName(QStringLiteral("bot_details_muted"));
    return label;
}

// Returns the box without a parent, so the caller has to add it to a layout. `body` is an output:
// it is set to the box's column, already holding the title row and an 8 px gap, and callers append
// their content to it.
QWidget *BotDetailsView::panel(char16_t icon, const QString &titleKey, QVBoxLayout *&body, const QString &name)
{
    auto *box = new DetailsPanel;
    box->setObjectName(name);
    body = new QVBoxLayout(box);
    body->setContentsMargins(14, 14, 14, 14);
    body->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(detailsIcon(icon, 16, AppColors::primaryLight));
    auto *title = detailsText(i18n::tr(titleKey).toUpper(), 12, QFont::Bold, AppColors::textSecondary, false);
    QFont f = title->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    title->setFont(f);
    head->addWidget(title, 1);
    body->addLayout(head);
    body->addSpacing(8);
    return box;
}

// Throws the panels away and makes them again from m_record, m_ownerName, m_loading and m_loaded.
// Anything that must survive an update therefore belongs in a member and not in a panel's widget.
void BotDetailsView::rebuild()
{
    const bot_rules::BotCardData data = bot_rules::BotCardData::fromJson(m_record);
    const QString name = data.name.isEmpty() ? m_id : data.name;
    // From the dialog's width come off the left margin (20), the avatar (64), the gap after it
    // (14) and 48 kept for the right side, 146 px in all. The tooltip keeps the uncut name.
    m_name->setText(elideToLines(name, m_name->font(), kDialogWidth - 20 - 64 - 14 - 48, 2));
    m_name->setToolTip(name);
    // deleteLater() leaves the old panels alive until the event loop runs, so they are hidden and
    // lose their object names now; otherwise they could show beside the new ones or be found in
    // their place. Deleting the item frees only the layout's entry, or the stretch at the end.
    while (QLayoutItem *item = m_body->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }

    // About.
    QVBoxLayout *about = nullptr;
    m_body->addWidget(
        panel(kInfoIcon, QStringLiteral("bot_details_about"), about, QStringLiteral("bot_details_about")));
    if (data.description.isEmpty()) {
        about->addWidget(muted(i18n::tr(QStringLiteral("bot_details_no_description"))));
    } else {
        auto *text = detailsText(data.description, 14, QFont::Normal, AppColors::onSurface);
        text->setObjectName(QStringLiteral("bot_details_description"));
        text->setLayoutDirection(bot_rules::guessDirection(data.description));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        about->addWidget(text);
    }

    // What one can ask it.
    QVBoxLayout *commands = nullptr;
    m_body->addWidget(
        panel(kTerminalIcon, QStringLiteral("bot_what_it_can_do"), commands, QStringLiteral("bot_details_commands")));
    const Json *usageValue = json::member(m_record, "usage");
    const QString usage = usageValue ? json::text(*usageValue).value_or(QString()).trimmed() : QString();
    const Json *commandsValue = json::member(m_record, "commands");
    const QList<BotCommand> list = commandsValue ? BotCommand::listFrom(*commandsValue) : QList<BotCommand>();
    if (!usage.isEmpty())
        commands->addWidget(detailsText(usage, 13, QFont::Normal, AppColors::onSurface));
    if (!usage.isEmpty() && !list.isEmpty())
        commands->addSpacing(6);
    // The spinner or the "no commands" note appears only when there is nothing to list. If the
    // given record already has a usage text or commands, they show while the fetch is still
    // running.
    if (usage.isEmpty() && list.isEmpty()) {
        if (m_loading) {
            auto *spinner = new CustomLoader(16);
            spinner->setObjectName(QStringLiteral("bot_details_loading"));
            spinner->setContentsMargins(0, 4, 0, 4);
            commands->addWidget(spinner, 0, Qt::AlignLeading);
        } else {
            commands->addWidget(muted(i18n::tr(QStringLiteral("bot_details_no_commands"))));
        }
    }
    // A muted grey held to a contrast of 5.5 on light palettes and 4.5 on dark ones.
    const ToneLabel::ColorRole optionGrey = [] {
        return AppColors::readable(AppColors::textSecondary(), AppColors::isLight() ? 5.5 : 4.5);
    };
    // One row per command: its signature, its description unless blank, then a line for each
    // option.
    for (const BotCommand &command : list) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("bot_details_command_") + command.name());
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 6, 0, 6);
        rowColumn->setSpacing(2);
        auto *signature = detailsText(botdocs::commandSignature(command), 13, QFont::Bold, AppColors::primaryLight);
        signature->setObjectName(QStringLiteral("bot_details_signature"));
        QFont sf = signature->font();
        sf.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
        signature->setFont(sf);
        rowColumn->addWidget(signature);
        if (const QString about = command.description().trimmed(); !about.isEmpty())
            rowColumn->addWidget(detailsText(about, 13, QFont::Normal, AppColors::onSurface));
        for (const CommandOption &option : command.options()) {
            auto *summary = detailsText(botdocs::optionSummary(option), 12, QFont::Normal, optionGrey);
            summary->setObjectName(QStringLiteral("bot_details_option"));
            rowColumn->addWidget(summary);
        }
        commands->addWidget(row);
    }

    // What it asks for.
    QVBoxLayout *asks = nullptr;
    m_body->addWidget(
        panel(kVerifiedUserIcon, QStringLiteral("bot_details_asks_for"), asks, QStringLiteral("bot_details_asks")));
    const std::vector<permissions::PermissionInfo> asked = botdocs::grantedList(data.requestedPermissions);
    if (asked.empty()) {
        asks->addWidget(muted(i18n::tr(QStringLiteral("bot_details_asks_nothing"))));
    } else {
        asks->addWidget(muted(i18n::tr(QStringLiteral("bot_details_asks_for_note"))));
        asks->addSpacing(6);
        for (const permissions::PermissionInfo &info : asked) {
            // The administrator permission alone gets the warning icon, the danger color and a
            // true "danger" property.
            const bool admin = info.bit == permissions::kAdministrator;
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("bot_details_permission_%1").arg(info.bit));
            row->setProperty("danger", admin);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 4, 0, 4);
            line->setSpacing(8);
            // Both branches are wrapped in ColorRole so that the conditional has one common type.
            auto *icon = detailsIcon(admin ? kWarningIcon : kCheckIcon, 14,
                                     admin ? ToneLabel::ColorRole(detailsDanger)
                                           : ToneLabel::ColorRole(AppColors::primaryLight));
            icon->setContentsMargins(0, 2, 0, 0);
            line->addWidget(icon, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto *label =
                detailsText(info.label, 13, QFont::DemiBold,
                            admin ? ToneLabel::ColorRole(detailsDanger) : ToneLabel::ColorRole(AppColors::onSurface));
            label->setObjectName(QStringLiteral("bot_details_permission_label"));
            texts->addWidget(label);
            texts->addWidget(detailsText(info.description, 12, QFont::Normal, AppColors::textSecondary));
            line->addLayout(texts, 1);
            asks->addWidget(row);
        }
    }

    // Where it came from.
    QStringList lines;
    // Only whether this list is empty matters; its words are never shown. It decides whether the
    // panel is made at all, so each condition here has to match the one that adds the line below.
    if (!m_ownerName.isEmpty())
        lines << QStringLiteral("made");
    // The server count waits for a successful fetch; after a failed one it stays out, even if the
    // given record holds a number.
    if (m_loaded)
        lines << QStringLiteral("count");
    const Json *createdValue = json::member(m_record, "created_at");
    const QString created = profiles::botInstallDay(
        createdValue ? json::text(*createdValue).value_or(QString()) : QString(), i18n::getDateLocale());
    if (!created.isEmpty())
        lines << QStringLiteral("created");
    if (!lines.isEmpty()) {
        QVBoxLayout *from = nullptr;
        m_body->addWidget(
            panel(kBadgeIcon, QStringLiteral("bot_where_from"), from, QStringLiteral("bot_details_from")));
        from->setSpacing(4);
        if (!m_ownerName.isEmpty())
            from->addWidget(
                muted(i18n::trArgs(QStringLiteral("bot_made_by"), {{QStringLiteral("name"), m_ownerName}})));
        if (m_loaded) {
            auto *count =
                detailsText(user_settings::botServerCountLabel(m_record), 13, QFont::Normal, AppColors::textSecondary);
            count->setObjectName(QStringLiteral("bot_details_server_count"));
            from->addWidget(count);
        }
        if (!created.isEmpty())
            from->addWidget(
                muted(i18n::trArgs(QStringLiteral("bot_details_created"), {{QStringLiteral("date"), created}})));
    }
    // Takes up spare height so that the panels stay at the top. The clearing loop removes it with
    // the rest, so it has to be added again each time.
    m_body->addStretch(1);
    // The first emission comes from the constructor, before anyone outside can have connected, so
    // a listener has to read the initial state itself.
    Q_EMIT changed();
}

// Returns as soon as the sheet or dialog is shown. `bot` is copied into the view, and `add` is
// moved on only one of the two paths. Without a context there is no window to measure, and the
// dialog path is taken.
void showBotDetails(QWidget *context, SessionContext &session, const Json &bot, std::function<void()> add)
{
    QWidget *window = context ? context->window() : nullptr;
    const double windowWidth = window ? window->width() : 0;
    if (window && display::isNarrowScreen(windowWidth)) {
        auto *sheet = new BottomSheet(context);
        auto *view = new BotDetailsView(session, bot, std::move(add), true);
        sheet->setContent(view);
        sheet->setBounds(BottomSheet::kMinFraction, BottomSheet::kMaxFraction, BottomSheet::kMaxFraction);
        // The view only asks to be closed; how that happens is its host's business, here dismiss()
        // and for the dialog close().
        QObject::connect(view, &BotDetailsView::closeRequested, sheet, [sheet] { sheet->dismiss(); });
        sheet->open();
        return;
    }
    auto *dialog = overlay::inWindow(new QDialog(context), context);
    dialog->setObjectName(QStringLiteral("bot_details_dialog"));
    // Nothing here keeps the dialog, so it frees itself, and the view inside it, when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With no window width to go by, the dialog's own width stands in for it, since 0 would be a
    // meaningless bound.
    const int width = int(display::clampDialogWidth(windowWidth > 0 ? windowWidth : BotDetailsView::kDialogWidth,
                                                    BotDetailsView::kDialogWidth));
    dialog->setFixedWidth(width);
    // At most nine tenths of the window: one 700 px high allows 630, unless kDialogMaxHeight is
    // less. Longer content scrolls inside the view.
    if (window)
        dialog->setMaximumHeight(std::min(BotDetailsView::kDialogMaxHeight, window->height() * 9 / 10));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new BotDetailsView(session, bot, std::move(add), false, dialog);
    layout->addWidget(view);
    QObject::connect(view, &BotDetailsView::closeRequested, dialog, &QDialog::close);
    dialog->show();
}

} // namespace bots_ui
