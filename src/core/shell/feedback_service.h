#pragma once
// Sends the user's feedback and survey ratings to the central service.
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/json.h"

class AppContext;

enum class FeedbackResult { sent, tooShort, failed };

// Answers failed at once (a feedback that has nobody to go to).
QCoro::Task<FeedbackResult> failedFeedback();

class FeedbackService
{
public:
    // Feedback without a rating must be at least this long once trimmed.
    static constexpr qsizetype kMinMessageLength = 40;

    // Sends through the central service of `app`'s session. Never fails: the result says which
    // message to show. A reward it grants is told to `app`'s reward service.
    static QCoro::Task<FeedbackResult> send(AppContext &app, QString category, QString message,
                                            std::optional<int> rating = std::nullopt,
                                            std::optional<Json> metrics = std::nullopt);
    // "<version>+<build>" of this program, or "" when unknown.
    static QString appVersion();
};
