#pragma once
// The dialogs of the personal bots screen: the bot form (create and edit), the one-time display
// of a key and secret, the ownership transfer prompt, the clan choice and the screen's
// confirmation. None of them talks to a server: each answers a value, the screen sends it.
#include <QDialog>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/services/app_mode.h"
#include "core/services/community/bot_service.h"
#include "core/settings/bot_rules.h"
#include "kit/controls/dropzone/dropped_file.h"

class KitText;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RemoteImages;
class SettingsToggleRow;
class UploadDropZone;

// The bot's picture in the form: a circle that opens the picker (the picture, a robot when it does
// not load, an add-a-photo sign without one, a spinner while it uploads).
class BotPictureButton;

class BotFormDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 480; // px of content
    // Both answer the uploaded picture's URL, none when cancelled; a throw is a failed upload.
    using PickPicture = std::function<QCoro::Task<std::optional<QString>>()>;
    using DropPicture = std::function<QCoro::Task<std::optional<QString>>(DroppedFile file)>;

    BotFormDialog(const user_settings::BotFormResult &initial, PickPicture pick, DropPicture drop, RemoteImages &images,
                  AppMode mode, QWidget *parent = nullptr);

    bool isEdit() const { return m_isEdit; }
    user_settings::BotFormResult result() const;
    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QPlainTextEdit *usageField() const { return m_usage; }
    QPushButton *submitButton() const { return m_submit; }
    QWidget *pictureButton() const;
    UploadDropZone *pictureDrop() const { return m_drop; }
    SettingsToggleRow *publicRow() const { return m_public; }
    // The switch row of a permission bit, none when not offered.
    SettingsToggleRow *permissionRow(qint64 bit) const;
    bool uploading() const { return m_uploading; }
    QString pictureError() const { return m_pictureError; }
    QString pictureUrl() const { return m_iconUrl; }

    QCoro::Task<> setPicture(std::function<QCoro::Task<std::optional<QString>>()> produce);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    PickPicture m_pick;
    DropPicture m_drop_;
    bool m_isEdit;
    QString m_iconUrl;
    qint64 m_requested;
    bool m_isPublic;
    bool m_uploading = false;
    QString m_pictureError;
    QLineEdit *m_name;
    QPlainTextEdit *m_description;
    QPlainTextEdit *m_usage;
    BotPictureButton *m_picture;
    UploadDropZone *m_drop;
    KitText *m_pictureHint;
    SettingsToggleRow *m_public;
    QList<QPair<qint64, SettingsToggleRow *>> m_permissions;
    QPushButton *m_submit;
};

class BotCredentialsDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 460; // px of content
    // `key` none after a rotation: only the secret shows.
    BotCredentialsDialog(const std::optional<QString> &key, const QString &secret, QWidget *parent = nullptr);
    QPushButton *savedButton() const { return m_saved; }
    // The value boxes in order (the key's first when there is one).
    QList<QLineEdit *> valueFields() const { return m_values; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Only "I saved them" closes it: the secret is not shown again.
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override {}

private:
    QWidget *valueField(const QString &labelKey, const QString &value, const QString &name);
    QPushButton *m_saved;
    QList<QLineEdit *> m_values;
};

class BotTransferDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 420; // px of content
    explicit BotTransferDialog(const QString &botName, QWidget *parent = nullptr);
    // The field's text, trimmed.
    QString address() const;
    QLineEdit *emailField() const { return m_email; }
    QPushButton *confirmButton() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void confirm();
    QLineEdit *m_email;
    QPushButton *m_confirm;
};

class BotClanDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 420; // px of content
    BotClanDialog(const QString &botName, const BotClanChoices &choices, QWidget *parent = nullptr);
    // The server id tapped ("" for none); none while nothing was tapped.
    std::optional<QString> chosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_chosen;
};

// The bots screen's question: the message and two answers, cancel first; a destructive one's
// answer is filled with the danger colour.
class BotConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    BotConfirmDialog(const QString &message, const QString &actionLabel, bool destructive, QWidget *parent = nullptr);
    QPushButton *confirmButton() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_confirm;
};
