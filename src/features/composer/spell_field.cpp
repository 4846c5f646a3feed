#include "features/composer/spell_field.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTextBlock>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

QCoro::Task<> runSpellCheck(QPointer<SpellField> field, std::shared_ptr<SpellChecker> checker, QString text,
                            int generation)
{
    auto check = checker->check(std::move(text));
    const QList<Misspelling> found = co_await std::move(check);
    if (!field)
        co_return;
    field->apply(generation, found);
}

namespace {

QCoro::Task<> fillSuggestions(QPointer<QMenu> menu, QPointer<SpellField> field, std::shared_ptr<SpellChecker> checker,
                              QAction *before, Misspelling word)
{
    if (!field)
        co_return;
    const QString text = field->toPlainText().mid(word.start, word.length);
    auto suggest = checker->suggest(text);
    const QStringList suggestions = co_await std::move(suggest);
    if (!menu || !field)
        co_return;
    QList<QAction *> added;
    for (const QString &s : suggestions.mid(0, 5)) {
        auto *action = new QAction(s, menu);
        QObject::connect(action, &QAction::triggered, field, [field, word, text, s] {
            if (!field || field->toPlainText().mid(word.start, word.length) != text)
                return;
            QTextCursor cursor(field->document());
            cursor.setPosition(int(word.start));
            cursor.setPosition(int(word.start + word.length), QTextCursor::KeepAnchor);
            cursor.insertText(s);
        });
        added.append(action);
    }
    if (added.isEmpty()) {
        auto *none = new QAction(i18n::tr(QStringLiteral("spell_no_suggestions")), menu);
        none->setEnabled(false);
        added.append(none);
    }
    menu->insertActions(before, added);
    menu->insertSeparator(before);
}

} // namespace

SpellField::SpellField(QWidget *parent) : QPlainTextEdit(parent)
{
    const auto follow = [this](bool) {
        const auto configuration = SpellCheck::configuration();
        setChecker(configuration ? configuration->checker : nullptr);
    };
    SpellCheck::enabled().listen(this, follow);
    follow(true);
    connect(document(), &QTextDocument::contentsChanged, this, &SpellField::textEdited);
}

// Runs inside the document's own edit. Replacing the underlines there would free cursors that a
// clear() in progress still holds, so the old answer is dropped at once and the check of the new
// text starts from the event loop (once for a burst of edits).
void SpellField::textEdited()
{
    ++m_generation;
    if (m_recheckQueued)
        return;
    m_recheckQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_recheckQueued = false;
            recheck();
        },
        Qt::QueuedConnection);
}

void SpellField::setChecker(std::shared_ptr<SpellChecker> checker)
{
    m_checker = std::move(checker);
    recheck();
}

void SpellField::recheck()
{
    const int generation = ++m_generation;
    if (!m_checker || toPlainText().isEmpty()) {
        apply(generation, {});
        return;
    }
    async::detach(this, runSpellCheck(this, m_checker, toPlainText(), generation), "spell check");
}

void SpellField::apply(int generation, const QList<Misspelling> &found)
{
    if (generation != m_generation)
        return; // the text changed since this check started
    m_answered = generation;
    if (found == m_misspellings)
        return;
    m_misspellings = found;
    showUnderlines();
    Q_EMIT misspellingsChanged();
}

void SpellField::showUnderlines()
{
    QList<QTextEdit::ExtraSelection> selections;
    for (const Misspelling &m : std::as_const(m_misspellings)) {
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(document());
        s.cursor.setPosition(int(m.start));
        s.cursor.setPosition(int(m.start + m.length), QTextCursor::KeepAnchor);
        s.format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        s.format.setUnderlineColor(QColor(0xE5, 0x48, 0x4D));
        selections.append(s);
    }
    setExtraSelections(selections);
}

void SpellField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int at = cursorForPosition(event->pos()).position();
    for (const Misspelling &m : std::as_const(m_misspellings)) {
        if (at < m.start || at > m.start + m.length || !m_checker)
            continue;
        QAction *first = menu->actions().value(0);
        async::detach(menu, fillSuggestions(menu, this, m_checker, first, m), "spell suggestions");
        break;
    }
    menu->popup(event->globalPos());
}
