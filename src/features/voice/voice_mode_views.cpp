/*
 * Makes the widget for a view mode and feeds it from the shared context. makeVoiceModeView wires
 * the callbacks once and then calls updateVoiceModeView for the first fill; later changes need
 * only the update. The bubble and wave callbacks keep the copy of the context they were made with,
 * so an update refreshes their members but not those functions.
 */
#include "features/voice/voice_mode_views.h"

#include <QCursor>

#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/voice_view/member_list.h"
#include "features/voice/activities/voice_activity_view.h"
#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_list_body.h"
#include "features/voice/voice_wave_view.h"

using voice_view::VoiceViewMode;

namespace {

// Falls back to the identity itself when there is no map or it lacks the member, so callers get an
// id either way.
QString userIdOf(const voice_view::MemberInputs &in, const QString &identity)
{
    if (in.identityToUserId)
        if (const auto it = in.identityToUserId->constFind(identity); it != in.identityToUserId->cend())
            return *it;
    return identity;
}

// Turns a missing or empty address into nullopt, so the views test one thing for "no picture".
std::optional<QString> avatarOf(const voice_view::MemberInputs &in, const QString &identity)
{
    const QString url = in.avatarsByIdentity.value(identity);
    return url.isEmpty() ? std::nullopt : std::optional(url);
}

QList<BubbleMember> bubbleMembers(const VoiceModeViewContext &c)
{
    QList<BubbleMember> out;
    for (const voice::VoiceParticipant &p : c.members.participants) {
        BubbleMember m;
        m.identity = p.identity;
        m.userId = userIdOf(c.members, p.identity);
        m.name = voice_view::displayName(c.members, p);
        m.avatarUrl = avatarOf(c.members, p.identity);
        if (const QString hat = c.members.hatsByIdentity.value(p.identity); !hat.isEmpty())
            m.hatId = hat;
        m.local = p.local;
        // Bubbles get one flag for both kinds of speaking; the wave inputs below keep the forced
        // kind apart in pttForced.
        m.speaking = p.speaking || voice_view::forcedSpeaking(c.members, p);
        m.micOff = !voice_view::memberMicOn(c.members, p);
        m.camera = p.cameraEnabled;
        m.sharing = c.sharers.contains(p.identity);
        out.append(m);
    }
    return out;
}

VoiceWaveInputs waveInputs(const VoiceModeViewContext &c)
{
    VoiceWaveInputs in;
    for (const voice::VoiceParticipant &p : c.members.participants) {
        VoiceWaveMemberInput m;
        m.identity = p.identity;
        m.name = voice_view::displayName(c.members, p);
        m.avatarUrl = avatarOf(c.members, p.identity);
        // Without a colour source the member keeps the input's default colour.
        if (c.colours)
            m.color = QColor::fromRgba(c.colours->of(p.identity));
        m.local = p.local;
        m.speaking = p.speaking;
        m.pttForced = voice_view::forcedSpeaking(c.members, p);
        m.muted = !voice_view::memberMicOn(c.members, p);
        m.sharing = c.sharers.contains(p.identity);
        if (const QString sound = c.members.soundboardPlaying.value(p.identity); !sound.isEmpty())
            m.soundboard = sound;
        // The optional stays unset for a member without a microphone track, rather than holding an
        // empty id.
        if (!p.micTrackId.isEmpty())
            m.micTrackId = p.micTrackId;
        in.members.append(m);
    }
    in.silenced = QSet<QString>(c.waveSilenced.cbegin(), c.waveSilenced.cend());
    in.ownMenu = c.ownerHasLift;
    return in;
}

} // namespace

QWidget *makeVoiceModeView(VoiceViewMode mode, const VoiceModeViewContext &context, QWidget *parent)
{
    QWidget *view = nullptr;
    // There is no default case: a new mode needs its own case here, since the view is used right
    // after the switch and would still be null.
    switch (mode) {
    case VoiceViewMode::list:
        view = new VoiceListBody(*context.app, parent);
        break;
    case VoiceViewMode::bubbles: {
        auto *chart = new VoiceBubbleChart(*context.app, context.bubbles, parent);
        chart->setMemberMenu([context](const QString &identity, QPoint globalPos) {
            // A missing hasMenu means that members are not filtered: with openMenu alone each of
            // them gets a menu, with both only those the rule accepts.
            if (context.openMenu && (!context.hasMenu || context.hasMenu(identity)))
                context.openMenu(identity, globalPos);
        });
        // The weapons members wear rest in their bubbles' hands and give their swings a style.
        if (const WornCosmetics *worn = context.activity ? context.activity->cosmetics : nullptr)
            chart->setWeaponOf([worn = *worn](const QString &userId) { return worn.weaponOf(userId); });
        view = chart;
        break;
    }
    case VoiceViewMode::waves: {
        auto *waves = new VoiceWaveView(*context.app, parent);
        waves->onMemberMenu = [context](const QString &identity) {
            if (context.openMenu && (!context.hasMenu || context.hasMenu(identity)))
                context.openMenu(identity, QCursor::pos());
        };
        waves->onOpenStream = [context](const QString &identity) {
            if (context.openStream)
                context.openStream(identity);
        };
        view = waves;
        break;
    }
    case VoiceViewMode::quorins:
    case VoiceViewMode::quorinWorld:
    case VoiceViewMode::tivroDash:
    case VoiceViewMode::chess:
    case VoiceViewMode::kessoTrail:
        // The games share one widget class, which is told by `mode` which of them to run.
        view = new VoiceActivityView(mode, context, parent);
        break;
    }
    view->setObjectName(QStringLiteral("voice-mode-") + voice_view::modeName(mode));
    updateVoiceModeView(view, mode, context);
    return view;
}

// `mode` must be the one the view was made with. The casts check this: a view of another class is
// left unchanged.
void updateVoiceModeView(QWidget *view, VoiceViewMode mode, const VoiceModeViewContext &context)
{
    if (mode == VoiceViewMode::list) {
        if (auto *list = qobject_cast<VoiceListBody *>(view))
            list->setContext(context);
    } else if (mode == VoiceViewMode::bubbles) {
        if (auto *chart = qobject_cast<VoiceBubbleChart *>(view))
            chart->setMembers(bubbleMembers(context));
    } else if (mode == VoiceViewMode::waves) {
        if (auto *waves = qobject_cast<VoiceWaveView *>(view))
            waves->setInputs(waveInputs(context));
    } else if (auto *activity = qobject_cast<VoiceActivityView *>(view)) {
        // Reached by each mode not named above, so a further game needs no branch of its own here.
        activity->setContext(context);
    }
}
