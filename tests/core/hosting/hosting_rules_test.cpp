// The hosted server's screens without widgets: the provisioning page's panel and notes, its
// steps and countdowns, the card's chip, plan line, lifecycle banner and export texts, the plan
// catalogue and the Sparks pack that brings a server back.
#include <QtTest>

#include "core/base/json.h"
#include "core/home/server_status_rules.h"
#include "core/hosting/hosting_rules.h"
#include "core/l10n/translations.h"
#include "core/services/hosting_service.h"
#include "core/sparks/sparks_service.h"
#include "test_registry.h"

using hosting::Panel;

// Feeds small JSON bodies to the hosting, tier_info and sparks rules and compares the panels,
// texts and choices that come back. status() and subscription() turn the bodies into the service's
// types, and times are counted from the fixed kNow, so results don't depend on the clock. Expected
// sentences are looked up through i18n by key, which checks the choice of sentence and its
// arguments rather than the wording. The metatype declarations let the enums be columns of the
// data tables.
Q_DECLARE_METATYPE(Panel)
Q_DECLARE_METATYPE(hosting::Tone)

namespace {

// Timestamps written out in the tables count from this moment: 11:59:00Z is a minute ago and
// 13:02:05Z is 3725 s ahead.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-12-20T12:00:00Z"), Qt::ISODate);

QString iso(qint64 secondsFromNow) { return kNow.addSecs(secondsFromNow).toString(Qt::ISODate); }

HostingStatus status(const Json &body) { return HostingStatus::fromJson(body); }

// Puts a period end 30 days after kNow, 2027-01-19, into a copy of the body, replacing one the
// body may have. The rows can therefore leave it out.
SubscriptionInfo subscription(const Json &body)
{
    Json full = body;
    full["current_period_end"] = iso(86400 * 30).toStdString();
    return SubscriptionInfo::fromJson(full);
}

} // namespace

class TestHostingRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One leading scheme goes, then the slashes at the end; case and inner slashes stay.
    // "den.example/path/" loses only its last slash.
    void hostOf_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("scheme and slashes") << "https://den.vebrin.gg///" << "den.vebrin.gg";
        QTest::newRow("upper case scheme") << "HTTP://Den.example/" << "Den.example";
        QTest::newRow("no scheme") << "den.example/path/" << "den.example/path";
        QTest::newRow("a scheme not starting with a letter stays") << "1ab://x" << "1ab://x";
        QTest::newRow("one scheme only") << "a://b://c" << "b://c";
    }
    void hostOf()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(hosting::hostOf(in), out);
    }

    // Two formats for the same seconds. The hold countdown shows hours from 3600 s on and pads
    // minutes below that; the elapsed time never shows hours and leaves minutes unpadded. 3725 s
    // is 1 h, 2 min and 5 s, or 62 min and 5 s.
    void countdowns_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QString>("elapsed");
        QTest::newRow("an hour and more") << qint64(3725) << "1:02:05" << "62:05";
        QTest::newRow("under a minute") << qint64(59) << "00:59" << "0:59";
        // Negative time is shown as zero in both formats, without a minus sign.
        QTest::newRow("negative") << qint64(-5) << "00:00" << "0:00";
        QTest::newRow("ten hours") << qint64(36000) << "10:00:00" << "600:00";
    }
    void countdowns()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, hold);
        QFETCH(QString, elapsed);
        QCOMPARE(hosting::formatHoldRemaining(seconds), hold);
        QCOMPARE(hosting::mmss(seconds), elapsed);
    }

    void completedSteps_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("completed"); // -1: no step list
        QTest::newRow("pool selected") << QByteArray(R"({"status":"provisioning","phase":"pool_selected"})") << 1;
        QTest::newRow("container ready") << QByteArray(R"({"status":"provisioning","phase":"container_ready"})") << 2;
        QTest::newRow("dns synced") << QByteArray(R"({"status":"provisioning","phase":"dns_synced"})") << 3;
        // A phase that isn't known gives no step list at all, which is different from a list with
        // 0 steps done.
        QTest::newRow("unknown phase") << QByteArray(R"({"status":"provisioning","phase":"warming"})") << -1;
        QTest::newRow("no phase") << QByteArray(R"({"status":"provisioning"})") << -1;
        // Running but not yet reachable counts as three steps done, provided there is a start
        // time. Without started_at, as in the last row, there is no list.
        QTest::newRow("starting up")
            << QByteArray(R"({"status":"running","reachable":false,"started_at":"2026-12-20T11:59:00Z"})") << 3;
        QTest::newRow("running and reachable") << QByteArray(R"({"status":"running","reachable":true})") << 4;
        QTest::newRow("running, unreachable, never started") << QByteArray(R"({"status":"running"})") << -1;
    }
    void completedSteps()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, completed);
        const std::optional<int> got = hosting::completedSteps(status(Json::parse(body.toStdString())));
        // No row expects a real -1, so it can stand for the empty optional.
        QCOMPARE(got.value_or(-1), completed);
    }

    // The panel follows from error, status and time, and the order of the notes is part of the
    // result. Building puts the offline note before the one about closing the page; awaiting
    // payment puts it after.
    void provisioningPanel_data()
    {
        QTest::addColumn<QByteArray>("body"); // "" for no status yet
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("failedPolls");
        QTest::addColumn<Panel>("panel");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<qint64>("hold"); // -1: none
        const QString offline = QStringLiteral("hosted_poll_offline");
        const QString longer = QStringLiteral("hosted_taking_longer");
        const QString safe = QStringLiteral("hosted_close_safe");
        const QString safePay = QStringLiteral("hosted_close_safe_payment");
        // The error text outranks even a server that is running and reachable.
        QTest::newRow("an error wins") << QByteArray(R"({"status":"running","reachable":true})") << "gone" << 0
                                       << Panel::Error << QStringList{} << qint64(-1);
        QTest::newRow("no status yet") << QByteArray() << "" << 0 << Panel::Checking << QStringList{} << qint64(-1);
        QTest::newRow("ready") << QByteArray(R"({"status":"running","reachable":true,"done":true})") << "" << 0
                               << Panel::Ready << QStringList{} << qint64(-1);
        QTest::newRow("starting up builds") << QByteArray(R"({"status":"running","started_at":"2026-12-20T11:59:00Z"})")
                                            << "" << 0 << Panel::Building << QStringList{safe} << qint64(-1);
        // The offline note needs three failed polls in a row of inputs: this row has 3 and shows
        // it, the next has 2 and doesn't.
        QTest::newRow("building, offline from the third failure")
            << QByteArray(R"({"status":"provisioning"})") << "" << 3 << Panel::Building << QStringList{offline, safe}
            << qint64(-1);
        QTest::newRow("two failures say nothing")
            << QByteArray(R"({"status":"provisioning"})") << "" << 2 << Panel::Building << QStringList{safe} << qint64(-1);
        // Started at 11:56:59, which is 181 s before kNow and so just past the limit.
        QTest::newRow("slow after 180 s")
            << QByteArray(R"({"status":"provisioning","started_at":"2026-12-20T11:56:59Z"})") << "" << 0
            << Panel::Building << QStringList{longer, safe} << qint64(-1);
        QTest::newRow("failed") << QByteArray(R"({"status":"failed","error":"disk"})") << "" << 0 << Panel::Failed
                                << QStringList{} << qint64(-1);
        // A suspended server splits on resuming: with it the panel is Restoring, without it
        // Suspended.
        QTest::newRow("restoring") << QByteArray(R"({"status":"suspended","resuming":true})") << "" << 0
                                   << Panel::Restoring << QStringList{} << qint64(-1);
        QTest::newRow("suspended") << QByteArray(R"({"status":"suspended"})") << "" << 0 << Panel::Suspended
                                   << QStringList{} << qint64(-1);
        // 13:02:05 less 12:00:00 is 3725 s of hold left.
        QTest::newRow("awaiting payment, held")
            << QByteArray(R"({"status":"awaiting_payment","reserved_until":"2026-12-20T13:02:05Z"})") << "" << 3
            << Panel::AwaitingPayment << QStringList{safePay, offline} << qint64(3725);
        // Same status as the row above, but reserved_until has passed. The panel changes and both
        // the notes and the countdown go.
        QTest::newRow("the hold ran out a second ago")
            << QByteArray(R"({"status":"awaiting_payment","reserved_until":"2026-12-20T11:59:59Z"})") << "" << 0
            << Panel::HoldExpired << QStringList{} << qint64(-1);
        // Deleting falls to the Building panel although hosting::inProgress is false for it, as
        // exportOutcomes checks, so the two must not be taken for one rule.
        QTest::newRow("deleting builds") << QByteArray(R"({"status":"deleting"})") << "" << 0 << Panel::Building
                                         << QStringList{safe} << qint64(-1);
    }
    void provisioningPanel()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(int, failedPolls);
        QFETCH(Panel, panel);
        QFETCH(QStringList, notes);
        QFETCH(qint64, hold);
        hosting::ProvisioningInputs in;
        // An empty body leaves the status unset, which is the Checking case. Parsing an empty text
        // as JSON would throw.
        if (!body.isEmpty())
            in.status = status(Json::parse(body.toStdString()));
        in.error = error;
        // None of the bodies names an address, so the view uses this one. It comes back as
        // den.example, without scheme and slash.
        in.fallbackAddress = QStringLiteral("https://den.example/");
        in.failedPolls = failedPolls;
        // Opened at the same moment as now, so no time has passed on the page itself and the
        // "taking longer" note can only come from started_at.
        in.openedAt = kNow;
        in.now = kNow;
        const hosting::ProvisioningView view = hosting::provisioningView(in);
        QCOMPARE(view.panel, panel);
        QCOMPARE(view.address, QStringLiteral("den.example"));
        QStringList expected;
        for (const QString &key : notes)
            expected << i18n::tr(key);
        QCOMPARE(view.notes, expected);
        // The countdown is compared for this panel alone; in the other rows the hold column is a
        // filler.
        if (panel == Panel::AwaitingPayment)
            QCOMPARE(view.holdSeconds.value_or(-1), hold);
    }

    // The size id "small" appears as the label "Small" in the sentence. An empty amount picks a
    // different sentence that needs no arguments, instead of leaving a gap in the first one.
    void paymentText()
    {
        QCOMPARE(hosting::paymentBody(QStringLiteral("$5"), QStringLiteral("small")),
                 i18n::trArgs(QStringLiteral("hosted_finish_payment_body"),
                              {{QStringLiteral("amount"), QStringLiteral("$5")}, {QStringLiteral("plan"), QStringLiteral("Small")}}));
        QCOMPARE(hosting::paymentBody(QString(), QStringLiteral("small")),
                 i18n::tr(QStringLiteral("hosted_finish_payment_body_noprice")));
    }

    // An empty size stays empty. Others get a capital first letter and nothing more, so "xl"
    // becomes "Xl".
    void sizeLabels()
    {
        QCOMPARE(tier_info::hostingSizeLabel(QString()), QString());
        QCOMPARE(tier_info::hostingSizeLabel(QStringLiteral("medium")), QStringLiteral("Medium"));
        QCOMPARE(tier_info::hostingSizeLabel(QStringLiteral("xl")), QStringLiteral("Xl"));
    }

    void chips_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("label");
        QTest::addColumn<hosting::Tone>("tone");
        QTest::newRow("deleting") << "deleting" << i18n::tr(QStringLiteral("hosted_state_deleting")) << hosting::Tone::Red;
        QTest::newRow("awaiting payment") << "awaiting_payment"
                                          << i18n::tr(QStringLiteral("hosted_state_awaiting_payment")) << hosting::Tone::Orange;
        // A state without a text of its own is shown as received, in the neutral tone, so the chip
        // is never blank for it.
        QTest::newRow("an unknown state shows itself") << "migrating" << "migrating" << hosting::Tone::Secondary;
    }
    void chips()
    {
        QFETCH(QString, state);
        QFETCH(QString, label);
        QFETCH(hosting::Tone, tone);
        const hosting::Chip chip = hosting::statusChip(state);
        QCOMPARE(chip.label, label);
        QCOMPARE(chip.tone, tone);
    }

    // The server's state is looked at before the subscription: a suspended server stays suspended
    // in the sentence even with a payment past due. The plan line follows the subscription by
    // itself, so that same row still ends in sub_renews.
    void lifecycleAndPlanLine_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QByteArray>("sub"); // "" for none
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("dated");     // the sentence names a date
        QTest::addColumn<bool>("bringBack");
        QTest::addColumn<QString>("planKey"); // the plan line's second part, "" for the size alone
        QTest::newRow("suspended wins over past due") << QByteArray(R"({"status":"suspended","size":"small"})")
                                                      << QByteArray(R"({"status":"past_due"})")
                                                      << "hosted_life_suspended_nodate" << false << true << "sub_renews";
        // cancel_at, 2027-01-05, lies before the period's end, 2027-01-19. Both the sentence and
        // the plan line must show the cancel date, and the two differ so that a mix-up fails.
        QTest::newRow("cancelling") << QByteArray(R"({"status":"running","size":"small"})")
                                    << QByteArray(R"({"status":"active","cancel_at":"2027-01-05T12:00:00Z"})")
                                    << "hosted_life_cancelling" << true << false << "sub_ends";
        // Once canceled there is neither a renewal nor an end to announce, so the plan line is the
        // size without a second part.
        QTest::newRow("canceled: the size alone") << QByteArray(R"({"status":"running","size":"small"})")
                                                  << QByteArray(R"({"status":"canceled"})") << "hosted_life_canceled"
                                                  << false << false << "";
        QTest::newRow("active: renews") << QByteArray(R"({"status":"running","size":"small"})")
                                        << QByteArray(R"({"status":"active"})") << "hosted_life_active" << true << false
                                        << "sub_renews";
        QTest::newRow("no subscription") << QByteArray(R"({"status":"running","size":"small"})") << QByteArray()
                                         << "hosted_life_running" << false << false << "";
        QTest::newRow("failed") << QByteArray(R"({"status":"failed","size":"small"})") << QByteArray()
                                << "hosted_life_failed" << false << false << "";
    }
    void lifecycleAndPlanLine()
    {
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, sub);
        QFETCH(QString, key);
        QFETCH(bool, dated); // the cancel date, else the period's end
        QFETCH(bool, bringBack);
        QFETCH(QString, planKey);
        const HostingStatus s = status(Json::parse(state.toStdString()));
        std::optional<SubscriptionInfo> info;
        // An empty column means no subscription at all, which is not the same as a subscription
        // without a status.
        if (!sub.isEmpty())
            info = subscription(Json::parse(sub.toStdString()));
        // Fixed, so the dates don't vary with the locale of the machine running the test.
        const QString locale = QStringLiteral("en_US");
        const hosting::Lifecycle life = hosting::lifecycle(s, info, locale);
        const QString cancelDate = info && info->cancelAt() ? home::mediumDate(info->cancelAt()->date(), locale) : QString();
        const QString periodDate = info ? home::mediumDate(info->currentPeriodEnd().date(), locale) : QString();
        // The cancel date wins when there is one, otherwise the period's end. Rows with dated
        // false don't use it.
        const QString shownDate = cancelDate.isEmpty() ? periodDate : cancelDate;
        QCOMPARE(life.sentence, dated ? i18n::trArgs(key, {{QStringLiteral("date"), shownDate}}) : i18n::tr(key));
        QCOMPARE(life.bringBack, bringBack);
        QString line = QStringLiteral("Small");
        // The sub_renews branch reads info directly, so a row with that key must also have a body
        // in its sub column.
        if (planKey == u"sub_ends")
            line += QStringLiteral(" · ") + i18n::trArgs(planKey, {{QStringLiteral("date"), cancelDate}});
        else if (planKey == u"sub_renews")
            line += QStringLiteral(" · ") +
                    i18n::trArgs(planKey, {{QStringLiteral("date"), home::mediumDate(info->currentPeriodEnd().date(), locale)}});
        QCOMPARE(hosting::planLine(s, info, locale), line);
    }

    // Units step by 1024; KB are shown whole and MB with one decimal. 5767168 / 1048576 = 5.5.
    void exportTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("size");
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        // The unit is chosen from the byte count before rounding. One byte short of a MB is still
        // KB, and 1023.999 rounds to 1024 KB.
        QTest::newRow("1048575") << qint64(1048575) << "1024 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        QTest::newRow("5767168") << qint64(5767168) << "5.5 MB";
    }
    void exportTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, size);
        QCOMPARE(hosting::formatBytes(bytes), size);
    }

    void exportOutcomes()
    {
        // Compares the whole sentence, so size and minutes are checked together. HostingExport is
        // filled in order; its first field plays no part here and stays empty.
        const auto ready = [](qint64 bytes, qint64 seconds, const char *size, const char *minutes) {
            return hosting::exportReadyText(HostingExport{QString(), bytes, seconds}) ==
                   i18n::trArgs(QStringLiteral("hosted_export_ready"),
                                {{QStringLiteral("size"), QString::fromLatin1(size)},
                                 {QStringLiteral("minutes"), QString::fromLatin1(minutes)}});
        };
        QVERIFY(ready(5767168, 3600, "5.5 MB", "60"));
        // 90 s is one and a half minutes and is shown as 2.
        QVERIFY(ready(1023, 90, "1023 B", "2"));
        // Status 429 has its own sentence, and the text that came with it is ignored.
        QCOMPARE(hosting::exportFailureText(429, QStringLiteral("slow down")), i18n::tr(QStringLiteral("hosted_export_too_many")));
        QCOMPARE(hosting::exportFailureText(500, QStringLiteral("disk full")), QStringLiteral("disk full"));
        QCOMPARE(hosting::exportFailureText(500, QString()), i18n::tr(QStringLiteral("hosted_export_failed")));
        // With status 0 the text that came along, "socket", is not shown; the general sentence is
        // used, as for a 500 without a text.
        QCOMPARE(hosting::exportFailureText(0, QStringLiteral("socket")), i18n::tr(QStringLiteral("hosted_export_failed")));
        QVERIFY(!hosting::canExport(status(Json{{"status", "deleting"}})));
        // A suspended server can still be exported; one being deleted can't.
        QVERIFY(hosting::canExport(status(Json{{"status", "suspended"}})));
        QVERIFY(!hosting::inProgress(status(Json{{"status", "deleting"}})));
    }

    // A recommendation of 0 means there is none, so 500 members are not over it. Reaching the
    // number exactly is still within it: 50 of 50 passes and 51 is over. Without a plan the answer
    // is no.
    void overRecommendation()
    {
        QVERIFY(!hosting::overRecommendation(HostingPlan{QStringLiteral("small"), 0}, 500));
        QVERIFY(!hosting::overRecommendation(HostingPlan{QStringLiteral("small"), 50}, 50));
        QVERIFY(hosting::overRecommendation(HostingPlan{QStringLiteral("small"), 50}, 51));
        QVERIFY(!hosting::overRecommendation(std::nullopt, 51));
    }

    void catalogue()
    {
        // A reply without a plans key is an empty catalogue, not an error.
        QVERIFY(HostingCatalog::fromJson(Json::object()).plans.isEmpty());
        const HostingCatalog c = HostingCatalog::fromJson(Json::parse(
            R"({"plans":[{"size":"small","recommended_members":12.7},{"recommended_members":5},{"size":"small"},{"size":"large"}]})"));
        // The entry without a size is kept, so positions in the list match those in the JSON.
        // Fractions are cut off, not rounded: 12.7 members become 12.
        QCOMPARE(c.plans.size(), 4);
        QCOMPARE(c.plans[0].recommendedMembers, qint64(12));
        // The missing size reads as an empty text.
        QCOMPARE(c.plans[1].size, QString());
        // Two plans share "small": the one after the first of them.
        QCOMPARE(c.largerThan(QStringLiteral("small"))->size, QString());
        // largerThan goes by position in the list, not by comparing sizes. The last plan has none
        // after it, and a size that isn't listed has no position, so both give nothing.
        QVERIFY(!c.largerThan(QStringLiteral("large")));
        QVERIFY(!c.largerThan(QStringLiteral("huge")));
        // Missing fields are tolerated, but an entry that isn't an object makes the whole parse
        // throw.
        QVERIFY_THROWS_EXCEPTION(std::exception, HostingCatalog::fromJson(Json::parse(R"({"plans":[1]})")));
    }

    void packToStart()
    {
        const QList<SparksPack> packs = sparks::packsFromJson(Json::parse(
            R"({"packs":[{"key":"s","sparks":10},{"key":"","sparks":50},{"key":"m","sparks":30},{"key":"b","sparks":14},{"key":"c","sparks":14},{"key":"z","sparks":0}]})"));
        QCOMPARE(packs.size(), 4); // no key, or no Sparks: left out
        // A cost of 2 a day makes 14 for the week. s with 10 falls short, b and c fit exactly and
        // m with 30 is more than needed, so the smallest sufficient pack is chosen, not the first
        // in the list.
        QCOMPARE(sparks::packToStart(packs, 2)->key, QStringLiteral("b")); // 14 is a week; the first of equals
        // 10 a day needs 70, more than the largest pack's 30. The answer is then empty rather than
        // the largest pack, so callers must check it before use.
        QVERIFY(!sparks::packToStart(packs, 10));
    }
};

VEBRIN_TEST(TestHostingRules)
#include "hosting_rules_test.moc"
