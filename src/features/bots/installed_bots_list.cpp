/*
 * Builds the whole list once, in the constructor, from the inputs handed over: an optional header,
 * an optional widget above, then either an empty state or a group with one row per bot. The bots
 * stay raw JSON, so their texts pass through a helper that turns absent fields into empty strings.
 * Clicks leave through the host's callbacks and change nothing here. Object names made from the
 * bot ids tie widgets to their bots, and the picture lookup at the end finds an avatar by such a
 * name.
 */
#include "features/bots/installed_bots_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/models/attachment_url.h"
#include "core/server_settings/bot_rules.h"
#include "core/theme/app_colors.h"
#include "features/bots/bot_card.h"
#include "features/bots/bot_text.h"
#include "kit/controls/avatar/bot_avatar.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_tab_header.h"
#include "kit/controls/status/status_pane.h"

namespace bots_ui {

namespace {

constexpr Glyph kInstalledRobot{0xf06c};
constexpr Glyph kTuneGlyph{0xe429};
constexpr Glyph kCloseGlyph{0xe5cd};
constexpr int kRowTextRoom = 320; // px the name and description are fitted to at most

// A member that is absent, or for which json::text gives no value, becomes an empty string, so
// callers need to test only for emptiness.
QString installedText(const Json &bot, const char *key)
{
    const Json *value = json::member(bot, key);
    return value ? json::text(*value).value_or(QString()) : QString();
}

QLabel *installedLabel(const QString &text, qreal px, int weight, ToneLabel::ColorRole color)
{
    return toneLabel(text, px, weight, std::move(color));
}

// The button's own text is empty, so the tooltip is what names the action. The colour is passed as
// a function rather than as a value read once here.
GlyphButton *rowButton(Glyph icon, const QString &tip, const QString &name, QWidget *parent)
{
    auto *button = new GlyphButton(QString(), icon, 20, ButtonVariant::text, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setForegroundRole([] { return AppColors::textSecondary(); });
    return button;
}

} // namespace

InstalledBotsList::InstalledBotsList(RemoteImages &images, InstalledBotsInputs in, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("installed_bots"));
    auto *column = new QVBoxLayout(this);
    // A page of its own is padded; a host with its own header lays it in its own margins.
    if (in.withHeader)
        column->setContentsMargins(28, 8, 28, 32);
    else
        column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (in.withHeader) {
        // Without a header this button is never made and addButton() returns null. With one it
        // exists even for users who may not add bots, merely hidden.
        auto *add = new GlyphButton(i18n::tr(QStringLiteral("add_bot")), glyphs::add, 18, ButtonVariant::outlined);
        add->setObjectName(QStringLiteral("add_bot_button"));
        add->setVisible(in.canManage && in.offerAdd);
        // The host may leave a callback unset, and calling an empty std::function throws, hence
        // the test before each call.
        connect(add, &QPushButton::clicked, this, [run = in.onAdd] {
            if (run)
                run();
        });
        m_add = add;
        column->addWidget(new SettingsTabHeader(i18n::tr(QStringLiteral("bots")) + QStringLiteral(": ") +
                                                    QString::number(in.bots.size()),
                                                QString(), add, this));
    }
    // Comes before the check for an empty list, so this widget also stands over the empty state.
    if (in.above) {
        in.above->setParent(this);
        column->addWidget(in.above);
        column->addSpacing(28);
    }
    // Returning here means an empty list gets no group at all, not an empty frame.
    if (in.bots.isEmpty()) {
        column->addSpacing(24);
        auto *empty =
            new EmptyState(kInstalledRobot, i18n::tr(QStringLiteral("bots_installed_none")), std::nullopt, 64);
        empty->setObjectName(QStringLiteral("installed_bots_empty"));
        column->addWidget(empty);
        column->addSpacing(24);
        column->addStretch(1);
        return;
    }
    auto *group = new SettingsGroup({}, QMargins(16, 12, 16, 12), this);
    group->setObjectName(QStringLiteral("installed_bots_group"));
    for (const Json &bot : std::as_const(in.bots)) {
        const QString id = server_settings::botId(bot);
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("installed_bot_") + id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(14);
        auto *avatar = new BotAvatar(images, kAvatar, 10, true, row);
        avatar->setObjectName(QStringLiteral("bot_avatar_") + id);
        // The picture lives on the server this list is of, not on whichever server is open.
        const QString picture = installedText(bot, "avatar_url").trimmed();
        // A blank address is skipped before resolving, so the avatar is left without one instead
        // of being given the bare server address or an invalid one.
        if (!picture.isEmpty())
            avatar->setUrl(models::resolveAttachmentUrl(picture, in.serverBaseUrl));
        line->addWidget(avatar, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The label is made without text first, because eliding needs the metrics of the font it
        // ends up with (15 px bold); measured with another font, the name could be cut too early
        // or overrun its 320 px.
        auto *name = installedLabel(QString(), 15, QFont::Bold, AppColors::onSurface);
        name->setObjectName(QStringLiteral("installed_bot_name"));
        name->setText(name->fontMetrics().elidedText(installedText(bot, "name"), Qt::ElideRight, kRowTextRoom));
        texts->addWidget(name);
        // A bot without a description gets no second label, so no blank line or spacing is kept
        // under its name.
        if (const QString about = installedText(bot, "description"); !about.isEmpty()) {
            auto *description = installedLabel(QString(), 12.5, QFont::Medium, AppColors::textSecondary);
            description->setText(elideToLines(about, description->font(), kRowTextRoom, 2));
            texts->addWidget(description);
        }
        line->addLayout(texts, 1);
        if (in.canManage) {
            auto *edit = rowButton(kTuneGlyph, i18n::tr(QStringLiteral("permissions")),
                                   QStringLiteral("bot_permissions_") + id, row);
            // The callback and the bot are captured by copy: `in` and the loop's reference are
            // gone once the constructor returns, long before a click.
            connect(edit, &QPushButton::clicked, this, [run = in.onEditPermissions, bot] {
                if (run)
                    run(bot);
            });
            line->addWidget(edit);
            auto *remove =
                rowButton(kCloseGlyph, i18n::tr(QStringLiteral("remove")), QStringLiteral("remove_bot_") + id, row);
            connect(remove, &QPushButton::clicked, this, [run = in.onRemove, bot] {
                if (run)
                    run(bot);
            });
            line->addWidget(remove);
        }
        group->addChild(row);
    }
    column->addWidget(group);
    column->addStretch(1);
}

// Works through the object name set on the avatar, so both places must keep the same prefix. An id
// that has no row gives an empty string.
QString InstalledBotsList::pictureOf(const QString &botId) const
{
    const auto *avatar = findChild<BotAvatar *>(QStringLiteral("bot_avatar_") + botId);
    return avatar ? avatar->url() : QString();
}

} // namespace bots_ui
