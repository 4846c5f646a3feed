#pragma once
// The two failures of the encryption code: malformed or unsupported input (a message text), and a
// seal that does not open (a label naming what failed to open).
#include <QByteArray>
#include <QString>

#include <exception>

namespace crypto {

class EnvelopeException : public std::exception
{
public:
    explicit EnvelopeException(QString message);
    QString message;
    // "EnvelopeException: " and the message.
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

class DecryptionFailure : public std::exception
{
public:
    explicit DecryptionFailure(QString label = {});
    QString label;
    // "DecryptionFailure", then ": " and the label when there is one.
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

} // namespace crypto
