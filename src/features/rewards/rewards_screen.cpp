#include "features/rewards/rewards_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/rewards/reward_card.h"
#include "core/rewards/rewards_state.h"
#include "core/theme/app_colors.h"
#include "features/rewards/feedback_dialog.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/style_roles.h"

namespace {

QLabel *rewardLine(const QString &text, int size, int weight, QColor colour)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

bool collected(const RewardGrant &grant)
{
    return grant.kind() == u"hat" || grant.kind() == u"weapon" || grant.kind() == u"vehicle";
}

} // namespace

RewardsScreen::RewardsScreen(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_status(rewardLine({}, 14, 400, AppColors::textSecondary())),
      m_retry(new QPushButton(i18n::tr(QStringLiteral("retry")))),
      m_feedback(new QPushButton(i18n::tr(QStringLiteral("feedback_title")))), m_items(new QVBoxLayout)
{
    setObjectName(QStringLiteral("rewards_screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(new KitText(i18n::tr(QStringLiteral("rewards_title")), TextStyleSpec{20, 700},
                                  [] { return AppColors::onSurface(); }));
    m_status->setObjectName(QStringLiteral("rewards_status"));
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(m_status, 1);
    m_retry->setObjectName(QStringLiteral("rewards_retry"));
    setButtonVariant(m_retry, ButtonVariant::outlined);
    statusRow->addWidget(m_retry);
    column->addLayout(statusRow);
    m_items->setSpacing(8);
    column->addLayout(m_items);
    m_feedback->setObjectName(QStringLiteral("rewards_feedback"));
    setButtonVariant(m_feedback, ButtonVariant::filled);
    column->addWidget(m_feedback, 0, Qt::AlignLeft);
    column->addStretch(1);

    rewards::RewardsState &state = m_session.rewards();
    connect(m_retry, &QPushButton::clicked, this,
            [this] { async::detach(this, m_session.rewards().reload(), "reloading the rewards"); });
    connect(m_feedback, &QPushButton::clicked, this, &RewardsScreen::openFeedback);
    state.rewards().watch(this, [this](const rewards::RewardsView &view) { build(view); });
    state.ensureLoaded();
}

void RewardsScreen::build(const rewards::RewardsView &view)
{
    while (QLayoutItem *item = m_items->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shownItems = 0;
    if (view.rewards) {
        const QList<RewardGrant> owned = view.rewards->owned();
        for (auto it = owned.crbegin(); it != owned.crend(); ++it) {
            if (!collected(*it))
                continue;
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("rewards_item_") + it->itemId());
            auto *lines = new QVBoxLayout(row);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(2);
            const QString name = it->name().isEmpty() ? it->ref() : it->name();
            lines->addWidget(rewardLine(name, 15, 600, AppColors::onSurface()));
            lines->addWidget(rewardLine(rewards::rewardRarityLabel(it->rarity()).toUpper(), 11, 700,
                                        rewards::rewardRarityColor(it->rarity())));
            lines->addWidget(
                rewardLine(rewards::rewardReasonForOwner(it->source()), 13, 400, AppColors::textSecondary()));
            m_items->addWidget(row);
            ++m_shownItems;
        }
    }
    // A failed load is never shown as an empty collection: it says so and offers a retry.
    if (view.failed)
        m_statusKey = QStringLiteral("rewards_failed");
    else if (!view.rewards)
        m_statusKey = QStringLiteral("loading");
    else if (m_shownItems == 0)
        m_statusKey = QStringLiteral("rewards_empty");
    else
        m_statusKey.clear();
    m_status->setText(m_statusKey.isEmpty() ? QString() : i18n::tr(m_statusKey));
    m_status->setVisible(!m_statusKey.isEmpty());
    m_retry->setVisible(view.failed);
    m_retry->setEnabled(!view.loading);
}

void RewardsScreen::openFeedback()
{
    auto *dialog = new FeedbackDialog({}, {}, overlay::hostFor(this));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
