// The user settings window over the home window (scripted server): the openers land on their page
// or say that the page comes later, the page registry (pages built when first shown, one window at
// a time, the footer slot), the emoji page of an open server, and pictures in both palettes.
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/dialog_stack.h"
#include "core/emoji/emoji_settings_launcher.h"
#include "core/l10n/translations.h"
#include "core/shell/core_health.h"
#include "core/home/voice_session.h"
#include "core/voice/session_voice.h"
#include "core/voice_view/room_modes.h"
#include "features/emoji/emoji_manager.h"
#include "features/emoji/emoji_screens.h"
#include "features/home/home_screen.h"
#include "features/settings/emoji_settings_page.h"
#include "features/settings/settings_window.h"
#include "home/home_fixture.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::await;
using testsupport::click;

using testpeer::Reply;

class TestSettingsWindow : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

    std::unique_ptr<QWidget> root; // stands in for the session's root: dialogs hang here
    HomeScreen *window = nullptr;

    SettingsWindow *settings() const { return root->findChild<SettingsWindow *>(); }
    void openWindow()
    {
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(1280, 800);
        window = new HomeScreen(fx->session(), root.get());
        window->resize(root->size());
        root->show();
        QTRY_VERIFY(!window->controller().state().loadingServers);
    }
    void openServer()
    {
        const Server server = window->controller().state().servers.first();
        await(window->controller().openServer(server));
        QTRY_VERIFY(window->controller().state().selectedChannel);
    }
    static SettingsPage countedPage(const QString &key, int *built)
    {
        return {key, QStringLiteral("settings"), Glyph{0xe8b8}, [key, built](SessionContext &, const SettingsInputs &) {
                    ++*built;
                    auto *page = new QWidget;
                    page->setObjectName(QStringLiteral("page-") + key);
                    return page;
                }};
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startHome());
        home.reset(); // the window holds its own
        peer->route("GET", "/health", Reply::json(200, R"({"status":"ok"})"));
        routeTeaRoom(Json{{"owner_id", "me"}});
        peer->route("GET", "/c/s1/channels",
                    Reply::json(200, R"({"channels":[{"id":"t0","name":"general","type":"text"}]})"));
        peer->route("GET", "/emojis", Reply::json(200, R"({"emojis":[]})"));
        peer->route("GET", "/c/s1/emojis", Reply::json(200, R"({"emojis":[],"limit":50,"can_manage":true})"));
        peer->route("GET", "/c/s1/settings", Reply::json(200, R"({"allow_personal_emojis":true})"));
    }
    void cleanup()
    {
        root.reset();
        window = nullptr;
        stopHome();
    }

    // Each opener of the window opens it on its page: the emoji launcher, the settings button,
    // the clip launcher (voice) and the Sparks launcher (a placeholder page for now).
    void openersLandOnTheirPage_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("page"); // empty: no window, the placeholder notice
        QTest::newRow("emoji launcher") << "emoji"
                                        << "emojis";
        QTest::newRow("settings button") << "button"
                                         << "account";
        QTest::newRow("clip launcher") << "clip"
                                       << "voice";
        QTest::newRow("sparks launcher") << "sparks"
                                         << "sparks";
    }
    void openersLandOnTheirPage()
    {
        QFETCH(QString, opener);
        QFETCH(QString, page);
        openWindow();
        QSignalSpy toasts(ToastMessenger::of(window), &ToastMessenger::toastShown);
        if (opener == QLatin1String("emoji"))
            EmojiSettingsLauncher::open(fx->app().mode());
        else if (opener == QLatin1String("clip"))
            ClipSettingsLauncher::open(fx->app().mode());
        else if (opener == QLatin1String("sparks"))
            SparksSettingsLauncher::open(fx->app().mode());
        else
            click(window->settingsButton());

        QVERIFY(settings());
        QVERIFY(settings()->isVisible());
        QCOMPARE(settings()->currentKey(), page);
        QVERIFY(settings()->navRow(page)->isSelected());
        QCOMPARE(bool(qobject_cast<EmojiSettingsPage *>(settings()->currentPage())), page == QLatin1String("emojis"));
        QVERIFY(toasts.isEmpty());
    }

    // Pages are built the first time they show and kept; opening again brings the one window to
    // the asked page; a tab without a page brings it to the first page; the footer slot holds what
    // its factory makes and is hidden without one.
    void registryBuildsPagesOnceInOneWindow()
    {
        openWindow();
        int builtA = 0;
        int builtB = 0;
        const QList<SettingsPage> pages{countedPage(QStringLiteral("a"), &builtA),
                                        countedPage(QStringLiteral("b"), &builtB)};
        SettingsWindow *first = SettingsWindow::openOver(window, fx->session(), {}, pages, {});
        QVERIFY(first);
        QCOMPARE(first->pageKeys(), QStringList({"a", "b"}));
        QCOMPARE(first->currentKey(), QStringLiteral("a"));
        QCOMPARE(builtA, 1);
        QCOMPARE(builtB, 0);
        QVERIFY(!first->footerSlot()->isVisibleTo(first));

        click(first->navRow(QStringLiteral("b")));
        QTRY_COMPARE(first->currentKey(), QStringLiteral("b"));
        QCOMPARE(first->currentPage()->objectName(), QStringLiteral("page-b"));
        QVERIFY(!first->navRow(QStringLiteral("a"))->isSelected());

        SettingsInputs again;
        again.initialTab = QStringLiteral("a");
        QCOMPARE(SettingsWindow::openOver(window, fx->session(), again, pages, {}), first);
        QCOMPARE(first->currentKey(), QStringLiteral("a"));
        QCOMPARE(builtA, 1);
        QCOMPARE(builtB, 1);
        QCOMPARE(root->findChildren<SettingsWindow *>().size(), 1);

        click(first->navRow(QStringLiteral("b")));
        QTRY_COMPARE(first->currentKey(), QStringLiteral("b"));
        SettingsInputs missing;
        missing.initialTab = QStringLiteral("voice");
        QCOMPARE(SettingsWindow::openOver(window, fx->session(), missing, pages, {}), first);
        QCOMPARE(first->currentKey(), QStringLiteral("a"));
        QVERIFY(!first->showPage(QStringLiteral("voice")));
        QCOMPARE(first->currentKey(), QStringLiteral("a"));

        click(root->findChild<QAbstractButton *>(QStringLiteral("settings_close")));
        QTRY_VERIFY(!settings());
        SettingsWindow *withFooter =
            SettingsWindow::openOver(window, fx->session(), {}, pages, [](SessionContext &, const SettingsInputs &) {
                auto *footer = new QPushButton(QStringLiteral("Sign out"));
                footer->setObjectName(QStringLiteral("footer-button"));
                return footer;
            });
        QVERIFY(withFooter->footerSlot()->isVisibleTo(withFooter));
        QVERIFY(withFooter->footerSlot()->findChild<QPushButton *>(QStringLiteral("footer-button")));
    }

    // Before a game opens from a link, everything open over the home window goes as dismissed: the
    // settings window, a dialog of steps (which a reject would only take back one step) and a sheet.
    void closingWhatIsOpenAbove()
    {
        openWindow();
        window->openSettings(QStringLiteral("account"));
        QVERIFY(settings() && settings()->isVisible());
        QPointer<DialogStack> steps = new DialogStack(root.get());
        steps->steps().push({QStringLiteral("one"), [] { return new QWidget; }});
        steps->steps().push({QStringLiteral("two"), [] { return new QWidget; }});
        steps->open();
        QSignalSpy rejected(steps.data(), &QDialog::rejected);
        QPointer<BottomSheet> sheet = new BottomSheet(window);
        sheet->setContent(new QWidget);
        QSignalSpy sheetEnded(sheet.data(), &BottomSheet::finished);
        sheet->open();
        QVERIFY(steps->isVisible() && sheet->isVisible());

        window->closeWindowsAbove();
        QCOMPARE(sheetEnded.count(), 1);
        QCOMPARE(sheetEnded.first().first().toBool(), false);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!steps || !steps->isVisible());
        QTRY_VERIFY(!settings() || !settings()->isVisible());
    }

    // A game launcher's request reaches the voice room view's modes (also a repeated one) and is kept.
    void voiceViewModeRequestReachesTheRoom()
    {
        openWindow();
        voice_view::VoiceViewModes &modes = fx->session().voice().session().viewModes();
        QSignalSpy asked(&modes, &voice_view::VoiceViewModes::requestedChanged);
        testsupport::await(window->requestVoiceViewMode(voice_view::VoiceViewMode::kessoTrail));
        testsupport::await(window->requestVoiceViewMode(voice_view::VoiceViewMode::kessoTrail));
        QCOMPARE(asked.count(), 2);
        QCOMPARE(modes.requested(), voice_view::VoiceViewMode::kessoTrail);
        QCOMPARE(fx->app().preferences().string(voice_view::kModePref), QStringLiteral("kessoTrail"));
    }

    // Without an open server the emoji page is the user's own emoji; with one, a switch leads to
    // that server's emoji, with its policy switches for its owner.
    void emojiPageFollowsTheOpenServer()
    {
        openWindow();
        window->openSettings(QStringLiteral("emojis"));
        auto *page = qobject_cast<EmojiSettingsPage *>(settings()->currentPage());
        QVERIFY(page);
        QVERIFY(!page->tabs());
        QVERIFY(qobject_cast<PersonalEmojisScreen *>(page->shownScreen()));
        delete settings();

        openServer();
        window->openSettings(QStringLiteral("emojis"));
        page = qobject_cast<EmojiSettingsPage *>(settings()->currentPage());
        QVERIFY(page && page->tabs());
        QVERIFY(qobject_cast<PersonalEmojisScreen *>(page->shownScreen()));
        click(page->tabs()->segment(1));
        QTRY_COMPARE(page->tabs()->segment(1)->fillProgress(), 1.0);
        auto *server = qobject_cast<ServerEmojisScreen *>(page->shownScreen());
        QVERIFY(server);
        QVERIFY(server->personalSwitch()); // the owner manages the policy
        QCOMPARE(settings()->inputs().selectedServerId, std::optional<QString>(QStringLiteral("s1")));

        // Pictures of the server's emoji page once its list has loaded, in both palettes.
        AppearanceHost &host = testsupport::screensHost();
        for (const bool light : {false, true}) {
            host.applyPalette(paletteFor(AppThemeType::black, light));
            QApplication::processEvents();
            QTRY_VERIFY(!server->manager()->isLoading());
            const QImage image = settings()->grab().toImage();
            QVERIFY(image.save(QDir(testsupport::screensDir())
                                   .filePath(QStringLiteral("settings-window-emoji") +
                                             (light ? QStringLiteral("-light.png") : QStringLiteral("-dark.png")))));
        }
    }
};

VEBRIN_TEST(TestSettingsWindow)
#include "settings_window_test.moc"
