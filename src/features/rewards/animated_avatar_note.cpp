/*
 * Shows or hides a note depending on whether the avatar at the current address moves, which it
 * learns from an asynchronous check. setAvatarUrl() stores the address under a new generation
 * number, and check() applies its answer only while that number is still the latest.
 */
#include "features/rewards/animated_avatar_note.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/rewards/avatar_motion.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"

namespace {

constexpr QRgb kNoteGold = 0xffe8c98a;
constexpr QRgb kNoteBrown = 0xff6b4f14;
constexpr Glyph kNoteBolt{0xea0b};

} // namespace

rewards_ui::AnimatedAvatarNote::AnimatedAvatarNote(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("animated_avatar_note"));
    setMaximumWidth(400);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 0);
    row->setSpacing(6);
    auto *bolt = new QLabel(this);
    bolt->setFont(glyph::iconFont(14));
    bolt->setText(QString(QChar(kNoteBolt.code)));
    bolt->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(AppColors::isLight() ? kNoteBrown : kNoteGold).name()));
    row->addWidget(bolt, 0, Qt::AlignTop);
    row->addWidget(new KitText(
                       i18n::tr(QStringLiteral("avatar_reupload_to_animate")), TextStyleSpec{12, 400, 0, 1.35},
                       [] { return AppColors::textSecondary(); }, KitText::Mode::wrap, this),
                   1);
    hide();
}

// m_shown is kept apart from isVisible(), which is also false while a parent is hidden.
void rewards_ui::AnimatedAvatarNote::setShown(bool shown)
{
    m_shown = shown;
    setVisible(shown);
}

void rewards_ui::AnimatedAvatarNote::setAvatarUrl(const std::optional<QString> &url)
{
    if (url == m_url)
        return;
    m_url = url;
    // Raised even when no check follows, so that one still running for the former address is
    // dropped.
    const quint64 generation = ++m_generation;
    // The service's animated form always plays: nothing to say, nothing to fetch.
    if (!url || url->isEmpty() || rewards::AvatarMotion::isCappedAnimated(*url)) {
        setShown(false);
        return;
    }
    async::detach(this, check(*url, generation), "checking whether an avatar moves");
}

// The address is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<> rewards_ui::AnimatedAvatarNote::check(QString url, quint64 generation)
{
    async::OwnerGuard guard(this);
    ++m_running;
    const bool moves = co_await m_session.avatarMotion().moves(url);
    if (!guard)
        co_return;
    --m_running;
    // If address A took generation 1 and B took 2, a late answer for A finds 1 != 2 and changes
    // nothing but m_running.
    if (generation != m_generation)
        co_return;
    ++m_answers;
    setShown(moves);
}
