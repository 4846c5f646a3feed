/*
 * Shows the session's bots as painted cards and runs the flows that create, edit, rotate,
 * transfer, delete or set the clan of a bot. load() asks the bot service, take() turns the answer
 * into m_rows and hands the same rows to the model, and rebuild() picks the page that fits. The
 * row delegate and the hit zones read m_rows by index, so the model and m_rows have to change
 * together. Each flow is a coroutine started from a button or menu action: it opens a dialog,
 * sends the answer and reports through say(). The screen can be destroyed during a wait, so flows
 * test their guard before touching members again.
 */
#include "features/settings/bots_tab.h"

#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/models/attachment_url.h"
#include "core/services/community/bot_service.h"
#include "core/services/storage_service.h"
#include "core/settings/account_rules.h"
#include "core/theme/app_colors.h"
#include "features/cosmetics/avatar_editor_dialog.h"
#include "features/settings/bot_dialogs.h"
#include "kit/controls/avatar/bot_avatar.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/painted_list/painted_list_model.h"
#include "kit/controls/painted_list/painted_row_delegate.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace {

constexpr Glyph kBotRobotGlyph{0xf06c};
constexpr Glyph kBotMoreGlyph{0xe5d4};
constexpr Glyph kBotAddGlyph{0xe145};
// The one zone that zonesOf() hands out and rowClicked() accepts; the rest of a card does not
// react to clicks.
constexpr int kBotMenuZone = 1;
constexpr int kBotCardGap = 10;     // px below each card
constexpr int kBotDescribedExtra = 30; // px more for a row with a description (two lines)

// One line of a bot's menu: `value` selects the flow in menuFor(), `labelKey` is translated for
// display, and `prefix` followed by the bot's id becomes the action's object name.
struct BotMenuEntry
{
    const char *value;
    const char *labelKey;
    const char *prefix;
};
// The menu shows these in table order. An entry whose `value` has no branch of its own in
// menuFor() falls through to remove(), so a new entry needs a new branch there.
constexpr BotMenuEntry kBotMenu[] = {
    {"edit", "edit", "bot_edit_"},
    {"rotate", "bot_rotate_secret", "bot_rotate_"},
    {"clan", "bot_clan", "bot_clan_"},
    {"transfer", "bot_transfer", "bot_transfer_"},
    {"delete", "delete", "bot_delete_"},
};

// The picker that m_pick starts with; pickBotPicture() takes an answer of none as a cancelled
// choice.
QCoro::Task<std::optional<QString>> pickBotPictureFile(QWidget *parent)
{
    return dialogs::pickOpenFile(parent, i18n::tr(QStringLiteral("bot_avatar_label")), QStringLiteral("*.png *.jpg *.jpeg *.webp *.gif *.bmp"));
}

// Starts with empty text; retranslate() fills in the words, so a new text made here needs a line
// there too.
KitText *botsText(const TextStyleSpec &spec, KitText::ColorRole color)
{
    auto *text = new KitText({}, spec, std::move(color));
    return text;
}

// An icon above a title and a body, centred: the empty and not-offered states.
QWidget *botsState(const QString &name, KitText *&title, KitText *&body)
{
    auto *state = new QWidget;
    state->setObjectName(name);
    auto *column = new QVBoxLayout(state);
    column->setContentsMargins(24, 32, 24, 24);
    column->setSpacing(8);
    auto *icon = new GlyphButton(QString(), kBotRobotGlyph, 40, ButtonVariant::text);
    // A button is used only for its glyph; disabled, it takes neither clicks nor focus.
    icon->setEnabled(false);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    title = botsText(TextStyleSpec{16, 700}, [] { return AppColors::onSurface(); });
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    body = botsText(TextStyleSpec{13, 400}, [] { return AppColors::textSecondary(); });
    body->setAlignment(Qt::AlignHCenter);
    body->setMaximumWidth(420);
    column->addWidget(body, 0, Qt::AlignHCenter);
    return state;
}

} // namespace

class BotRowsModel : public painted_list::RowModel<user_settings::BotRow>
{
public:
    explicit BotRowsModel(QObject *parent)
        : RowModel([](const user_settings::BotRow &r) { return QStringLiteral("bot_row_") + r.id; },
                   [](const user_settings::BotRow &r) { return r.name; }, parent)
    {}
    void set(QList<user_settings::BotRow> rows) { resetRows(std::move(rows)); }
    // Repaints without resetting the rows, for changes that touch only the painted words.
    void repaintAll() { announceRange(0, int(rows().size()) - 1); }
};

