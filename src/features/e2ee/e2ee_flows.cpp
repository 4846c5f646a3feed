/*
 * Builds the two dialogs that create and restore an encryption identity. Each keeps its state in
 * members and replaces its whole page when the step, the error or the busy state changes, so input
 * that must survive has to reach a member first. Enrolment goes from intro to phrase to confirm: a
 * pending enrolment is created, its phrase shown, two of its words asked back, and only then is it
 * committed through the service. The restore flow hands the typed phrase to the service, or opens
 * the enrolment flow with rotate set. The two functions at the end open a flow and turn its result
 * into a bool.
 */
#include "features/e2ee/e2ee_flows.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/controls/dialogs/dialog_wait.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/crypto/recovery_phrase.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/e2ee/e2ee_widgets.h"

namespace {

using crypto::EnrollOutcome;
using crypto::RestoreOutcome;
using e2ee_ui::button;
using e2ee_ui::label;
using e2ee_ui::t;

constexpr int kWidth = 520; // px, the flows' content
// drawPosition() relies on this being 12: its cut-off of 252 is 21 times 12, so another length
// needs another cut-off.
constexpr int kWords = crypto::kPhraseWords;
const auto kSecretHint = QStringLiteral("x-kde-passwordManagerHint");

QLabel *heading(const char *key)
{
    return label(t(key), "heading", 18, 700, AppColors::onSurface());
}

// Callers add this line even without an error: an empty text hides it, and a hidden widget takes
// no room in the layout.
QLabel *errorLine(const QString &error)
{
    QLabel *l = label(error, "error", 13, 500, AppColors::statusText(AppColors::danger()));
    l->setVisible(!error.isEmpty());
    return l;
}

// Outcomes without wording of their own share the general text at the end. The value ok is among
// them, but submit() closes the dialog on ok and does not ask for its text.
QString outcomeText(EnrollOutcome outcome)
{
    switch (outcome) {
    case EnrollOutcome::storageFailed:
        return t("e2ee_err_storage");
    case EnrollOutcome::alreadyEnrolled:
        return t("e2ee_err_already");
    case EnrollOutcome::disabled:
        return t("e2ee_disabled_headline");
    case EnrollOutcome::ok:
    case EnrollOutcome::unavailable:
    case EnrollOutcome::noSession:
        break;
    }
    return t("e2ee_err_unavailable");
}

// A bad phrase is told apart by phraseError: wrong length, unknown words, which are listed by
// name, and anything else, which gets the checksum text.
QString outcomeText(const crypto::RestoreResult &result)
{
    switch (result.outcome) {
    case RestoreOutcome::badPhrase:
        if (result.phraseError == crypto::PhraseError::wrongLength)
            return t("e2ee_restore_err_length");
        if (result.phraseError == crypto::PhraseError::unknownWord)
            return i18n::trArgs(QStringLiteral("e2ee_restore_err_unknown"),
                                {{QStringLiteral("words"), result.unknownWords.join(QStringLiteral(", "))}});
        return t("e2ee_restore_err_checksum");
    case RestoreOutcome::wrongPhrase:
        return t("e2ee_restore_err_wrong");
    case RestoreOutcome::noPublishedKey:
        return t("e2ee_restore_err_none");
    case RestoreOutcome::storageFailed:
        return t("e2ee_err_storage");
    case RestoreOutcome::disabled:
        return t("e2ee_disabled_headline");
    case RestoreOutcome::ok:
    case RestoreOutcome::unavailable:
    case RestoreOutcome::noSession:
        break;
    }
    return t("e2ee_err_unavailable");
}

// A uniform position 1..12 from the secure source (bytes of 252 and more are drawn again).
int drawPosition(crypto::RandomSource &random)
{
    for (;;) {
        unsigned char byte = 0;
        random.fill(&byte, 1);
        // 256 is not a multiple of 12, so keeping 252 to 255 would give positions 1 to 4 an extra
        // chance. The kept bytes give each position 21 values: 0 gives 1, 25 gives 2, 251 gives
        // 12.
        if (byte < 252)
            return byte % kWords + 1;
    }
}

// Hands the outer layout back through column; the dialog owns it. The minimum width includes the
// 24 px margins, so at 520 px the page gets 472.
void setUpDialog(QDialog *dialog, QVBoxLayout *&column)
{
    dialog->setWindowTitle(t("e2ee_title"));
    dialog->setMinimumWidth(kWidth);
    column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 24);
}

} // namespace

