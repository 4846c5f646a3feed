// Attachment kinds, placeholders, URL tests, drop filters and the MIME-to-extension table.
#include <QtTest>

#include "core/models/dm_message.h"
#include "core/utils/media/attachment_kinds.h"
#include "test_registry.h"

using namespace media;

class TestAttachmentKinds : public QObject
{
    Q_OBJECT
private slots:
    void mediaOnlyContent_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("expected");
        for (const char *p : {"[Image]", "[GIF]", "[Video]", "[Audio]", "[File]", "[Poll]"})
            QTest::newRow(p) << QString::fromLatin1(p) << true;
        QTest::newRow("lower case") << "[image]" << false;
        QTest::newRow("trailing space") << "[Image] " << false;
        QTest::newRow("text") << "hello" << false;
    }
    void mediaOnlyContent()
    {
        QFETCH(QString, content);
        QFETCH(bool, expected);
        QCOMPARE(isMediaOnlyContent(content), expected);
    }

    void labels()
    {
        QCOMPARE(attachmentContentLabel(true, true, true), QStringLiteral("[Audio]"));
        QCOMPARE(attachmentContentLabel(false, true, true), QStringLiteral("[File]"));
        QCOMPARE(attachmentContentLabel(false, false, true), QStringLiteral("[Video]"));
        QCOMPARE(attachmentContentLabel(false, false, false), QStringLiteral("[Image]"));
        QCOMPARE(attachmentLabelForKind(AttachmentKind::gif), QStringLiteral("[Image]"));
        QCOMPARE(attachmentLabelForKind(AttachmentKind::file), QStringLiteral("[File]"));
        QCOMPARE(toString(AttachmentKind::gif), QStringLiteral("AttachmentKind.gif"));
    }

    void urlTests_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("matches"); // which tests answer true: v(ideo) a(udio) f(ile) g(if)
        QTest::newRow("upper-case video with query") << "https://x/a/CLIP.MP4?sig=1"
                                                     << "v";
        QTest::newRow("video with fragment is not") << "https://x/a/clip.mp4#t=3"
                                                    << "";
        QTest::newRow("gif with query") << "https://x/a.gif?w=2"
                                        << "g";
        QTest::newRow("audio") << "https://x/a/voice.m4a"
                               << "a";
        QTest::newRow("document") << "https://x/notes.md"
                                  << "f";
        QTest::newRow("query holds the extension") << "https://x/a?name=b.mp3"
                                                   << "";
        QTest::newRow("extension without dot") << "https://x/mp4"
                                               << "";
        QTest::newRow("image") << "https://x/a.png"
                               << "";
    }
    void urlTests()
    {
        QFETCH(QString, url);
        QFETCH(QString, matches);
        QCOMPARE(isVideoUrl(url), matches.contains('v'));
        QCOMPARE(isAudioUrl(url), matches.contains('a'));
        QCOMPARE(isFileUrl(url), matches.contains('f'));
        QCOMPARE(isGifUrl(url), matches.contains('g'));
    }

    void kindFor_data()
    {
        QTest::addColumn<QString>("refMime"); // "-" for no reference
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ref gif upper case") << "IMAGE/GIF"
                                            << "https://x/a.mp4"
                                            << ""
                                            << "AttachmentKind.gif";
        QTest::newRow("ref image") << "image/png"
                                   << ""
                                   << ""
                                   << "AttachmentKind.image";
        QTest::newRow("ref video") << "video/webm"
                                   << ""
                                   << "[Audio]"
                                   << "AttachmentKind.video";
        QTest::newRow("ref audio") << "audio/ogg"
                                   << ""
                                   << ""
                                   << "AttachmentKind.audio";
        QTest::newRow("ref octet-stream ignores url") << "application/octet-stream"
                                                      << "https://x/a.mp4"
                                                      << ""
                                                      << "AttachmentKind.file";
        QTest::newRow("audio content beats video url") << "-"
                                                       << "https://x/a.mp4"
                                                       << "[Audio]"
                                                       << "AttachmentKind.audio";
        QTest::newRow("file content") << "-"
                                      << "https://x/a.png"
                                      << "[File]"
                                      << "AttachmentKind.file";
        QTest::newRow("video content") << "-"
                                       << "https://x/a"
                                       << "[Video]"
                                       << "AttachmentKind.video";
        QTest::newRow("gif url") << "-"
                                 << "https://x/a.gif?x=1"
                                 << ""
                                 << "AttachmentKind.gif";
        QTest::newRow("document url") << "-"
                                      << "https://x/a.pdf"
                                      << ""
                                      << "AttachmentKind.file";
        QTest::newRow("anything else") << "-"
                                       << "https://x/a"
                                       << "hello"
                                       << "AttachmentKind.image";
    }
    void kindFor()
    {
        QFETCH(QString, refMime);
        QFETCH(QString, url);
        QFETCH(QString, content);
        QFETCH(QString, expected);
        AttachmentRef::Parts parts;
        parts.m = refMime;
        const AttachmentRef ref(parts);
        QCOMPARE(toString(attachmentKindFor(refMime == "-" ? nullptr : &ref, url, content)), expected);
    }

    void encryptedObjectUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("expected");
        QTest::newRow("path ends .enc") << "https://cdn/x/abc.enc?sig=2" << true;
        QTest::newRow("query ends .enc") << "https://cdn/x/abc?f=a.enc" << false;
        QTest::newRow("unparsable upper case") << "http://[bad/x.ENC" << true;
        QTest::newRow("plain") << "https://cdn/x/abc.png" << false;
    }
    void encryptedObjectUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, expected);
        QCOMPARE(isEncryptedObjectUrl(url), expected);
    }

    void dropFilters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");     // "-" for none
        QTest::addColumn<QString>("accepted"); // A(llowed) F(ile) U (audio) V(ideo)
        QTest::newRow("pdf by extension") << "Report.PDF"
                                          << "-"
                                          << "AF";
        QTest::newRow("zip refused") << "a.zip"
                                     << "-"
                                     << "";
        QTest::newRow("mime is case-sensitive") << "picture"
                                                << "Image/png"
                                                << "";
        QTest::newRow("image mime") << "picture"
                                    << "image/png"
                                    << "A";
        QTest::newRow("heic by extension") << "x.heic"
                                           << "-"
                                           << "A";
        QTest::newRow("text mime is a file") << "x"
                                             << "text/x-c"
                                             << "AF";
        QTest::newRow("json mime") << "x"
                                   << "application/json"
                                   << "AF";
        QTest::newRow("audio by extension") << "song.FLAC"
                                            << "-"
                                            << "AU";
        QTest::newRow("video by mime") << "x.bin"
                                       << "video/mp4"
                                       << "AV";
        QTest::newRow("no extension") << "README"
                                      << "-"
                                      << "";
    }
    void dropFilters()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, accepted);
        const DropItem item{name, mime == "-" ? std::nullopt : std::optional<QString>(mime)};
        QCOMPARE(isAllowedDropItem(item), accepted.contains('A'));
        QCOMPARE(isFileDropItem(item), accepted.contains('F'));
        QCOMPARE(isAudioDropItem(item), accepted.contains('U'));
        QCOMPARE(isVideoDropItem(item), accepted.contains('V'));
    }

    void dropItemExtension()
    {
        QCOMPARE(dropItemExt({QStringLiteral("Archive.Tar.GZ"), std::nullopt}), QStringLiteral("gz"));
        QCOMPARE(dropItemExt({QStringLiteral("README"), std::nullopt}), QString());
    }

    void mimeToExtension_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("expected"); // "-" for none
        QTest::newRow("mixed case with charset") << " Text/Plain ; charset=UTF-8"
                                                 << "txt";
        QTest::newRow("audio mp4 with codecs") << "audio/mp4; codecs=\"mp4a.40.2\""
                                               << "m4a";
        QTest::newRow("quicktime") << "video/quicktime"
                                   << "mov";
        QTest::newRow("markdown") << "text/markdown"
                                  << "md";
        QTest::newRow("heic") << "image/heic"
                              << "-";
        QTest::newRow("octet-stream") << "application/octet-stream"
                                      << "-";
    }
    void mimeToExtension()
    {
        QFETCH(QString, mime);
        QFETCH(QString, expected);
        const auto ext = extensionForMimeType(mime);
        QCOMPARE(ext.value_or(QStringLiteral("-")), expected);
    }
};

VEBRIN_TEST(TestAttachmentKinds)
#include "attachment_kinds_test.moc"
