#pragma once
// The pet's page of a server's settings: the hatched kitten (picture, name, coat, age), its coat,
// personality, behaviours (greeting, diary, sleep, visits), daily answers, the visit it may be
// sent on, and which roles manage, feed and summon it. Edits collect in a PetSettingsForm and go
// out with one Save (coat, personality, settings in that order); server changes meanwhile replace
// only untouched groups, and a failed save keeps every edit still unsaved. Before hatching it
// shows the egg, without pet or egg the "no pet yet" view. The first manager to open it while the
// kitten sleeps by "UTC" sends the device's zone once. Below 600 px of window the save button
// goes to the host's header (setHeaderSlot) while the tab shows.
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/reactive.h"
#include "core/models/channel.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_settings_form.h"

class KitText;
class PetListRow;
class PetSprite;
class PetWatch;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SessionContext;
class SettingsSwitch;
namespace server_settings {
class ServerScope;
}

namespace pets_ui {

class PetChip;

class PetSettingsTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 600; // px of window width
    static constexpr int kMaxWidth = 820;

    // `onOpenRoles`: opens the roles tab (empty without the bits to manage roles).
    PetSettingsTab(SessionContext &session, server_settings::ServerScope &scope, QString serverId, QString serverName,
                   std::function<void()> onOpenRoles, QWidget *parent = nullptr);
    ~PetSettingsTab() override;

    // The section to bring into view; acted on once per distinct serial.
    void setFocusRequest(std::optional<PetSettingsFocus> focus, int serial);
    // Where the save button goes on narrow windows (given nullptr when it leaves).
    void setHeaderSlot(std::function<void(QWidget *)> slot);
    // Whether the host lays out narrow now (default: the tab's window below kCompactBelow).
    void setNarrowRule(std::function<bool()> narrow);

    // "loading", "failed", "none", "egg" or "pet".
    QString view() const;
    bool compact() const { return m_compact; }
    const PetSettingsForm &form() const { return *m_form; }
    bool hasUnsavedEdits() const { return m_form->dirty(); }
    bool canManage() const;
    QPushButton *saveButton() const { return m_save.data(); }
    QPlainTextEdit *personalityField() const { return m_personality; }
    QWidget *section(PetSettingsFocus focus) const { return m_sections.value(int(focus)); }
    QScrollArea *scroller() const { return m_scroll; }
    // How many times a focus request scrolled.
    int focusScrolls() const { return m_focusScrolls; }
    // The counter under the personality (hidden up to 1600 code points).
    QLabel *counter() const { return m_counter; }
    // The server's channels the diary picker chooses from (empty while they load).
    const QList<Channel> &channels() const { return m_channels; }

    void save();
    void editAnswers();
    void editSleep();
    void pickDiary();

Q_SIGNALS:
    // A save ended (its toast's key).
    void saved(const QString &key);
    // An editor closed (with or without a result) and its result applied.
    void editorClosed();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildPetPage();
    QWidget *buildBehaviour();
    void rebuildWhoCan();
    void onPet();
    void refresh();
    void followWidth();
    void placeSave();
    void elideName();
    void claimZone(const PetView &view);
    void focusSection();
    void loadChannels();
    QString diaryName() const;
    const PetView *shownView() const;
    QCoro::Task<> runSave();
    QCoro::Task<> runEditor(int which);

    QPointer<SessionContext> m_session;
    QPointer<server_settings::ServerScope> m_scope;
    QString m_serverId;
    QString m_serverName;
    std::function<void()> m_onOpenRoles;
    std::function<void(QWidget *)> m_headerSlot;
    std::function<bool()> m_narrow;
    std::shared_ptr<PetWatch> m_watch;
    reactive::Subscription m_petSub;
    std::shared_ptr<PetSettingsForm> m_form = std::make_shared<PetSettingsForm>();
    QList<Channel> m_channels;
    bool m_channelsAsked = false;
    bool m_rolesAsked = false;
    bool m_compact = false;
    bool m_filling = false;
    std::optional<PetSettingsFocus> m_focus;
    int m_focusSerial = 0;
    std::optional<int> m_focusSeen;
    int m_focusScrolls = 0;

    QStackedWidget *m_stack = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_nonePage = nullptr;
    QWidget *m_eggPage = nullptr;
    QLabel *m_eggText = nullptr;
    QWidget *m_petPage = nullptr;
    QScrollArea *m_scroll = nullptr;
    PetSprite *m_sprite = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_kind = nullptr;
    QBoxLayout *m_heroRow = nullptr;
    QPointer<QPushButton> m_save; // in the host's header while narrow and shown
    QBoxLayout *m_nameCoat = nullptr;
    QPushButton *m_nameBox = nullptr;
    QHash<QString, QPushButton *> m_coats;
    QPlainTextEdit *m_personality = nullptr;
    QLabel *m_counter = nullptr;
    QHash<QString, SettingsSwitch *> m_switches;
    QHash<QString, PetListRow *> m_rows;
    PetChip *m_diaryChip = nullptr;
    PetChip *m_sleepChip = nullptr;
    PetChip *m_answersChip = nullptr;
    QWidget *m_sendVisit = nullptr;
    QVBoxLayout *m_whoCan = nullptr;
    QWidget *m_whoCanCard = nullptr;
    QHash<int, QWidget *> m_sections;
};

} // namespace pets_ui
