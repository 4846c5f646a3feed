/*
 * Turns raw level and pitch readings into smooth per-frame motion for one member, seeded from its
 * identity so that equal identities start alike. advance() steps the two followers first, then
 * moves the ring and wave phases at speeds taken from the followed values. The following is
 * exponential in dt, so it does not depend on the frame rate.
 */
#include "core/voice_view/wave_member.h"

#include <algorithm>
#include <cmath>

namespace voice_wave {

bool VoiceWaveRect::same(const VoiceWaveRect &o) const
{
    return std::abs(left - o.left) < 0.5 && std::abs(top - o.top) < 0.5 && std::abs(right - o.right) < 0.5 &&
           std::abs(bottom - o.bottom) < 0.5;
}

QString VoiceWaveRect::text() const
{
    return QStringLiteral("VoiceWaveRect(%1, %2, %3, %4)").arg(left).arg(top).arg(right).arg(bottom);
}

double stableUnit(const QString &text, int variant)
{
    // The variant leads the text ("1:abc", "2:abc"), so one identity yields a separate number for
    // each use.
    const QString keyed = QString::number(variant) + u':' + text;
    quint32 hash = 0x811C9DC5u;
    for (const QChar c : keyed) {
        hash ^= quint32(c.unicode());
        hash *= 16777619u;
    }
    return double(hash % 100000u) / 100000.0;
}

double waveCyclesForPitch(double pitch)
{
    return 1.5 + 4.5 * std::clamp(pitch, 0.0, 1.0);
}

double waveFlowForPitch(double pitch)
{
    return kTwoPi * (0.45 + 1.35 * std::clamp(pitch, 0.0, 1.0));
}

double WaveLevelFollower::step(bool silenced, double level, double dt)
{
    if (silenced) {
        // Silence drops the level at once, without the fall time and even when dt is 0.
        value = 0;
        return value;
    }
    const double target = std::clamp(level, 0.0, 1.0);
    if (dt <= 0)
        return value;
    const double tau = target > value ? kRise : kFall;
    // Rising from 0 towards 1 with dt = 0.03 = kRise gives 1 - 1/e, about 0.63.
    value += (target - value) * (1 - std::exp(-dt / tau));
    if (value < kSnap)
        value = 0;
    return value;
}

double WavePitchFollower::step(std::optional<double> pitch, double dt)
{
    if (dt <= 0)
        return value;
    const double before = value;
    if (pitch) {
        silentTime = 0;
        value += (std::clamp(*pitch, 0.0, 1.0) - value) * (1 - std::exp(-dt / kVoiced));
    } else {
        silentTime += dt;
        // The pitch holds through a short pause and drifts to kRest only after kHoldSilent
        // seconds.
        if (silentTime > kHoldSilent)
            value += (kRest - value) * (1 - std::exp(-dt / kRestTime));
    }
    velocity += ((value - before) / dt - velocity) * (1 - std::exp(-dt / kVelocity));
    return value;
}

VoiceWaveMember::VoiceWaveMember(QString id) : identity(std::move(id))
{
    stretch = 0.92 + 0.16 * stableUnit(identity, 1);
    // One offset for all components keeps their phase differences as in kComponents.
    const double offset = stableUnit(identity, 2) * kTwoPi;
    for (std::size_t i = 0; i < phases.size(); ++i)
        phases[i] = std::fmod(kComponents[i].phase + offset, kTwoPi);
}

void VoiceWaveMember::advance(std::optional<double> pitch, bool silenced, double level, double dt)
{
    levelFollower.step(silenced, level, dt);
    pitchFollower.step(silenced ? std::nullopt : pitch, dt);
    ringPhase = std::fmod(ringPhase + (0.9 * levelFollower.value + 0.7) * dt, 1.0);
    const double flow = waveFlowForPitch(pitchFollower.value);
    for (std::size_t i = 0; i < phases.size(); ++i) {
        double p = std::fmod(phases[i] + flow * dt * kComponents[i].speed, kTwoPi);
        // fmod keeps the sign, and a component with negative speed runs below 0.
        if (p < 0)
            p += kTwoPi;
        phases[i] = p;
    }
}

} // namespace voice_wave
