/*
 * Turns the home controller's state into one of three messages: server offline, hosting suspended,
 * or removed from the server. Both widgets run the same cycle: HomeController::changed triggers
 * sync(), which folds what it would show into a string key, returns if that equals m_shownKey, and
 * otherwise builds new content and swaps it in through replaceContent(). Buttons hold a weak
 * pointer to the controller and call back into it; the pane itself is redrawn by a later
 * changed(). Whatever else a pane comes to display must go into its key too, or the pane goes
 * stale.
 */
#include "features/home/server_status_panes.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/status/status_pane.h"
#include "core/base/async.h"
#include "core/home/home_controller.h"
#include "core/home/server_status_rules.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace {

constexpr Glyph kPauseGlyph{0xe034};
constexpr Glyph kDownloadGlyph{0xf090};
constexpr Glyph kServerStatusPanesBlockGlyph{0xe14b};
constexpr Glyph kServerStatusPanesLeaveGlyph{0xe879};
constexpr int kRemovedIcon = 40;    // px
constexpr int kRemovedSpacing = 12; // px
constexpr int kRemovedMargin = 24;  // px

// The orange of the status colours.
QColor statusOrange()
{
    return QColor(0xF5, 0x9E, 0x0B);
}

QString removeLabel(bool offgrid)
{
    return i18n::tr(offgrid ? QStringLiteral("offgrid_forget_server") : QStringLiteral("remove_from_list"));
}

// Leaves the layout with next as its single widget. takeAt(0) returns null on an empty layout,
// which ends the loop, so the first build needs no special case.
void replaceContent(QVBoxLayout *layout, QWidget *next)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The swap may run inside a click handler of the old content, since a handler calls
            // the controller and its changed() leads back to sync(). deleteLater() lets such a
            // call return before the button dies, and hide() takes the old content off the screen
            // until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt() gives up the layout item but leaves the widget it wraps alone, so the two are
        // released separately.
        delete item;
    }
    layout->addWidget(next);
}

} // namespace

ServerOfflinePane::ServerOfflinePane(HomeController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&controller, &HomeController::changed, this, &ServerOfflinePane::sync);
    // changed() reports later changes, so the first content has to be built here.
    sync();
}

void ServerOfflinePane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The key holds no translated labels, so a language change can leave it as it was and
        // sync() would return early. Clearing it forces the rebuild: a built key contains
        // separators and so is not empty.
        m_shownKey.clear();
        sync();
    }
}

void ServerOfflinePane::sync()
{
    // The controller may be destroyed before the pane; the last content then stays.
    if (!m_controller)
        return;
    HomeController &controller = *m_controller;
    const HomeState &state = controller.state();
    // Every build of an offline pane may ask; the gate keeps it to one question.
    if (state.selectedServer && (state.serverReachable == false || state.channelsLoadFailed))
        controller.requestHostingCheck();

    const std::optional<HostingStatus> &hosting = state.hostingStatus;
    const std::optional<QString> serverId =
        state.selectedServer ? std::optional<QString>(state.selectedServer->id()) : std::nullopt;
    const bool removing = serverId && state.removingServers.contains(*serverId);
    const bool offgrid = controller.isOffgrid();
    QString dateText;
    // dateText stays empty without a hosting status or a deletion date, and the suspended pane
    // then takes its text without a date.
    if (hosting && hosting->deleteAfter())
        dateText = home::mediumDate(hosting->deleteAfter()->date(), i18n::getDateLocale());
    // An absent part stays in the list as an empty string, which keeps the others in their places.
    // An offline server with id 42 that is being removed gives "offline|||42|removing|".
    const QString key = QStringList{hosting ? QStringLiteral("suspended") : QStringLiteral("offline"),
                                    dateText,
                                    state.exportingServer ? QStringLiteral("exporting") : QString(),
                                    serverId.value_or(QString()),
                                    removing ? QStringLiteral("removing") : QString(),
                                    offgrid ? QStringLiteral("offgrid") : QString()}
                            .join(QLatin1Char('|'));
    if (key == m_shownKey)
        return;
    m_shownKey = key;
    m_suspended = hosting.has_value();
    QPointer<HomeController> weak = m_controller;
    if (hosting) {
        const QString text = dateText.isEmpty() ? i18n::tr(QStringLiteral("hosted_life_suspended_nodate"))
                                                : i18n::trArgs(QStringLiteral("hosted_life_suspended"),
                                                               {{QStringLiteral("date"), dateText}});
        StatusPaneAction action{i18n::tr(QStringLiteral("hosted_download_data")),
                                [weak] {
                                    if (weak)
                                        async::detach(weak.data(), weak->exportSuspendedServer(), "hosted export");
                                },
                                kDownloadGlyph};
        // While an export runs the action keeps its icon but carries an empty handler, so the pane
        // has nothing with which to start a second one.
        if (state.exportingServer)
            action = {i18n::tr(QStringLiteral("hosted_preparing_export")), {}, kDownloadGlyph};
        m_pane = new StatusPane(kPauseGlyph, i18n::tr(QStringLiteral("hosted_state_suspended")), text, statusOrange(),
                                action);
        m_pane->setObjectName(QStringLiteral("server_suspended_pane"));
    } else {
        StatusPaneAction retry{i18n::tr(QStringLiteral("retry")),
                               [weak] {
                                   if (weak)
                                       async::detach(weak.data(), weak->retryServerReachable(), "server retry");
                               },
                               glyphs::refresh};
        StatusPaneAction remove{removeLabel(offgrid), {}, glyphs::deleteOutline};
        // Without a selected server, or while this one is being removed, the handler stays empty.
        // The id is copied into the lambda, so a press acts on the server this pane was built for
        // even if the selection has moved on.
        if (serverId && !removing)
            remove.onPressed = [weak, id = *serverId] {
                if (weak)
                    weak->removeServerFromList(id);
            };
        m_pane = new StatusPane(glyphs::cloudOff, i18n::tr(QStringLiteral("server_offline")),
                                i18n::tr(QStringLiteral("server_offline_hint")), statusOrange(), retry, std::nullopt,
                                remove);
        m_pane->setObjectName(QStringLiteral("server_offline_pane"));
    }
    // m_pane already points at the new pane here, so pane() does not return the one about to be
    // deleted.
    replaceContent(m_layout, m_pane);
}

