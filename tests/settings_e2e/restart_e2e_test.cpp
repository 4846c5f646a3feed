// The settings end to end on the local service: A, in the program's real windows, changes the
// display name, the avatar (a PNG), the theme (a custom pair), the language (Deutsch) and the
// "Friend requests" push switch, with the home window behind following at once; the program then
// ends and starts again on the same data and secret store, and A finds all five kept, in German
// and in that theme. B, the chat driver in A's server, hears A's change and reads A's profile
// with the new name and avatar.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "avatar_editor_answer.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/models/server.h"
#include "core/theme/app_colors.h"
#include "features/settings/account_tab.h"
#include "features/settings/appearance_tab.h"
#include "features/settings/language_tab.h"
#include "features/settings/notifications_tab.h"
#include "features/settings/settings_window.h"
#include "home/home_driver.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/theme/appearance_host.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

const QString kCustomTheme = QStringLiteral("custom:fff43f5e:ff0abcea");

QString textOfRestart(const Json &j, const char *key)
{
    return json::text(j.value(key, Json())).value_or(QString());
}

// Every text the window shows (labels, buttons, their tooltips): what a change of language moves.
QStringList shownTexts(QWidget *window)
{
    QStringList texts;
    for (QLabel *label : window->findChildren<QLabel *>())
        texts << label->text();
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        texts << button->text() << button->toolTip();
    return texts;
}

} // namespace

class TestSettingsRestartEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    std::unique_ptr<AppearanceHost> m_appearance;

    // The window's theme follows the context's, as main's AppearanceHost does.
    void followTheme(AppContext &app)
    {
        m_appearance.reset();
        m_appearance = std::make_unique<AppearanceHost>(app.ui().theme());
        m_appearance->install();
    }
    SettingsWindow *openSettings(const QString &tab)
    {
        home()->openSettings(tab);
        SettingsWindow *window = nullptr;
        spinUntil([&] { return (window = nav->findChild<SettingsWindow *>()) && window->isVisible(); });
        return window;
    }
    template <typename T> T *page(SettingsWindow *window, const QString &key)
    {
        if (!window->showPage(key))
            return nullptr;
        return qobject_cast<T *>(window->currentPage());
    }

