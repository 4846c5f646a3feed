#pragma once
// The openers of the pet's screens. Code that shows a pet (the perch, member list, message rows,
// channel list, voice room, server settings) opens its screens through these hooks, so it does
// not depend on them; the pet's screens fill them at start-up (installPetScreens) and the home
// window puts in its egg-game starter while it stands. One record per application context
// (petHooks(app)). A hook nobody filled opens nothing; a caller hides the button of an empty hook.
#include <QString>

#include <functional>
#include <memory>

class AppContext;
class QWidget;
class ChatMessage;

// The section the pet settings open on.
enum class PetSettingsFocus { personality, sleep, diary, visits, coat };
QString petSettingsFocusName(PetSettingsFocus focus);

struct PetHooks
{
    // `anchor`: the widget the screen opens over.
    using Open = std::function<void(QWidget *anchor, const QString &serverId)>;
    // The home window's egg-game starter; shared so that only its owner takes it out.
    using EggGame = std::shared_ptr<const std::function<void(QString serverId)>>;

    Open card;
    Open feed;
    Open summon;
    // The tricks panel (the perch's and the voice room's Tricks button).
    Open tricks;
    Open nameVote;
    Open egg;
    Open named;
    EggGame kessoTrail;
    Open sendOnVisit;
    std::function<void(QWidget *anchor, const QString &serverId, const QString &visitId)> visitRequest;
    std::function<void(QWidget *anchor, const QString &serverId, const ChatMessage &message)> report;
    std::function<void(QWidget *anchor, const QString &serverId, PetSettingsFocus focus)> settings;

    bool canPlayKessoTrail() const { return kessoTrail && *kessoTrail; }
    void setPlayKessoTrail(EggGame starter) { kessoTrail = std::move(starter); }
    // Empties the egg-game hook only while it still holds `starter` (a newer window keeps its own).
    void resetPlayKessoTrail(const EggGame &starter)
    {
        if (kessoTrail == starter)
            kessoTrail.reset();
    }
};

// The hooks of `app` (empty until something fills them).
PetHooks &petHooks(AppContext &app);

// The forwarders: each calls its hook with the same arguments, and does nothing while the hook is
// empty.
void showPetCard(PetHooks &hooks, QWidget *anchor, const QString &serverId);
void showPetFeed(PetHooks &hooks, QWidget *anchor, const QString &serverId);
void showPetSummon(PetHooks &hooks, QWidget *anchor, const QString &serverId);
void showPetTricks(PetHooks &hooks, QWidget *anchor, const QString &serverId);
void showNameVote(PetHooks &hooks, QWidget *anchor, const QString &serverId);
void showPetEgg(PetHooks &hooks, QWidget *anchor, const QString &serverId);
void showPetNamed(PetHooks &hooks, QWidget *anchor, const QString &serverId);
void showSendOnVisit(PetHooks &hooks, QWidget *anchor, const QString &serverId);
void showVisitRequest(PetHooks &hooks, QWidget *anchor, const QString &serverId, const QString &visitId);
void showPetReport(PetHooks &hooks, QWidget *anchor, const QString &serverId, const ChatMessage &message);
// The pet settings, on the personality section.
void openPetSettings(PetHooks &hooks, QWidget *anchor, const QString &serverId);
void playKessoTrail(PetHooks &hooks, const QString &serverId);
