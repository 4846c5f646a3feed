#pragma once
// Uploads to the central service's picture store (the part the sign-in flows need now).
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

struct UploadResult
{
    std::optional<QString> error;
    std::optional<QString> key;
    std::optional<QString> url;
};

class StorageService
{
public:
    // Multipart POST "/uploads/image" with the form field "purpose". Never fails: the answer's url
    // and key, or the error ("No URL returned" when the answer has none; a transport failure and
    // any other failure are also logged).
    static QCoro::Task<UploadResult> uploadCoreImage(QByteArray bytes, QString fileName, QString contentType,
                                                     QString purpose);
};
