#pragma once
// The user settings: a dialog over the home window with the tab list (grouped, with the footer
// rows and the version line under it) on the start side and the chosen tab beside it. Below 600 px
// of window width it fills the window and shows either the list or one tab. Outcomes show in one
// status card at the bottom of the content (green for 2 s, red for 3 s, a newer one replacing it).
// It hangs under the session's root, so it goes with the account it shows.
//
// Pages come from a small registry (settings_pages.cpp) built from the visible tabs: a key (a
// home::settings_tab value), a label and title key, an icon, its group and a factory. Pages are
// built when first shown and kept, so a running microphone test survives a switch of tabs.
//
//     SettingsWindow::openOver(homeScreen, session, {.initialTab = "voice"});
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "kit/controls/buttons/glyph.h"
#include "core/api/community_target.h"
#include "core/settings/voice_callbacks.h"

class DialogToastHost;
class ToastMessenger;
class KitText;
class QAbstractButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SessionContext;
class SettingsNavRow;
class SplitNavFrame;
class TimerHandle;
namespace user_settings {
class CameraSource;
class LevelTap;
class VoiceDevices;
} // namespace user_settings

// What the home window hands the settings.
struct SettingsInputs
{
    std::optional<QString> initialTab;
    // The open server (its emoji, its account footer), if any.
    std::optional<QString> selectedServerId;
    // That server's target, which the pages' calls name (invalid without an open server).
    CommunityTarget server;
    // Whether the user may manage that server's emoji policy.
    bool canManageServerEmoji = false;
    // Removes a server from the rail (the account footer's leave and delete).
    std::function<void(const QString &serverId, bool isOwner)> removeServer;
    // The avatar the home window shows, until the profile has loaded.
    std::optional<QString> initialAvatarUrl;
    // After a language was saved (every window already follows it).
    std::function<void()> onLanguageChanged;
    // After a profile change: the name to show and the avatar.
    std::function<void(const QString &name, const std::optional<QString> &avatarUrl)> onProfileUpdated;
    // What a live call hears of the voice and video settings.
    user_settings::VoiceCallbacks voice;
    // The devices and the microphone test's level tap; none: the media plug-in's.
    std::shared_ptr<user_settings::VoiceDevices> devices;
    std::shared_ptr<user_settings::LevelTap> levels;
    // The camera of the video tab's preview and effects; none: the media plug-in's.
    std::shared_ptr<user_settings::CameraSource> camera;
};

struct SettingsPage
{
    QString key;
    QString titleKey; // the heading over the content (and the row's label without a labelKey)
    Glyph icon;
    std::function<QWidget *(SessionContext &session, const SettingsInputs &inputs)> make;
    QString groupKey; // the heading of the row's group; empty: no heading
    QString labelKey; // the row's label; empty: titleKey
    bool accent = false;
};

namespace settings_pages {
// The pages of the window for `session`'s mode and capabilities, in their order.
QList<SettingsPage> forSession(SessionContext &session);
// The footer under the page list, or none.
using FooterFactory = std::function<QWidget *(SessionContext &session, const SettingsInputs &inputs)>;
FooterFactory footer();
} // namespace settings_pages

class SettingsWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1180; // px, at most (and at most the window less the inset)
    static constexpr int kMaxHeight = 860; // px, at most
    static constexpr int kInset = 24;      // px kept free around the dialog in the window
    static constexpr int kNavWidth = 236;  // px
    static constexpr int kNarrowBelow = 600; // px of window width
    static constexpr int kStatusMargin = 16; // px from the content's edges
    static constexpr std::chrono::milliseconds kStatusShown{2000};
    static constexpr std::chrono::milliseconds kErrorShown{3000};

    SettingsWindow(SessionContext &session, SettingsInputs inputs, QList<SettingsPage> pages,
                   settings_pages::FooterFactory footer, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // Opens the settings over `context` (under its session's root) on `inputs.initialTab` (a tab
    // without a page opens the first page), or brings the one already open there to that page.
    // Null without a session root or without pages.
    static SettingsWindow *openOver(QWidget *context, SessionContext &session, SettingsInputs inputs);
    static SettingsWindow *openOver(QWidget *context, SessionContext &session, SettingsInputs inputs,
                                    QList<SettingsPage> pages, settings_pages::FooterFactory footer);

    // The window holding `widget`, or nullptr.
    static SettingsWindow *of(const QWidget *widget);
    // The window shown over `context` (under its session's root), or nullptr.
    static SettingsWindow *shownOver(const QWidget *context);
    // The window's own toasts, shown at its bottom edge.
    ToastMessenger *toasts() const;

    // Shows page `key`; false (nothing changes) when the window has no such page. In the narrow
    // layout a row's tap also opens the page (`openDetail`); a cross-link inside a tab does not.
    bool showPage(const QString &key, bool openDetail = false);
    QString currentKey() const { return m_current; }
    QWidget *currentPage() const;
    QStringList pageKeys() const;
    SettingsNavRow *navRow(const QString &key) const;
    QWidget *footerSlot() const { return m_footerSlot; }
    const SettingsInputs &inputs() const { return m_inputs; }
    QString titleText() const;

    bool isNarrow() const { return !m_wide; }
    // Narrow layout: the page is open (true) or the list shows.
    bool detailOpen() const { return m_detailOpen; }
    void backToList();

    // The status card: `text` ready to show.
    void showStatus(const QString &text, bool isError = false);
    QString statusText() const { return m_statusText; }
    bool statusIsError() const { return m_statusIsError; }
    QWidget *statusCard() const { return m_statusCard; }

    // "Vebrin v1.2+3", empty while no version is known.
    QString versionText() const;
    QAbstractButton *licencesLink() const { return m_licences; }

    void done(int result) override;

Q_SIGNALS:
    // The shown page changed (the video tab stops its preview when it is left).
    void pageChanged(const QString &previous, const QString &current);
    // The window is closing: pages flush what is pending.
    void closing();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildNav();
    void relayout();
    void fit();
    void placeStatus();
    void retranslate();
    void openLicences();

    QPointer<SessionContext> m_session;
    SettingsInputs m_inputs;
    QList<SettingsPage> m_pages;
    settings_pages::FooterFactory m_footerFactory;
    QHash<QString, SettingsNavRow *> m_rows;
    QStackedWidget *m_stack;
    QHash<QString, QWidget *> m_built; // built when first shown
    SplitNavFrame *m_frame = nullptr; // the list and the content, wide or narrow
    DialogToastHost *m_toastHost = nullptr;
    QWidget *m_navList = nullptr;
    QVBoxLayout *m_navColumn = nullptr;
    QWidget *m_content = nullptr; // the stack and the status card over it
    QWidget *m_footerSlot = nullptr;
    KitText *m_version = nullptr;
    QAbstractButton *m_licences = nullptr;
    QWidget *m_statusCard = nullptr;
    KitText *m_statusLabel = nullptr;
    QString m_statusText;
    bool m_statusIsError = false;
    std::shared_ptr<TimerHandle> m_statusTimer;
    QPointer<QWidget> m_watchedWindow;
    QString m_current;
    QString m_versionLabel;
    bool m_wide = true;
    bool m_detailOpen = false;
    bool m_closed = false;
};
