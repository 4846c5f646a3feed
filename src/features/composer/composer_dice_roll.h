#pragma once
// The dice roll over the composer's box: random faces change every 60 ms until the rolled ones
// settle at 1.3 s and stay 200 ms; the field is read-only meanwhile. A newer roll supersedes the
// one playing; a hidden composer stops it where it is.
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "core/utils/text/dice_roller.h"

class ComposerField;
class QLabel;
class QWidget;
class TimerHandle;
class TimerSource;

class ComposerDiceRoll : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTick = 60;     // ms between random faces
    static constexpr int kSettle = 1300; // ms until the rolled faces show
    static constexpr int kLinger = 200;  // ms the result stays before onDone
    static constexpr int kMaxChips = 6;

    // Plays over `box`, holding `field`; `hostVisible` says whether the composer shows, and
    // `onChanged` runs when the roll starts or ends (the send button follows).
    ComposerDiceRoll(TimerSource &timers, QWidget &box, ComposerField &field, std::function<bool()> hostVisible,
                     std::function<void()> onChanged, QObject *parent);
    ~ComposerDiceRoll() override;

    // Plays the roll and calls onDone when it ends.
    void play(const DiceResult &result, std::function<void()> onDone);
    bool rolling() const { return m_result.has_value(); }
    const QList<int> &faces() const { return m_faces; }

private:
    void tick(int generation);
    void show();

    TimerSource &m_timers;
    QWidget &m_box;
    ComposerField &m_field;
    std::function<bool()> m_hostVisible;
    std::function<void()> m_onChanged;
    QLabel *m_label = nullptr;
    std::optional<DiceResult> m_result;
    QList<int> m_faces;
    std::function<void()> m_done;
    int m_generation = 0;
    std::shared_ptr<TimerHandle> m_tickTimer;
    std::shared_ptr<TimerHandle> m_settleTimer;
};