// Paints a card straight from the screen's m_rows, so row n of the view has to be m_rows[n]. Its
// static geometry is shared with zonesOf(), which keeps the clickable box on top of the painted
// menu glyph.
class BotRowDelegate : public painted_list::RowDelegate
{
public:
    BotRowDelegate(BotsSettingsScreen &screen, const painted_list::RowView &view) : RowDelegate(view, &screen), m_screen(screen) {}

    // The gap is part of the row's height and is cut off here: a row of 400 by 100 px gives a card
    // of 399 by 90.
    static QRect cardOf(const QRect &row) { return row.adjusted(0, 0, -1, -kBotCardGap); }
    static QRect menuBox(const QRect &row, bool rtl)
    {
        const QRect card = cardOf(row);
        // With a card from 0 to 398 the box starts at 398 - 8 - 36 = 354 in a left-to-right
        // layout, and at 8 in a right-to-left one.
        const int x = rtl ? card.left() + 8 : card.right() - 8 - 36;
        return {x, card.center().y() - 18, 36, 36};
    }

protected:
    // Adds room for a description only when there is one; it has to agree with paintRow(), which
    // moves the server count up when the description is empty.
    int rowHeight(int row) const override
    {
        const user_settings::BotRow &bot = m_screen.m_rows.at(row);
        return BotsSettingsScreen::kRowHeight + (bot.description.isEmpty() ? 0 : kBotDescribedExtra);
    }

    void paintRow(QPainter &p, const painted_list::RowPaint &paint) const override
    {
        const user_settings::BotRow &bot = m_screen.m_rows.at(paint.row);
        const QRect card = cardOf(paint.rect);
        QPainterPath shape;
        // The half pixel inset puts the centre of the 1 px outline in the middle of a pixel, so
        // the line stays sharp and inside the card.
        shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        p.fillPath(shape, paint.hovered ? AppColors::hover() : AppColors::cardBackground());
        p.setPen(QPen(AppColors::divider(), 1));
        p.drawPath(shape);

        const bool rtl = paint.rtl;
        QRect room = card.adjusted(14, 12, -14, -12);
        const QRect tile = painted_list::RowDelegate::takeStart(room, 38, rtl, 12);
        // Only the horizontal place comes from takeStart(); the top is the room's, so the picture
        // stays level with the name in the taller rows that have a description.
        const QRect tileBox(tile.left(), room.top(), 38, 38);
        QColor tileFill = AppColors::primary();
        tileFill.setAlphaF(0.16);
        QPainterPath tilePath;
        tilePath.addRoundedRect(QRectF(tileBox), 10, 10);
        p.fillPath(tilePath, tileFill);
        // The first paint of a picture may start its fetch inside pictureOf(); until the image
        // arrives this gets a null image, and the arrival repaints the view.
        bot_avatar::paint(p, QRectF(tileBox), m_screen.pictureOf(bot.iconUrl), 10, true);

        const QRect menu = menuBox(paint.rect, rtl);
        glyph::paint(&p, menu, kBotMoreGlyph, 20, AppColors::textSecondary());
        // Ends the text 8 px before the menu box on whichever side it sits; the name, badge,
        // description and count below all use this narrowed room.
        if (rtl)
            room.setLeft(menu.right() + 8);
        else
            room.setRight(menu.left() - 8);
        const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;

        QFont nameFont = m_screen.font();
        nameFont.setPixelSize(15);
        nameFont.setWeight(QFont::DemiBold);
        QFont badgeFont = m_screen.font();
        badgeFont.setPixelSize(11);
        badgeFont.setBold(true);
        const QString badge = i18n::tr(QStringLiteral("bot_public_badge"));
        // Zero stands for no badge in the width sums below; otherwise it is the text plus 6 px of
        // padding on each side.
        const int badgeWidth = bot.isPublic ? QFontMetrics(badgeFont).horizontalAdvance(badge) + 12 : 0;
        QRect nameLine(room.left(), room.top(), room.width(), 20);
        // The badge is reserved first and the name gets the rest: a 200 px line with a 52 px badge
        // leaves 200 - 60 = 140 px for the name. A very narrow card gives 0, not a negative width.
        const int nameRoom = std::max(0, nameLine.width() - (badgeWidth ? badgeWidth + 8 : 0));
        const QString name = QFontMetrics(nameFont).elidedText(bot.name, Qt::ElideRight, nameRoom);
        const int nameWidth = QFontMetrics(nameFont).horizontalAdvance(name);
        p.setFont(nameFont);
        p.setPen(AppColors::onSurface());
        p.drawText(nameLine, side | Qt::AlignVCenter, name);
        if (bot.isPublic) {
            // Placed by the width of the name as elided, so the badge follows the text and not the
            // end of the line. With the line starting at 64 and a 100 px name it begins at 172;
            // right to left the same distances are counted back from the right edge.
            const int x = rtl ? nameLine.right() - nameWidth - 8 - badgeWidth : nameLine.left() + nameWidth + 8;
            const QRect badgeBox(x, nameLine.center().y() - 9, badgeWidth, 18);
            QColor badgeFill = AppColors::primary();
            badgeFill.setAlphaF(0.18);
            QPainterPath badgePath;
            badgePath.addRoundedRect(QRectF(badgeBox), 6, 6);
            p.fillPath(badgePath, badgeFill);
            p.setFont(badgeFont);
            p.setPen(AppColors::primary());
            p.drawText(badgeBox, Qt::AlignCenter, badge);
        }
        // `y` is where the next line starts. It moves on only past a description that was painted,
        // so without one the server count sits directly under the name.
        int y = nameLine.bottom() + 4;
        QFont small = m_screen.font();
        small.setPixelSize(12);
        p.setFont(small);
        const QFontMetrics smallMetrics(small);
        if (!bot.description.isEmpty()) {
            const QRect description(room.left(), y, room.width(), smallMetrics.lineSpacing() * 2);
            p.setPen(AppColors::textSecondary());
            // At most two lines: what does not fit is cut.
            p.save();
            // The clip lies between save() and restore(); left in place it would also cut off the
            // server count painted below.
            p.setClipRect(description);
            p.drawText(description, side | Qt::AlignTop | Qt::TextWordWrap, bot.description);
            p.restore();
            y = description.bottom() + 4;
        }
        p.setPen(AppColors::textTertiary());
        p.drawText(QRect(room.left(), y, room.width(), smallMetrics.lineSpacing()), side | Qt::AlignVCenter,
                   smallMetrics.elidedText(user_settings::botServerCountLabel(bot.serverCount), Qt::ElideRight, room.width()));
    }
    QRect focusBox(const painted_list::RowPaint &row) const override { return cardOf(row.rect); }
    qreal focusRadius() const override { return 18; }

private:
    BotsSettingsScreen &m_screen;
};

