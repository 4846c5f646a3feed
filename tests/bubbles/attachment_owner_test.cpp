// The session's attachment cache: one per session, real sealed files opened with their file key,
// and emptied by a lock of the encryption.
#include <QtTest>

#include "await.h"
#include "core/bubbles/attachment_owner.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/sealing.h"
#include "core/crypto/secret_bytes.h"
#include "session_fixture.h"
#include "test_peer.h"
#include "test_registry.h"

using namespace bubbles;
using testpeer::Reply;

namespace {

// The key travels in the reference as base64 text, so the 32 bytes used here become 44 characters.
AttachmentRef sealedRef(const QString &storageKey, const QByteArray &fileKey)
{
    AttachmentRef::Parts parts;
    parts.k = storageKey;
    parts.fk = QString::fromLatin1(fileKey.toBase64());
    parts.n = QStringLiteral("photo.png");
    return AttachmentRef(parts);
}

// Folds both endings of a load into one string, the opened bytes or the exception's reason, so
// QCOMPARE can check either. Any other exception passes through and fails the test.
QString reasonOfAttachmentOwner(AttachmentCache &cache, const AttachmentRef &ref, const QString &address)
{
    try {
        return QString::fromLatin1(testsupport::await(cache.load(ref, address)));
    } catch (const AttachmentUnavailable &e) {
        return e.reason();
    }
}

} // namespace

class TestAttachmentOwner : public QObject
{
    Q_OBJECT

    testpeer::TestPeer m_peer;

private slots:
    void initTestCase() { QVERIFY(m_peer.listen()); }

    void sessionCacheOpensSealedFilesUntilLocked()
    {
        testsupport::SessionFixture fx;
        AttachmentCache &cache = fx.session().attachments();
        QCOMPARE(&fx.session().attachments(), &cache);
        QCOMPARE(cache.parent(), &fx.session());

        const QByteArray fileKey(32, 'f');
        // The file is sealed once with the 'f' key and served at one address. The second load
        // below differs in its storage key and file key only, so its failure comes from the key
        // and not from the fetch.
        m_peer.route("GET", "/files/sealed",
                     Reply::json(200, crypto::sealFile("plain picture", crypto::SecretBytes::fromByteArray(fileKey))));
        const QString url = m_peer.baseUrl() + "/files/sealed";
        QCOMPARE(reasonOfAttachmentOwner(cache, sealedRef("k-good", fileKey), url), QStringLiteral("plain picture"));
        QCOMPARE(reasonOfAttachmentOwner(cache, sealedRef("k-wrong", QByteArray(32, 'g')), url),
                 QStringLiteral("decrypt failed"));
        // The failure is asked for by storage key, since both loads share the address.
        QVERIFY(cache.hasFailed("k-wrong"));
        QVERIFY(cache.peek(sealedRef("k-good", fileKey), url));

        // The lock has to take the opened bytes and the failure mark alike; a mark left behind
        // would outlive the keys it was judged by.
        fx.session().e2ee().service().lock();
        QCOMPARE(cache.bytesHeld(), 0);
        QVERIFY(!cache.peek(sealedRef("k-good", fileKey), url));
        QVERIFY(!cache.hasFailed("k-wrong"));
    }
};

VEBRIN_TEST(TestAttachmentOwner)
#include "attachment_owner_test.moc"
