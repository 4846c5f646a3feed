/*
 * Shows two dialogs in which the user clicks one row, a bot or a server, and hands the pick to a
 * waiting coroutine. The bot list is filtered by the search field, each change of the text
 * building the rows anew. The server list starts with its rows undecided; runCheck() stores an
 * answer in m_answers, and placeAnswered() then renews and moves that one row. In both, a click
 * stores the pick before accept(), and the show function waits for the end, copies the pick and
 * schedules the dialog's deletion.
 */
#include "features/bots/bot_pickers.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/bots/bot_rules.h"
#include "core/l10n/translations.h"
#include "core/server_settings/bot_rules.h"
#include "core/theme/app_colors.h"
#include "features/bots/bot_text.h"
#include "features/bots/pick_tile.h"
#include "kit/controls/avatar/bot_avatar.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/tips/loaders.h"
#include "kit/theme/style_roles.h"

namespace bots_ui {

namespace {

constexpr int kPickAvatar = 34;  // px
constexpr qreal kPickRadius = 9; // px
constexpr int kSpinnerSize = 16; // px
constexpr int kFieldGap = 12;    // px under the search field

QLabel *pickerText(const QString &text, int px, ToneLabel::ColorRole color)
{
    QLabel *label = toneLabel(text, px, QFont::Normal, std::move(color));
    // Lets a click on the text reach the row's button underneath; otherwise the label would be in
    // its way.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Text elided to the label's width once it is laid out.
void elideInto(QLabel *label, const QString &text, int width)
{
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, width)));
    label->setToolTip(text);
}

