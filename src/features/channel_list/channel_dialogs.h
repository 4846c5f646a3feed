#pragma once
// The dialogs the channel list opens to change a server's channels: a confirmation, a one-line
// prompt (category and thread names), and the create and edit channel forms. They only collect
// what the user chose; the list sends the requests and reports failures, so a dialog never
// outlives its list's session and no input is half sent.
//
// Every dialog hangs under the overlay host of `parent`, is window-modal and deletes itself when
// it ends; its buttons and fields carry object names ("cancel", "confirm", "name", ...) by which
// tests find them.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/category.h"
#include "core/models/channel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QButtonGroup;

namespace channel_dialogs {

// Asks before a destructive step: `title` and `text` are shown as given (already translated); the
// confirming button reads `confirmKey` in the danger colour. True only when it was pressed.
QCoro::Task<bool> confirm(QPointer<QWidget> parent, QString name, QString title, QString text, QString confirmKey);

// One line of text: none when cancelled or dismissed, else the text exactly as typed.
struct Prompt
{
    QString name;     // the dialog's object name
    QString titleKey; // translation keys
    QString hintKey;
    QString confirmKey;
    QString initial;    // the field's starting text
    bool focus = false; // the field takes the focus at once
    int width = 400;    // px, at most the window's width less 32
};
QCoro::Task<std::optional<QString>> askText(QPointer<QWidget> parent, Prompt prompt);

// What the create form gives back: the name trimmed and never empty.
struct NewChannel
{
    QString name;
    QString type = QStringLiteral("text");         // "text" or "voice"
    QString visibility = QStringLiteral("public"); // "public", "private" or "hidden"
    std::optional<QString> categoryId;             // none: no category
    friend bool operator==(const NewChannel &, const NewChannel &) = default;
};

class CreateChannelDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 460; // px, at most the window's width less 32

    CreateChannelDialog(const QString &serverName, const QList<Category> &categories, QWidget *parent = nullptr);

    // Valid once the dialog was accepted.
    const NewChannel &result() const { return m_result; }

private:
    void submit();
    void showTypeIcon();

    QLineEdit *m_name = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_typeHint = nullptr;
    QLabel *m_visibilityHint = nullptr;
    QComboBox *m_category = nullptr;
    QButtonGroup *m_types = nullptr;
    QButtonGroup *m_visibilities = nullptr;
    NewChannel m_result;
};

// None when cancelled; the form's result otherwise.
QCoro::Task<std::optional<NewChannel>> askNewChannel(QPointer<QWidget> parent, QString serverName,
                                                     QList<Category> categories);

// The edit form; `changes()` holds only what differs from the channel (an emptied name is ignored,
// an emptied topic clears it).
class EditChannelDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTopicLimit = 1024; // characters

    explicit EditChannelDialog(const Channel &channel, QWidget *parent = nullptr);

    struct Changes
    {
        std::optional<QString> name;
        std::optional<QString> topic;
        std::optional<QString> visibility;
        bool any() const { return name || topic || visibility; }
    };
    Changes changes() const;

private:
    Channel m_channel;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_topic = nullptr;
    QButtonGroup *m_visibilities = nullptr;
};

// None when cancelled or nothing changed.
QCoro::Task<std::optional<EditChannelDialog::Changes>> askChannelChanges(QPointer<QWidget> parent, Channel channel);

// Where to move a channel: "select_category" lists "no_category" first, then every category by
// name in the order given ("categories", a list whose items hold the category id, "" for none).
// A tap or Enter on a row answers it at once; "cancel" or dismissing answers none.
QCoro::Task<std::optional<QString>> askCategory(QPointer<QWidget> parent, QList<Category> categories);

// The visibility values in the order the forms offer them.
const QStringList &visibilities();

} // namespace channel_dialogs
