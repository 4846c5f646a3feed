#pragma once
// What a refused upload or rename of a sound tells the member: a translation key chosen by the
// answer's status and the words of its error text; a failure that is no refusal of the server is
// "soundboard_error_failed". And a length in ms as seconds with one decimal.
#include <QString>

#include <exception>

namespace soundboard {

QString uploadErrorKey(std::exception_ptr error);
QString uploadErrorKey(qint64 status, const QString &errorText);
// 2500 ms reads "2.5"; in the languages that write a decimal comma, "2,5".
QString soundboardSeconds(qint64 ms, const QString &language);

} // namespace soundboard
