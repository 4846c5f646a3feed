/*
 * Runs the listing editor's questions as plain state: the open step, the furthest step reached,
 * the answers and whether a save is running. Data comes in through loaded(), which stores the
 * catalogue, playtime and detected games that suggestions(), minutesFor() and languageNote() read
 * later. User input goes through toggle(), next() and goTo(), and the text and button methods
 * derive their result from that state on every call. A save is bracketed by beginSave() and then
 * saveFailed() or saveDone().
 */
#include "core/people/setup_rules.h"

#include "core/l10n/translations.h"

namespace people {

Facet facetOfStep(int i)
{
    return i <= 0 ? Facet::lang : i == 1 ? Facet::game : Facet::interest;
}

// The two lists are paired by index, so an entry without a partner in the other list is dropped.
// The first label match ends the inner loop, so a playtime game yields at most one answer.
QList<Answer> detectedGames(const QList<Playtime> &playtime, const QList<QList<Answer>> &catalogueAnswers)
{
    QList<Answer> out;
    for (qsizetype i = 0; i < playtime.size() && i < catalogueAnswers.size(); ++i) {
        const Playtime &p = playtime.at(i);
        for (const Answer &entry : catalogueAnswers.at(i)) {
            if (entry.label().compare(p.game, Qt::CaseInsensitive) == 0) {
                out.append(Answer(entry.slug(), entry.label(), p.minutes));
                break;
            }
        }
    }
    return out;
}

// Jumps stop at m_furthest, so a question that next() has not opened yet cannot be skipped to.
// With m_furthest 1, goTo(2) is refused and goTo(0) works from step 1.
bool SetupSteps::goTo(int i)
{
    if (i < 0 || i >= kSetupSteps || i > m_furthest || i == m_step)
        return false;
    m_step = i;
    return true;
}

void SetupSteps::next()
{
    if (m_step >= kSetupSteps - 1)
        return;
    ++m_step;
    // Going forward again after a jump back keeps the furthest step: from step 0 with m_furthest
    // 2, the step becomes 1 and m_furthest stays 2.
    m_furthest = std::max(m_furthest, m_step);
}

void SetupSteps::loaded(const QList<Answer> &langCatalogue, const QList<Playtime> &playtime,
                        const QList<Answer> &detected, const QString &appLanguage)
{
    m_langCatalogue = langCatalogue;
    m_playtime = playtime;
    m_detected = detected;
    // The catalogue and playtime above are stored in every case, but existing answers are left
    // alone, so a late load does not overwrite what the user already picked.
    if (m_listed || !m_answers.isEmpty())
        return;
    QList<Answer> langs;
    for (const Answer &a : langCatalogue)
        if (a.slug() == appLanguage)
            langs.append(a);
    m_answers = m_answers.copyWith({langs, detected, QList<Answer>{}});
}

QList<Answer> SetupSteps::suggestions() const
{
    QList<Answer> out;
    for (const Answer &a : m_detected)
        if (!m_answers.contains(Facet::game, a.slug()))
            out.append(a);
    return out;
}

qint64 SetupSteps::minutesFor(const QString &label) const
{
    for (const Playtime &p : m_playtime)
        if (p.game.compare(label, Qt::CaseInsensitive) == 0)
            return p.minutes;
    return 0;
}

void SetupSteps::toggle(Facet facet, const Answer &answer)
{
    Answer picked = answer;
    // A game with a weight, such as a detected one, keeps it. One without is looked up by label
    // and gets 0 when it was not played.
    if (facet == Facet::game && answer.weight() < 1)
        picked = Answer(answer.slug(), answer.label(), minutesFor(answer.label()));
    m_answers = m_answers.toggle(facet, picked);
    m_error.reset();
}

QString SetupSteps::summary(Facet facet) const
{
    QStringList labels;
    for (const Answer &a : m_answers.listFor(facet))
        labels.append(a.label());
    return labels.isEmpty() ? i18n::tr(QStringLiteral("people_step_nothing")) : labels.join(QStringLiteral(", "));
}

QString SetupSteps::languageNote(const QString &appLanguage) const
{
    for (const Answer &a : m_langCatalogue) {
        if (a.slug() != appLanguage)
            continue;
        // The note follows the current answers, so it switches as the app language is toggled. An
        // app language missing from the catalogue, or a catalogue not loaded yet, gives an empty
        // note.
        const QString key = m_answers.contains(Facet::lang, a.slug()) ? QStringLiteral("people_lang_prefilled")
                                                                       : QStringLiteral("people_lang_removed");
        return i18n::trArgs(key, {{QStringLiteral("lang"), a.label()}});
    }
    return {};
}

QString SetupSteps::statusLine() const
{
    if (m_answers.langs().isEmpty())
        return i18n::tr(QStringLiteral("people_status_need_lang"));
    // Equal counts mean that languages are the only answers, for example 2 in total and 2
    // languages.
    if (m_answers.total() == m_answers.langs().size())
        return i18n::tr(QStringLiteral("people_status_thin"));
    return i18n::trArgs(QStringLiteral("people_status_matching"), {{QStringLiteral("n"), QString::number(m_answers.total())}});
}

QString SetupSteps::question(int i) const
{
    static const char *const keys[] = {"people_q_langs", "people_q_games", "people_q_interests"};
    // The table needs one key per step, as the index is clamped by kSetupSteps and not by the
    // table's own size.
    return i18n::tr(QLatin1String(keys[std::clamp(i, 0, kSetupSteps - 1)]));
}

QString SetupSteps::hint(int i) const
{
    static const char *const keys[] = {"people_required", "people_optional", "people_optional_curated"};
    return i18n::tr(QLatin1String(keys[std::clamp(i, 0, kSetupSteps - 1)]));
}

QString SetupSteps::primaryKey() const
{
    if (!primarySaves())
        return QStringLiteral("people_step_continue");
    return m_listed ? QStringLiteral("people_cta_save") : QStringLiteral("people_cta_list");
}

bool SetupSteps::primaryEnabled() const
{
    if (m_saving)
        return false;
    // Without a language the button is off on the language step, and on every step once it saves.
    // Continue on the game step stays available.
    return !(m_answers.langs().isEmpty() && (primarySaves() || m_step == 0));
}

// After true the caller must end the save with saveFailed() or saveDone(), since m_saving blocks
// both the button and another save until then.
bool SetupSteps::beginSave()
{
    if (m_answers.langs().isEmpty() || m_saving)
        return false;
    m_saving = true;
    m_error.reset();
    return true;
}

void SetupSteps::saveFailed()
{
    m_saving = false;
    m_error = i18n::tr(QStringLiteral("people_save_failed"));
}

} // namespace people
