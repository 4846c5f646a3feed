#include "core/dm/dm_call_text.h"

#include <algorithm>

#include "core/l10n/translations.h"

namespace dm {

namespace {
constexpr double kPanelShare = 0.45;
constexpr int kPanelMinPx = 220;
constexpr int kPanelMaxPx = 520;
constexpr int kConversationMinPx = 300; // kept for the conversation under the panel
} // namespace

QString formatCallDuration(std::chrono::seconds duration)
{
    const qint64 s = std::max<qint64>(0, duration.count());
    if (s < 60)
        return i18n::trArgs(QStringLiteral("dm_call_dur_s"), {{QStringLiteral("v"), QString::number(s)}});
    const qint64 m = s / 60;
    if (m < 60)
        return i18n::trArgs(QStringLiteral("dm_call_dur_min"), {{QStringLiteral("v"), QString::number(m)}});
    return i18n::trArgs(QStringLiteral("dm_call_dur_h"), {{QStringLiteral("h"), QString::number(m / 60)},
                                                          {QStringLiteral("m"), QString::number(m % 60)}});
}

QString callLineText(const DmMessage &message, bool mine, const QString &name)
{
    if (!message.callMissed())
        return i18n::trArgs(
            QStringLiteral("dm_call_line_lasted"),
            {{QStringLiteral("name"), name}, {QStringLiteral("duration"), formatCallDuration(message.callDuration())}});
    if (mine)
        return i18n::tr(QStringLiteral("dm_call_line_no_answer"));
    return i18n::trArgs(QStringLiteral("dm_call_line_missed"), {{QStringLiteral("name"), name}});
}

std::optional<int> callPanelHeight(int windowHeight, int availableHeight)
{
    const int h = std::clamp(int(windowHeight * kPanelShare), kPanelMinPx, kPanelMaxPx);
    if (availableHeight - h >= kConversationMinPx)
        return h;
    return std::nullopt;
}

} // namespace dm
