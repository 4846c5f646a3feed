// The server settings dialog offscreen: the tabs each role sees, the settling of the first tab,
// both layouts and the 600 px edge, one dialog per server, and nothing changed about the server
// the window has open.
#include <QtTest>

#include <QLineEdit>

#include "core/api/api_config.h"
#include "core/context/session_context.h"
#include "core/home/open_community.h"
#include "core/server_settings/settings_tabs.h"
#include "core/utils/permissions/permissions.h"
#include "test_peer.h"
#include "dialog_fixture.h"
#include "features/pets/screens/pet_settings_tab.h"
#include "features/server_settings/general_tab.h"
#include "features/server_settings/profile_page.h"
#include "features/server_settings/tab_pages.h"
#include "features/server_settings/welcome_page.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_row.h"
#include <QComboBox>
#include "kit/controls/settings/settings_nav.h"
#include "screens.h"
#include "test_registry.h"

using namespace server_settings;
using settingstest::Reply;

namespace {
// Reduces the tabs to their ids in listing order, so one comparison with an expected list checks
// both which tabs exist and how they are ordered.
QList<int> idsOf(const QList<SettingsTab> &tabs)
{
    QList<int> ids;
    for (const SettingsTab &tab : tabs)
        ids << tab.id;
    return ids;
}
} // namespace

