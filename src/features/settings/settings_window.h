#pragma once
// The user settings: a dialog over the home window with a list of pages on the start side, the
// chosen page beside it and a footer slot under the list. It hangs under the session's root, so it
// goes with the account it shows.
//
// Pages come from a small registry (settings_pages.cpp): a key (a home::settings_tab value or a
// feature's own), a title key, an icon and a factory. A feature adds its page with one line there;
// a page that is not registered does not show, and opening it by key answers false.
//
//     SettingsWindow::openOver(homeScreen, session, {.initialTab = "emojis"});
#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

#include "kit/controls/buttons/glyph.h"
#include "core/api/community_target.h"

class QStackedWidget;
class QVBoxLayout;
class SessionContext;
class SettingsNavRow;
class KitText;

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
};

struct SettingsPage
{
    QString key;
    QString titleKey;
    Glyph icon;
    std::function<QWidget *(SessionContext &session, const SettingsInputs &inputs)> make;
};

namespace settings_pages {
// The pages of the window, in their order.
const QList<SettingsPage> &registered();
// The footer under the page list, or none.
using FooterFactory = std::function<QWidget *(SessionContext &session, const SettingsInputs &inputs)>;
FooterFactory footer();
} // namespace settings_pages

class SettingsWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 880;    // px, at most (and at most the window)
    static constexpr int kHeight = 620;   // px, at most
    static constexpr int kNavWidth = 220; // px

    SettingsWindow(SessionContext &session, SettingsInputs inputs, QList<SettingsPage> pages,
                   settings_pages::FooterFactory footer, QWidget *parent = nullptr);

    // Opens the settings over `context` (under its session's root) on `inputs.initialTab`, or
    // brings the one already open there to that page. Null when the tab has no page.
    static SettingsWindow *openOver(QWidget *context, SessionContext &session, SettingsInputs inputs);
    static SettingsWindow *openOver(QWidget *context, SessionContext &session, SettingsInputs inputs,
                                    QList<SettingsPage> pages, settings_pages::FooterFactory footer);

    // The window holding `widget`, or nullptr.
    static SettingsWindow *of(const QWidget *widget);

    // Shows page `key`; false (nothing changes) when the window has no such page.
    bool showPage(const QString &key);
    QString currentKey() const { return m_current; }
    QWidget *currentPage() const;
    QStringList pageKeys() const;
    SettingsNavRow *navRow(const QString &key) const;
    QWidget *footerSlot() const { return m_footerSlot; }
    const SettingsInputs &inputs() const { return m_inputs; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void fit();

    QPointer<SessionContext> m_session;
    SettingsInputs m_inputs;
    QList<SettingsPage> m_pages;
    QList<SettingsNavRow *> m_rows;
    QStackedWidget *m_stack;
    QList<QWidget *> m_built; // one per page, built when first shown
    KitText *m_heading;
    QWidget *m_footerSlot;
    QString m_current;
};