private Q_SLOTS:
    void init() { QVERIFY(startService()); }
    void cleanup()
    {
        stopService();
        m_appearance.reset();
        i18n::resetForTesting();
    }

    void fiveSettingsOutliveARestart()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString adaId = fx->userId(ada);
        const Raw created = request("POST", fx->base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access);
        const Server record = Server::fromJson(created.body["server"]);
        const QString api = record.apiUrl();
        const QString general =
            *json::text(request("GET", api + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);
        const QString code = textOfRestart(request("POST", api + QStringLiteral("/invites"), Json::object(), ada.access).body, "code");
        QVERIFY(request("POST", api + QStringLiteral("/members/join"), Json{{"code", code}}, bob.access).status < 300);

        SecondClient b;
        if (!b.start())
            QSKIP("VEBRIN_CHAT_DRIVER is not set");
        QVERIFY(b.signIn(fx->base(), bob, Json{{"community_url", api}, {"channel_id", general}, {"core_events", true}}));

        followTheme(fx->session.app());
        QVERIFY(signIn(ada));
        const QStringList englishHome = shownTexts(home());
        SettingsWindow *window = openSettings(QStringLiteral("account"));
        QVERIFY(window);

        // The display name, typed; the home window's profile line follows once it is saved.
        auto *account = qobject_cast<AccountTab *>(window->currentPage());
        QVERIFY(account);
        QVERIFY(spinUntil([&] { return !account->loading(); }, kPatienceMs));
        account->displayNameField()->input()->selectAll();
        QTest::keyClicks(account->displayNameField()->input(), QStringLiteral("Ada Lovelace"));
        QVERIFY(spinUntil([&] { return home()->controller().state().displayName == QStringLiteral("Ada Lovelace"); },
                          kPatienceMs));

        // The avatar: a PNG from a file.
        QTemporaryDir files;
        const QString png = files.filePath(QStringLiteral("me.png"));
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(QColor(0xFF2E86AB));
        QVERIFY(picture.save(png, "PNG"));
        {
            testsupport::AvatarEditorAnswer editor;
            await(account->uploadAvatar(png));
        }
        QVERIFY(account->avatarUrl().has_value());
        const QString avatar = *account->avatarUrl();
        QVERIFY(spinUntil([&] { return home()->controller().state().profileAvatarUrl == avatar; }, kPatienceMs));

        // The theme: the custom card with a primary and a highlight; every window repaints with it.
        auto *appearance = page<AppearanceTab>(window, QStringLiteral("appearance"));
        QVERIFY(appearance);
        testsupport::click(appearance->themeCard(6));
        testsupport::click(appearance->accentSwatch(0));
        testsupport::click(appearance->highlightSwatch(8));
        QVERIFY(spinUntil([&] { return fx->session.app().ui().theme().theme().state().encode() == kCustomTheme; }, kPatienceMs));
        QVERIFY(spinUntil([] { return AppColors::primary() == QColor(0xFFF43F5E); }, kPatienceMs));

        // "Friend requests" off: the central service keeps it.
        auto *notifications = page<NotificationsTab>(window, QStringLiteral("notifications"));
        QVERIFY(notifications);
        QVERIFY(spinUntil([&] { return !notifications->loading(); }, kPatienceMs));
        SettingsToggleRow *friends = notifications->pushRow(QStringLiteral("push_friend_requests"));
        QVERIFY(friends->value());
        testsupport::click(friends->toggle());
        QVERIFY(spinUntil([&] {
            const Raw stored = request("GET", fx->base() + QStringLiteral("/settings"), std::nullopt, ada.access);
            for (const Json &entry : stored.body.value("data", Json::array()))
                if (textOfRestart(entry, "key") == QStringLiteral("push_friend_requests"))
                    return textOfRestart(entry, "value") == QStringLiteral("false");
            return false;
        }, kPatienceMs));

        // Deutsch: the settings and the home window behind it change language at once.
        auto *language = page<LanguageTab>(window, QStringLiteral("language"));
        QVERIFY(language);
        language->choose(QStringLiteral("de"));
        QVERIFY(spinUntil([] { return i18n::currentLanguage() == QStringLiteral("de"); }, kPatienceMs));
        QVERIFY(spinUntil([&] { return shownTexts(home()) != englishHome; }, kPatienceMs));
        QCOMPARE(window->titleText(), i18n::tr(QStringLiteral("language")));

        // B hears the profile change and reads the new name and picture.
        QVERIFY(b.waitFor("member_updated", "user_id", adaId).has_value());
        b.events.clear();
        b.command(Json{{"cmd", "profile"}, {"user_id", adaId}});
        const std::optional<Json> seen = b.waitFor("profile");
        QVERIFY(seen.has_value());
        QCOMPARE(textOfRestart(*seen, "display_name"), QStringLiteral("Ada Lovelace"));
        QVERIFY(!textOfRestart(*seen, "avatar_url").isEmpty());
        QVERIFY(avatar.endsWith(textOfRestart(*seen, "avatar_url").section(QLatin1Char('/'), -1)));

        // The program ends and starts again: signed in from the secret store, in German and that
        // theme, with the name, the picture and the switch as they were left.
        window->done(0);
        restartProgram([this](AppContext &app) { followTheme(app); });
        QVERIFY(homeLoaded());
        QCOMPARE(i18n::currentLanguage(), QStringLiteral("de"));
        QCOMPARE(fx->session.app().ui().theme().theme().state().encode(), kCustomTheme);
        QCOMPARE(AppColors::primary(), QColor(0xFFF43F5E));
        QVERIFY(spinUntil([&] { return home()->controller().state().displayName == QStringLiteral("Ada Lovelace"); },
                          kPatienceMs));
        window = openSettings(QStringLiteral("account"));
        QVERIFY(window);
        QCOMPARE(window->titleText(), i18n::tr(QStringLiteral("settings_my_account")));
        account = qobject_cast<AccountTab *>(window->currentPage());
        QVERIFY(spinUntil([&] { return account && !account->loading(); }, kPatienceMs));
        QCOMPARE(account->displayNameField()->input()->text(), QStringLiteral("Ada Lovelace"));
        QVERIFY(account->avatarUrl().has_value());
        QVERIFY(account->avatarUrl()->endsWith(avatar.section(QLatin1Char('/'), -1)));
        notifications = page<NotificationsTab>(window, QStringLiteral("notifications"));
        QVERIFY(spinUntil([&] { return !notifications->loading(); }, kPatienceMs));
        QVERIFY(!notifications->pushRow(QStringLiteral("push_friend_requests"))->value());
        language = page<LanguageTab>(window, QStringLiteral("language"));
        QCOMPARE(language->languages()->currentData().toString(), QStringLiteral("de"));
        window->done(0);
    }
};

VEBRIN_TEST(TestSettingsRestartEndToEnd)
#include "restart_e2e_test.moc"