E2eeEnrollFlow::E2eeEnrollFlow(crypto::E2eeService &service, bool rotate, QWidget *parent, crypto::RandomSource &random)
    : QDialog(parent), m_service(service), m_rotate(rotate), m_random(random)
{
    setObjectName(QStringLiteral("e2eeEnrollFlow"));
    // Sets m_column, which rebuild() needs for its page, so the order of these two calls matters.
    setUpDialog(this, m_column);
    rebuild();
}

// Covers a flow deleted without done(), for example together with its parent. After done(),
// forget() finds nothing left to wipe.
E2eeEnrollFlow::~E2eeEnrollFlow()
{
    forget();
}

// Refers to the text inside m_pending, or to a shared empty string when nothing is pending. The
// reference must not be used after forget().
const QString &E2eeEnrollFlow::phrase() const
{
    static const QString none;
    return m_pending ? m_pending->phrase : none;
}

// In Qt accept() and reject() both end in done(), and closing the window goes through reject(), so
// this one override covers them.
void E2eeEnrollFlow::done(int result)
{
    forget(); // the phrase and the seed leave memory with the flow
    QDialog::done(result);
}

void E2eeEnrollFlow::forget()
{
    // wipe() has to run while the object still exists; reset() then releases it.
    if (m_pending)
        m_pending->wipe();
    m_pending.reset();
    // The answers are words of the phrase too, so they are overwritten with blanks before the map
    // drops them.
    for (auto &[position, answer] : m_answers)
        answer.fill(QChar(u' '));
    m_answers.clear();
}

void E2eeEnrollFlow::rebuild()
{
    // The typed words are saved first, because the fields are destroyed with the old page below.
    for (auto &[position, field] : m_fields)
        if (field)
            m_answers[position] = field->text();
    m_fields.clear();
    delete m_page;
    m_page = new QWidget;
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    switch (m_step) {
    case Step::intro: {
        column->addWidget(heading("e2ee_intro_title"));
        for (const char *point : {"e2ee_intro_metadata", "e2ee_intro_scope", "e2ee_intro_history", "e2ee_intro_phrase"})
            column->addWidget(label(t(point), "point"));
        column->addWidget(errorLine(m_error));
        QPushButton *go = button(m_busy ? QStringLiteral("…") : t("e2ee_intro_continue"), "continue");
        go->setEnabled(!m_busy);
        connect(go, &QPushButton::clicked, this, [this] { async::detach(this, generate(), "starting enrolment"); });
        column->addWidget(go);
        break;
    }
    case Step::phrase: {
        column->addWidget(heading("e2ee_phrase_title"));
        column->addWidget(label(t("e2ee_phrase_body"), "body"));
        auto *panel = new QWidget;
        panel->setObjectName(QStringLiteral("words"));
        auto *grid = new QGridLayout(panel);
        // Relies on exactly one space between words. submit() splits the same way, so the numbers
        // shown here match the positions asked for later.
        const QStringList words = phrase().split(u' ');
        for (int i = 0; i < words.size(); ++i) {
            QLabel *word =
                label(QStringLiteral("%1. %2").arg(i + 1).arg(words.at(i)), "word", 15, 500, AppColors::onSurface());
            word->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            word->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // Three words to a row, filled from the left: word 5 has i = 4 and lands in row 1,
            // column 1, both counted from 0.
            grid->addWidget(word, i / 3, i % 3);
        }
        column->addWidget(panel);
        QPushButton *copy = button(m_copied ? t("e2ee_phrase_copied") : t("e2ee_phrase_copy"), "copy");
        copy->setFlat(true);
        connect(copy, &QPushButton::clicked, this, [this] { copyPhrase(); });
        column->addWidget(copy, 0, Qt::AlignLeft);
        column->addWidget(
            label(t("e2ee_phrase_warning"), "warning", 13, 500, AppColors::statusText(AppColors::danger())));
        QPushButton *written = button(t("e2ee_phrase_written"), "written");
        connect(written, &QPushButton::clicked, this, [this] {
            // Positions are drawn anew each time the user comes from the phrase page. This must
            // happen before rebuild(), which makes one field for each.
            drawPositions();
            m_error.clear();
            m_step = Step::confirm;
            rebuild();
        });
        column->addWidget(written);
        break;
    }
    case Step::confirm: {
        column->addWidget(heading("e2ee_confirm_title"));
        column->addWidget(label(t("e2ee_confirm_body"), "body"));
        for (const int position : {m_positions.first, m_positions.second}) {
            column->addWidget(label(
                i18n::trArgs(QStringLiteral("e2ee_confirm_word"), {{QStringLiteral("n"), QString::number(position)}}),
                "wordLabel", 13, 600, AppColors::onSurface()));
            // A position asked for the first time gets an empty answer here; one asked before
            // opens with what was typed then.
            auto *field = new QLineEdit(m_answers[position]);
            field->setObjectName(QStringLiteral("word%1").arg(position));
            field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
            m_fields[position] = field;
            column->addWidget(field);
        }
        column->addWidget(errorLine(m_error));
        QPushButton *confirm = button(m_busy ? QStringLiteral("…") : t("e2ee_confirm_done"), "confirm");
        confirm->setEnabled(!m_busy);
        connect(confirm, &QPushButton::clicked, this,
                [this] { async::detach(this, submit(), "committing enrolment"); });
        column->addWidget(confirm);
        QPushButton *back = button(t("e2ee_phrase_title"), "back");
        back->setFlat(true);
        back->setEnabled(!m_busy);
        // m_pending is kept, so going back shows the same phrase again.
        connect(back, &QPushButton::clicked, this, [this] {
            m_step = Step::phrase;
            rebuild();
        });
        column->addWidget(back, 0, Qt::AlignLeft);
        break;
    }
    }
    // The page was made without a parent; adding it to the dialog's layout makes the dialog its
    // owner.
    m_column->addWidget(m_page);
    m_page->show(); // a child added to a shown dialog stays hidden otherwise
}

