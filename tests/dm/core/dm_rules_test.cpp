// The pure rules of direct-message sends: temporary ids, putting the server's copy in place,
// keeping unconfirmed sends over a reload, the plan for sends a new view inherits, how an
// attachment may travel for a key state, and the upload's extension and kind.
#include <QRegularExpression>
#include <QtTest>

#include "core/dm/dm_outbox.h"
#include "core/dm/dm_service.h"
#include "core/dm/dm_upload.h"
#include "test_registry.h"

using namespace dm;

namespace {

// "id:content[:flags]" where flags hold c<clientId>, a (attachment), p (pending), f (failed).
DmMessage msg(const QString &spec)
{
    // QStringList::value() gives an empty string for a missing part, so "s2:hi" is a message
    // without flags. A colon always splits, so the content cannot hold one. For example
    // "temp_1:hi:cX,p" gives id temp_1, content hi, client id X, pending.
    const QStringList parts = spec.split(u':');
    Json m{{"id", parts.value(0)}, {"conversation_id", "c1"}, {"sender_id", "me"}, {"content", parts.value(1)}};
    const QStringList flags = parts.value(2).split(u',', Qt::SkipEmptyParts);
    for (const QString &flag : flags) {
        // A bare "c" sets client_msg_id to an empty string, which is not the same as leaving the
        // field out. The rows named "empty client id" rely on that.
        if (flag.startsWith(u'c'))
            m["client_msg_id"] = flag.mid(1);
        else if (flag == u"a")
            m["attachment_key"] = "k";
    }
    // Failed and pending are set on the parsed message through copyWith, as they are not among the
    // fields written to the JSON above.
    return DmMessage::fromJson(m).copyWith(
        {.isFailed = flags.contains(QStringLiteral("f")), .isPending = flags.contains(QStringLiteral("p"))});
}

// Keeps the order of the specs, which matters to the rules that pick the older of two messages or
// append after a page.
QList<DmMessage> msgs(const QStringList &specs)
{
    QList<DmMessage> out;
    for (const QString &s : specs)
        out.append(msg(s));
    return out;
}

// Reduces a list to its ids in order, so one comparison covers which messages are left and where
// they stand.
QStringList describe(const QList<DmMessage> &list)
{
    QStringList out;
    for (const DmMessage &m : list)
        out.append(m.id());
    return out;
}

// An outbox entry with just its ids filled in, which is enough here because the plan is checked by
// temporary id.
QueuedDm entry(const QString &tempId)
{
    QueuedDm q;
    q.tempId = tempId;
    q.conversationId = QStringLiteral("c1");
    return q;
}

QStringList tempIdsOf(const QList<QueuedDm> &list)
{
    QStringList out;
    for (const QueuedDm &q : list)
        out.append(q.tempId);
    return out;
}

} // namespace

