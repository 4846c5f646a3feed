#pragma once
// The listing editor's three questions without widgets: which step is open and which can be
// reopened, the answers being edited with the playtime weights of games, the pre-fill of a first
// listing, and the texts and the primary button the editor shows.
#include <QList>
#include <QString>

#include <optional>

#include "core/models/person.h"

namespace people {

inline constexpr int kSetupSteps = 3;
inline constexpr int kLanguageCatalogueLimit = 32;
inline constexpr int kDetectLimit = 5;

struct Playtime
{
    QString game;
    qint64 minutes = 0;
};

// The games of `catalogueAnswers[i]` (the catalogue's reply for playtime game i) whose label is
// the game's name, case ignored, with the minutes as weight.
QList<Answer> detectedGames(const QList<Playtime> &playtime, const QList<QList<Answer>> &catalogueAnswers);

class SetupSteps
{
public:
    SetupSteps(bool listed, PersonAnswers answers)
        : m_listed(listed), m_furthest(listed ? kSetupSteps - 1 : 0), m_answers(std::move(answers))
    {}

    int step() const { return m_step; }
    int furthest() const { return m_furthest; }
    bool listed() const { return m_listed; }
    const PersonAnswers &answers() const { return m_answers; }
    const std::optional<QString> &error() const { return m_error; }
    bool saving() const { return m_saving; }

    bool reached(int i) const { return i >= 0 && i <= m_furthest; }
    // Opens step i when it was reached; false when nothing changed.
    bool goTo(int i);
    void next();

    // The loaded language catalogue, playtime and detected games; a first listing without
    // answers is pre-filled with the app language and the detected games.
    void loaded(const QList<Answer> &langCatalogue, const QList<Playtime> &playtime, const QList<Answer> &detected,
                const QString &appLanguage);
    const QList<Answer> &langCatalogue() const { return m_langCatalogue; }
    const QList<Answer> &detected() const { return m_detected; }
    // Detected games not picked, in detection order.
    QList<Answer> suggestions() const;

    // Adds or removes an answer (a game without weight takes its playtime) and clears the error.
    void toggle(Facet facet, const Answer &answer);
    qint64 minutesFor(const QString &label) const;

    // The labels of the facet's answers joined, or "Nothing picked".
    QString summary(Facet facet) const;
    QString languageNote(const QString &appLanguage) const;
    QString statusLine() const;
    QString question(int i) const;
    QString hint(int i) const;

    // The primary button: saving once the last step was reached, else Continue.
    bool primarySaves() const { return m_furthest == kSetupSteps - 1; }
    QString primaryKey() const;
    bool primaryEnabled() const;
    bool showsNextQuestion() const { return primarySaves() && m_step < kSetupSteps - 1; }
    bool showsBack() const { return m_step > 0; }

    // A save may start: a language is picked and none runs.
    bool beginSave();
    void saveFailed();
    void saveDone() { m_saving = false; }

private:
    bool m_listed;
    int m_step = 0;
    int m_furthest;
    PersonAnswers m_answers;
    QList<Answer> m_langCatalogue;
    QList<Playtime> m_playtime;
    QList<Answer> m_detected;
    std::optional<QString> m_error;
    bool m_saving = false;
};

Facet facetOfStep(int i);

} // namespace people