// Moves to the phrase step once the service gives a pending enrolment; without one the intro stays
// and shows the error. Nothing is awaited, so no owner guard is needed.
QCoro::Task<> E2eeEnrollFlow::generate()
{
    m_busy = true;
    m_error.clear();
    rebuild();
    std::optional<crypto::PendingEnrollment> pending = m_service.beginEnrollment();
    m_busy = false;
    if (!pending) {
        m_error = t("e2ee_err_unavailable");
    } else {
        m_pending = std::move(pending);
        m_step = Step::phrase;
    }
    rebuild();
    co_return;
}

// The two positions must differ, since m_fields holds one field per position. The lower is stored
// first so the words are asked in phrase order: drawing 9 and then 4 gives 4 and 9.
void E2eeEnrollFlow::drawPositions()
{
    const int first = drawPosition(m_random);
    int second = drawPosition(m_random);
    while (second == first)
        second = drawPosition(m_random);
    m_positions = {std::min(first, second), std::max(first, second)};
}

void E2eeEnrollFlow::copyPhrase()
{
    auto *data = new QMimeData;
    data->setText(phrase());
    data->setData(kSecretHint, "secret"); // password managers and clipboard histories skip it
    // The clipboard takes ownership of data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    m_copied = true;
    // Captured by value so that the callback uses no member of the flow, which may be gone by
    // then.
    const QString copied = phrase();
    // Cleared after a minute unless something else was copied since, even when the flow has closed.
    m_clipboardTimer = m_service.timers().start(qApp, std::chrono::milliseconds(kClipboardClearMs), [copied] {
        QClipboard *clipboard = QApplication::clipboard();
        if (clipboard->text() == copied)
            clipboard->clear();
    });
    rebuild();
}

