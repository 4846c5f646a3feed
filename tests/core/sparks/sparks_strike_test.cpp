// The strike's tiers and timeline: which tier a credit plays, when each sound starts, how long
// each tier lasts, the counter's "+0" until the count begins and its full amount after, the
// shake's bounds; and the levels editor's rules for thresholds, names and roles.
#include <QtTest>

#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/models/role.h"
#include "core/sparks/level_rules.h"
#include "core/sparks/sparks_credits.h"
#include "core/sparks/sparks_strike.h"
#include "test_registry.h"

namespace strike = sparks::strike;

// A slot with a _data partner runs once for each row that partner adds; subtitles and
// grantableRoles have none and run once.
class TestSparksStrike : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A pack key decides before the amount does: "m" with 10 Sparks plays tier 1, though 10 alone
    // would play tier 0. An empty or unknown key falls back to the amount, and the rows stand on
    // both sides of each step: 50 and 51, 110 and 111, 300 and 301. Quests and gifts go by amount
    // too.
    void tiers_data()
    {
        QTest::addColumn<QString>("pack");
        QTest::addColumn<qint64>("sparks");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("tier");
        QTest::newRow("pack m of 10") << "m" << qint64(10) << "pack" << 1;
        QTest::newRow("pack xl") << "xl" << qint64(1) << "pack" << 3;
        QTest::newRow("50 by amount") << "other" << qint64(50) << "pack" << 0;
        QTest::newRow("51") << "other" << qint64(51) << "pack" << 1;
        QTest::newRow("110") << "" << qint64(110) << "pack" << 1;
        QTest::newRow("111") << "" << qint64(111) << "pack" << 2;
        QTest::newRow("300") << "" << qint64(300) << "pack" << 2;
        QTest::newRow("301") << "" << qint64(301) << "pack" << 3;
        QTest::newRow("a quest of 500") << "" << qint64(500) << "quest" << 3;
        QTest::newRow("a gift of 120") << "" << qint64(120) << "gift" << 2;
    }
    void tiers()
    {
        QFETCH(QString, pack);
        QFETCH(qint64, sparks);
        QFETCH(QString, source);
        QFETCH(int, tier);
        SparksCredit c;
        c.pack = pack;
        c.sparks = sparks;
        c.source = source;
        QCOMPARE(strike::tierFor(c).index, tier);
    }

    // In the full rows the end comes 2340 ms after the strike sound (260 and 2600, 2110 and 4450),
    // so a longer charge moves both together. A strikeSoundMs of -1 means the row expects no sound
    // at all.
    void timing_data()
    {
        QTest::addColumn<int>("tier");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<int>("strikeSoundMs");
        QTest::addColumn<bool>("rumbleAtStart");
        QTest::addColumn<int>("endMs");
        QTest::newRow("tier 0") << 0 << false << 260 << false << 2600;
        QTest::newRow("tier 1") << 1 << false << 1260 << true << 3600;
        QTest::newRow("tier 2") << 2 << false << 1760 << true << 4100;
        QTest::newRow("tier 3") << 3 << false << 2110 << true << 4450;
        QTest::newRow("reduced motion") << 3 << true << -1 << false << 2000;
    }
    void timing()
    {
        QFETCH(int, tier);
        QFETCH(bool, reduced);
        QFETCH(int, strikeSoundMs);
        QFETCH(bool, rumbleAtStart);
        QFETCH(int, endMs);
        const strike::Timeline t = strike::timeline(strike::tier(tier), reduced);
        QCOMPARE(t.totalMs(), endMs);
        // The range starts at -1 because a sound due at 0 ms has to count as crossed by the first
        // frame.
        QCOMPARE(t.soundsCrossed(-1, 0).size(), std::size_t(rumbleAtStart ? 1 : 0));
        // Stepped in 16 ms frames, each sound starts on the frame that crosses its moment, once.
        std::vector<std::pair<double, SoundType>> started;
        // Each frame passes on its own time as the next lower bound, so the ranges join without a
        // gap or an overlap. Starting from 0 would lose the rumble.
        double previous = -1;
        for (double ms = 0; ms <= endMs; ms += 16) {
            for (SoundType s : t.soundsCrossed(previous, ms))
                started.emplace_back(ms, s);
            previous = ms;
        }
        if (strikeSoundMs < 0) {
            QVERIFY(started.empty());
        } else {
            // The rumble starts first, so the strike sound is the last entry.
            QCOMPARE(started.size(), std::size_t(rumbleAtStart ? 2 : 1));
            QCOMPARE(started.back().second, strike::tier(tier).strikeSound);
            // The sound may be late by less than one frame. Tier 0 is due at 260 and starts on the
            // frame at 272; tier 2 is due at 1760, which is a frame itself (110 x 16), so the
            // upper bound of a range has to be inclusive.
            QVERIFY(started.back().first >= strikeSoundMs && started.back().first < strikeSoundMs + 16);
        }
        // Presence is full at half time and zero at the end, in reduced motion as well, where
        // those moments are 1000 and 2000 ms.
        QCOMPARE(t.presence(endMs), 0.0);
        QCOMPARE(t.presence(endMs / 2.0), 1.0);
    }

    void counter_data()
    {
        QTest::addColumn<int>("tier");
        QTest::addColumn<bool>("reduced");
        // Rows come from kTierCount, so a tier added later is covered without a change here.
        for (int tier = 0; tier < strike::kTierCount; ++tier)
            QTest::addRow("tier %d", tier) << tier << false;
        QTest::newRow("reduced motion") << 2 << true;
    }
    void counter()
    {
        QFETCH(int, tier);
        QFETCH(bool, reduced);
        constexpr qint64 amount = 30;
        const strike::Timeline t = strike::timeline(strike::tier(tier), reduced);
        // Counter times are measured from the end of the charge, which differs by tier.
        const double start = strike::tier(tier).chargeMs;
        // Reduced motion has no count up: the full amount is there from 0 ms, with a fixed dim and
        // no shake, so the checks below don't apply.
        if (reduced) {
            QCOMPARE(t.counter(0, amount).count, amount);
            QCOMPARE(t.counter(1000, amount).opacity, 1.0);
            QCOMPARE(t.dim(1000), 0.55);
            QCOMPARE(t.shake(1000), QPointF());
            return;
        }
        for (double ms = 0; ms <= start + 1350; ms += 10)
            QCOMPARE(t.counter(ms, amount).count, 0);
        // Just before the count begins the "+0" may still be only faintly visible, at a quarter of
        // full opacity or less.
        QVERIFY(t.counter(start + 1350, amount).opacity <= 0.25);
        // The count has to begin between 1350 and 1600 ms after the charge and be complete by 1900
        // ms; the exact values in between are left open.
        QVERIFY(t.counter(start + 1600, amount).count > 0);
        for (double ms = start + 1900; ms <= t.totalMs(); ms += 10)
            QCOMPARE(t.counter(ms, amount).count, amount);
        QCOMPARE(t.dim(start + 60), strike::tier(tier).dimMax);
    }

    // The bound is the furthest the picture may move on either axis; 0.0 marks a tier that must
    // not shake.
    void shake_data()
    {
        QTest::addColumn<int>("tier");
        QTest::addColumn<double>("bound");
        QTest::newRow("tier 0") << 0 << 0.0;
        QTest::newRow("tier 1") << 1 << 0.0;
        QTest::newRow("tier 2") << 2 << 7.0;
        QTest::newRow("tier 3") << 3 << 16.0;
    }
    void shake()
    {
        QFETCH(int, tier);
        QFETCH(double, bound);
        const strike::Timeline t = strike::timeline(strike::tier(tier), false);
        double most = 0;
        // Steps of 1 ms keep a short peak from slipping between samples, and a failure prints the
        // moment it happened.
        for (double ms = 0; ms <= t.totalMs(); ms += 1) {
            const QPointF p = t.shake(ms);
            QVERIFY2(qAbs(p.x()) <= bound && qAbs(p.y()) <= bound, qPrintable(QString::number(ms)));
            most = std::max({most, qAbs(p.x()), qAbs(p.y())});
        }
        // An upper bound alone would also pass for a shake that never moves, so the peak must
        // exceed half of it: over 3.5 for tier 2 and over 8 for tier 3.
        QVERIFY(bound == 0 ? most == 0 : most > bound / 2);
        QCOMPARE(t.shake(strike::tier(tier).chargeMs + 259), QPointF()); // nothing before the strike
    }

    // One credit is changed step by step, so the order matters: each check sees the fields left by
    // the lines before it.
    void subtitles()
    {
        SparksCredit c = SparksCredit::gift(120, QStringLiteral("Den"), QStringLiteral("r1"));
        QCOMPARE(c.id, QStringLiteral("gift:r1"));
        QCOMPARE(strike::subtitle(c), QStringLiteral("for Den"));
        c.serverName.clear();
        QCOMPARE(strike::subtitle(c), QString());
        c.source = QStringLiteral("quest");
        // The server name is set again to show that a quest credit ignores it.
        c.serverName = QStringLiteral("Den");
        QCOMPARE(strike::subtitle(c), QString()); // no quest key
        c.quest = QStringLiteral("streak_7");
        QCOMPARE(strike::subtitle(c), i18n::tr(QStringLiteral("reward_how_streak_7")));
        // An unknown quest key falls back to the general text instead of showing the key.
        c.quest = QStringLiteral("no_such_quest");
        QCOMPARE(strike::subtitle(c), i18n::tr(QStringLiteral("reward_how_special")));
        QCOMPARE(strike::counterColor(strike::tier(3)), QColor(0xE8, 0xC9, 0x8A));
    }

    // An empty problem means the ladder is accepted. The first row puts every level on its own
    // minimum; the later rows break one rule or two.
    void thresholds_data()
    {
        QTest::addColumn<QList<qint64>>("thresholds");
        QTest::addColumn<QString>("problem");
        QTest::newRow("the lowest of each") << QList<qint64>{25, 50, 125, 250, 500, 1250, 2500, 5000} << "";
        QTest::newRow("24 is too low") << QList<qint64>{24, 50, 125, 250, 500, 1250, 2500, 5000}
                                       << "Spark needs at least 25 Sparks";
        // 50 is enough for the second level by itself, so only the rule that thresholds rise
        // strictly can refuse it.
        QTest::newRow("50 then 50 does not rise") << QList<qint64>{50, 50, 250, 500, 1000, 2500, 5000, 10000}
                                                  << "Ember must need more Sparks than the level below it";
        // This ladder breaks both rules, and the message about the minimum is the one reported.
        QTest::newRow("too low before not rising")
            << QList<qint64>{10, 5, 250, 500, 1000, 2500, 5000, 10000} << "Spark needs at least 25 Sparks";
    }
    void thresholds()
    {
        QFETCH(QList<qint64>, thresholds);
        QFETCH(QString, problem);
        // A missing problem is read as an empty string, to match the rows.
        QCOMPARE(sparks::levelsProblem(thresholds).value_or(QString()), problem);
    }
    // 0 stands for text that is not accepted. Spaces around the digits are dropped, and the limit
    // is nine digits, although ten would still fit a qint64.
    void thresholdTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("digits") << " 250 " << qint64(250);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("nine digits") << "999999999" << qint64(999999999);
        QTest::newRow("ten digits") << "9999999999" << qint64(0);
        QTest::newRow("a sign") << "-5" << qint64(0);
        // This is a decimal digit in Unicode, so a check with QChar::isDigit would let it through;
        // only 0 to 9 count.
        QTest::newRow("other digits") << QString::fromUtf8("٣") << qint64(0);
    }
    void thresholdTexts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(sparks::thresholdFromText(text), value);
    }

    // Length is limited to 24 characters as the user sees them, not UTF-16 units: 24 of these
    // emoji take 48 units and still pass. Invisible characters are refused, except the joiner that
    // holds an emoji family together.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QString emoji24;
        for (int i = 0; i < 24; ++i)
            emoji24 += QString::fromUcs4(U"\U0001F525", 1);
        QTest::newRow("24 emoji") << emoji24 << true;
        QTest::newRow("25 letters") << QString(25, QLatin1Char('a')) << false;
        QTest::newRow("a zero-width space") << QString::fromUtf8("ab\u200Bc") << false;
        QTest::newRow("a joined family") << QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467", 5) << true;
        QTest::newRow("only spaces") << "     " << true;
        QTest::newRow("a direction override") << QString::fromUtf8("a\u202Eb") << false;
        QTest::newRow("a soft hyphen") << QString::fromUtf8("a\u00ADb") << false;
        QTest::newRow("a control") << QStringLiteral("a\tb") << false;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QCOMPARE(sparks::levelNameOk(name), ok);
        // The other seven names stay empty, so this also shows that an empty name is no problem.
        QStringList all(8, QString());
        all[3] = name;
        QCOMPARE(!sparks::levelNamesProblem(all), ok);
    }

    // The default role and roles with permission bit 64 are left out. 65 is 64 + 1, so the bit
    // must be tested, not the whole value; permissions of 1, or none given, pass. The result runs
    // from the highest position down, though the input has "low" before "high".
    void grantableRoles()
    {
        const QList<Role> roles{
            Role::fromJson(Json::parse(R"({"id":"everyone","position":0,"is_default":true})")),
            Role::fromJson(Json::parse(R"({"id":"admin","position":9,"permissions":64})")),
            Role::fromJson(Json::parse(R"({"id":"low","position":1,"permissions":1})")),
            Role::fromJson(Json::parse(R"({"id":"high","position":5})")),
            Role::fromJson(Json::parse(R"({"id":"mod","position":7,"permissions":65})")),
        };
        QStringList ids;
        for (const Role &r : sparks::grantableLevelRoles(roles))
            ids.push_back(r.id());
        QCOMPARE(ids, (QStringList{"high", "low"}));
    }
};

VEBRIN_TEST(TestSparksStrike)
#include "sparks_strike_test.moc"
