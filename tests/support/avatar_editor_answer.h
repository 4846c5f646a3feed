#ifndef VEBRIN_TESTS_SUPPORT_AVATAR_EDITOR_ANSWER_H
#define VEBRIN_TESTS_SUPPORT_AVATAR_EDITOR_ANSWER_H
// For tests of screens that upload a picture: while one of these lives, every avatar editor that
// shows is answered as a user who only presses Save (or Cancel) would, once it is on screen.
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>

#include "features/cosmetics/avatar_editor_dialog.h"

namespace testsupport {

class AvatarEditorAnswer : public QObject
{
public:
    explicit AvatarEditorAnswer(bool save = true) : m_save(save) { qApp->installEventFilter(this); }
    ~AvatarEditorAnswer() override { qApp->removeEventFilter(this); }

    int shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *dialog = qobject_cast<cosmetics::AvatarEditorDialog *>(watched);
        if (!dialog)
            return false;
        ++m_shown;
        QPointer<cosmetics::AvatarEditorDialog> target(dialog);
        const bool save = m_save;
        QMetaObject::invokeMethod(
            this,
            [target, save] {
                if (target)
                    (save ? target->editor()->saveButton() : target->editor()->cancelButton())->click();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    bool m_save;
    int m_shown = 0;
};

} // namespace testsupport

#endif
