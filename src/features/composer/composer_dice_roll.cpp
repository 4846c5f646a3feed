/*
 * Runs a roll as a chain of timers: play draws random faces and locks the field, tick redraws
 * them, and the settle timer swaps in the real faces, then starts the linger that unlocks the
 * field and reports the end. m_result marks a roll in progress, and callbacks compare their
 * generation with m_generation, so those of a replaced roll do nothing.
 */
#include "features/composer/composer_dice_roll.h"

#include <QLabel>
#include <QRandomGenerator>

#include "core/base/clock.h"
#include "core/l10n/translations.h"
#include "features/composer/composer_field.h"

ComposerDiceRoll::ComposerDiceRoll(TimerSource &timers, QWidget &box, ComposerField &field,
                                   std::function<bool()> hostVisible, std::function<void()> onChanged, QObject *parent)
    : QObject(parent), m_timers(timers), m_box(box), m_field(field), m_hostVisible(std::move(hostVisible)),
      m_onChanged(std::move(onChanged))
{
    m_label = new QLabel(&m_box);
    m_label->setObjectName(QStringLiteral("composer_roll"));
    // Clicks pass through the label to what lies beneath it.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setAutoFillBackground(true);
    m_label->hide();
}

ComposerDiceRoll::~ComposerDiceRoll()
{
    if (m_tickTimer)
        m_tickTimer->cancel();
    if (m_settleTimer)
        m_settleTimer->cancel();
}

void ComposerDiceRoll::play(const DiceResult &result, std::function<void()> onDone)
{
    // With the composer hidden nothing starts and onDone is not called.
    if (!m_hostVisible())
        return;
    if (m_tickTimer)
        m_tickTimer->cancel();
    if (m_settleTimer)
        m_settleTimer->cancel();
    const int generation = ++m_generation;
    m_result = result;
    // A roll still playing loses its callback here without it being called.
    m_done = std::move(onDone);
    m_faces.clear();
    // bounded(6) gives 0 to 5, so adding one makes the faces of a six-sided die 1 to 6.
    for (int i = 0; i < result.spec.count; ++i)
        m_faces.append(int(QRandomGenerator::global()->bounded(result.spec.sides)) + 1);
    m_field.setReadOnly(true);
    m_field.setEnabled(false);
    show();
    m_onChanged();
    m_tickTimer = m_timers.start(this, std::chrono::milliseconds(kTick), [this, generation] { tick(generation); });
    m_settleTimer = m_timers.start(this, std::chrono::milliseconds(kSettle), [this, generation] {
        if (!m_hostVisible() || generation != m_generation)
            return;
        // Ticks must stop before the rolled faces go in, or the next one would overwrite them with
        // random values.
        if (m_tickTimer)
            m_tickTimer->cancel();
        m_faces = m_result->rolls;
        show();
        m_settleTimer = m_timers.start(this, std::chrono::milliseconds(kLinger), [this, generation] {
            if (!m_hostVisible() || generation != m_generation)
                return;
            // The callback is moved out and the state cleared first, so it finds the roll over and
            // may start another.
            auto done = std::move(m_done);
            m_result.reset();
            m_faces.clear();
            m_done = nullptr;
            m_label->hide();
            m_field.setEnabled(true);
            m_field.setReadOnly(false);
            m_onChanged();
            if (done)
                done();
        });
    });
}

void ComposerDiceRoll::tick(int generation)
{
    if (!m_hostVisible() || generation != m_generation || !m_result)
        return;
    for (int &face : m_faces)
        face = int(QRandomGenerator::global()->bounded(m_result->spec.sides)) + 1;
    show();
    // Each tick arms the next, so returning early above ends the chain.
    m_tickTimer = m_timers.start(this, std::chrono::milliseconds(kTick), [this, generation] { tick(generation); });
}

void ComposerDiceRoll::show()
{
    QStringList chips;
    for (int i = 0; i < std::min(int(m_faces.size()), kMaxChips); ++i)
        chips.append(QStringLiteral("[%1]").arg(m_faces[i]));
    // Eight dice show six chips and "+2".
    if (m_faces.size() > kMaxChips)
        chips.append(QStringLiteral("+%1").arg(m_faces.size() - kMaxChips));
    m_label->setText(QStringLiteral("🎲 ") + i18n::tr(QStringLiteral("rolling_dice")) + QStringLiteral("   ") +
                     chips.join(QLatin1Char(' ')));
    // Taken again on each redraw, so the label follows a resized box.
    m_label->setGeometry(m_box.rect());
    m_label->show();
    m_label->raise();
}
