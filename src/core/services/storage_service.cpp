#include "core/services/storage_service.h"

#include "core/api/api_client.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"

QCoro::Task<UploadResult> StorageService::uploadCoreImage(QByteArray bytes, QString fileName, QString contentType,
                                                          QString purpose)
{
    const std::shared_ptr<ApiClient> core = ApiConfig::coreApiPtr();
    std::optional<Json> answer;
    std::exception_ptr error;
    try {
        auto task = core->uploadFile(QStringLiteral("/uploads/image"), std::move(bytes), std::move(fileName),
                                     std::move(contentType), {{QStringLiteral("purpose"), purpose}});
        Json value = co_await std::move(task);
        answer.emplace(std::move(value));
    } catch (...) {
        error = std::current_exception();
    }
    UploadResult result;
    if (error) {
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
        co_return result;
    }
    const auto field = [&answer](const char *key) -> std::optional<QString> {
        if (!answer->is_object() || !answer->contains(key))
            return std::nullopt;
        const auto text = json::text((*answer)[key]);
        return text && !text->isEmpty() ? text : std::nullopt;
    };
    result.url = field("url");
    result.key = field("key");
    if (!result.url)
        result.error = QStringLiteral("No URL returned");
    co_return result;
}
