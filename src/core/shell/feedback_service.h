#pragma once
// Sends the user's feedback and survey ratings to the central service.
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/base/json.h"

class ApiClient;
class RewardService;

enum class FeedbackResult { sent, tooShort, failed };

// Where a feedback goes: the central service's client (none: it is not configured), nowhere in
// offgrid mode; a reward it grants is told to `rewards` while that lives.
struct FeedbackRoute
{
    std::shared_ptr<ApiClient> core;
    bool offgrid = false;
    QPointer<RewardService> rewards;
};

// Answers failed at once (a feedback that has nobody to go to).
QCoro::Task<FeedbackResult> failedFeedback();

class FeedbackService
{
public:
    // Feedback without a rating must be at least this long once trimmed.
    static constexpr qsizetype kMinMessageLength = 40;

    // Sends along `route`. Never fails: the result says which message to show.
    static QCoro::Task<FeedbackResult> send(FeedbackRoute route, QString category, QString message,
                                            std::optional<int> rating = std::nullopt,
                                            std::optional<Json> metrics = std::nullopt);
    // "<version>+<build>" of this program, or "" when unknown.
    static QString appVersion();
};
