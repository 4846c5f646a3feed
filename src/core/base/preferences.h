#pragma once
// The key-value preferences store: one JSON object in a file, written atomically on every change.
// Secrets never go here; they belong in the secret store.
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "core/base/json.h"

class Preferences
{
public:
    // Opens (does not create) the store at `filePath`; a missing file is an empty store.
    explicit Preferences(QString filePath);

    const QString &filePath() const { return m_path; }

    std::optional<Json> value(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    // True only for a stored JSON true.
    bool flag(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    // Each write is saved at once; false (and the value not kept) when the file cannot be written.
    bool setValue(const QString &key, const Json &value);
    bool remove(const QString &key);

    // Re-reads the file so that values another running instance wrote become visible.
    // False when the file exists but cannot be read or is not one JSON object.
    bool reload();

    // The current application context's store (by default in the user's config folder); tests
    // build a context with their own (testsupport::SessionFixture).
    static Preferences &instance();
    static void setInstance(std::shared_ptr<Preferences> prefs);
    static QString defaultPath();

private:
    bool save(const Json &data);

    QString m_path;
    Json m_data = Json::object();
};
