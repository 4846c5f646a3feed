// The clip indicator of a voice room, offscreen: hidden while nobody keeps a clip, shown while
// the member's own buffer runs or another participant keeps one; its action opens the voice
// settings through the session's launcher, and nothing once the home screen let it go; pictures.
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/soundboard/clip_controller.h"
#include "core/soundboard/clip_settings_launcher.h"
#include "features/soundboard/clip/clip_indicator.h"
#include "kit/controls/tips/help_tip.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// Puts a real clip controller over a buffer that reports support but holds no sound, and checks
// that the indicator follows the controller. State enters in two ways: sync() with a call's
// attributes stands for the member's own buffer, and othersClipping() for the rest of the room.
// The action test follows a click through the tip and its panel to the launcher's registered
// opener. Widgets are updated asynchronously, so most checks on them poll.
class SilentClipBuffer final : public soundboard::ClipBuffer
{
public:
    // Like the overrides below, this finishes without suspending, so no test waits on audio work.
    QCoro::Task<bool> supported() override { co_return true; }
    QCoro::Task<> start() override { co_return; }
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> setLocalMuted(bool) override { co_return; }
    QCoro::Task<> setIncludeLocal(bool) override { co_return; }
    QCoro::Task<> setIncluded(QStringList) override { co_return; }
    QCoro::Task<QVector<float>> snapshot() override { co_return QVector<float>(); }
};

// A running buffer whose "vebrin.clipping" the room shows.
void runOwnBuffer(soundboard::ClipController &clip, int &room)
{
    soundboard::ClipCall call;
    // Only the address of the caller's int is used, as the room and again as the publisher; its
    // value is never read here.
    call.room = &room;
    call.allowSelf = true;
    call.publisher = &room;
    // Publishing goes nowhere, so nothing would bring the attributes back; they are filled in by
    // hand before the second sync.
    call.setAttributes = [](soundboard::ClipAttributes) -> QCoro::Task<> { co_return; };
    clip.sync(true, call);
    call.attributes = {{QStringLiteral("vebrin.clip"), QStringLiteral("1")},
                       {QStringLiteral("vebrin.clipping"), QStringLiteral("1")}};
    // The same call again, now carrying both attributes as "1", as if the room had echoed what was
    // published.
    clip.sync(true, call);
}

} // namespace

class TestClipIndicator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsWhileAnyoneClips_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("others");
        QTest::addColumn<bool>("shown");
        // Shown is own OR others, and the four rows are its full truth table.
        QTest::newRow("nobody") << false << false << false;
        QTest::newRow("another participant") << false << true << true;
        QTest::newRow("the member's own buffer") << true << false << true;
        QTest::newRow("both") << true << true << true;
    }
    void showsWhileAnyoneClips()
    {
        QFETCH(bool, own);
        QFETCH(bool, others);
        QFETCH(bool, shown);
        SilentClipBuffer buffer;
        soundboard::ClipController clip(buffer, testsupport::app().timers(), {});
        soundboard::ClipSettingsLauncher launcher;
        // Declared after the controller and launcher so that it is destroyed before them, taking
        // along the child indicator that was built on both.
        QWidget host;
        auto *indicator = new ClipIndicator(testsupport::app().timers(), clip, launcher, &host);
        host.show();
        // Hidden from construction, before any state is set. isHidden() reads the widget's own
        // flag, so the host's visibility does not blur the check.
        QVERIFY(indicator->isHidden());
        int room = 0;
        if (own)
            runOwnBuffer(clip, room);
        clip.othersClipping().set(others);
        QTRY_COMPARE(!indicator->isHidden(), shown);
        QCOMPARE(indicator->tip()->message(), i18n::tr(QStringLiteral("soundboard_clip_indicator")));
        // Both sources have to be cleared: in the "both" row, dropping the others alone would
        // leave the member's own buffer running and the indicator shown.
        clip.othersClipping().set(false);
        clip.sync(false, {});
        QTRY_VERIFY(indicator->isHidden());
    }

    void actionOpensTheVoiceSettings()
    {
        SilentClipBuffer buffer;
        soundboard::ClipController clip(buffer, testsupport::app().timers(), {});
        soundboard::ClipSettingsLauncher launcher;
        int opened = 0;
        const int ticket = launcher.registerOpener([&opened] { ++opened; });
        QWidget host;
        host.resize(400, 300);
        auto *indicator = new ClipIndicator(testsupport::app().timers(), clip, launcher, &host);
        clip.othersClipping().set(true);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::mouseClick(indicator->tip(), Qt::LeftButton);
        // The action button belongs to the panel, which exists only once the click on the tip has
        // opened it.
        QTRY_VERIFY(indicator->tip()->panel());
        QAbstractButton *action = indicator->tip()->panel()->actionButton();
        QVERIFY(action);
        QCOMPARE(action->text(), i18n::tr(QStringLiteral("soundboard_clip_settings")));
        QTest::mouseClick(action, Qt::LeftButton);
        QTRY_COMPARE(opened, 1);
        // A stale ticket leaves a newer opener; the right one empties the slot.
        const int newer = launcher.registerOpener([&opened] { opened += 10; });
        // The first ticket is stale by now, so the newer opener stays and open() adds its 10 to
        // the earlier 1, giving 11.
        launcher.unregister(ticket);
        launcher.open();
        QCOMPARE(opened, 11);
        launcher.unregister(newer);
        // With the slot empty this call does nothing, and the count stays at 11.
        launcher.open();
        QCOMPARE(opened, 11);
    }

    void pictures()
    {
        auto buffer = std::make_shared<SilentClipBuffer>();
        // The empty callback is spelled out as a std::function because make_shared cannot deduce a
        // type from bare braces.
        auto clip = std::make_shared<soundboard::ClipController>(*buffer, testsupport::app().timers(),
                                                                 std::function<void(bool)>{});
        auto launcher = std::make_shared<soundboard::ClipSettingsLauncher>();
        clip->othersClipping().set(true);
        testsupport::saveScreens(
            QStringLiteral("soundboard-clip-indicator"),
            [buffer, clip, launcher] {
                auto *host = new QWidget;
                auto *indicator = new ClipIndicator(testsupport::app().timers(), *clip, *launcher, host);
                indicator->move(12, 12);
                // Queued, so the click is handled when the event loop next runs, after the factory
                // has returned the host.
                QMetaObject::invokeMethod(indicator->tip(), "click", Qt::QueuedConnection);
                return host;
            },
            QSize(320, 200));
    }
};

VEBRIN_TEST(TestClipIndicator)
#include "clip_indicator_test.moc"
