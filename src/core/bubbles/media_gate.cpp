/*
 * Picks out the sealed attachments that get a card and words the card's title and subtitle. The
 * functions keep no state: their results depend on the arguments and the translations.
 */
#include "core/bubbles/media_gate.h"

#include "core/l10n/translations.h"
#include "core/utils/media/attachment_kinds.h"

namespace bubbles {

namespace {

constexpr int kGateUnitSteps = 3; // B -> KB -> MB -> GB

} // namespace

// The result points into `input`, so it must not be used after that input is gone or its file
// replaced. A missing or empty fk gives null.
const AttachmentRef *sealedMediaOf(const BubbleInput &input)
{
    if (!input.sealedFile || !input.sealedFile->fk() || input.sealedFile->fk()->isEmpty())
        return nullptr;
    const AttachmentKind kind = media::attachmentKindFor(&*input.sealedFile, QString());
    return kind == AttachmentKind::audio || kind == AttachmentKind::video ? &*input.sealedFile : nullptr;
}

bool gateIsAudio(const AttachmentRef &ref, const QString &address)
{
    return media::attachmentKindFor(&ref, address) == AttachmentKind::audio;
}

QString gateTitle(const AttachmentRef &ref, bool audio)
{
    if (!ref.n().isEmpty())
        return ref.n();
    return i18n::tr(audio ? QStringLiteral("e2ee_media_audio") : QStringLiteral("e2ee_media_video"));
}

QString gateSizeText(qint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB"};
    double size = double(bytes);
    int unit = 0;
    // 1536 bytes take one step and read "1.5 KB". The step limit keeps the index inside `units`,
    // so 5120 GB stays "5120.0 GB".
    while (size >= 1024 && unit < kGateUnitSteps) {
        size /= 1024;
        ++unit;
    }
    const QString figure = unit == 0 ? QString::number(bytes) : QString::number(size, 'f', 1);
    return figure + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString gateSubtitle(GateStage stage, qint64 size)
{
    switch (stage) {
    case GateStage::failed:
        return i18n::tr(QStringLiteral("e2ee_file_failed"));
    case GateStage::loading:
        return i18n::tr(QStringLiteral("e2ee_file_decrypting"));
    case GateStage::idle:
    case GateStage::ready:
        break;
    }
    const QString tap = i18n::tr(QStringLiteral("e2ee_media_tap_to_play"));
    // A size of 0 or less is left out of the line.
    if (size < 1)
        return tap;
    return tap + QStringLiteral(" \u00B7 ") + gateSizeText(size);
}

} // namespace bubbles