// Qt Test runs the slot named like a test plus _data first and then the test once per row it
// added. Such a pair must keep matching names and column names, since QFETCH looks a column up by
// its name.
class TestDmRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A message frame of the open conversation is read; one of another conversation, or one whose
    // message has a field of the wrong kind, is dropped (never thrown out of the socket's listener).
    void messageFrames_data()
    {
        QTest::addColumn<QString>("frame");
        // An empty string stands for a dropped frame; otherwise this is the id of the message that
        // was read.
        QTest::addColumn<QString>("read");
        // The second marker takes raw JSON, so a row can pass 1 as a number or "one" with its
        // quotes as a string and so give enc_v the wrong kind.
        const QString message = QStringLiteral(
            R"({"message":{"id":"m1","conversation_id":"%1","sender_id":"u2","content":"hi","enc_v":%2}})");
        QTest::newRow("read") << message.arg(QStringLiteral("c1"), QStringLiteral("1")) << QStringLiteral("m1");
        QTest::newRow("other conversation") << message.arg(QStringLiteral("c2"), QStringLiteral("1")) << QString();
        QTest::newRow("mistyped field") << message.arg(QStringLiteral("c1"), QStringLiteral("\"one\"")) << QString();
        QTest::newRow("no message") << QStringLiteral(R"({"conversation_id":"c1"})") << QString();
    }
    // Preview keys are warmed once per conversation and user, whatever came of it; group and self
    // conversations never, and another account warms its own.
    void previewWarmUps()
    {
        // A self conversation gets "me" as its single participant. A group made here still has u2
        // in it, so it is the is_group flag and not a missing peer that has to rule it out.
        const auto conversation = [](const char *id, bool group = false, bool self = false) {
            Json participants = Json::array({Json{{"user_id", "me"}}});
            if (!self)
                participants.push_back(Json{{"user_id", "u2"}});
            return Conversation::fromJson(
                Json{{"id", id}, {"is_group", group}, {"is_self", self}, {"participants", participants}});
        };
        // Of the five entries g1 and n1 drop out and the second c1 repeats the first, which leaves
        // c1 and c2 in the list's order.
        const QList<Conversation> list{conversation("c1"), conversation("g1", true), conversation("n1", false, true),
                                       conversation("c2"), conversation("c1")};
        // The set is filled by the call and read by the next one, so the caller has to keep it
        // between calls. With a new set each time the same conversations would be warmed again.
        QSet<QString> tried;
        const QList<dm::PreviewWarmUp> first = dm::previewWarmUps(list, QStringLiteral("me"), tried);
        QCOMPARE(first.size(), 2);
        QCOMPARE(first[0].conversation.id(), QStringLiteral("c1"));
        QCOMPARE(first[0].peerId, QStringLiteral("u2"));
        QCOMPARE(first[1].conversation.id(), QStringLiteral("c2"));
        QVERIFY(dm::previewWarmUps(list, QStringLiteral("me"), tried).isEmpty());
        // c1 was already tried for "me", yet it comes back for another user: the user is part of
        // what the set remembers.
        QCOMPARE(dm::previewWarmUps({conversation("c1")}, QStringLiteral("other"), tried).size(), 1);
    }

    void messageFrames()
    {
        QFETCH(QString, frame);
        QFETCH(QString, read);
        const std::optional<DmMessage> m = dm::messageOfFrame(Json::parse(frame.toStdString()), QStringLiteral("c1"));
        // No message and an expected empty id compare equal, so one line serves both the read and
        // the dropped rows.
        QCOMPARE(m ? m->id() : QString(), read);
    }

    void tempIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("temp");
        // Two forms count as temporary: the prefix, even with nothing after it, and an id made of
        // digits alone. The prefix is matched with its case, and an empty id is not temporary.
        QTest::newRow("temp prefix") << "temp_123_0" << true;
        QTest::newRow("prefix alone") << "temp_" << true;
        QTest::newRow("digits only") << "1700000000" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("prefix in capitals") << "TEMP_1_0" << false;
        QTest::newRow("server id") << "9f1c-22" << false;
    }
    void tempIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, temp);
        QCOMPARE(isTempId(id), temp);
        // Ties the two functions together: what makeTempId builds must be recognised by isTempId,
        // or an unconfirmed send would pass for a server message. It does not depend on the row.
        QVERIFY(isTempId(makeTempId(1700000000000000, 3)));
    }

    void clientIdsAreVersionFourUuids()
    {
        // The 4 that opens the third group is the UUID version, and the 8, 9, a or b that opens
        // the fourth is the variant. \A and \z hold the match to the whole string, where $ would
        // let a trailing line break through.
        static const QRegularExpression kUuid(
            QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
        QSet<QString> seen;
        for (int i = 0; i < 64; ++i) {
            const QString id = newClientMsgId();
            QVERIFY2(kUuid.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // The set drops duplicates, so it reaches 64 only if no two of the 64 ids were equal.
        QCOMPARE(seen.size(), 64);
    }

    void reconcileRows_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QStringList>("expected");
        // Both carry client id X, so s2 takes the place of temp_1 and s1 stays in front.
        QTest::newRow("by client id") << QStringList{"s1:a", "temp_1:hi:cX,p"} << "s2:hi:cX" << QStringList{"s1", "s2"};
        // An empty client id cannot identify anything, so the equal content decides. s2 lands in
        // the first place, where temp_1 was, and not at the end.
        QTest::newRow("empty client id falls back to content")
            << QStringList{"temp_1:hi:p", "s1:b"} << "s2:hi:c" << QStringList{"s2", "s1"};
        // One incoming message confirms one send. The first match in the list is replaced and
        // temp_2 goes on waiting for its own copy; replacing both would lose a message.
        QTest::newRow("older of two equal twins")
            << QStringList{"temp_1:hi:p", "temp_2:hi:p"} << "s2:hi" << QStringList{"s2", "temp_2"};
        // The contents are equal, but the server's copy has an attachment and the pending one has
        // none, so they are different messages and s2 is appended.
        QTest::newRow("attachment presence must match")
            << QStringList{"temp_1:[Image]:p"} << "s2:[Image]:a" << QStringList{"temp_1", "s2"};
        // A client id that is present and unknown settles the matter: the equal text is no longer
        // consulted, as B was sent from somewhere else than the row with A.
        QTest::newRow("unknown client id appends despite equal content")
            << QStringList{"temp_1:hi:cA,p"} << "s2:hi:cB" << QStringList{"temp_1", "s2"};
        // s1 is neither temporary nor pending, so a second message with the same text is a new
        // message and not its confirmation.
        QTest::newRow("server message is never a twin") << QStringList{"s1:hi"} << "s2:hi" << QStringList{"s1", "s2"};
    }
    void reconcileRows()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, incoming);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(reconcile(msgs(list), msg(incoming))), expected);
    }

    void reconcileKnownIdKeepsTheList()
    {
        const QList<DmMessage> list = msgs({"s1:a", "temp_1:b:p"});
        // s1 is already in the list, so the incoming copy is ignored even though its content
        // differs; changed content does not enter the list this way.
        const QList<DmMessage> out = reconcile(list, msg("s1:changed"));
        // QList shares its data until someone writes to it, so equal data pointers prove that no
        // copy was made. Both lists are const, so reading them here does not detach them either.
        QVERIFY(out.constData() == list.constData()); // the very same list, nothing copied
        QCOMPARE(out.first().content(), QStringLiteral("a"));
    }

    void mergeLoaded_data()
    {
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QStringList>("keep");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing kept") << QStringList{"s1:a"} << QStringList{} << QStringList{"s1"};
        // The loaded s1 has client id X like the kept temp_1, so the send is known to have arrived
        // and its temporary row is dropped instead of showing twice.
        QTest::newRow("confirmed by client id")
            << QStringList{"s1:a:cX"} << QStringList{"temp_1:a:cX,p"} << QStringList{"s1"};
        // Y is not among the loaded client ids and temp_2 has none, so both stay, behind the page
        // and in their old order. A failed send is kept just like a pending one.
        QTest::newRow("unconfirmed stays after the page")
            << QStringList{"s1:a:cX"} << QStringList{"temp_1:b:cY,p", "temp_2:c:f"}
            << QStringList{"s1", "temp_1", "temp_2"};
        // With empty client ids the message ids decide: temp_2 is in the loaded page and is
        // dropped from the kept ones, temp_1 is not and goes to the end.
        QTest::newRow("empty client id kept unless its id loaded")
            << QStringList{"temp_2:x"} << QStringList{"temp_1:a:c,p", "temp_2:x:c,p"}
            << QStringList{"temp_2", "temp_1"};
    }
    void mergeLoaded()
    {
        QFETCH(QStringList, loaded);
        QFETCH(QStringList, keep);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(mergeLoadedMessages(msgs(loaded), msgs(keep))), expected);
    }

    // Pending with an entry nobody sends is resent; one a worker still holds is left to it; pending
    // without an entry is lost; failed with an entry is retried; own and server messages are skipped.
    void inheritedSends()
    {
        DmOutbox outbox;
        // temp_3 and temp_5 are left out on purpose: they are the pending and the failed message
        // without an entry.
        for (const char *id : {"temp_1", "temp_2", "temp_4", "temp_6"})
            outbox.put(entry(QString::fromLatin1(id)));
        // The first hold succeeds and marks temp_6 as being sent, which keeps it out of the first
        // plan below.
        QVERIFY(outbox.hold(QStringLiteral("temp_6")));
        QVERIFY(!outbox.hold(QStringLiteral("temp_6"))); // one sender at a time
        const QList<DmMessage> list =
            msgs({"s1:a", "temp_1:b:p", "temp_2:c:f", "temp_3:d:p", "temp_4:e:p", "temp_5:f:f", "temp_6:g:p"});
        // The set names the view's own sends, here temp_4. It is pending with an entry, so without
        // the set it would be sent a second time. temp_5, failed and without an entry, ends up in
        // none of the three lists.
        const InheritedSends plan = planInheritedSends(list, {QStringLiteral("temp_4")}, outbox);
        QCOMPARE(tempIdsOf(plan.resend), QStringList{"temp_1"});
        QCOMPARE(tempIdsOf(plan.retry), QStringList{"temp_2"});
        QCOMPARE(plan.lostIds, QStringList{"temp_3"});
        // Once released, temp_6 is a pending send that nobody works on, and the same messages now
        // give a plan that resends it after temp_1, in the list's order.
        outbox.release(QStringLiteral("temp_6"));
        QCOMPARE(tempIdsOf(planInheritedSends(list, {QStringLiteral("temp_4")}, outbox).resend),
                 (QStringList{"temp_1", "temp_6"}));
    }

    void attachmentPlans_data()
    {
        using K = crypto::ConvKeyState::Kind;
        // The kind travels through the table as an int and is cast back to the enum in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<QString>("plan"); // "plain", "sealed", "reupload" or the block reason
        // Without a peer the send is blocked whatever the attachment is, so the sealed and the
        // plain row expect the same reason.
        QTest::newRow("no peer, sealed") << int(K::noPeer) << true << "no one else is in this conversation";
        QTest::newRow("no peer, plain") << int(K::noPeer) << false << "no one else is in this conversation";
        // A sealed file is of no use without a conversation key to pass its secrets on, so it is
        // blocked; the plain file further down may travel in the same key state.
        QTest::newRow("not applicable, sealed")
            << int(K::notApplicable) << true << "sealed attachment, no conversation key";
        QTest::newRow("peer not ready, sealed")
            << int(K::peerNotReady) << true << "sealed attachment, no conversation key";
        QTest::newRow("not applicable, plain") << int(K::notApplicable) << false << "plain";
        QTest::newRow("peer changed") << int(K::peerChanged) << false << "peer key changed";
        QTest::newRow("blocked keeps its reason") << int(K::blocked) << true << "locked out";
        QTest::newRow("ready, sealed") << int(K::ready) << true << "sealed";
        // The conversation has a key but the file was uploaded unsealed, so it can go neither as
        // it is nor as sealed and must be uploaded again.
        QTest::newRow("ready, plain upload") << int(K::ready) << false << "reupload";
    }
    void attachmentPlans()
    {
        QFETCH(int, kind);
        QFETCH(bool, sealed);
        QFETCH(QString, plan);
        crypto::ConvKeyState state = crypto::ConvKeyState::of(crypto::ConvKeyState::Kind(kind));
        // Set for every row, although just the blocked one may show it. The other block rows
        // expect their own texts, which proves that this reason is not picked up for them.
        state.reason = QStringLiteral("locked out");
        const AttachmentPlan out =
            resolveAttachmentPlan(state, sealed ? PendingEncState::sealed : PendingEncState::plaintextNoKey);
        // Names the alternative the variant holds. The last branch takes BlockSend for granted;
        // std::get would throw if the variant held something else.
        const QString name = std::holds_alternative<SendPlaintext>(out) ? QStringLiteral("plain")
                             : std::holds_alternative<SendSealed>(out)  ? QStringLiteral("sealed")
                             : std::holds_alternative<Reupload>(out)    ? QStringLiteral("reupload")
                                                                        : std::get<BlockSend>(out).reason;
        QCOMPARE(name, plan);
    }

    void uploadExtensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::newRow("lower-cased") << "Photo.JPG"
                                     << "jpg";
        // A name without a dot falls back to jpg, while a dot followed by something unusable gives
        // bin. The two fallbacks must not be merged.
        QTest::newRow("no dot") << "photo"
                                << "jpg";
        QTest::newRow("last dot wins") << "a.tar.gz"
                                       << "gz";
        // Eight characters is the longest extension that is kept; the ninth in the next row turns
        // the whole extension into bin and does not cut it short.
        QTest::newRow("eight characters") << "a.abcdefgh"
                                          << "abcdefgh";
        QTest::newRow("nine characters") << "a.abcdefghi"
                                         << "bin";
        // What follows the last dot is "/x". The slash is not allowed, so no part of a path can
        // get into the upload's extension.
        QTest::newRow("path in the extension") << "a.png/../../x"
                                               << "bin";
        QTest::newRow("empty after the dot") << "a."
                                             << "bin";
        QTest::newRow("not ascii") << "a.p\u00e9g"
                                   << "bin";
    }
    void uploadExtensions()
    {
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QCOMPARE(uploadExtension(name), ext);
    }

    void uploadKinds_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("sniffed");
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<int>("kind");
        // Neither the type nor the bytes say anything in this row, so the extension alone makes it
        // audio. The next row turns that round and leaves it to the type.
        QTest::newRow("audio by extension") << "flac"
                                            << ""
                                            << "unknown" << false << int(UploadKind::audio);
        QTest::newRow("audio by type") << "bin"
                                       << "audio/x-thing"
                                       << "unknown" << false << int(UploadKind::audio);
        QTest::newRow("document") << "pdf"
                                  << ""
                                  << "unknown" << false << int(UploadKind::file);
        QTest::newRow("json type") << "bin"
                                   << "application/json"
                                   << "unknown" << false << int(UploadKind::file);
        // The flag wins over an extension and bytes that both say picture.
        QTest::newRow("video flag") << "jpg"
                                    << ""
                                    << "jpeg" << true << int(UploadKind::video);
        // The bytes alone make this a video, with a neutral extension, no type and the flag unset.
        QTest::newRow("sniffed mp4") << "bin"
                                     << ""
                                     << "mp4" << false << int(UploadKind::video);
        QTest::newRow("picture") << "png"
                                 << "image/png"
                                 << "png" << false << int(UploadKind::image);
        // What no list claims goes as a file; a picture is told by its bytes, type or name.
        QTest::newRow("pdf by its type") << "bin"
                                         << "application/pdf"
                                         << "unknown" << false << int(UploadKind::file);
        QTest::newRow("text file") << "conf"
                                   << "text/plain"
                                   << "unknown" << false << int(UploadKind::file);
        QTest::newRow("unknown binary") << "bin"
                                        << "application/octet-stream"
                                        << "unknown" << false << int(UploadKind::file);
        QTest::newRow("unknown type, no mime") << "dat"
                                               << ""
                                               << "unknown" << false << int(UploadKind::file);
        // Recognised bytes outweigh the general type application/octet-stream, which on its own
        // leads to a file in the row of the unknown binary.
        QTest::newRow("picture by its bytes") << "bin"
                                              << "application/octet-stream"
                                              << "jpeg" << false << int(UploadKind::image);
        QTest::newRow("picture by its type") << "bin"
                                             << "image/webp"
                                             << "unknown" << false << int(UploadKind::image);
        QTest::newRow("picture by its name") << "heic"
                                             << ""
                                             << "unknown" << false << int(UploadKind::image);
    }
    void uploadKinds()
    {
        QFETCH(QString, ext);
        QFETCH(QString, mime);
        QFETCH(QString, sniffed);
        QFETCH(bool, isVideo);
        QFETCH(int, kind);
        // Compared as ints, so a failing row prints the numbers of both kinds.
        QCOMPARE(int(uploadKindFor(ext, mime, sniffed, isVideo)), kind);
    }
};

VEBRIN_TEST(TestDmRules)
#include "dm_rules_test.moc"
