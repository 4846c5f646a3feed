#pragma once
// The optional swear-word mask of displayed messages. The switch belongs to this device (not to
// the account); message views listen to `enabled()` and re-draw when it changes.
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/base/reactive.h"

class Preferences;

class ProfanityFilter
{
public:
    // Preferences key: present and true means masking is on.
    static constexpr auto kPreferenceKey = "chat_hide_swear_words";

    // False until restore() ran.
    static reactive::ValueNotifier<bool> &enabled();

    // Start-up: publishes the switch stored in `prefs` (off when absent or unreadable).
    static QCoro::Task<> restore(const Preferences &prefs);
    // Publishes `on` at once, then stores it in `prefs` (true) or removes the key (off). A failed
    // write is ignored: the published value stays for this run.
    static QCoro::Task<> setEnabled(Preferences &prefs, bool on);

    // Every word (a run of letters, single hyphens allowed between runs) that is a swear word is
    // replaced by as many "*" as it has code points; everything else is left as it is.
    static QString mask(const QString &text);
    // The word, lower-cased, is in the whole-word table, begins with a word-start stem or holds
    // an anywhere stem.
    static bool isSwearWord(const QString &word);

    // Tests: back to a fresh process (switch off).
    static void resetForTesting();
};
