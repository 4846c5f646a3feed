// The stereo Opus rewrites of session descriptions on arbitrary text: none may fail, and each
// applied to its own output must change nothing. Input: one byte of switches, then the remote
// text; after a 0x1F byte the local text; after a second 0x1F the marked track ids, separated
// by 0x1E.
#include <QSet>
#include <QString>

#include "core/media/plugin/sdp_stereo.h"
#include "fuzz_support.h"

namespace {
enum Switch : uint8_t {
    kRawUtf16 = 1,
    kCrlf = 2, // "\n" in the texts becomes "\r\n"
};

QString textOf(const QByteArray &bytes, uint8_t switches)
{
    QString text = fuzzing::textOf(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()),
                                   switches & kRawUtf16);
    if (switches & kCrlf)
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

void idempotent(const QString &once, const QString &twice)
{
    if (once != twice)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return 0;
    const uint8_t switches = data[0];
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split('\x1F');
    const QString remote = textOf(parts.value(0), switches);
    const QString local = textOf(parts.value(1), switches);
    QSet<QString> ids;
    if (parts.size() > 2)
        for (const QByteArray &id : parts[2].split('\x1E'))
            if (!id.isEmpty())
                ids.insert(QString::fromUtf8(id));

    const QString offer = media::sdpWithStereoOpus(remote, ids);
    idempotent(offer, media::sdpWithStereoOpus(offer, ids));
    if (ids.isEmpty() && offer != remote)
        __builtin_trap(); // nothing marked: byte for byte

    const QString answer = media::sdpAnswerWithStereoOpus(remote, local, ids);
    idempotent(answer, media::sdpAnswerWithStereoOpus(answer, local, ids));

    const QString receiving = media::sdpAnswerReceivingStereoOpus(remote);
    idempotent(receiving, media::sdpAnswerReceivingStereoOpus(receiving));

    // The marked sections of the local text keep their mids through the offer rewrite.
    if (media::opusStereoMids(local, ids) != media::opusStereoMids(media::sdpWithStereoOpus(local, ids), ids))
        __builtin_trap();
    return 0;
}