// Checks both asked words against the phrase and only then commits; until this point the enrolment
// is merely pending.
QCoro::Task<> E2eeEnrollFlow::submit()
{
    async::OwnerGuard guard(this);
    const QStringList words = phrase().split(u' ');
    for (const int position : {m_positions.first, m_positions.second}) {
        const QLineEdit *field = m_fields[position];
        // Outer blanks and capitals are forgiven, which needs the phrase itself to be in lower
        // case. Positions count from 1 and the list from 0, so position 4 is compared with
        // words[3].
        const QString typed = field ? field->text().trimmed().toLower() : QString();
        if (typed != words.value(position - 1)) {
            // One wrong word stops here before anything is committed. rebuild() carries the typed
            // answers over, so they can be corrected.
            m_error = t("e2ee_confirm_wrong");
            rebuild();
            co_return;
        }
    }
    m_busy = true;
    m_error.clear();
    // Redrawn before the await so that the confirm and back buttons are disabled while the commit
    // runs.
    rebuild();
    auto committing = m_service.completeEnrollment(*m_pending, m_rotate);
    const crypto::EnrollResult result = co_await std::move(committing);
    // The dialog may have been closed and deleted during the await, so no member may be touched
    // then.
    if (!guard)
        co_return;
    // Cleared before the rebuild below, or the page would stay disabled after a failure.
    m_busy = false;
    if (result.outcome == EnrollOutcome::ok) {
        accept();
        co_return;
    }
    m_error = outcomeText(result.outcome);
    rebuild();
}

E2eeRestoreFlow::E2eeRestoreFlow(crypto::E2eeService &service, std::optional<QString> fingerprint, QWidget *parent)
    : QDialog(parent), m_service(service), m_fingerprint(std::move(fingerprint))
{
    setObjectName(QStringLiteral("e2eeRestoreFlow"));
    setUpDialog(this, m_column);
    rebuild();
}

int E2eeRestoreFlow::wordCount() const
{
    const QString normalised = crypto::normalizePhrase(m_typed);
    // Splitting an empty string gives one empty part, so without this check an empty field would
    // count as one word.
    return normalised.isEmpty() ? 0 : int(normalised.split(u' ').size());
}

// Builds the phrase page or the start-over page, as m_startingOver says. m_typed and
// m_acknowledged carry the input from one page to the next.
void E2eeRestoreFlow::rebuild()
{
    delete m_page;
    m_page = new QWidget;
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!m_startingOver) {
        column->addWidget(heading("e2ee_restore_headline"));
        column->addWidget(label(t("e2ee_restore_body"), "body"));
        if (m_fingerprint) {
            QLabel *known = label(i18n::trArgs(QStringLiteral("e2ee_restore_known_key"),
                                               {{QStringLiteral("fingerprint"), *m_fingerprint}}),
                                  "knownKey", 12);
            known->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            column->addWidget(known);
        }
        // The text is set before textChanged is connected, so refilling the field does not run the
        // handler on a half-built page.
        auto *field = new QPlainTextEdit(m_typed);
        field->setObjectName(QStringLiteral("phrase"));
        field->setPlaceholderText(t("e2ee_restore_hint"));
        field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
        field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 16);
        column->addWidget(field);
        // Left empty here; refreshControls() finds it by its object name and writes the count.
        column->addWidget(label({}, "counter", 12));
        column->addWidget(errorLine(m_error));
        column->addWidget(button(m_busy ? QStringLiteral("…") : t("e2ee_restore_submit"), "unlock"));
        QPushButton *lost = button(t("e2ee_lost_phrase"), "lostPhrase");
        lost->setFlat(true);
        column->addWidget(lost, 0, Qt::AlignLeft);
        // Typing only refreshes the controls. A rebuild would replace the field and lose its
        // cursor and focus.
        connect(field, &QPlainTextEdit::textChanged, this, [this, field] {
            m_typed = field->toPlainText();
            refreshControls();
        });
        connect(m_page->findChild<QPushButton *>(QStringLiteral("unlock")), &QPushButton::clicked, this,
                [this] { async::detach(this, submit(), "restoring the identity"); });
        connect(lost, &QPushButton::clicked, this, [this] {
            m_startingOver = true;
            m_error.clear();
            rebuild();
        });
    } else {
        column->addWidget(heading("e2ee_start_over_title"));
        column->addWidget(label(t("e2ee_start_over_body"), "body"));
        auto *ack = new QCheckBox(t("e2ee_start_over_ack"));
        ack->setObjectName(QStringLiteral("ack"));
        ack->setChecked(m_acknowledged);
        column->addWidget(ack);
        column->addWidget(errorLine(m_error));
        QPushButton *create = button(t("e2ee_start_over_confirm"), "createKey");
        // The danger colour applies only while the button is enabled, so it appears once the box
        // is ticked.
        create->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; }")
                                  .arg(AppColors::statusText(AppColors::danger()).name()));
        column->addWidget(create);
        QPushButton *cancel = button(t("cancel"), "cancel");
        cancel->setFlat(true);
        column->addWidget(cancel, 0, Qt::AlignLeft);
        connect(ack, &QCheckBox::toggled, this, [this](bool on) {
            m_acknowledged = on;
            refreshControls();
        });
        connect(create, &QPushButton::clicked, this, [this] { async::detach(this, startOver(), "starting over"); });
        // Going back withdraws the acknowledgement, so it must be given again next time. m_typed
        // is untouched and refills the phrase field.
        connect(cancel, &QPushButton::clicked, this, [this] {
            m_startingOver = false;
            m_acknowledged = false;
            m_error.clear();
            rebuild();
        });
    }
    m_column->addWidget(m_page);
    m_page->show(); // a child added to a shown dialog stays hidden otherwise
    // Must come last: it looks the new controls up by name under m_page.
    refreshControls();
}