// The private fixture base supplies start(), stop(), open(), server() and serveBits() as well as
// the fx, community and window members the tests share. QObject has to stay the first base,
// because moc requires it.
class TestServerSettingsDialog : public QObject, private settingstest::DialogFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every data row, not once per function, so routes and dialogs from
    // one row are not carried on by hand into the next.
    void init() { QVERIFY(start()); }
    void cleanup() { stop(); }

    // Each row pairs the owner id of the server with the permission bits served for the user, and
    // gives the exact tab list expected from the two.
    void tabsPerRole_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QList<int>>("tabs");
        // Zero bits on purpose: ownership alone must unlock all sixteen tabs.
        QTest::newRow("owner") << "me" << qint64(0)
                               << QList<int>{kProfileTab,  kGeneralTab, kRolesTab,  kMembersTab,   kInvitesTab,
                                             kWelcomeTab,  kNotificationsTab, kModerationTab, kBansTab,
                                             kAuditLogTab, kPetSettingsTab,   kSparksTab, kEmojisTab,     kStickersTab,
                                             kSoundboardTab, kBotsTab};
        // Eleven of the owner's sixteen tabs: roles, invites, bans, pet settings and soundboard
        // stay hidden, so this permission does not stand for the others.
        QTest::newRow("manage server") << "boss" << permissions::kManageServer
                                       << QList<int>{kProfileTab,      kGeneralTab,    kMembersTab,
                                                     kWelcomeTab,      kNotificationsTab, kModerationTab,
                                                     kAuditLogTab,     kSparksTab, kEmojisTab,     kStickersTab, kBotsTab};
        // The plain member's five tabs plus invites, which keeps its place after members instead
        // of being appended.
        QTest::newRow("create invite") << "boss" << permissions::kCreateInvite
                                       << QList<int>{kProfileTab, kMembersTab, kInvitesTab, kSparksTab, kEmojisTab, kStickersTab};
        // Same bits as the owner row; only the owner id differs, so the shorter list comes from
        // not owning the server.
        QTest::newRow("plain member") << "boss" << qint64(0)
                                      << QList<int>{kProfileTab, kMembersTab, kSparksTab, kEmojisTab, kStickersTab};
    }
    void tabsPerRole()
    {
        QFETCH(QString, owner);
        QFETCH(qint64, bits);
        QFETCH(QList<int>, tabs);
        // Has to come before open(), so that the permissions the dialog loads are already the ones
        // of this row.
        serveBits(bits);
        ServerSettingsDialog *dialog = open(server(owner));
        QVERIFY(dialog);
        // Retried because the permissions arrive with an asynchronous reply and the tab list is
        // rebuilt from them.
        QTRY_COMPARE(idsOf(dialog->tabs()), tabs);
        // Every listed tab needs a navigation row with the translated title, and only the profile
        // row may be selected. The id is printed on failure, since the loop would otherwise not
        // tell which row is missing.
        for (int id : tabs) {
            SettingsNavRow *row = dialog->navRow(id);
            QVERIFY2(row, qPrintable(QString::number(id)));
            QCOMPARE(row->label(), i18n::tr(tabTitleKey(id)));
            QCOMPARE(row->isSelected(), id == kProfileTab);
        }
        QCOMPARE(dialog->selectedTab(), int(kProfileTab));
    }

    // A tab asked for stays selected while it is not listed; a tap moves on and nothing brings
    // it back.
    void requestedTabIsKept()
    {
        // With another owner and no administrator bit the pet tab is not listed, yet the dialog is
        // asked to start on it.
        ServerSettingsDialog *dialog = open(server(QStringLiteral("boss")), {900, 700},
                                            ServerSettingsOptions{.initialTab = kPetSettingsTab});
        // Absence proves nothing until the members are loaded: before that, the tab could be
        // missing merely because the permissions are unknown.
        QTRY_VERIFY(dialog->scope().members());
        QVERIFY(!idsOf(dialog->tabs()).contains(kPetSettingsTab));
        QCOMPARE(dialog->selectedTab(), int(kPetSettingsTab));
        QVERIFY(qobject_cast<pets_ui::PetSettingsTab *>(dialog->currentPage()));
        QCOMPARE(dialog->titleText(), i18n::tr(QStringLiteral("pet_settings_tab")));
        dialog->navRow(kMembersTab)->click();
        QTRY_COMPARE(dialog->selectedTab(), int(kMembersTab));
        // This changes only what the peer will answer. The dialog learns of it through the
        // loadMembers() call that follows, which must therefore come second.
        serveBits(permissions::kAdministrator);
        testsupport::await(dialog->scope().loadMembers());
        // The moment the tab becomes listed is when a remembered request could pull the selection
        // back, so the selection is compared only after it.
        QTRY_VERIFY(idsOf(dialog->tabs()).contains(kPetSettingsTab));
        QCOMPARE(dialog->selectedTab(), int(kMembersTab));
    }

    // A wide dialog is 48 px smaller than its window in each direction, up to 1180 x 860: 600 x
    // 700 gives 552 x 652, while 1600 x 1200 would give 1552 x 1152 and is capped. A narrow one
    // fills the window, so 599 stays 599.
    void layouts_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QSize>("dialog");
        QTest::newRow("600 exactly") << QSize(600, 700) << true << QSize(552, 652);
        QTest::newRow("599") << QSize(599, 700) << false << QSize(599, 700);
        QTest::newRow("large window, at most 1180 x 860") << QSize(1600, 1200) << true << QSize(1180, 860);
    }
    void layouts()
    {
        QFETCH(QSize, window);
        QFETCH(bool, wide);
        QFETCH(QSize, dialog);
        ServerSettingsDialog *shown = open(server(QStringLiteral("me")), window);
        QCOMPARE(shown->isWide(), wide);
        QCOMPARE(shown->size(), dialog);
        // The row is waited for because the lines below dereference it, and it need not exist
        // before the tab is listed.
        QTRY_VERIFY(shown->navRow(kGeneralTab));
        QVERIFY(shown->navRow(kGeneralTab)->isVisibleTo(shown));
        // Narrow: the menu first, a tap shows the content, back returns to the menu.
        QCOMPARE(shown->currentPage()->isVisibleTo(shown), wide);
        shown->navRow(kGeneralTab)->click();
        QTRY_COMPARE(shown->selectedTab(), int(kGeneralTab));
        QVERIFY(shown->currentPage()->isVisibleTo(shown));
        // Wide shows navigation and content side by side, narrow only one of them, so the expected
        // visibility of the row equals the wide flag.
        QCOMPARE(shown->navRow(kGeneralTab)->isVisibleTo(shown), wide);
        if (!wide) {
            // Looked up by object name, which therefore has to stay the same in the dialog;
            // findChild() returns null if it changes.
            auto *back = shown->findChild<QAbstractButton *>(QStringLiteral("server_settings_back"));
            QVERIFY(back);
            back->click();
            QVERIFY(!shown->currentPage()->isVisibleTo(shown));
            QVERIFY(shown->navRow(kGeneralTab)->isVisibleTo(shown));
        }
    }

    // The layout follows the window across the edge.
    void windowResizeSwitchesLayout()
    {
        ServerSettingsDialog *shown = open(server(QStringLiteral("me")), {800, 700});
        QVERIFY(shown->isWide());
        // No retry after either resize: the layout must have switched by the time resize()
        // returns.
        window->resize(560, 700);
        QVERIFY(!shown->isWide());
        QCOMPARE(shown->size(), QSize(560, 700));
        // Exactly 600 is already wide, so the margins come back and 600 x 700 gives 552 x 652
        // again.
        window->resize(600, 700);
        QVERIFY(shown->isWide());
        QCOMPARE(shown->size(), QSize(552, 652));
    }

    // The page column holds the class name as the meta object reports it. That name would include
    // a namespace, so moving a page into one changes the expected text.
    void hostedManagers_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("path");
        QTest::newRow("emoji") << int(kEmojisTab) << "ServerEmojisScreen" << "/emojis";
        QTest::newRow("stickers") << int(kStickersTab) << "StickerManager" << "/stickers";
    }
    // The emoji and sticker managers live in their tabs and ask this server, not the open one.
    void hostedManagers()
    {
        QFETCH(int, tab);
        QFETCH(QString, page);
        QFETCH(QString, path);
        // A second peer plays the server the window has open. The local name hides the fixture's
        // open(), hence the this-> below.
        testpeer::TestPeer open;
        QVERIFY(open.listen());
        // Set before the dialog opens, so a manager that used the current address instead of its
        // own server's would send its request to the second peer.
        testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), open.baseUrl()));
        ServerSettingsDialog *shown = this->open(server(QStringLiteral("boss")));
        QTRY_VERIFY(shown->navRow(tab));
        shown->navRow(tab)->click();
        QTRY_COMPARE(shown->selectedTab(), tab);
        QCOMPARE(QString::fromLatin1(shown->currentPage()->metaObject()->className()), page);
        // Waiting for the request at the right peer comes first; only then does a count of zero at
        // the other one mean that the request was not sent there.
        QVERIFY(community->waitForRequests("GET", path, 1));
        QCOMPARE(open.count("GET", path), 0);
    }

    // A language change sets the texts of the open dialog and its pages again, in place.
    void languageChangeRetranslates()
    {
        testsupport::screensHost();
        ServerSettingsDialog *shown = open(server(QStringLiteral("me")), {900, 700},
                                           ServerSettingsOptions{.initialTab = kGeneralTab});
        // The same page pointer is used before and after the language changes, so the page has to
        // be updated and not replaced.
        auto *general = qobject_cast<GeneralTab *>(shown->currentPage());
        QVERIFY(general);
        // Kept for two checks: the German text must differ from it, and switching back must
        // restore it.
        const QString englishRow = general->publicRow()->titleText()->text();
        testsupport::await(i18n::setLanguage(QStringLiteral("de")));
        QTRY_COMPARE(shown->titleText(), i18n::tr(QStringLiteral("general")));
        // Comparing with tr() alone would also pass if the language had never changed, since both
        // sides would still be English.
        QVERIFY(shown->titleText() != QStringLiteral("General"));
        QCOMPARE(shown->navRow(kMembersTab)->label(), i18n::tr(QStringLiteral("members")));
        QCOMPARE(general->publicRow()->titleText()->text(), i18n::tr(QStringLiteral("public_server")));
        QVERIFY(general->publicRow()->titleText()->text() != englishRow);
        QCOMPARE(general->nameError()->text(), i18n::tr(QStringLiteral("server_name_required")));
        // Item texts are stored in the combo box, so they need setting again just like labels.
        QCOMPARE(general->categoryBox()->itemText(1), i18n::tr(QStringLiteral("category_gaming")));
        testsupport::await(i18n::setLanguage(QStringLiteral("en")));
        QTRY_COMPARE(general->publicRow()->titleText()->text(), englishRow);
    }

    void oneDialogPerServer()
    {
        ServerSettingsDialog *first = open(server(QStringLiteral("me")));
        QTRY_VERIFY(first->navRow(kGeneralTab));
        // Opening the same server again must return the existing dialog and still apply the
        // requested tab to it.
        ServerSettingsDialog *again = open(server(QStringLiteral("me")), {}, ServerSettingsOptions{.initialTab = kGeneralTab});
        QCOMPARE(again, first);
        QCOMPARE(first->selectedTab(), int(kGeneralTab));
        // Same owner and same address as the first server, but another id: the id alone must be
        // enough to get a separate dialog.
        const Server other = Server::fromJson(
            Json{{"id", "s2"}, {"name", "Other"}, {"owner_id", "me"}, {"api_url", community->baseUrl().toStdString()}});
        ServerSettingsDialog *second = open(other);
        QVERIFY(second != first);
        QCOMPARE(ServerSettingsDialog::find(window.get(), QStringLiteral("s1")), first);
        // Once rejected, the dialog must no longer be found, without waiting for the event loop,
        // so that the next open() builds a new one.
        first->reject();
        QCOMPARE(ServerSettingsDialog::find(window.get(), QStringLiteral("s1")), nullptr);
        QVERIFY(open(server(QStringLiteral("me"))) != first);
    }

    // The pet asks for its tab with a focus: the open dialog switches to it.
    void petTabOnTheOpenDialog()
    {
        // 500 px is below the edge, so the dialog starts on its menu. Showing the pet tab then has
        // to select it and also leave the menu, or the selection would stay out of sight.
        ServerSettingsDialog *shown = open(server(QStringLiteral("me")), {500, 700});
        QVERIFY(!shown->showsContent());
        shown->showPetTab(QStringLiteral("feeding"));
        QCOMPARE(shown->selectedTab(), int(kPetSettingsTab));
        QVERIFY(shown->showsContent());
        QCOMPARE(shown->petFocus(), QStringLiteral("feeding"));
        // The first request for a focus brings the generation to 1.
        QCOMPARE(shown->petFocusGeneration(), 1);
        QVERIFY(shown->currentPage()->isVisibleTo(shown));
    }

    // Opening asks this server only and leaves the open server's address as it was.
    void openServerIsLeftAlone()
    {
        // Nothing has to answer at this address; the test only compares the stored text before and
        // after.
        testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), QStringLiteral("http://127.0.0.1:9")));
        const QString before = home::openCommunityUrl(fx->session().api());
        ServerSettingsDialog *shown = open(server(QStringLiteral("boss")));
        // The address is compared after the members have loaded, so a change made during loading
        // would be caught too.
        QTRY_VERIFY(shown->scope().members());
        // At least one request, not exactly one, so repeated loading does not fail the test.
        QVERIFY(community->count("GET", QStringLiteral("/members")) >= 1);
        QCOMPARE(home::openCommunityUrl(fx->session().api()), before);
    }

    // Pictures of the tabs built here in both layouts, dark and light.
    void pictures_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        // 1000 lies above the 600 px edge and 480 below it. Eight tabs in two layouts give sixteen
        // rows, and the suffix keeps both row names and picture names distinct, as in
        // server-settings-general-wide.
        for (const auto &[width, layout] : {std::pair{1000, "wide"}, std::pair{480, "narrow"}}) {
            const QString suffix = QStringLiteral("-") + QString::fromLatin1(layout);
            QTest::newRow(qPrintable(QStringLiteral("general") + suffix))
                << int(kGeneralTab) << width << QStringLiteral("server-settings-general") + suffix;
            QTest::newRow(qPrintable(QStringLiteral("notifications") + suffix))
                << int(kNotificationsTab) << width << QStringLiteral("server-settings-notifications") + suffix;
            QTest::newRow(qPrintable(QStringLiteral("moderation") + suffix))
                << int(kModerationTab) << width << QStringLiteral("server-settings-moderation") + suffix;
            QTest::newRow(qPrintable(QStringLiteral("invites") + suffix))
                << int(kInvitesTab) << width << QStringLiteral("server-settings-invites") + suffix;
            QTest::newRow(qPrintable(QStringLiteral("bots") + suffix))
                << int(kBotsTab) << width << QStringLiteral("server-settings-bots") + suffix;
            QTest::newRow(qPrintable(QStringLiteral("welcome") + suffix))
                << int(kWelcomeTab) << width << QStringLiteral("server-settings-welcome") + suffix;
            QTest::newRow(qPrintable(QStringLiteral("own profile") + suffix))
                << int(kProfileTab) << width << QStringLiteral("server-settings-profile") + suffix;
            QTest::newRow(qPrintable(QStringLiteral("placeholder") + suffix))
                << int(kRolesTab) << width << QStringLiteral("server-settings-placeholder") + suffix;
        }
    }
    void pictures()
    {
        QFETCH(int, tab);
        QFETCH(int, width);
        QFETCH(QString, name);
        // The routes must be in place before open(), because the pages ask for this data once the
        // dialog shows them.
        community->route("GET", "/settings",
                         Reply::json(200, R"({"welcome_enabled":true,"welcome_channel_id":"c1",)"
                                          R"("welcome_message":"Welcome, {username}!"})"));
        // A single channel, which is why the welcome page is awaited below with exactly one entry
        // in its channel box.
        community->route("GET", "/channels",
                         Reply::json(200, R"({"channels":[{"id":"c1","name":"general","type":"text"}]})"));
        community->route("GET", "/members/me", Reply::json(200, R"({"user_id":"me","nickname":"Leaf","roles":[]})"));
        ServerSettingsDialog *shown = open(server(QStringLiteral("me")), {width, 820},
                                           ServerSettingsOptions{.initialTab = tab});
        QCOMPARE(shown->selectedTab(), tab);
        // Holds at 480 px as well: a requested tab opens its content directly, whereas without one
        // the narrow layout starts on the menu.
        QVERIFY(shown->currentPage()->isVisibleTo(shown));
        // The cast gives null for other pages, so only the welcome and profile pages wait here for
        // their replies; without that their pictures could show unfilled fields.
        if (auto *welcome = qobject_cast<WelcomePage *>(shown->currentPage()))
            QTRY_VERIFY(welcome->isLoaded() && welcome->channelBox()->count() == 1);
        if (auto *profile = qobject_cast<ProfilePage *>(shown->currentPage()))
            QTRY_COMPARE(profile->nicknameField()->text(), QStringLiteral("Leaf"));
        QTest::qWait(50); // for the screenshots only: late paints land
        testsupport::saveLive(name, shown);
        // The menu page of the narrow layout too.
        if (width < ServerSettingsDialog::kWideFrom && tab == kGeneralTab) {
            shown->showMenu();
            testsupport::saveLive(QStringLiteral("server-settings-menu-narrow"), shown);
        }
    }
};

// The moc include has to follow the class, since Q_OBJECT is used in a source file and the
// generated code needs the full definition.
VEBRIN_TEST(TestServerSettingsDialog)
#include "server_settings_dialog_test.moc"
