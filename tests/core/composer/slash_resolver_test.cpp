// Built-in slash commands: what each typed line resolves to, in a channel and in a direct message.
#include <QtTest>

#include "core/composer/slash_resolver.h"
#include "test_registry.h"

using namespace composer;

namespace {

// Flattens the resolver's answer into one line of text, so a row can state the expected outcome as
// a plain string and a failed comparison prints something readable. Each kind of action starts
// with a word of its own, which keeps a "send" from comparing equal to a "refused" with the same
// text behind it.
QString describeSlashResolver(const std::optional<SlashAction> &action)
{
    // An empty optional has to be dealt with before the visit below, which dereferences it. The
    // rows use "none" for this case.
    if (!action)
        return QStringLiteral("none");
    return std::visit(
        [](const auto &a) -> QString {
            using T = std::decay_t<decltype(a)>;
            // The type is decayed because decltype(a) is a const reference and would match none of
            // the names compared here. With if constexpr the branches not taken are discarded, so
            // each may use members that only its own type has.
            if constexpr (std::is_same_v<T, SlashRefused>) {
                QString s = QStringLiteral("refused ") + a.key;
                // Arguments follow the key in the container's own order, as in "refused
                // poll_too_many_options max=10".
                for (const auto &[k, v] : a.args)
                    s += QLatin1Char(' ') + k + QLatin1Char('=') + v;
                return s;
            } else if constexpr (std::is_same_v<T, SlashSend>) {
                return QStringLiteral("send ") + a.text;
            } else if constexpr (std::is_same_v<T, SlashRoll>) {
                // A DiceResult is built around the parsed spec only to borrow its notation(). No
                // dice are thrown, so "/ROLL 2d6+1" gives the same text on each run.
                return QStringLiteral("roll ") + DiceResult{a.spec, {}, 0}.notation();
            } else if constexpr (std::is_same_v<T, SlashPoll>) {
                // With no question and nothing to join, only the separator is left, so a bare
                // "/poll" reads "poll /".
                return QStringLiteral("poll ") + a.poll.question + QLatin1Char('/') +
                       a.poll.options.join(QLatin1Char('/'));
            } else if constexpr (std::is_same_v<T, SlashTipHat>) {
                return QStringLiteral("tiphat ") + a.target;
            } else if constexpr (std::is_same_v<T, SlashStyleHelp>) {
                return QStringLiteral("style");
            } else if constexpr (std::is_same_v<T, SlashDiscord>) {
                // The action is printed as its enum number, so the rows depend on the order in
                // which the enumerators are declared.
                return QStringLiteral("discord %1").arg(int(a.action));
            } else {
                // This last branch takes whatever alternative is left over. A new alternative in
                // the variant needs its own branch above, or it ends up here and must have a
                // command member to compile.
                return QStringLiteral("moderation ") + a.command.target +
                       (a.command.error ? QLatin1Char(' ') + *a.command.error : QString());
            }
        },
        *action);
}

} // namespace

// Qt Test runs resolve() once for each row of resolve_data(), and each row holds two expectations
// for the same typed line.
class TestSlashResolver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resolve_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("channel"); // in a channel that may moderate
        QTest::addColumn<QString>("dm");
        QTest::newRow("plain text") << "hello"
                                    << "none"
                                    << "none";
        QTest::newRow("slash alone") << "/"
                                     << "none"
                                     << "none";
        QTest::newRow("slash and space") << "/ roll"
                                         << "none"
                                         << "none";
        // Blanks around the command are ignored, but the next row shows that a further word stops
        // "/style" from resolving at all.
        QTest::newRow("style") << "  /style  "
                               << "style"
                               << "style";
        QTest::newRow("style with words") << "/style me"
                                          << "none"
                                          << "none";
        QTest::newRow("roll any case") << "/ROLL 2d6+1"
                                       << "roll 2d6+1"
                                       << "roll 2d6+1";
        QTest::newRow("roll nonsense") << "/roll abc"
                                       << "refused roll_invalid_notation"
                                       << "refused roll_invalid_notation";
        // The notation is well formed here, so the refusal carries a different key from the one
        // for nonsense.
        QTest::newRow("roll too large") << "/roll 101d6"
                                        << "refused roll_too_large"
                                        << "refused roll_too_large";
        QTest::newRow("roll empty") << "/roll"
                                    << "refused roll_invalid_notation"
                                    << "refused roll_invalid_notation";
        // The line break is part of the argument and stays inside the spoiler bars.
        QTest::newRow("spoiler over lines") << "/spoiler a\nb"
                                            << "send ||a\nb||"
                                            << "send ||a\nb||";
        // An argument of blanks counts as empty; sending it would produce a bare "||||".
        QTest::newRow("empty spoiler") << "/spoiler   "
                                       << "refused spoiler_empty"
                                       << "refused spoiler_empty";
        QTest::newRow("tiphat") << "/tiphat @ann"
                                << "tiphat @ann"
                                << "none";
        QTest::newRow("discord default") << "/discord"
                                         << "discord 0"
                                         << "none";
        QTest::newRow("discord status") << "/discord STATUS"
                                        << "discord 1"
                                        << "none";
        // A word that "/discord" does not know gives no action instead of a refusal, while
        // "STATUS" above is matched in any case.
        QTest::newRow("discord other word") << "/discord please"
                                            << "none"
                                            << "none";
        // The double bar encloses an empty option, which is dropped, and the blanks around the
        // others are trimmed.
        QTest::newRow("poll") << "/poll Lunch? | pizza || sushi"
                              << "poll Lunch?/pizza/sushi"
                              << "none";
        QTest::newRow("empty poll") << "/poll"
                                    << "poll /"
                                    << "none";
        // The first part is the question, so this line has eleven options, one more than the ten
        // named in the refusal.
        QTest::newRow("eleven options") << "/poll q|1|2|3|4|5|6|7|8|9|10|11"
                                        << "refused poll_too_many_options max=10"
                                        << "none";
        // The face goes after the typed words. The doubled backslash is C++ escaping for a single
        // one.
        QTest::newRow("kaomoji") << "/shrug oh well"
                                 << "send oh well ¯\\_(ツ)_/¯"
                                 << "send oh well ¯\\_(ツ)_/¯";
        QTest::newRow("moderation") << "/kick bob"
                                    << "moderation bob"
                                    << "none";
        // A bad argument does not become a refusal: the moderation action still comes back with
        // its target and carries the error key itself.
        QTest::newRow("moderation error") << "/timeout bob soon"
                                          << "moderation bob cmd_bad_duration"
                                          << "none";
        // A slash word that is not built in gives no action, the same answer as for plain text.
        QTest::newRow("bot command") << "/weather london"
                                     << "none"
                                     << "none";
    }

    void resolve()
    {
        QFETCH(QString, line);
        QFETCH(QString, channel);
        QFETCH(QString, dm);
        QCOMPARE(describeSlashResolver(resolveSlashCommand(line, true, true)), channel);
        // The defaults of the two flags stand for a direct message, so changing those defaults
        // changes what this column checks.
        QCOMPARE(describeSlashResolver(resolveSlashCommand(line)), dm);
    }
};

VEBRIN_TEST(TestSlashResolver)
#include "slash_resolver_test.moc"
