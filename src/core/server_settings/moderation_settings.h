#pragma once
// The moderation tab's values of a server's settings document: the automatic spam limit, the
// length of its timeout and the guest auto-kick, with the choices their pickers offer and what a
// save sends. Pure rules.
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/services/community/server_service.h"

namespace server_settings {

// What the server accepts for each value.
inline constexpr qint64 kSpamRateMost = 60;
inline constexpr qint64 kSpamTimeoutLeast = 60;
inline constexpr qint64 kSpamTimeoutMost = 604800;
inline constexpr qint64 kAutokickDaysMost = 365;

struct ModerationSettings
{
    qint64 spamMaxPerMinute = 0; // 0: no limit
    qint64 spamTimeoutSeconds = 300;
    qint64 guestAutokickDays = 0; // 0: never

    // The values of a settings document; a missing, mistyped or unread document gives the
    // defaults.
    static ModerationSettings fromDocument(const std::optional<Json> &document);
    friend bool operator==(const ModerationSettings &, const ModerationSettings &) = default;
};

// One entry of a picker: its value and its label.
struct ChoiceEntry
{
    qint64 value = 0;
    QString label;
    friend bool operator==(const ChoiceEntry &, const ChoiceEntry &) = default;
};

// The choices of each picker in their order. A stored value that is not one of them comes last
// as an extra entry, so the picker always shows what the server holds.
QList<ChoiceEntry> spamRateChoices(qint64 stored);
QList<ChoiceEntry> spamTimeoutChoices(qint64 stored);
QList<ChoiceEntry> guestAutokickChoices(qint64 stored);

// The spam limit and its timeout, sent together, each held within what the server accepts.
ServerSettingsPatch spamSaveBody(const ModerationSettings &settings);
// The auto-kick alone.
ServerSettingsPatch autokickSaveBody(qint64 days);

} // namespace server_settings
