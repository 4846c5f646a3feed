#include "features/composer/spell_field.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace {

const QColor kUnderline(0xE5, 0x48, 0x4D);
constexpr qreal kWaveGap = 2;    // px below the baseline
constexpr qreal kWaveHeight = 1; // px above and below the wave's middle
constexpr qreal kWaveStep = 2;   // px from one crest to the next trough

// A zigzag from x1 to x2 around `y`.
QPainterPath wave(qreal x1, qreal x2, qreal y)
{
    if (x2 < x1)
        std::swap(x1, x2);
    QPainterPath path(QPointF(x1, y + kWaveHeight));
    bool up = true;
    for (qreal x = x1 + kWaveStep; x < x2 + kWaveStep; x += kWaveStep, up = !up)
        path.lineTo(std::min(x, x2), y + (up ? -kWaveHeight : kWaveHeight));
    return path;
}

} // namespace

QCoro::Task<> runSpellCheck(QPointer<SpellField> field, std::shared_ptr<SpellChecker> checker, QString text,
                            int generation)
{
    auto check = checker->check(std::move(text));
    const QList<Misspelling> found = co_await std::move(check);
    if (!field)
        co_return;
    field->checkEnded(generation, found);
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
    SpellCheck::enabled().listen(this, [this](bool) { followSetting(); });
    followSetting();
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

// The dictionary (several megabytes, a tenth of a second to read) is read on a worker once a
// field has text to check, and shared by every field after: a field works unchecked until then,
// so opening a conversation neither waits for it nor holds it when nothing is typed.
void SpellField::followSetting()
{
    ++m_followGeneration;
    m_dictionaryWanted = false;
    if (const auto ready = SpellCheck::readyConfiguration()) {
        useChecker(*ready ? (*ready)->checker : nullptr);
        return;
    }
    m_dictionaryWanted = true;
    loadDictionaryOnceNeeded();
}

void SpellField::loadDictionaryOnceNeeded()
{
    if (!m_dictionaryWanted || document()->isEmpty())
        return;
    m_dictionaryWanted = false;
    async::detach(
        this,
        [](QPointer<SpellField> field, int follow) -> QCoro::Task<> {
            const std::optional<SpellCheckConfiguration> loaded = co_await SpellCheck::loadConfiguration();
            // A newer change of the setting, or a checker set by hand, wins.
            if (field && field->m_followGeneration == follow)
                field->useChecker(loaded ? loaded->checker : nullptr);
        }(this, m_followGeneration),
        "loading the spelling dictionary");
}

void SpellField::setChecker(std::shared_ptr<SpellChecker> checker)
{
    ++m_followGeneration;
    m_dictionaryWanted = false;
    useChecker(std::move(checker));
}

void SpellField::useChecker(std::shared_ptr<SpellChecker> checker)
{
    m_checker = std::move(checker);
    recheck();
}

void SpellField::recheck()
{
    loadDictionaryOnceNeeded();
    const int generation = ++m_generation;
    QString text = m_checker ? toPlainText() : QString();
    if (text.isEmpty()) {
        apply(generation, {});
        return;
    }
    // One check at a time: the newest text is checked when the running one ends, instead of a
    // check for every key piling up behind it.
    if (m_checking) {
        m_checkPending = true;
        return;
    }
    m_checking = true;
    async::detach(this, runSpellCheck(this, m_checker, std::move(text), generation), "spell check");
}

void SpellField::checkEnded(int generation, const QList<Misspelling> &found)
{
    m_checking = false;
    apply(generation, found);
    if (m_checkPending) {
        m_checkPending = false;
        recheck();
    }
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
    m_marks.clear();
    for (const Misspelling &m : std::as_const(m_misspellings)) {
        QTextCursor mark(document());
        mark.setPosition(int(m.start));
        mark.setPosition(int(m.start + m.length), QTextCursor::KeepAnchor);
        m_marks.append(mark);
    }
    viewport()->update();
}

void SpellField::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (m_marks.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kUnderline, 1.0));
    const QRectF shown = QRectF(event->rect()).adjusted(0, -kWaveHeight, 0, kWaveHeight);
    const QPointF offset = contentOffset();
    for (const QTextCursor &mark : std::as_const(m_marks)) {
        if (!mark.hasSelection())
            continue;
        const QTextBlock block = document()->findBlock(mark.selectionStart());
        const QTextLayout *layout = block.layout();
        if (!block.isVisible() || !layout || layout->lineCount() == 0)
            continue;
        const QRectF blockBox = blockBoundingGeometry(block).translated(offset);
        if (blockBox.top() > shown.bottom() || blockBox.bottom() < shown.top())
            continue;
        const int from = mark.selectionStart() - block.position();
        const int to = std::min(mark.selectionEnd() - block.position(), block.length() - 1);
        const QPointF origin = blockBox.topLeft() + layout->position();
        // A word may wrap: one wave per line it lies on.
        for (int at = from; at < to;) {
            const QTextLine line = layout->lineForTextPosition(at);
            if (!line.isValid())
                break;
            const int lineEnd = line.textStart() + line.textLength();
            const int end = std::min(to, lineEnd);
            const qreal y = origin.y() + line.y() + line.ascent() + kWaveGap;
            if (y + kWaveHeight >= shown.top() && y - kWaveHeight <= shown.bottom())
                painter.drawPath(wave(origin.x() + line.cursorToX(at), origin.x() + line.cursorToX(end), y));
            if (lineEnd <= at)
                break;
            at = lineEnd;
        }
    }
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
