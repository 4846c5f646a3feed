#pragma once
// The local service's SQLite database through Qt SQL: a schema with a version number
// (PRAGMA user_version) brought up to date by ordered migrations, and query helpers that only
// take bound parameters.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace localsvc {

class Database
{
public:
    // `path` empty: an in-memory database.
    explicit Database(const QString &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the file and runs the migrations it lacks; false with `error` set on failure.
    bool open(QString *error);
    int schemaVersion();
    static int latestVersion();

    // Runs one statement with bound parameters; throws std::runtime_error on failure.
    void exec(const QString &sql, const QVariantList &args = {});
    std::optional<QVariantMap> one(const QString &sql, const QVariantList &args = {});
    QList<QVariantMap> all(const QString &sql, const QVariantList &args = {});
    // Rows changed by the last exec.
    int changed() const { return m_changed; }

    bool transaction() { return m_db.transaction(); }
    bool commit() { return m_db.commit(); }
    bool rollback() { return m_db.rollback(); }

private:
    QSqlQuery run(const QString &sql, const QVariantList &args);

    QString m_connection;
    QString m_path;
    QSqlDatabase m_db;
    int m_changed = 0;
};

} // namespace localsvc