// Builds the three pages of the stack, then fills in the words and starts the first load. The
// stack shows the first page added, so the spinner is up without a call to rebuild().
BotsSettingsScreen::BotsSettingsScreen(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(&session), m_pick(pickBotPictureFile), m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("settings_bots_tab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    auto *spinner = new QWidget;
    auto *spinnerBox = new QVBoxLayout(spinner);
    spinnerBox->addStretch(1);
    spinnerBox->addWidget(new CustomLoader(32), 0, Qt::AlignHCenter);
    spinnerBox->addStretch(1);
    // Has to stay the first page added: rebuild() reaches it by index 0, while the other two are
    // reached by pointer.
    m_stack->addWidget(spinner);

    m_failed = new QWidget;
    m_failed->setObjectName(QStringLiteral("bots_load_failed"));
    auto *failedBox = new QVBoxLayout(m_failed);
    failedBox->addStretch(1);
    m_failedText = botsText(TextStyleSpec{14, 500}, [] { return AppColors::textSecondary(); });
    m_failedText->setAlignment(Qt::AlignHCenter);
    failedBox->addWidget(m_failedText);
    m_retry = new QPushButton;
    m_retry->setObjectName(QStringLiteral("bots_retry"));
    setButtonVariant(m_retry, ButtonVariant::filled);
    connect(m_retry, &QPushButton::clicked, this, [this] { async::detach(this, load(), "bots reload"); });
    failedBox->addWidget(m_retry, 0, Qt::AlignHCenter);
    failedBox->addStretch(1);
    m_stack->addWidget(m_failed);

    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 8, 16);
    column->setSpacing(12);
    m_intro = botsText(TextStyleSpec{13, 400}, [] { return AppColors::textSecondary(); });
    m_intro->setObjectName(QStringLiteral("bots_intro"));
    column->addWidget(m_intro);
    m_empty = botsState(QStringLiteral("bots_empty_state"), m_emptyTitle, m_emptyBody);
    column->addWidget(m_empty);
    m_notOffered = botsState(QStringLiteral("bots_not_offered"), m_notOfferedTitle, m_notOfferedBody);
    column->addWidget(m_notOffered);
    m_model = new BotRowsModel(this);
    m_view = new painted_list::RowView(*this, QStringLiteral("bot_rows"), this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new BotRowDelegate(*this, *m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_view, 1);
    m_create = new GlyphButton(QString(), kBotAddGlyph, 18, ButtonVariant::outlined);
    m_create->setObjectName(QStringLiteral("create_bot_button"));
    connect(m_create, &QPushButton::clicked, this, [this] { async::detach(this, create(), "bot create"); });
    column->addWidget(m_create, 0, Qt::AlignLeading);
    column->addStretch(0);
    m_stack->addWidget(m_content);
    // Has to come after all the widgets above, since it writes to each text and to the model.
    retranslate();
    // A QCoro task runs at once up to its first wait, so part of load() runs inside this
    // constructor and needs the members to be ready.
    async::detach(this, load(), "bots load");
}

BotsSettingsScreen::~BotsSettingsScreen() = default;

// Looks the overlay host up on each call and remembers it, so when no host is found the last known
// one is still answered.
QWidget *BotsSettingsScreen::root()
{
    if (QWidget *host = overlay::hostFor(this))
        m_root = host;
    return m_root;
}

// Used for the first load, for the retry button and after a change. It does not raise m_loading,
// so the page that is up stays visible until the answer comes.
QCoro::Task<> BotsSettingsScreen::load()
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    // Called only for its side effect: it records the host while the screen is sitting in it.
    root();
    auto listing = m_session->bots().listMyBotsWithAccess();
    const MyBots mine = co_await std::move(listing);
    // The screen may have been destroyed during the wait; take() writes to its members and
    // widgets.
    if (!guard)
        co_return;
    take(mine);
}

