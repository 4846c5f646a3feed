#pragma once
// Deployment settings from the environment file (".env"), the installation's device id and the
// platform key. Setting values can be secrets: they are never logged.
#include <QHash>
#include <QString>
#include <QStringList>

// A setting of the environment file, trimmed; "" when the file was not loaded or lacks the key.
QString env(const QString &key);

class Preferences;

class EnvFile
{
public:
    // Parses the text of an environment file (first definition of a key wins).
    static QHash<QString, QString> parse(const QString &text);

    // Loads the first file found among candidatePaths(); false (every setting then reads "")
    // when none exists or the one found is empty.
    static bool load();
    static bool loadFrom(const QString &path);
    // Where the file is looked for, in order: $VEBRIN_ENV_FILE, ".env" beside the program, then
    // ".env" in the user's config folder.
    static QStringList candidatePaths();
    static bool loaded();

    // Tests: replace (or with an empty optional, unload) the settings.
    static void setForTesting(const QHash<QString, QString> &values);
    static void unload();
};

// 32 lower-case hex digits, made once from a secure random source and kept in `prefs` under
// "push_device_id".
QString installDeviceId(Preferences &prefs);
// "linux" on this platform.
QString installPlatformKey();
