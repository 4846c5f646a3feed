/*
 * Opens the three pet dialogs that edit answers per day, sleep hours and the diary channel, and
 * carries their results into the shared form. Each public entry point checks canManage() and then
 * detaches runEditor(), which awaits the dialog. Results change only the form; nothing is sent
 * from here.
 */
#include <QVariant>

#include "core/base/async.h"
#include "features/pets/screens/pet_settings_editors.h"
#include "features/pets/screens/pet_settings_tab.h"
#include "kit/pets/pet_dialog.h"

// The tab's editors: each opens as a pet dialog and its result, when it gives one, changes the form.
namespace pets_ui {

namespace {
enum TabEditor { answersEditor, sleepEditor, diaryEditor };
} // namespace

void PetSettingsTab::editAnswers()
{
    if (canManage())
        async::detach(this, runEditor(answersEditor), "pet answers editor");
}

void PetSettingsTab::editSleep()
{
    if (canManage())
        async::detach(this, runEditor(sleepEditor), "pet sleep editor");
}

void PetSettingsTab::pickDiary()
{
    if (canManage())
        async::detach(this, runEditor(diaryEditor), "pet diary picker");
}

// Returns without emitting editorClosed() when the form holds no settings yet, since no dialog
// opens then.
QCoro::Task<> PetSettingsTab::runEditor(int which)
{
    if (!m_form->form)
        co_return;
    // The tab can be destroyed while the dialog is awaited, so no member may be touched after the
    // wait until this pointer is checked.
    QPointer<PetSettingsTab> self(this);
    // A copy, so the editor starts from the values held at opening even if the form changes
    // meanwhile.
    const PetSettings s = *m_form->form;
    PetDialogBuilder builder;
    int width = pet_dialog_width::answers;
    if (which == answersEditor) {
        builder = [s](bool sheet) -> QWidget * { return new PetAnswersEditor(s.answersPerDay, sheet); };
    } else if (which == sleepEditor) {
        width = pet_dialog_width::sleepHours;
        builder = [s](bool sheet) -> QWidget * { return new PetSleepEditor(s.sleepFrom, s.sleepTo, s.tz, sheet); };
    } else {
        width = pet_dialog_width::diary;
        builder = [channels = m_channels, s](bool sheet) -> QWidget * {
            return new PetDiaryPicker(channels, s.diaryChannel, sheet);
        };
    }
    const std::optional<QVariant> result = co_await runPetDialog(this, std::move(builder), width);
    if (!self)
        co_return;
    if (result && which == answersEditor) {
        const int count = result->toInt();
        m_form->edit([count](PetSettings &form) { form.answersPerDay = count; });
    } else if (result && which == sleepEditor) {
        const QVariantMap hours = result->toMap();
        m_form->setSleep(hours.value(QStringLiteral("from")).toInt(), hours.value(QStringLiteral("to")).toInt(),
                         hours.value(QStringLiteral("tz")).toString());
    } else if (result) {
        // An empty id is a real choice that clears the diary channel, whereas a dialog closed
        // without a result skips all three branches and leaves the form alone.
        const QString id = result->toString();
        m_form->edit([&id](PetSettings &form) {
            if (id.isEmpty())
                form.diaryChannel.reset();
            else
                form.diaryChannel = id;
        });
    }
    refresh();
    Q_EMIT editorClosed();
}

} // namespace pets_ui