// Applies one answer of the service. A failure before any good load brings up the retry page
// without a message; a later one keeps the old cards and only says so.
void BotsSettingsScreen::take(const MyBots &mine)
{
    // Cleared before both branches, because rebuild() tests it first and would otherwise stay on
    // the spinner.
    m_loading = false;
    if (mine.failed) {
        // The list and the access answer of the last good load stay; a first load offers a retry.
        if (m_everLoaded)
            say(i18n::tr(QStringLiteral("bots_reload_failed")));
        rebuild();
        return;
    }
    m_everLoaded = true;
    m_bots = mine.bots;
    m_canCreate = mine.canCreate;
    m_reason = mine.reason;
    // Between here and set() the model still counts the old rows while m_rows holds the new ones.
    // That is harmless only because no event is handled in between, so no wait may be added here.
    m_rows.clear();
    for (const Json &bot : m_bots)
        m_rows.append(user_settings::BotRow::fromJson(bot));
    m_model->set(m_rows);
    rebuild();
}

// Chooses the page in order: loading, never loaded, content. Inside the content, no rows gives the
// empty state when the user may create bots and the not-offered state when not; existing rows stay
// listed in both cases, only without the intro and the create button when creation is not allowed.
void BotsSettingsScreen::rebuild()
{
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!m_everLoaded) {
        m_stack->setCurrentWidget(m_failed);
        return;
    }
    m_stack->setCurrentWidget(m_content);
    const bool none = m_rows.isEmpty();
    m_intro->setVisible(m_canCreate);
    m_create->setVisible(m_canCreate);
    m_empty->setVisible(none && m_canCreate);
    m_notOffered->setVisible(none && !m_canCreate);
    m_view->setVisible(!none);
    // The reason can change with each load, so the text is set here as well as in retranslate().
    m_notOfferedBody->setText(i18n::tr(user_settings::botsNotOfferedBodyKey(m_reason)));
}

void BotsSettingsScreen::retranslate()
{
    m_intro->setText(i18n::tr(QStringLiteral("bots_settings_subtitle")));
    m_emptyTitle->setText(i18n::tr(QStringLiteral("bots_empty_title")));
    m_emptyBody->setText(i18n::tr(QStringLiteral("bots_empty_body")));
    m_notOfferedTitle->setText(i18n::tr(QStringLiteral("bots_not_offered_title")));
    m_notOfferedBody->setText(i18n::tr(user_settings::botsNotOfferedBodyKey(m_reason)));
    m_create->setText(i18n::tr(QStringLiteral("bot_create")));
    m_failedText->setText(i18n::tr(QStringLiteral("bots_load_failed")));
    m_retry->setText(i18n::tr(QStringLiteral("retry")));
    // The badge and the server count are translated while painting, so a repaint is enough to
    // change their language.
    m_model->repaintAll();
}

void BotsSettingsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// The text is kept and signalled even when no toast messenger is found for this screen.
void BotsSettingsScreen::say(const QString &text)
{
    m_lastMessage = text;
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show({.text = text, .duration = kMessageShown});
    Q_EMIT messageShown(text);
}

