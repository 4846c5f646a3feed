/*
 * Stacks the user's own emoji screen and, when a server is selected, that server's screen behind a
 * two-way switch. The switch's callback sets its own highlight and the visible screen to the same
 * index, so the two stay in step.
 */
#include "features/settings/emoji_settings_page.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "kit/controls/settings/segmented_tabs.h"
#include "core/l10n/translations.h"
#include "features/emoji/emoji_screens.h"
#include "features/settings/settings_window.h"

EmojiSettingsPage::EmojiSettingsPage(SessionContext &session, const SettingsInputs &inputs, QWidget *parent)
    : QWidget(parent), m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("emoji_settings_page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_stack->addWidget(new PersonalEmojisScreen(session));
    // Without a selected server m_tabs stays null and the stack holds one screen. The screens are
    // added in the order of the segments: 0 is personal, 1 is the server.
    if (inputs.selectedServerId) {
        m_stack->addWidget(new ServerEmojisScreen(session, inputs.server, inputs.canManageServerEmoji));
        m_tabs = new SegmentedTabs(
            0,
            {{i18n::tr(QStringLiteral("emoji_tab_personal")), {}}, {i18n::tr(QStringLiteral("emoji_tab_server")), {}}},
            [this](int index) {
                m_tabs->setSelectedIndex(index);
                m_stack->setCurrentIndex(index);
            });
        m_tabs->setObjectName(QStringLiteral("emoji_settings_tabs"));
        column->addWidget(m_tabs);
    }
    column->addWidget(m_stack, 1);
}

QWidget *EmojiSettingsPage::shownScreen() const
{
    return m_stack->currentWidget();
}