QPushButton *cancelButton(QDialog *dialog, QDialogButtonBox *box, const QString &name)
{
    QPushButton *cancel = box->addButton(i18n::tr(QStringLiteral("cancel")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(name);
    setButtonVariant(cancel, ButtonVariant::text);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return cancel;
}

QLabel *dialogHeading(const QString &text)
{
    auto *heading = pickerText(text, 18, AppColors::onSurface);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    return heading;
}

} // namespace

// ---- the bot picker

BotPickerDialog::BotPickerDialog(RemoteImages &images, QList<Json> bots, QSet<QString> highlighted, QWidget *parent)
    : QDialog(parent), m_images(images), m_bots(std::move(bots)), m_highlighted(std::move(highlighted)),
      m_search(new QLineEdit(this))
{
    setObjectName(QStringLiteral("bot_picker_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("add_bot")));
    auto *column = new QVBoxLayout(this);
    column->addWidget(dialogHeading(i18n::tr(QStringLiteral("add_bot"))));
    m_search->setObjectName(QStringLiteral("bot_picker_search"));
    m_search->setPlaceholderText(i18n::tr(QStringLiteral("search_bots")));
    m_search->setFixedWidth(kContentWidth);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    column->addWidget(m_search);
    column->addSpacing(kFieldGap);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list gets what the search field and the gap leave of kContentHeight, so both together
    // keep that height: a field 30 px high leaves kContentHeight - 42.
    scroll->setFixedSize(kContentWidth, kContentHeight - m_search->sizeHint().height() - kFieldGap);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);
    auto *buttons = new QDialogButtonBox(this);
    cancelButton(this, buttons, QStringLiteral("bot_picker_cancel"));
    column->addWidget(buttons);
    rebuild();
    m_search->setFocus();
}

QStringList BotPickerDialog::shownIds() const
{
    QStringList ids;
    // Reads the ids back from the tiles' object names: "bot_pick_42" gives "42", the prefix being
    // 9 characters long. Stretches have no widget and are skipped, and "bot_picker_no_matches"
    // differs from the prefix at its ninth character.
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget *w = m_rows->itemAt(i)->widget(); w && w->objectName().startsWith(QLatin1String("bot_pick_")))
            ids << w->objectName().mid(9);
    return ids;
}

// Empties the layout and fills it for the current search text. An old tile stays a child of m_list
// until the event loop deletes it, so it is hidden and loses its name at once; otherwise a lookup
// by name could find it instead of its successor.
void BotPickerDialog::rebuild()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    const QList<Json> matches = bot_rules::pickerMatches(m_bots, m_search->text());
    if (matches.isEmpty()) {
        auto *none = pickerText(i18n::tr(QStringLiteral("no_public_bots")), 13, AppColors::textSecondary);
        none->setObjectName(QStringLiteral("bot_picker_no_matches"));
        none->setAlignment(Qt::AlignCenter);
        m_rows->addStretch(1);
        m_rows->addWidget(none);
        m_rows->addStretch(1);
        return;
    }
    // Takes off the avatar and three times 12 px, for the left margin, the gap and the right
    // margin: 34 + 36 = 70 px less than the content width.
    const int textWidth = kContentWidth - kPickAvatar - 3 * 12;
    for (const Json &bot : matches) {
        const bot_rules::BotCardData data = bot_rules::BotCardData::fromJson(bot);
        auto *tile = new PickTile(m_list);
        tile->setObjectName(QStringLiteral("bot_pick_") + data.id);
        auto *line = new QHBoxLayout(tile);
        line->setContentsMargins(12, 6, 12, 6);
        line->setSpacing(12);
        auto *avatar = new BotAvatar(m_images, kPickAvatar, kPickRadius, m_highlighted.contains(data.id), tile);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setUrl(data.iconUrl);
        line->addWidget(avatar, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = pickerText(QString(), 14, AppColors::onSurface70);
        elideInto(name, data.name, textWidth);
        texts->addWidget(name);
        if (!data.description.isEmpty()) {
            auto *about = pickerText(QString(), 12, AppColors::textSecondary);
            elideInto(about, data.description, textWidth);
            texts->addWidget(about);
        }
        line->addLayout(texts, 1);
        connect(tile, &QAbstractButton::clicked, this, [this, bot] {
            // Stored before accept(), so the pick is there when showBotPickerDialog() wakes up and
            // reads it. The lambda has its own `bot`, as `matches` ends with rebuild().
            m_picked = bot;
            accept();
        });
        m_rows->addWidget(tile);
    }
    m_rows->addStretch(1);
}

QCoro::Task<std::optional<Json>> showBotPickerDialog(QWidget *context, RemoteImages &images, QList<Json> bots,
                                                     QSet<QString> highlighted)
{
    // A weak pointer, because the dialog can be destroyed together with `context` during the wait;
    // that counts as no pick. `images` is held by reference and must outlive the dialog.
    QPointer<BotPickerDialog> dialog(new BotPickerDialog(images, std::move(bots), std::move(highlighted), context));
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    if (!dialog)
        co_return std::nullopt;
    std::optional<Json> picked = dialog->picked();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return picked;
}

// ---- the server picker

BotServerPicker::BotServerPicker(InstallCheck check, QList<Server> servers, QWidget *parent)
    : QDialog(parent), m_check(std::move(check)), m_servers(std::move(servers))
{
    setObjectName(QStringLiteral("bot_server_picker"));
    setWindowTitle(i18n::tr(QStringLiteral("add_bot_to_server")));
    auto *column = new QVBoxLayout(this);
    column->addWidget(dialogHeading(i18n::tr(QStringLiteral("add_bot_to_server"))));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(kContentWidth);
    scroll->setMaximumHeight(kContentMaxHeight);
    m_scroll = scroll;
    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    auto *buttons = new QDialogButtonBox(this);
    cancelButton(this, buttons, QStringLiteral("bot_server_picker_cancel"));
    column->addWidget(buttons);
    // The rows must exist before the checks start. A coroutine runs up to its first real wait
    // within the call, so an answer can arrive while this constructor is still running, and
    // placeAnswered() then needs the tiles and the layout.
    rebuild();
    // Every check at once; each answer reorders the rows.
    for (const Server &server : std::as_const(m_servers))
        async::detach(this, runCheck(server), "checking where bots may be added");
}

// Asks for one server and records yes or no. An empty m_check, an error and a missing value all
// count as no, so a failed check leaves the server shown but not selectable. The guard stops a
// check that answers after the dialog was destroyed.
QCoro::Task<> BotServerPicker::runCheck(Server server)
{
    async::OwnerGuard guard(this);
    bool allowed = false;
    if (m_check) {
        auto checking = caught([&] { return m_check(server); });
        const Caught<bool> answer = co_await std::move(checking);
        allowed = !answer.error && answer.value.value_or(false);
    }
    if (!guard)
        co_return;
    // Stored first, as placeAnswered() takes both the new order and the tile's state from
    // m_answers. The signal comes last, when shownIds() already gives the new order.
    m_answers.insert(server.id(), allowed);
    placeAnswered(server);
    Q_EMIT answered(server.id());
}

QStringList BotServerPicker::shownIds() const
{
    return m_order;
}

// Makes a row in one of three states: not answered, disabled with a spinner; refused, disabled
// with the reason below the name; allowed, enabled and clickable. The state is fixed when the tile
// is made, so a new answer needs a new tile.
QAbstractButton *BotServerPicker::makeTile(const Server &server)
{
    // Looked up by iterator to tell a missing answer from a no; a plain value() would give false
    // for both.
    const auto it = m_answers.constFind(server.id());
    const std::optional<bool> answer = it == m_answers.constEnd() ? std::nullopt : std::optional<bool>(*it);
    const bool allowed = answer.value_or(false);
    auto *tile = new PickTile(m_rows->parentWidget());
    tile->setObjectName(QStringLiteral("bot_server_") + server.id());
    tile->setEnabled(allowed);
    tile->setProperty("rank", bot_rules::serverRank(answer));
    auto *line = new QHBoxLayout(tile);
    line->setContentsMargins(12, 8, 12, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = pickerText(QString(), 14,
                            allowed ? ToneLabel::ColorRole(AppColors::onSurface70)
                                    : ToneLabel::ColorRole(AppColors::onSurface30));
    name->setObjectName(QStringLiteral("bot_server_name"));
    // Leaves room for the margins, the spinner and a gap, 24 + 16 + 12 = 52 px, even when there is
    // no spinner, so the name is cut at the same place before and after the answer.
    elideInto(name, bot_rules::serverLabel(server), kContentWidth - 2 * 12 - kSpinnerSize - 12);
    texts->addWidget(name);
    if (answer && !*answer) {
        auto *why = pickerText(i18n::tr(QStringLiteral("bot_install_needs_manage")), 12, AppColors::onSurface38);
        why->setObjectName(QStringLiteral("bot_server_refused"));
        texts->addWidget(why);
    }
    line->addLayout(texts, 1);
    if (!answer) {
        auto *spinner = new CustomLoader(kSpinnerSize, std::nullopt, tile);
        spinner->setObjectName(QStringLiteral("bot_server_checking"));
        line->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    if (allowed)
        connect(tile, &QAbstractButton::clicked, this, [this, server] {
            m_picked = server;
            accept();
        });
    return tile;
}

// Expects m_rows to be empty, as it appends without clearing. The stretch at the end keeps a short
// list at the top and must stay behind the tiles.
void BotServerPicker::rebuild()
{
    m_order.clear();
    for (const Server &server : bot_rules::orderedServers(m_servers, m_answers)) {
        m_order << server.id();
        QAbstractButton *tile = makeTile(server);
        m_tiles.insert(server.id(), tile);
        m_rows->addWidget(tile);
    }
    m_rows->addStretch(1);
    fitHeight();
}

void BotServerPicker::placeAnswered(const Server &server)
{
    // Only the answered server's rank changed, so the others keep their order: its tile is made
    // again for the answer and moved to its new place, the rest stay as they are.
    const QList<Server> ordered = bot_rules::orderedServers(m_servers, m_answers);
    QStringList order;
    order.reserve(ordered.size());
    for (const Server &s : ordered)
        order << s.id();
    // Taken out of the layout before the new tile goes in, so that the remaining rows' positions
    // match the new order.
    if (QAbstractButton *old = m_tiles.take(server.id())) {
        m_rows->removeWidget(old);
        old->hide();
        old->setObjectName(QString());
        old->deleteLater();
    }
    QAbstractButton *tile = makeTile(server);
    m_tiles.insert(server.id(), tile);
    // The place in `order` is also the layout index, since the stretch comes after all tiles. If
    // the answer for C turns A, B, C into C, A, B, the layout holds A and B at this point, and
    // inserting at 0 gives the new order.
    m_rows->insertWidget(int(order.indexOf(server.id())), tile);
    m_order = order;
    fitHeight();
}

void BotServerPicker::fitHeight()
{
    // As high as the rows, up to the limit; further rows scroll. Rows only grow (a refusal adds a
    // line), so once at the limit the list's height needs no asking again.
    if (m_scroll->minimumHeight() >= kContentMaxHeight)
        return;
    // Called after the tiles are in place, because the height comes from the list's size hint.
    // Rows needing 200 px under a higher limit get 200 px; anything above the limit gets
    // kContentMaxHeight.
    m_scroll->setMinimumHeight(std::min(kContentMaxHeight, m_rows->parentWidget()->sizeHint().height()));
}

QCoro::Task<std::optional<Server>> showBotServerPicker(QWidget *context, InstallCheck check, QList<Server> servers)
{
    // Destroying the dialog while it waits gives no pick, like a cancel. Checks may still be
    // running when it is deleted; their guard ends them.
    QPointer<BotServerPicker> dialog(new BotServerPicker(std::move(check), std::move(servers), context));
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    if (!dialog)
        co_return std::nullopt;
    std::optional<Server> picked = dialog->picked();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return picked;
}

} // namespace bots_ui