// Called while painting, so it answers at once with what it has and lets the fetch fill the cache
// later. A null image means no address, still on its way, or not loaded.
QImage BotsSettingsScreen::pictureOf(const QString &url)
{
    if (url.isEmpty() || !m_session)
        return {};
    const auto it = m_pictures.constFind(url);
    if (it != m_pictures.constEnd())
        return *it;
    // The null entry marks the address as asked for. Without it each repaint during the download
    // would start another fetch; it also means that a picture that failed is not asked for again
    // by this screen.
    m_pictures.insert(url, QImage());
    QPointer<BotsSettingsScreen> self(this);
    m_session->app().ui().images().fetch(QUrl(url), this, [self, url](const QImage &image) {
        if (!self)
            return;
        self->m_pictures.insert(url, image);
        // A null image looks the same as the placeholder already painted, so it needs no repaint.
        if (!image.isNull())
            self->m_view->viewport()->update();
    });
    // Looked up again instead of answering null, in case fetch() called back before it returned.
    return m_pictures.value(url);
}

// Answers a copy, so a flow can keep using it after a wait, even if a reload has replaced m_rows
// by then.
std::optional<user_settings::BotRow> BotsSettingsScreen::rowOf(const QString &botId) const
{
    for (const user_settings::BotRow &row : m_rows)
        if (row.id == botId)
            return row;
    return std::nullopt;
}

QString BotsSettingsScreen::accessibleIdOfRow(int row) const
{
    return QStringLiteral("bot_row_") + m_rows.at(row).id;
}

QList<painted_list::HitZone> BotsSettingsScreen::zonesOf(int, const QRect &rowBox) const
{
    // The same box as the painted glyph, mirrored by the same rule; the label is translated on
    // each call and so follows the language.
    return {{kBotMenuZone, BotRowDelegate::menuBox(rowBox, layoutDirection() == Qt::RightToLeft),
             i18n::tr(QStringLiteral("bot_actions"))}};
}

void BotsSettingsScreen::rowClicked(int row, int zone, const QPoint &globalPos)
{
    if (row < 0 || row >= m_rows.size() || zone != kBotMenuZone)
        return;
    if (QMenu *menu = menuFor(m_rows.at(row).id))
        menu->popup(globalPos);
}

// Goes through rowClicked() as if the menu glyph had been hit, so an index outside the rows is
// ignored here too.
void BotsSettingsScreen::rowMenuRequested(int row, const QPoint &globalPos)
{
    rowClicked(row, kBotMenuZone, globalPos);
}

// Builds a new menu each time, or answers null for an id that is no longer listed.
QMenu *BotsSettingsScreen::menuFor(const QString &botId)
{
    if (!rowOf(botId))
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("bot_menu_") + botId);
    // popup() returns without waiting for the choice, so no caller is left to delete the menu: it
    // deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const BotMenuEntry &entry : kBotMenu) {
        QAction *action = menu->addAction(i18n::tr(QString::fromLatin1(entry.labelKey)));
        action->setObjectName(QString::fromLatin1(entry.prefix) + botId);
        const QString value = QString::fromLatin1(entry.value);
        action->setProperty("danger", value == QLatin1String("delete"));
        // Captures the id and not the row index: a reload while the menu is open may move or drop
        // the row, and each flow looks the id up again.
        connect(action, &QAction::triggered, this, [this, botId, value] {
            if (value == QLatin1String("edit"))
                async::detach(this, edit(botId), "bot edit");
            else if (value == QLatin1String("rotate"))
                async::detach(this, rotate(botId), "bot rotate");
            else if (value == QLatin1String("clan"))
                async::detach(this, pickClan(botId), "bot clan");
            else if (value == QLatin1String("transfer"))
                async::detach(this, transfer(botId), "bot transfer");
            else
                async::detach(this, remove(botId), "bot delete");
        });
    }
    return menu;
}

// The texts are taken by value because the coroutine outlives the caller's temporaries. Any way of
// closing other than accepting counts as no. Nothing of the screen is touched after the wait; the
// callers test their own guard.
QCoro::Task<bool> BotsSettingsScreen::confirm(QString message, QString actionLabel, bool destructive)
{
    auto *dialog = new BotConfirmDialog(message, actionLabel, destructive, root());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int answer = co_await dialogs::openAndWait(dialog);
    co_return answer == QDialog::Accepted;
}

