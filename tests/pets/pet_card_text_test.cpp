// The card's subtitle (whose kitten, where, how old), its hearts and food bar, and the toast of a
// refused trick.
#include <QtTest>

#include "core/api/api_errors.h"
#include "core/pets/pet_card_text.h"
#include "test_registry.h"

// Checks the helpers that turn a pet's state into card text, by comparing whole strings rather
// than fragments. Each subtitle row is built into a PetView plus name lookups, and the current
// time is passed in, so the ages do not depend on the day of the run. The hearts and food checks
// pin both ends of their ranges. The refusal rows wrap a status and an error code in an exception
// pointer, the form in which petTrickRefusal() takes a failure.
Q_DECLARE_METATYPE(QList<PetVisit>)

namespace {

// Hatch ages are measured from this instant. The Z makes it UTC, so the machine's time zone does
// not shift a row across a day boundary.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate);

// Wraps a name in the Unicode first-strong isolate and its closing mark, so that a right-to-left
// name cannot reorder the words around it. The marks are invisible, yet an expected text without
// them would not match.
QString iso(const QString &name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

PetVisit visitTo(const char *state, const char *host)
{
    PetVisit visit;
    visit.state = QString::fromLatin1(state);
    visit.hostServerName = QString::fromLatin1(host);
    return visit;
}

} // namespace

class TestPetCardText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void subtitle_data()
    {
        // The place kind travels as an int and is cast back in subtitle(), which spares the enum a
        // metatype declaration.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QList<PetVisit>>("visitsOut");
        QTest::addColumn<QString>("hatched"); // ISO time, "" for none
        QTest::addColumn<bool>("knowsNames");
        QTest::addColumn<QString>("want");
        const QString plain = QStringLiteral("This server's kitten");
        const QString named = QStringLiteral("The kitten of ") + iso(QStringLiteral("Cozy"));
        // From 7 March 11:00 to 10 March 12:00 is three days and one hour, and the text counts
        // whole days. The lookup returns "general", so the # comes from the subtitle and sits
        // inside the isolate marks.
        QTest::newRow("text channel, hatched days ago")
            << int(PetPlaceKind::text) << "c1" << QList<PetVisit>{} << "2026-03-07T11:00:00Z" << true
            << named + QStringLiteral(" · In ") + iso(QStringLiteral("#general")) +
                   QStringLiteral(" · Hatched 3 days ago");
        QTest::newRow("voice channel without #, one day")
            << int(PetPlaceKind::voice) << "v1" << QList<PetVisit>{} << "2026-03-09T11:00:00Z" << true
            << named + QStringLiteral(" · In ") + iso(QStringLiteral("Lounge")) +
                   QStringLiteral(" · Hatched 1 day ago");
        // Eleven hours is zero whole days, which reads "today". A hidden place adds no part of its
        // own.
        QTest::newRow("hatched under a day")
            << int(PetPlaceKind::hidden) << "" << QList<PetVisit>{} << "2026-03-10T01:00:00Z" << true
            << named + QStringLiteral(" · Hatched today");
        // "Asked" is not active and the last active visit has an empty host name, so the search
        // must settle on "Last".
        QTest::newRow("away on the last active visit")
            << int(PetPlaceKind::away) << ""
            << QList<PetVisit>{visitTo("active", "First"), visitTo("asked", "Asked"), visitTo("active", "Last"),
                               visitTo("active", "")}
            << "" << true << named + QStringLiteral(" · Visiting ") + iso(QStringLiteral("Last"));
        QTest::newRow("away without a host") << int(PetPlaceKind::away) << "" << QList<PetVisit>{visitTo("asked", "X")}
                                             << "" << true << named + QStringLiteral(" · Away on a visit");
        QTest::newRow("names unknown") << int(PetPlaceKind::text) << "c1" << QList<PetVisit>{} << "" << false << plain;
        // An id the lookup does not know drops the channel part; the raw id must not reach the
        // card.
        QTest::newRow("unknown channel") << int(PetPlaceKind::text) << "c9" << QList<PetVisit>{} << "" << true << named;
    }
    void subtitle()
    {
        QFETCH(int, kind);
        QFETCH(QString, channel);
        QFETCH(QList<PetVisit>, visitsOut);
        QFETCH(QString, hatched);
        QFETCH(bool, knowsNames);
        QFETCH(QString, want);
        PetView view;
        view.pet = PetRemote{};
        if (!hatched.isEmpty())
            view.pet->hatchedAt = QDateTime::fromString(hatched, Qt::ISODate);
        // An empty column means no channel at all, not a channel whose id is empty.
        view.place = PetPlace{PetPlaceKind(kind), channel.isEmpty() ? std::nullopt : std::optional(channel)};
        view.visitsOut = visitsOut;
        PetCardNames names;
        // Otherwise both lookups stay unset, and petCardSubtitle() has to cope without calling
        // them.
        if (knowsNames) {
            names.server = [](const QString &id) -> std::optional<QString> {
                return id == QLatin1String("s1") ? std::optional(QStringLiteral("Cozy")) : std::nullopt;
            };
            names.channel = [](const QString &, const QString &id) -> std::optional<QString> {
                if (id == QLatin1String("c1"))
                    return QStringLiteral("general");
                if (id == QLatin1String("v1"))
                    return QStringLiteral("Lounge");
                return std::nullopt;
            };
        }
        QCOMPARE(petCardSubtitle(view, QStringLiteral("s1"), names, kNow), want);
    }

    void heartsAndFood()
    {
        // Hearts are held to 0..5: 7 gives 5 and -1 gives 0.
        QCOMPARE(petBondHearts(7), 5);
        QCOMPARE(petBondHearts(-1), 0);
        QCOMPARE(petBondHearts(3), 3);
        QCOMPARE(petFoodFraction(0), 0.0);
        QCOMPARE(petFoodFraction(150), 1.0);
        // Food is a share of 100, so 40 gives 0.4, and 150 above is cut to a full bar.
        QCOMPARE(petFoodFraction(40), 0.4);
    }

    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("visiting");
        QTest::addColumn<QString>("want");
        QTest::newRow("asleep") << 409 << "asleep" << false << "Miso is asleep. Pet it to wake it.";
        QTest::newRow("away") << 409 << "away" << false << "Miso is away.";
        // A 404 reads as "away" for a visiting pet; the next row has the same status for an own
        // pet and gets the generic text.
        QTest::newRow("a visitor gone") << 404 << "" << true << "Miso is away.";
        QTest::newRow("own pet 404 is generic") << 404 << "" << false << "That did not go through. Try again.";
        QTest::newRow("too fast") << 429 << "" << false << "Too fast. Try again in a few seconds.";
        QTest::newRow("cannot think") << 503 << "" << false << "Miso cannot think right now. Try again soon.";
        QTest::newRow("another 409") << 409 << "busy" << false << "That did not go through. Try again.";
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, visiting);
        QFETCH(QString, want);
        const auto failure = std::make_exception_ptr(ApiException(status, error));
        QCOMPARE(petTrickRefusal(failure, QStringLiteral("Miso"), visiting), want);
        // A failure with no HTTP status must give the generic text in every row, whatever the
        // visiting flag.
        const auto transport = std::make_exception_ptr(std::runtime_error("reset"));
        QCOMPARE(petTrickRefusal(transport, QStringLiteral("Miso"), visiting),
                 QStringLiteral("That did not go through. Try again."));
    }
};

VEBRIN_TEST(TestPetCardText)
#include "pet_card_text_test.moc"