RemovedServerPane::RemovedServerPane(HomeController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("server_removed_pane"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&controller, &HomeController::changed, this, &RemovedServerPane::sync);
    sync();
}

void RemovedServerPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // This key has no translated text either, so it must be cleared to get the labels rebuilt.
        m_shownKey.clear();
        sync();
    }
}

void RemovedServerPane::sync()
{
    if (!m_controller)
        return;
    const HomeState &state = m_controller->state();
    if (!state.selectedServer)
        return;
    const QString serverId = state.selectedServer->id();
    const auto it = state.kickedBanned.constFind(serverId);
    // Without an entry for the selected server the layout and the key are left alone, so the
    // content last built stays up.
    if (it == state.kickedBanned.cend())
        return;
    // Whatever reason is not "ban" is presented as a kick.
    const bool ban = it->reason == QLatin1String("ban");
    const bool removing = state.removingServers.contains(serverId);
    // When the removal of server 7, banned for "spam", begins, the key goes from "7|spam|" to
    // "7|spam|removing", which rebuilds the pane with its button disabled.
    const QString key = QStringList{serverId, ban ? it->banReason : QStringLiteral("kick"),
                                    removing ? QStringLiteral("removing") : QString()}
                            .join(QLatin1Char('|'));
    if (key == m_shownKey)
        return;
    m_shownKey = key;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kRemovedMargin, kRemovedMargin, kRemovedMargin, kRemovedMargin);
    column->setSpacing(kRemovedSpacing);
    // Together with the stretch of 2 at the end, this puts a third of the spare height above the
    // icon: of 300 px, 100 go above and 200 below.
    column->addStretch(1);
    auto *icon = new GlyphView(ban ? kServerStatusPanesBlockGlyph : kServerStatusPanesLeaveGlyph, kRemovedIcon,
                               [ban] { return ban ? AppColors::danger() : statusOrange(); });
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title =
        new KitText(i18n::tr(ban ? QStringLiteral("banned_from_server") : QStringLiteral("kicked_from_server")),
                    TextStyleSpec{16, 700}, [] { return AppColors::onSurface(); });
    title->setObjectName(QStringLiteral("server_removed_title"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    if (ban && !it->banReason.isEmpty()) {
        auto *reason = new QLabel(i18n::tr(QStringLiteral("reason")) + QStringLiteral(": ") + it->banReason);
        reason->setObjectName(QStringLiteral("server_removed_reason"));
        // QLabel by default guesses whether a text is markup; plain text shows the ban reason
        // exactly as it was typed.
        reason->setTextFormat(Qt::PlainText);
        reason->setWordWrap(true);
        reason->setAlignment(Qt::AlignHCenter);
        QPalette palette = reason->palette();
        palette.setColor(QPalette::WindowText, AppColors::textSecondary());
        reason->setPalette(palette);
        QFont font = reason->font();
        font.setPixelSize(12);
        reason->setFont(font);
        column->addWidget(reason);
    }
    // Every rebuild makes a new button, so a pointer taken from removeButton() holds only until
    // the next one.
    m_remove =
        new GlyphButton(i18n::tr(QStringLiteral("remove_from_list")), glyphs::deleteOutline, 18, ButtonVariant::text);
    m_remove->setObjectName(QStringLiteral("server_removed_remove"));
    m_remove->setForegroundRole([] { return AppColors::danger(); });
    m_remove->setEnabled(!removing);
    QPointer<HomeController> weak = m_controller;
    connect(m_remove, &QPushButton::clicked, this, [weak, serverId] {
        if (weak)
            weak->removeServerFromList(serverId);
    });
    column->addWidget(m_remove, 0, Qt::AlignHCenter);
    column->addStretch(2);
    m_content = content;
    // content has had no parent so far; adding it to the layout makes this pane its owner.
    replaceContent(m_layout, content);
}