QCoro::Task<std::optional<user_settings::BotFormResult>> BotsSettingsScreen::openForm(user_settings::BotFormResult initial)
{
    if (!m_session)
        co_return std::nullopt;
    // The dialog is a child of the host and not of this screen, so its picture callbacks may run
    // when the screen is gone; they then answer none, as for a cancelled pick.
    QPointer<BotsSettingsScreen> self(this);
    auto *dialog = new BotFormDialog(
        initial,
        [self]() -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            auto picking = self->pickBotPicture();
            co_return co_await std::move(picking);
        },
        [self](DroppedFile file) -> QCoro::Task<std::optional<QString>> {
            // `self` is read only before the first wait: a lambda coroutine reaches its captures
            // through the closure, which may not live as long as the coroutine.
            if (!self)
                co_return std::nullopt;
            auto uploading = self->uploadBotPicture(file.bytes, file.name);
            co_return co_await std::move(uploading);
        },
        m_session->app().ui().images(), m_session->app().mode().value(), root());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<BotFormDialog> form(dialog);
    std::optional<user_settings::BotFormResult> result;
    // The fields are read at the moment of acceptance, because the dialog deletes itself on
    // closing and may not be there after the wait.
    connect(dialog, &QDialog::accepted, dialog, [dialog, &result] { result = dialog->result(); });
    // `result` lives in this frame, which outlives the dialog's end: the wait below ends with it.
    const int answer = co_await dialogs::openAndWait(dialog);
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return result;
}

