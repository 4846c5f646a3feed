// The animated-avatar note against a scripted server: shown for a moving GIF, hidden for a still
// one, never for the service's animated form (which is not fetched), and an answer for an address
// the note no longer shows is dropped.
#include <QtTest>

#include "await.h"
#include "core/context/session_context.h"
#include "features/rewards/animated_avatar_note.h"
#include "peer_session.h"
#include "screens.h"
#include "test_registry.h"

using rewards_ui::AnimatedAvatarNote;
using testpeer::Gate;
using testpeer::Reply;

namespace {

QByteArray gifOf(int frames)
{
    QByteArray out = QByteArray::fromHex("47494638396101000100800000000000ffffff");
    for (int i = 0; i < frames; ++i)
        out += QByteArray::fromHex("21f90400000000002c0000000001000100000202440100");
    return out + QByteArray::fromHex("3b");
}

} // namespace

class TestAnimatedAvatarNote : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(startPeerSession()); }
    void cleanup() { stopPeerSession(); }

    void showsOnlyForAMovingPicture()
    {
        peer->route("GET", "/moving.gif", Reply::json(200, gifOf(2)));
        peer->route("GET", "/still.gif", Reply::json(200, gifOf(1)));
        AnimatedAvatarNote note(fx->session());
        note.setAvatarUrl(peer->baseUrl() + QStringLiteral("/moving.gif"));
        QTRY_COMPARE(note.answers(), 1);
        QVERIFY(note.shown());
        note.setAvatarUrl(peer->baseUrl() + QStringLiteral("/still.gif"));
        QTRY_COMPARE(note.answers(), 2);
        QVERIFY(!note.shown());
        // The animated form always plays: hidden at once, nothing fetched.
        note.setAvatarUrl(peer->baseUrl() + QStringLiteral("/moving.gif"));
        QTRY_VERIFY(note.shown());
        note.setAvatarUrl(peer->baseUrl() + QStringLiteral("/u.anim.gif"));
        QVERIFY(!note.shown());
        QCOMPARE(peer->count("GET", "/u.anim.gif"), 0);
        note.setAvatarUrl(std::nullopt);
        QVERIFY(!note.shown());
    }

    void anAnswerForAnOldAddressIsDropped()
    {
        auto gate = std::make_shared<Gate>();
        peer->route("GET", "/old.gif", Reply::json(200, gifOf(2)).heldBy(gate));
        peer->route("GET", "/new.png", Reply::json(200, "x"));
        AnimatedAvatarNote note(fx->session());
        note.setAvatarUrl(peer->baseUrl() + QStringLiteral("/old.gif"));
        QVERIFY(peer->waitForRequests("GET", "/old.gif", 1));
        note.setAvatarUrl(peer->baseUrl() + QStringLiteral("/new.png"));
        QTRY_COMPARE(note.answers(), 1);
        gate->open();
        // The old check ends with "moves", but the note stays as the new address made it.
        QTRY_COMPARE(note.running(), 0);
        QCOMPARE(note.answers(), 1);
        QVERIFY(!note.shown());
        QCOMPARE(peer->count("GET", "/new.png"), 0);
    }

    void screens()
    {
        testsupport::saveScreens(
            QStringLiteral("rewards-avatar-note"),
            [this] {
                auto *note = new AnimatedAvatarNote(fx->session());
                note->show();
                return note;
            },
            QSize(400, 52));
    }
};

VEBRIN_TEST(TestAnimatedAvatarNote)
#include "animated_avatar_note_test.moc"
