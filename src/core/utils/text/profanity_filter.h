#pragma once
// The optional swear-word mask of displayed messages. The switch belongs to this device (not to
// the account): the app's (AppContext::profanityFilter()); message views listen to `enabled()`
// and re-draw when it changes. The mask itself is a pure function.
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
    reactive::ValueNotifier<bool> &enabled() { return m_enabled; }

    // Start-up: publishes the switch stored in `prefs` (off when absent or unreadable).
    QCoro::Task<> restore(const Preferences &prefs);
    // Publishes `on` at once, then stores it in `prefs` (true) or removes the key (off). True when
    // the store held; on false the published value stays for this run.
    QCoro::Task<bool> setEnabled(Preferences &prefs, bool on);

    // Every word (a run of letters, single hyphens allowed between runs) that is a swear word is
    // replaced by as many "*" as it has code points; everything else is left as it is.
    static QString mask(const QString &text);
    // The word, lower-cased, is in the whole-word table, begins with a word-start stem or holds
    // an anywhere stem.
    static bool isSwearWord(const QString &word);

private:
    reactive::ValueNotifier<bool> m_enabled{false};
};
