/*
 * Lets the user pick a text channel of the guild and asks the bridge to pair it with the given
 * channel. The dialog's state lives in a few members, and rebuild() makes the title, body and
 * buttons anew from them, so a change of state is followed by a rebuild. load() fetches the
 * structure and preselects a channel; pair() sends the choice and closes the dialog once the
 * bridge confirms it. Both are coroutines that may resume after the dialog is gone, so they check
 * a guard before they touch a member again.
 */
#include "features/discord_bridge/discord_channel_picker.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "features/discord_bridge/discord_dialog_parts.h"

namespace discord {

using namespace parts;

DiscordChannelPicker::DiscordChannelPicker(DiscordBridgeService &bridge, QString serverId, QString channelId,
                                           QString channelName, QWidget *parent)
    : DiscordDialog(parent), m_bridge(&bridge), m_serverId(std::move(serverId)), m_channelId(std::move(channelId)),
      m_channelName(std::move(channelName))
{
    rebuild();
    async::detach(this, load(), "loading the guild channels");
}

// The texts are translated when the widgets are made, so a new language needs new widgets. The
// choice is kept in m_chosen and survives this.
void DiscordChannelPicker::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    DiscordDialog::changeEvent(event);
}

QCoro::Task<> DiscordChannelPicker::load()
{
    m_failed = false;
    // Dropping the old structure makes the rebuild show the spinner, also on a retry.
    m_structure.reset();
    rebuild();
    async::OwnerGuard guard(this);
    // m_bridge turns null when the service is destroyed; noStructure() then takes the place of the
    // request.
    auto reading = m_bridge ? m_bridge->structure(m_serverId) : noStructure();
    const std::optional<Json> reply = co_await std::move(reading);
    if (!guard)
        co_return;
    // A missing reply and one that cannot be read end the same way, in the failed state with its
    // retry button.
    const std::optional<Structure> s = reply ? Structure::read(*reply) : std::nullopt;
    if (!s) {
        m_failed = true;
        rebuild();
        co_return;
    }
    m_structure = s;
    const QList<Channel> text = s->textChannels();
    m_chosen.reset();
    // The preselection tries three things in order: the channel already paired with ours, one
    // whose name has the same key, then the first in the list. A partner that is not among the
    // text channels is passed over and the name decides.
    const std::optional<QString> partner = s->discordPartnerOf(m_channelId);
    for (const Channel &c : text) {
        if (partner && c.id == *partner) {
            m_chosen = c.id;
            break;
        }
    }
    if (!m_chosen) {
        const QString key = channelKey(m_channelName);
        for (const Channel &c : text) {
            // An empty key matches nothing, or two names without a usable key would count as
            // equal.
            if (!key.isEmpty() && channelKey(c.name) == key) {
                m_chosen = c.id;
                break;
            }
        }
    }
    if (!m_chosen && !text.isEmpty())
        m_chosen = text.first().id;
    rebuild();
}

QCoro::Task<> DiscordChannelPicker::pair()
{
    if (!m_chosen || !m_structure)
        co_return;
    // The id and the name are copied before the wait, since the radio buttons stay usable
    // meanwhile and can change m_chosen.
    const QString chosen = *m_chosen;
    const Channel *c = m_structure->channel(chosen);
    const QString name = c ? c->name : chosen;
    // Set before the rebuild, which disables the pairing button so that no second request starts.
    m_busy = true;
    rebuild();
    async::OwnerGuard guard(this);
    QList<ChannelPair> pairs;
    // The guild's channel id comes first in the pair, ours second.
    pairs.append({chosen, m_channelId});
    auto pairing = m_bridge ? m_bridge->pair(m_serverId, pairs, true) : noStructure();
    const std::optional<Json> reply = co_await std::move(pairing);
    if (!guard)
        co_return;
    if (!DiscordBridgeService::confirmedDiscordIds(reply).isEmpty()) {
        // Stored before accept(), so that whoever reacts to the closing can read it.
        m_chosenName = name;
        accept();
        co_return;
    }
    // Cleared before the rebuild so that the pairing button works again for another try.
    m_busy = false;
    rebuild();
    snack(this, i18n::tr(QStringLiteral("discord_bridge_failed")));
}

void DiscordChannelPicker::rebuild()
{
    setTitle(i18n::trArgs(QStringLiteral("discord_pick_title"), {{QStringLiteral("channel"), m_channelName}}));
    clearActions();
    QWidget *body = column(400);
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    const QList<Channel> text = m_structure ? m_structure->textChannels() : QList<Channel>{};
    if (m_failed) {
        layout->addWidget(wrappedLabel(i18n::tr(QStringLiteral("discord_import_load_failed"))));
    } else if (!m_structure) {
        layout->addWidget(new Spinner(28), 0, Qt::AlignHCenter);
    } else if (text.isEmpty()) {
        layout->addWidget(wrappedLabel(i18n::tr(QStringLiteral("discord_pick_none"))));
    } else {
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setMaximumHeight(360);
        QWidget *list = column(0);
        // The group makes the radio buttons exclusive; as a child of the list it goes away with
        // it.
        auto *group = new QButtonGroup(list);
        for (const Channel &c : text) {
            auto *line = new QHBoxLayout;
            auto *radio = new QRadioButton(QStringLiteral("# ") + c.name);
            radio->setObjectName(QStringLiteral("discord_pick_") + c.id);
            // Checked before the signal is connected, so building the list does not run the
            // handler.
            radio->setChecked(m_chosen && *m_chosen == c.id);
            group->addButton(radio);
            line->addWidget(radio, 1);
            // The note only informs; a channel that is already paired can still be chosen.
            if (m_structure->pairOf(c.id)) {
                QLabel *note = smallLabel(i18n::tr(QStringLiteral("discord_pick_paired")));
                note->setWordWrap(false);
                line->addWidget(note);
            }
            static_cast<QVBoxLayout *>(list->layout())->addLayout(line);
            // Switching emits toggled twice, off for the old button and on for the new one; only
            // the latter counts. The id is captured by value because the channel list is local to
            // this method.
            connect(radio, &QRadioButton::toggled, this, [this, id = c.id](bool on) {
                if (!on)
                    return;
                m_chosen = id;
                if (QPushButton *go = action(i18n::tr(QStringLiteral("discord_pick_go"))))
                    go->setEnabled(!m_busy);
            });
        }
        static_cast<QVBoxLayout *>(list->layout())->addStretch(1);
        area->setWidget(list);
        layout->addWidget(area);
    }
    addAction(i18n::tr(QStringLiteral("cancel")), [this] { reject(); });
    if (m_failed)
        addAction(i18n::tr(QStringLiteral("retry")),
                  [this] { async::detach(this, load(), "loading the guild channels"); });
    // With no text channels, as while loading or after a failure, there is nothing to pair and the
    // button is left out.
    if (!text.isEmpty()) {
        QPushButton *go = addAction(i18n::tr(QStringLiteral("discord_pick_go")),
                                    [this] { async::detach(this, pair(), "pairing a channel"); });
        go->setEnabled(m_chosen.has_value() && !m_busy);
    }
    setBody(body);
    adjustSize();
}

} // namespace discord
