// The inline emoji view and its resolver against a scripted central service: the fallback label
// and its size, a failed view that picks the emoji up once another load brings it, and a change
// of id that starts over.
#include <QUrlQuery>
#include <QtTest>

#include "core/context/session_context.h"
#include "core/services/emoji/custom_emoji_resolver.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "features/emoji/custom_emoji_inline.h"
#include "peer_session.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

// Follows an emoji id through loading, failure and a later arrival. The service of the session
// holds the cache and the ids known to be missing, so two views share what one of them learned.
// The resolver turns that into a state for its current target, and the view draws the picture or
// the fallback label from it.
class TestCustomEmojiInline : public QObject, private testsupport::PeerSession
{
    Q_OBJECT
    CustomEmojiService &svc() { return fx->session().customEmojis(); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        // The default answer knows no emoji, so an id that is not cached ends as failed.
        peer->route("GET", "/emojis/resolve", Reply::json(200, R"({"emojis":[]})"));
    }
    void cleanup() { stopPeerSession(); }

    void fallback_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qreal>("pixelSize");
        // The middle row gives the factor: 22 × 0.55 is 12.1. The same factor makes 8.8 of 16 and
        // 16.5 of 30, which are held to the limits 10 and 14.
        QTest::newRow("16 raised to 10") << "wave" << 16.0 << ":wave:" << 10.0;
        QTest::newRow("30 lowered to 14") << "wave" << 30.0 << ":wave:" << 14.0;
        QTest::newRow("22 in between") << "wave" << 22.0 << ":wave:" << 12.1;
        QTest::newRow("compact form: two colons") << "" << 16.0 << "::" << 10.0;
    }
    void fallback()
    {
        QFETCH(QString, name);
        QFETCH(qreal, size);
        QFETCH(QString, label);
        QFETCH(qreal, pixelSize);
        CustomEmojiInline view(fx->session(), QStringLiteral("0f9c2d4e"), name, std::nullopt, false, size);
        QVERIFY(view.resolver().loading());
        // No label while the answer is still open, so a picture that does arrive is not preceded
        // by a flash of text.
        QVERIFY(!view.showsFallback());
        QTRY_VERIFY(view.showsFallback());
        QCOMPARE(view.fallbackLabel(), label);
        QCOMPARE(view.fallbackPixelSize(), pixelSize);
        // A second view of the known-missing id fails at once, without a request.
        CustomEmojiInline again(fx->session(), QStringLiteral("0f9c2d4e"), name, std::nullopt, false, size);
        // Checked without running the event loop, so the failure must be known as soon as the view
        // is built.
        QVERIFY(again.showsFallback());
        QCOMPARE(peer->count("GET", "/emojis/resolve"), 1);
    }

    void failedViewPicksUpALaterLoad()
    {
        CustomEmojiInline view(fx->session(), QStringLiteral("0f9c2d4e"), QStringLiteral("wave"), std::nullopt, false, 22);
        QTRY_VERIFY(view.resolver().failed());
        // The emoji enters the cache without a request from this view, whose resolver has already
        // failed and must still notice it.
        svc().primeCache({CustomEmoji::fromJson(Json{{"id", "0f9c2d4e"}, {"name", "wave"}, {"url", "https://127.0.0.1:1/w.png"}})});
        QTRY_VERIFY(view.resolver().emoji().has_value());
        QVERIFY(!view.resolver().failed());
        QVERIFY(!view.resolver().loading());
    }

    void newIdStartsOver()
    {
        // With the emoji in the cache, the resolver has its result as soon as setTarget() returns,
        // so nothing is awaited.
        svc().primeCache({CustomEmoji::fromJson(Json{{"id", "0a0a0a0a"}, {"name", "one"}, {"url", "u"}})});
        CustomEmojiResolver resolver(svc());
        QSignalSpy changed(&resolver, &CustomEmojiResolver::changed);
        resolver.setTarget(QStringLiteral("0a0a0a0a"), std::nullopt);
        QVERIFY(resolver.emoji());
        resolver.setTarget(QStringLiteral("0a0a0a0a"), std::nullopt); // same target: nothing
        QCOMPARE(changed.size(), 1);
        resolver.setTarget(QStringLiteral("0b0b0b0b"), std::nullopt);
        // The old emoji must go at once, or it would be shown under the new id while the request
        // runs.
        QVERIFY(!resolver.emoji());
        QVERIFY(resolver.loading());
        QTRY_VERIFY(resolver.failed());
        // The cached id must not be asked for again along with the new one.
        QCOMPARE(QUrlQuery(peer->requests("GET", "/emojis/resolve").last().query).queryItemValue("ids"),
                 QStringLiteral("0b0b0b0b"));
    }
};

VEBRIN_TEST(TestCustomEmojiInline)
#include "custom_emoji_inline_test.moc"