// Serves both pages: a control the current page lacks is not found and is skipped.
void E2eeRestoreFlow::refreshControls()
{
    if (auto *counter = m_page->findChild<QLabel *>(QStringLiteral("counter")))
        counter->setText(i18n::trArgs(QStringLiteral("e2ee_restore_words_counted"),
                                      {{QStringLiteral("n"), QString::number(wordCount())}}));
    // Only the exact count enables the button: 11 or 13 words leave it off. Whether the words are
    // right is left to restore().
    if (auto *unlock = m_page->findChild<QPushButton *>(QStringLiteral("unlock")))
        unlock->setEnabled(!m_busy && wordCount() == kWords);
    if (auto *lost = m_page->findChild<QPushButton *>(QStringLiteral("lostPhrase")))
        lost->setEnabled(!m_busy);
    if (auto *ack = m_page->findChild<QCheckBox *>(QStringLiteral("ack")))
        ack->setEnabled(!m_busy);
    if (auto *create = m_page->findChild<QPushButton *>(QStringLiteral("createKey")))
        create->setEnabled(!m_busy && m_acknowledged);
    if (auto *cancel = m_page->findChild<QPushButton *>(QStringLiteral("cancel")))
        cancel->setEnabled(!m_busy);
}

// Closes the dialog only on ok. After another outcome the phrase page returns with the error and
// the text still in m_typed.
QCoro::Task<> E2eeRestoreFlow::submit()
{
    async::OwnerGuard guard(this);
    m_busy = true;
    m_error.clear();
    rebuild();
    auto restoring = m_service.restore(m_typed);
    const crypto::RestoreResult result = co_await std::move(restoring);
    if (!guard)
        co_return;
    m_busy = false;
    if (result.outcome == RestoreOutcome::ok) {
        accept();
        co_return;
    }
    m_error = outcomeText(result);
    rebuild();
}

// Replaces the identity through a nested enrolment flow. Once that is accepted this dialog accepts
// too, so its caller gets true although no phrase was restored; if it is cancelled, the start-over
// page stays open.
QCoro::Task<> E2eeRestoreFlow::startOver()
{
    async::OwnerGuard guard(this);
    auto enrolling = showE2eeEnrollFlow(this, m_service, true);
    const bool created = co_await std::move(enrolling);
    if (guard && created)
        accept();
}

QCoro::Task<bool> showE2eeEnrollFlow(QWidget *parent, crypto::E2eeService &service, bool rotate)
{
    auto *flow = new E2eeEnrollFlow(service, rotate, parent);
    // The flow deletes itself once closed, so after the await only the result is used, not the
    // pointer.
    flow->setAttribute(Qt::WA_DeleteOnClose);
    auto waiting = dialogs::openAndWait(flow);
    const int result = co_await std::move(waiting);
    co_return result == QDialog::Accepted;
}

// Gives true for a restored identity and for a newly created one, and false when the dialog is
// dismissed. Without a fingerprint the page leaves out the known-key line.
QCoro::Task<bool> showE2eeRestoreFlow(QWidget *parent, crypto::E2eeService &service, std::optional<QString> fingerprint)
{
    auto *flow = new E2eeRestoreFlow(service, std::move(fingerprint), parent);
    flow->setAttribute(Qt::WA_DeleteOnClose);
    auto waiting = dialogs::openAndWait(flow);
    const int result = co_await std::move(waiting);
    co_return result == QDialog::Accepted;
}
