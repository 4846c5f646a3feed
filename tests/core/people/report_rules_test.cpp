// Reports and moderation notices without widgets: the title by what is reported, the text of a
// receipt and of a refusal, a notice's lines by who decided, and the order notices show in.
#include <QtTest>

#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/reports/report_rules.h"
#include "core/services/community/moderation_service.h"
#include "core/services/messaging/message_actions.h"
#include "test_registry.h"

namespace report_rules_test {

// Takes the JSON by value, so a test can build a notice from a braced literal holding only the
// keys it needs.
ModerationNotice notice(Json j)
{
    return ModerationNotice::fromJson(j);
}

// Keeps the text of each line in order, so one comparison checks both which lines appear and their
// sequence. The secondary and selectable flags are lost here and need their own checks.
QStringList texts(const QList<reports::NoticeLine> &lines)
{
    QStringList out;
    for (const reports::NoticeLine &l : lines)
        out << l.text;
    return out;
}

} // namespace report_rules_test

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Q_OBJECT in a .cpp file also needs the .moc include at the end.
class TestReportRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reasonsAndTitles()
    {
        QCOMPARE(reports::reportReasons().size(), 10);
        QCOMPARE(reports::reportReasons().first(), QStringLiteral("spam"));
        QCOMPARE(reports::reportReasons().last(), QStringLiteral("other"));
        // A translation equal to its own key counts as missing, so a reason added without a
        // matching reason_ entry fails here and is named in the message.
        for (const QString &reason : reports::reportReasons())
            QVERIFY2(i18n::tr(QStringLiteral("reason_") + reason) != QStringLiteral("reason_") + reason,
                     qPrintable(reason));
        QCOMPARE(reports::titleKey("user"), QStringLiteral("report_user"));
        QCOMPARE(reports::titleKey("server"), QStringLiteral("report_server"));
        // An invite has no title of its own and shares the server's.
        QCOMPARE(reports::titleKey("invite"), QStringLiteral("report_server"));
        QCOMPARE(reports::titleKey("message"), QStringLiteral("report_message"));
    }

    void receiptsAndRefusals_data()
    {
        QTest::addColumn<bool>("hosted");
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hosted with a reference") << true << "R-7" << "Report sent. Your reference is R-7.";
        QTest::newRow("hosted without one") << true << "" << "Report submitted. Thank you.";
        QTest::newRow("not hosted, no reference")
            << false << ""
            << "Report saved as . This server is not run by Vebrin, so we cannot remove anything from it. Only its owner can.";
    }
    void receiptsAndRefusals()
    {
        QFETCH(bool, hosted);
        QFETCH(QString, ref);
        QFETCH(QString, shown);
        // The receipt takes the reference first and the hosted flag second, the reverse of the
        // column order above.
        QCOMPARE(reports::receiptText(ReportReceipt{ref, hosted}).shown(), shown);
        // These three do not depend on the row. Of the statuses tried, 409 has its own message,
        // while 500 and 0 share the general one.
        QCOMPARE(reports::failureKey(409), QStringLiteral("report_already_submitted"));
        QCOMPARE(reports::failureKey(500), QStringLiteral("report_failed"));
        QCOMPARE(reports::failureKey(0), QStringLiteral("report_failed"));
    }

    void noticeLinesByWhoDecided()
    {
        using report_rules_test::notice;
        using report_rules_test::texts;
        const QString automated = i18n::tr("moderation_notice_automated");
        const QString human = i18n::tr("moderation_notice_human");
        // An account decision by a person, with every part.
        const ModerationNotice full = notice(Json{{"id", "n"}, {"action", "warn"}, {"facts", "F"}, {"reason", "R"},
                                                  {"ground", "G"}, {"contact_email", "m@x"}});
        const QList<reports::NoticeLine> lines = reports::noticeLines(full);
        // The order is fixed: facts, reason, ground, who decided, how to contest. The extra
        // parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(texts(lines), (QStringList{"F", i18n::trArgs("moderation_notice_reason", {{"reason", "R"}}),
                                            i18n::trArgs("moderation_notice_ground", {{"ground", "G"}}), human,
                                            i18n::trArgs("moderation_notice_contest", {{"email", "m@x"}})}));
        QVERIFY(!lines.first().secondary);
        // The contact line is the one whose text can be selected, so the address in it can be
        // copied.
        QVERIFY(lines.last().selectable && lines.last().secondary);
        QCOMPARE(reports::noticeTitleKey(full), QStringLiteral("moderation_notice_title"));
        // A report's outcome: automated says so; decided by a person, neither line.
        const ModerationNotice auto_ = notice(
            Json{{"id", "n"}, {"action", "report_outcome"}, {"facts", "F"}, {"automated", true}});
        QCOMPARE(texts(reports::noticeLines(auto_)), (QStringList{"F", automated}));
        QCOMPARE(reports::noticeTitleKey(auto_), QStringLiteral("moderation_outcome_title"));
        // Here automated is the string "true", not a boolean, and so does not count as automated.
        // The human line is left out too, unlike for the warning above, which leaves the facts
        // alone.
        const ModerationNotice person = notice(
            Json{{"id", "n"}, {"action", "report_outcome"}, {"facts", "F"}, {"automated", "true"}});
        QCOMPARE(texts(reports::noticeLines(person)), QStringList{"F"});
    }

    void noticesNewestFirst()
    {
        using report_rules_test::notice;
        // The list arrives oldest first. The notice with empty facts and the one with an empty id
        // are dropped, and a, c is then reversed to c, a.
        const QList<ModerationNotice> unread{notice(Json{{"id", "a"}, {"facts", "A"}}),
                                             notice(Json{{"id", "b"}, {"facts", ""}}),
                                             notice(Json{{"id", ""}, {"facts", "X"}}),
                                             notice(Json{{"id", "c"}, {"facts", "C"}})};
        QStringList ids;
        for (const ModerationNotice &n : reports::noticeOrder(unread))
            ids << n.id;
        QCOMPARE(ids, (QStringList{"c", "a"}));
    }
};

VEBRIN_TEST(TestReportRules)
#include "report_rules_test.moc"
