#pragma once
// The spell-check switch (preference "spell_check_enabled") and the spell checker that text fields
// use while it is on. Checking uses the system's Hunspell library and dictionaries when they are
// installed (loaded at run time, work done off the UI thread); without them text fields run with
// no checker.
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/base/reactive.h"

class Preferences;

class SpellChecker;

// What a text field gets to check its text: the checker for the current dictionary.
struct SpellCheckConfiguration
{
    std::shared_ptr<SpellChecker> checker;
};

class SpellCheck
{
public:
    static constexpr auto kPreferenceKey = "spell_check_enabled";

    // True until load() has run.
    static reactive::ValueNotifier<bool> &enabled();
    // Reads the preference from `prefs` (absent: true); a failure leaves `enabled` as it was.
    static void load(const Preferences &prefs);
    // Sets `enabled` at once, then writes the preference to `prefs`. True when the write held; on
    // false `enabled` keeps the new value for this run.
    static bool setEnabled(Preferences &prefs, bool value);
    // The checker for text fields: none while switched off or when no dictionary is installed.
    // Loads the dictionary on this thread when it is not loaded yet.
    static std::optional<SpellCheckConfiguration> configuration();
    // The same without waiting: the configuration when its dictionary is loaded (or none is
    // wanted), otherwise nothing yet (see `loadConfiguration`).
    static std::optional<std::optional<SpellCheckConfiguration>> readyConfiguration();
    // The configuration once its dictionary has loaded on a worker thread.
    static QCoro::Task<std::optional<SpellCheckConfiguration>> loadConfiguration();

    static void resetForTesting();
};

// One misspelt word in a text: its position in UTF-16 units.
struct Misspelling
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Misspelling &) const = default;
};

// A Hunspell dictionary.
class SpellChecker
{
public:
    ~SpellChecker();

    // The dictionary for a language code ("en", "de", "pt-BR" ...), falling back to English;
    // none when every candidate dictionary is missing. Made once per language (reading a
    // dictionary takes a tenth of a second): this waits for a load under way on a worker.
    static std::shared_ptr<SpellChecker> forLanguage(const QString &language);
    // The dictionary of a language once loaded on a worker thread; callers asking while it loads
    // share the one load.
    static QCoro::Task<std::shared_ptr<SpellChecker>> loadForLanguage(QString language);
    // Whether the language's dictionary is loaded (or known to be missing).
    static bool isLoaded(const QString &language);
    // A dictionary from explicit .aff and .dic files; none when they cannot be loaded.
    static std::shared_ptr<SpellChecker> fromFiles(const QString &affPath, const QString &dicPath);
    // Folders searched for dictionaries (/usr/share/hunspell first).
    static QStringList dictionaryDirs();

    const QString &dictionaryName() const { return m_name; }

    // Off the UI thread: the misspelt words of `text` (words split on letters, digits, apostrophes).
    QCoro::Task<QList<Misspelling>> check(QString text) const;
    QCoro::Task<QStringList> suggest(QString word) const;

    // The synchronous checks (used by the tasks above on a worker).
    bool isCorrect(const QString &word) const;
    QList<Misspelling> checkNow(const QString &text) const;
    QStringList suggestNow(const QString &word) const;

private:
    struct Handle;
    SpellChecker(std::shared_ptr<Handle> handle, QString name);
    std::shared_ptr<Handle> m_handle;
    QString m_name;
};
