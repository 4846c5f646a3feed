#include "core/services/storage_service.h"

#include "core/api/api_client.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"

namespace {
// The failure of an upload as a result (logged unless the service answered).
UploadResult failedUpload(std::exception_ptr error)
{
    UploadResult result;
    result.error = failureText(error);
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        result.error = e.error;
    } catch (const NetworkException &) {
        qCWarning(lcApi).noquote() << QStringLiteral("Network error in uploadCoreImage: ") +
                                          logsafe::text(*result.error);
    } catch (...) {
        qCWarning(lcApi).noquote() << QStringLiteral("Error uploading image: ") + logsafe::text(*result.error);
    }
    return result;
}

UploadResult uploadedAs(const Json &answer)
{
    const auto field = [&answer](const char *key) -> std::optional<QString> {
        if (!answer.is_object() || !answer.contains(key))
            return std::nullopt;
        const auto text = json::text(answer[key]);
        return text && !text->isEmpty() ? text : std::nullopt;
    };
    UploadResult result;
    result.url = field("url");
    result.key = field("key");
    if (!result.url)
        result.error = QStringLiteral("No URL returned");
    return result;
}
} // namespace

QCoro::Task<UploadResult> StorageService::uploadCoreImage(QByteArray bytes, QString fileName, QString contentType,
                                                          QString purpose)
{
    const std::shared_ptr<ApiClient> core = ApiConfig::coreApiPtr();
    ApiClient::Fields fields;
    fields.append({QStringLiteral("purpose"), purpose});
    const std::optional<QString> type(contentType);
    std::optional<Json> answer;
    std::exception_ptr error;
    try {
        auto task = core->uploadFile(QStringLiteral("/uploads/image"), bytes, fileName, type, fields);
        Json value = co_await std::move(task);
        answer.emplace(std::move(value));
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return failedUpload(error);
    co_return uploadedAs(*answer);
}
