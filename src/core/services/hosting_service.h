#pragma once
// The hosting state of a server hosted by the service and the data export of a suspended one,
// asked of the central service: GET "/hosting/status/{id}" and POST "/hosting/export/{id}".
// Failures (ApiException, NetworkException) reach the caller.
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/base/json_fwd.h"
#include "core/models/hosting_status.h"

class ApiClient;

// A prepared data export: where to download it, its size and how long the link lives.
struct HostingExport
{
    QString downloadUrl;
    qint64 sizeBytes = 0;
    qint64 expiresInSeconds = 0;

    // Missing keys give the empty text and 0; a key of another kind throws RecordParseError.
    static HostingExport fromJson(const Json &object);
    bool operator==(const HostingExport &) const = default;
};

namespace hosting {

QCoro::Task<HostingStatus> status(std::shared_ptr<ApiClient> core, QString serverId);
QCoro::Task<HostingExport> exportData(std::shared_ptr<ApiClient> core, QString serverId);

} // namespace hosting
