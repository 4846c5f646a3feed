// The voice activity chip: who its popup lists per channel (four people in full, five as three
// and "and 2 more", "?" for a missing name, the channel id for a missing channel name), where the
// popup goes beside the chip in both text directions, and the 150 ms hide on a manual clock.
#include <QEnterEvent>
#include <QLabel>
#include <QtTest>

#include "core/home/voice_chip_rules.h"
#include "features/home/voice_chip.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_registry.h"

using namespace std::chrono_literals;

namespace {
QList<Json> voiceMembers(int n)
{
    QList<Json> out;
    for (int i = 0; i < n; ++i)
        out << Json{{"username", QStringLiteral("user%1").arg(i + 1).toStdString()}, {"avatar_url", ""}};
    return out;
}
void enter(QWidget *w)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &event);
}
void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}
} // namespace

class TestVoiceChip : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::ManualTimers> timers;
    std::unique_ptr<QWidget> window;

    VoiceActivityChip *chip(QList<QPair<QString, QList<Json>>> members, QHash<QString, QString> names = {})
    {
        auto *c = new VoiceActivityChip(std::move(members), std::move(names), *timers, window.get());
        c->move(40, 40);
        c->show();
        return c;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        timers = std::make_unique<testsupport::ManualTimers>();
        window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(400, 300);
        window->show();
    }
    void cleanup()
    {
        window.reset();
        timers.reset();
    }

    void listedPeople_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("four") << 4 << QStringList{"user1", "user2", "user3", "user4"};
        QTest::newRow("five") << 5 << QStringList{"user1", "user2", "user3", "and 2 more"};
        QTest::newRow("one") << 1 << QStringList{"user1"};
        QTest::newRow("nine") << 9 << QStringList{"user1", "user2", "user3", "and 6 more"};
    }
    void listedPeople()
    {
        QFETCH(int, count);
        QFETCH(QStringList, lines);
        VoiceChipPopup popup({{QStringLiteral("v1"), voiceMembers(count)}},
                             {{QStringLiteral("v1"), QStringLiteral("Lounge")}});
        QStringList texts = popup.shownTexts();
        QCOMPARE(texts.takeFirst(), QStringLiteral("🔊 Lounge"));
        QCOMPARE(texts, lines);
    }

    void missingNames()
    {
        const QList<Json> odd{Json{{"avatar_url", "x"}}, Json{{"username", 7}}, Json("not a map")};
        VoiceChipPopup popup({{QStringLiteral("v9"), odd}}, {});
        QCOMPARE(popup.shownTexts(), (QStringList{"🔊 v9", "?", "?", "?"}));
        testsupport::saveScreens(QStringLiteral("voice-chip-popup"), [] {
            return new VoiceChipPopup({{QStringLiteral("v1"), voiceMembers(5)}, {QStringLiteral("v2"), voiceMembers(2)}},
                                      {{QStringLiteral("v1"), QStringLiteral("Lounge")}});
        });
    }

    // Each person's circle has their own colour, picked from their id whatever name they show.
    void peopleInTheirColours()
    {
        const QList<Json> two{Json{{"username", "ada"}, {"user_id", "u2"}}, Json{{"username", "ada"}, {"user_id", "u3"}}};
        VoiceChipPopup popup({{QStringLiteral("v1"), two}}, {});
        popup.setAttribute(Qt::WA_DontShowOnScreen);
        popup.show();
        const QList<QWidget *> circles = popup.findChildren<QWidget *>(QStringLiteral("voice_chip_avatar"));
        QCOMPARE(circles.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QImage shown = circles.at(i)->grab().toImage();
            QCOMPARE(shown.pixelColor(shown.width() / 4, shown.height() / 2),
                     avatar::colorForUser(QStringLiteral("u%1").arg(i + 2)));
        }
    }

    void popupBesideTheChip()
    {
        const QRect chipRect(100, 50, 18, 18);
        QCOMPARE(home::voice_chip::popupPosition(chipRect, QSize(200, 60), false), QPoint(100 + 18 + 8, 59 - 30));
        QCOMPARE(home::voice_chip::popupPosition(chipRect, QSize(200, 60), true), QPoint(100 - 8 - 200, 29));
    }

    void hidesOnlyAfterLeavingBoth()
    {
        VoiceActivityChip *c = chip({{QStringLiteral("v1"), voiceMembers(2)}});
        QVERIFY(!c->popupShown());
        enter(c);
        QVERIFY(c->popupShown());
        // Chip to popup within the delay: the pending hide finds the popup hovered.
        leave(c);
        QCOMPARE(timers->activeCount(), 1);
        QCOMPARE(timers->started().back(), 150ms);
        enter(c->popup());
        QCOMPARE(timers->activeCount(), 0); // showing cancels the pending hide
        leave(c->popup());
        QVERIFY(c->popupShown());
        QVERIFY(timers->fire(150ms));
        QVERIFY(!c->popupShown());

        // Back on the chip before the delay ends: the popup stays.
        enter(c);
        QVERIFY(c->popupShown());
        leave(c);
        enter(c);
        QVERIFY(!timers->fireNext());
        QVERIFY(c->popupShown());

        // A hide due after the chip left the screen changes nothing and does not crash.
        leave(c);
        c->hide();
        QVERIFY(timers->fireNext());
        delete c;
        QVERIFY(!timers->fireNext());
    }
};

VEBRIN_TEST(TestVoiceChip)
#include "voice_chip_test.moc"
