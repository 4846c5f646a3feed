#pragma once
// A plain-text field that follows the spell-check setting: misspelt words get a wavy underline and
// the context menu offers the dictionary's suggestions. The dictionary is read with the first text
// to check. Checks run off the UI thread; an answer for a text that has changed meanwhile is
// dropped. The underlines are drawn over the painted text, only where the field shows it: as
// selections, each would draw every visible line again.
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

#include <memory>

#include "core/spell_check/spell_check.h"

class SpellField;
QCoro::Task<> runSpellCheck(QPointer<SpellField> field, std::shared_ptr<SpellChecker> checker, QString text,
                            int generation);

class SpellField : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit SpellField(QWidget *parent = nullptr);

    // The checker in force (none: no checking). Follows the app's setting until one is set here.
    void setChecker(std::shared_ptr<SpellChecker> checker);
    const std::shared_ptr<SpellChecker> &checker() const { return m_checker; }
    const QList<Misspelling> &misspellings() const { return m_misspellings; }
    // The check of the current text, and the newest check whose answer was applied: equal once
    // the marks belong to the text shown.
    int checkGeneration() const { return m_generation; }
    int answeredGeneration() const { return m_answered; }
    // The underlined words, each a selecting cursor that follows the edits made since.
    const QList<QTextCursor> &marks() const { return m_marks; }

Q_SIGNALS:
    void misspellingsChanged();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followSetting();
    void loadDictionaryOnceNeeded();
    void useChecker(std::shared_ptr<SpellChecker> checker);
    void textEdited();
    void recheck();
    void checkEnded(int generation, const QList<Misspelling> &found);
    void apply(int generation, const QList<Misspelling> &found);
    void showUnderlines();
    friend QCoro::Task<> runSpellCheck(QPointer<SpellField> field, std::shared_ptr<SpellChecker> checker, QString text,
                                       int generation);

    std::shared_ptr<SpellChecker> m_checker;
    QList<Misspelling> m_misspellings;
    QList<QTextCursor> m_marks;
    int m_generation = 0;
    int m_answered = 0;
    int m_followGeneration = 0;      // the setting's newest change, or a checker set by hand
    bool m_dictionaryWanted = false; // following the setting before its dictionary is read
    bool m_recheckQueued = false;
    bool m_checking = false;     // a check runs off the UI thread
    bool m_checkPending = false; // the text changed while it ran
};
