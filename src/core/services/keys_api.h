#pragma once
// The client of the central service's encryption endpoints: the own published identity, other
// users' identities, devices, the identity backup, the opt-out switch and a conversation's wrapped
// keys. No call raises: each answers a KeysResult, which tells "no such key" (absent) from a
// conflict, from encryption switched off on the service (disabled) and from any other failure.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/json.h"

class ApiClients;
class AppModeState;

enum class KeysKind { ok, absent, conflict, disabled, unavailable };

template <typename T> struct KeysResult
{
    KeysKind kind = KeysKind::unavailable;
    std::optional<T> value;       // with ok
    QString reason;               // with unavailable
    std::optional<qint64> status; // with unavailable, when the server answered

    bool ok() const { return kind == KeysKind::ok; }
};

struct IdentityKeyRecord
{
    QString keyId;
    QString identityPub; // Base64 of the 65-byte blob
    bool optedOut = false;
    static IdentityKeyRecord fromJson(const Json &json);
    bool operator==(const IdentityKeyRecord &) const = default;
};

struct UserKeysLookup
{
    QHash<QString, IdentityKeyRecord> keys; // by user id
    QStringList missing;
};

struct DeviceRecord
{
    QString deviceId;
    std::optional<QString> label;
    std::optional<QString> platform;
    std::optional<QString> lastSeen;
    static DeviceRecord fromJson(const Json &json);
};

struct IdentityBackupRecord
{
    QString blob;
    static IdentityBackupRecord fromJson(const Json &json);
};

struct MyConversationKey
{
    qint64 keyEpoch = 0;
    QString recipientKeyId;
    QString wrappedKey;
    QString createdBy;
    static MyConversationKey fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const MyConversationKey &) const = default;
};

struct PeerConversationKey
{
    qint64 keyEpoch = 0;
    std::optional<QString> userId;         // whose copy it is, when the service says
    std::optional<QString> recipientKeyId; // the identity key it was wrapped to, when the service says
    static PeerConversationKey fromJson(const Json &json);
};

struct ConversationKeys
{
    QList<MyConversationKey> mine;
    QList<PeerConversationKey> peers;
    static ConversationKeys fromJson(const Json &json);
};

struct ConversationKeyEntry
{
    QString userId;
    QString recipientKeyId;
    QString wrappedKey;
    Json toJson() const;
};

class KeysApi : public QObject
{
public:
    static constexpr int kUserBatch = 50; // ids per /keys/users request

    KeysApi(ApiClients &api, const AppModeState &mode);

    QCoro::Task<KeysResult<IdentityKeyRecord>> getMyIdentity();
    QCoro::Task<KeysResult<IdentityKeyRecord>> putIdentity(QString identityPub, bool rotate = false);
    QCoro::Task<KeysResult<UserKeysLookup>> getUserKeys(QStringList userIds);
    QCoro::Task<KeysResult<bool>> putDevice(QString deviceId, QString platform);
    QCoro::Task<KeysResult<QList<DeviceRecord>>> listDevices();
    QCoro::Task<KeysResult<bool>> putBackup(QString blob);
    QCoro::Task<KeysResult<IdentityBackupRecord>> getBackup();
    QCoro::Task<KeysResult<bool>> setOptedOut(bool optedOut);
    QCoro::Task<KeysResult<ConversationKeys>> getConversationKeys(QString conversationId);
    QCoro::Task<KeysResult<ConversationKeys>> putConversationKeys(QString conversationId,
                                                                  QList<ConversationKeyEntry> entries, qint64 epoch);

private:
    ApiClients &m_api;
    const AppModeState &m_mode;
};