// The secret is shown whether or not the screen is still there: over the root it was opened on.
QCoro::Task<> BotsSettingsScreen::showCredentials(QPointer<QWidget> host, std::optional<QString> key, QString secret)
{
    // The pointer clears itself when the host is destroyed; with no host left there is nothing to
    // open the dialog over.
    if (!host)
        co_return;
    auto *dialog = new BotCredentialsDialog(key, secret, host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await dialogs::openAndWait(dialog);
}

// Asks for the form, creates the bot, shows its credentials once and then reloads. Once the
// request is sent, a closed screen no longer ends the flow until the credentials have been shown.
QCoro::Task<> BotsSettingsScreen::create()
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    // Taken before the first wait, since root() cannot be called once the screen is gone.
    QPointer<QWidget> host = root();
    auto asking = openForm({});
    const std::optional<user_settings::BotFormResult> form = co_await std::move(asking);
    if (!guard || !form || !m_session)
        co_return;
    // caught() turns a throw into a value, so a refusal can be worded below by its cause instead
    // of ending the flow.
    auto creating = caught([&] {
        return m_session->bots().createBot(form->name, form->description, form->usage, form->iconUrl, form->isPublic,
                                           form->requestedPermissions);
    });
    const Caught<std::optional<Json>> created = co_await std::move(creating);
    // The number of bots goes into the refusal text; m_rows can be read only while the screen is
    // alive.
    const qsizetype listed = guard ? m_rows.size() : 0;
    if (created.failed()) {
        if (guard)
            say(user_settings::botRefusalText(createRefusal(created.error), listed));
        co_return;
    }
    if (!created.value || !*created.value) {
        if (guard)
            say(i18n::tr(QStringLiteral("action_failed")));
        co_return;
    }
    // Refers into `created`, which lives in this coroutine's frame and so stays valid over the
    // waits below.
    const Json &bot = **created.value;
    const Json *keyValue = json::member(bot, "key");
    const Json *secretValue = json::member(bot, "secret");
    const std::optional<QString> key =
        keyValue && keyValue->is_string() ? std::optional(QString::fromStdString(keyValue->get<std::string>())) : std::nullopt;
    const QString secret = secretValue && secretValue->is_string() ? QString::fromStdString(secretValue->get<std::string>()) : QString();
    // An answer without a secret skips the dialog, but the bot still counts as created and the
    // list is reloaded.
    if (!secret.isEmpty()) {
        // A living screen gives its current host, which may have changed during the waits;
        // otherwise the one remembered at the start is used.
        auto showing = showCredentials(guard ? QPointer<QWidget>(root()) : host, key, secret);
        co_await std::move(showing);
    }
    if (!guard)
        co_return;
    say(i18n::tr(QStringLiteral("bot_created")));
    auto reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<> BotsSettingsScreen::edit(QString botId)
{
    const std::optional<user_settings::BotRow> bot = rowOf(botId);
    if (!bot || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    // The values are matched by position, so their order has to follow the fields of
    // BotFormResult.
    auto asking = openForm({bot->name, bot->description, bot->usage, bot->iconUrl, bot->isPublic, bot->requestedPermissions});
    const std::optional<user_settings::BotFormResult> form = co_await std::move(asking);
    if (!guard || !form || !m_session)
        co_return;
    auto updating = caught([&] {
        return m_session->bots().updateBot(botId, form->name, form->description, form->usage, form->iconUrl,
                                           form->isPublic, form->requestedPermissions);
    });
    const Caught<std::optional<Json>> updated = co_await std::move(updating);
    // Unlike create(), there is nothing the user must still see, so a closed screen ends the flow
    // here; the update has been sent all the same.
    if (!guard)
        co_return;
    // A throw, a missing value and an empty answer all give the same message, and the cards are
    // left as they were.
    if (updated.failed() || !updated.value || !*updated.value) {
        say(i18n::tr(QStringLiteral("action_failed")));
        co_return;
    }
    say(i18n::tr(QStringLiteral("bot_updated")));
    auto reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<> BotsSettingsScreen::rotate(QString botId)
{
    if (!rowOf(botId) || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    QPointer<QWidget> host = root();
    auto asking = confirm(i18n::tr(QStringLiteral("bot_rotate_confirm")), i18n::tr(QStringLiteral("bot_rotate_secret")), false);
    const bool yes = co_await std::move(asking);
    if (!guard || !yes || !m_session)
        co_return;
    auto rotating = caught([&] { return m_session->bots().rotateSecret(botId); });
    const Caught<std::optional<QString>> rotated = co_await std::move(rotating);
    // There are two layers of optional: the outer from caught(), the inner from the service. An
    // empty secret counts as a failure too, and only after this test is the double dereference
    // below valid.
    const bool failed = rotated.failed() || !rotated.value || !*rotated.value || (*rotated.value)->isEmpty();
    if (failed) {
        if (guard)
            say(i18n::tr(QStringLiteral("action_failed")));
        co_return;
    }
    // The old secret no longer works: the new one is shown even when the screen has closed.
    auto showing = showCredentials(guard ? QPointer<QWidget>(root()) : host, std::nullopt, **rotated.value);
    co_await std::move(showing);
    // No reload here: a card shows nothing that depends on the secret.
    if (guard)
        say(i18n::tr(QStringLiteral("bot_secret_rotated")));
}

QCoro::Task<> BotsSettingsScreen::remove(QString botId)
{
    if (!rowOf(botId) || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    auto asking = confirm(i18n::tr(QStringLiteral("bot_delete_confirm")), i18n::tr(QStringLiteral("delete")), true);
    const bool yes = co_await std::move(asking);
    if (!guard || !yes || !m_session)
        co_return;
    auto deleting = m_session->bots().deleteBot(botId);
    const bool deleted = co_await std::move(deleting);
    if (!guard)
        co_return;
    say(i18n::tr(deleted ? QStringLiteral("bot_deleted") : QStringLiteral("action_failed")));
    // A refused deletion leaves the list as it is; only a real one is followed by a reload.
    if (!deleted)
        co_return;
    auto reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<> BotsSettingsScreen::transfer(QString botId)
{
    const std::optional<user_settings::BotRow> bot = rowOf(botId);
    if (!bot || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    auto *dialog = new BotTransferDialog(bot->name, root());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QString address;
    // Copied on acceptance into this frame, for the same reason as the form's result: the dialog
    // may be deleted before the wait returns.
    connect(dialog, &QDialog::accepted, dialog, [dialog, &address] { address = dialog->address(); });
    const int answer = co_await dialogs::openAndWait(dialog);
    if (!guard || answer != QDialog::Accepted || address.isEmpty() || !m_session)
        co_return;
    auto moving = m_session->bots().transferBot(botId, address);
    // The answer is the translation key of a failure; none means that the transfer went through.
    const std::optional<QString> failure = co_await std::move(moving);
    if (!guard)
        co_return;
    if (failure) {
        say(i18n::tr(*failure));
        co_return;
    }
    // The name comes from the copy made at the start, so it does not depend on the bot still being
    // in m_rows.
    say(i18n::trArgs(QStringLiteral("bot_transfer_done"), {{QStringLiteral("name"), bot->name}, {QStringLiteral("email"), address}}));
    auto reloading = load();
    co_await std::move(reloading);
}

// The choices are loaded before the dialog opens, so a failed load gives a message and no dialog.
QCoro::Task<> BotsSettingsScreen::pickClan(QString botId)
{
    const std::optional<user_settings::BotRow> bot = rowOf(botId);
    if (!bot || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    auto loading = m_session->bots().clanChoices(botId);
    const std::optional<BotClanChoices> choices = co_await std::move(loading);
    if (!guard || !m_session)
        co_return;
    if (!choices) {
        say(i18n::tr(QStringLiteral("action_failed")));
        co_return;
    }
    auto *dialog = new BotClanDialog(bot->name, *choices, root());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    std::optional<QString> chosen;
    connect(dialog, &QDialog::accepted, dialog, [dialog, &chosen] { chosen = dialog->chosen(); });
    const int answer = co_await dialogs::openAndWait(dialog);
    // An empty `chosen` and an empty id inside it differ: the first means nothing was tapped and
    // stops here, the second is the choice of no clan and goes on.
    if (!guard || answer != QDialog::Accepted || !chosen || !m_session)
        co_return;
    // A choice that leaves the worn clan as it is sends no request and shows no message.
    if (!user_settings::clanChoiceChanges(*chosen, choices->wornServerId))
        co_return;
    auto setting = m_session->bots().setBotClan(botId, *chosen);
    const std::optional<QString> failure = co_await std::move(setting);
    // One line for both ends: the failure's key when there is one, else the key for saved. The
    // cards do not show the clan, so the list is not reloaded.
    if (guard)
        say(i18n::tr(failure.value_or(QStringLiteral("bot_clan_saved"))));
}

// Answers none when nothing was picked, when no picker is set or when the screen has gone; a file
// that cannot be used throws.
QCoro::Task<std::optional<QString>> BotsSettingsScreen::pickBotPicture()
{
    async::OwnerGuard guard(this);
    std::optional<QString> path;
    if (m_pick) {
        auto picking = m_pick(this);
        path = co_await std::move(picking);
    }
    if (!guard || !path)
        co_return std::nullopt;
    const user_settings::PickedFile picked = user_settings::readPickedFile(*path);
    // The exception's text is a translation key, as in the throws of uploadBotPicture(), and not a
    // sentence to show.
    if (!picked.errorKey.isEmpty())
        throw std::runtime_error(picked.errorKey.toStdString());
    auto uploading = uploadBotPicture(picked.bytes, picked.fileName);
    co_return co_await std::move(uploading);
}

// The picture is placed in the editor (a round crop) and goes up as it baked it: a 512 px PNG, or
// a moving picture as a GIF. Cancelled, it changes nothing.
QCoro::Task<std::optional<QString>> BotsSettingsScreen::uploadBotPicture(QByteArray bytes, QString fileName)
{
    if (!m_session)
        co_return std::nullopt;
    // Tested here as well because a dropped file comes straight to this method without passing
    // readPickedFile(). A file of exactly the limit is accepted.
    if (bytes.size() > user_settings::kAvatarFileLimit)
        throw std::runtime_error("avatar_too_large");
    // After the editor's wait only this pointer is used and no member of the screen, so an upload
    // can finish after the screen has closed, as long as the session lives.
    QPointer<SessionContext> session = m_session;
    cosmetics::AvatarEditRequest request;
    request.options.animationNeedsPass = false;
    auto placing =
        cosmetics::placeAvatar(root(), bytes, user_settings::pictureMimeFor(fileName), fileName, request);
    const cosmetics::AvatarEditOutcome placed = co_await std::move(placing);
    if (!session || placed.kind == cosmetics::AvatarEditOutcome::Kind::cancelled)
        co_return std::nullopt;
    // Neither cancelled nor placed: the editor refused the picture, and its own notice is passed
    // on when it has one.
    if (!placed.placed())
        throw std::runtime_error(placed.noticeKey().value_or(QStringLiteral("upload_failed")).toStdString());
    // The name loses only its last suffix: "my.bot.jpg" gives "my.bot", and ".png", which has
    // nothing before the dot, gives "bot".
    const QString base = QFileInfo(fileName).completeBaseName().isEmpty() ? QStringLiteral("bot")
                                                                          : QFileInfo(fileName).completeBaseName();
    // The suffix follows the type the editor produced and not the file picked, so "cat.jpg" goes
    // up as "cat.png". A result without a type is sent as PNG.
    const bool gif = placed.result.mimeType == QStringLiteral("image/gif");
    auto uploading = StorageService::uploadCoreImage(
        session->api(), placed.result.bytes, base + (gif ? QStringLiteral(".gif") : QStringLiteral(".png")),
        placed.result.mimeType.value_or(QStringLiteral("image/png")), QStringLiteral("avatar"));
    const UploadResult uploaded = co_await std::move(uploading);
    if (!uploaded.url)
        throw std::runtime_error(uploaded.error.value_or(QStringLiteral("upload_failed")).toStdString());
    // The upload is done, but the base address is reached through the session, so without it the
    // URL is answered as the server gave it.
    if (!session)
        co_return uploaded.url;
    const std::shared_ptr<ApiClient> core = session->api().coreApi;
    co_return models::resolveAttachmentUrl(*uploaded.url, core ? core->baseUrl() : QString());
}
