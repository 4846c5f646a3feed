#pragma once
// Editing an own message inside its bubble, and the dialog of its earlier versions.
//
// BubbleEditor: a multi-line field with "cancel" and "save" over the bubble's text. Saving hands
// the text (tokens put back, see edit_rules.h) to `send`; the editor keeps its text and stays
// open, disabled, until the host answers, and closes only when the host confirms, so a failed edit
// loses nothing. Enter saves, Shift+Enter breaks the line.
//
// EditHistoryDialog: the versions as the server keeps them, each with its time, then the current
// text. Windows narrower than 600 px show it over the whole window, wider ones as a dialog with a
// 460 px body.
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/base/json.h"
#include "core/bubbles/edit_rules.h"

class QPlainTextEdit;
class QPushButton;
class QLabel;
class QStackedWidget;

namespace bubbles {

class BubbleEditor : public QWidget
{
    Q_OBJECT

public:
    // Sends an edit; true when the host took it.
    using Send = std::function<QCoro::Task<bool>(QString messageId, QString content)>;
    using Resolve = std::function<QString(const QString &)>;

    BubbleEditor(QString messageId, QString content, Send send, Resolve resolve = {}, QWidget *parent = nullptr);

    QPlainTextEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    const QString &messageId() const { return m_messageId; }
    bool isSaving() const { return m_saving; }

    void save();
    void cancel();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The editor is done (saved and confirmed, unchanged, or cancelled); the owner removes it.
    void closed();
    void heightChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> sendEdit(QString content);
    void setSaving(bool saving);

    QString m_messageId;
    QString m_content;
    EditStart m_start;
    Send m_send;
    Resolve m_resolve;
    QPlainTextEdit *m_field;
    QPushButton *m_cancel;
    QPushButton *m_save;
    QLabel *m_error;
    bool m_saving = false;
};

class EditHistoryDialog : public QDialog
{
    Q_OBJECT

public:
    using Load = std::function<QCoro::Task<QList<Json>>(QString messageId)>;

    // Starts loading at once; a dialog closed before the answer drops it.
    EditHistoryDialog(QString messageId, QString currentContent, Load load, QWidget *parent);

    bool isFullScreenLayout() const { return m_fullScreen; }
    bool isLoading() const { return m_loading; }
    // The texts the body shows, top to bottom (for tests and accessibility).
    QStringList shownTexts() const;

private:
    QCoro::Task<> loadHistory();
    void showEntries(const QList<Json> &edits);

    QString m_messageId;
    QString m_current;
    Load m_load;
    bool m_fullScreen = false;
    bool m_loading = true;
    QStackedWidget *m_body;
    QWidget *m_entries;
};

} // namespace bubbles
