#pragma once
// Asks for the options of one bot slash command, one control per option, and answers the values
// to run it with (none when cancelled). Members, channels and roles are picked from the catalog.
#include <QDialog>
#include <QMap>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/composer/bot_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class BotOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    BotOptionsDialog(const BotCommand &command, const CommandOptionCatalog &catalog, const QString &argsText,
                     QWidget *parent = nullptr);

    // Set once Run passed its checks.
    const std::optional<Json> &values() const { return m_values; }
    QLineEdit *textField(const QString &option) const { return m_texts.value(option); }
    QComboBox *picker(const QString &option) const { return m_pickers.value(option); }
    QCheckBox *toggle(const QString &option) const { return m_toggles.value(option); }
    QLabel *errorLabel(const QString &option) const { return m_errors.value(option); }
    QPushButton *runButton() const { return m_run; }
    void run();

    static QCoro::Task<std::optional<Json>> ask(QWidget *context, BotCommand command, CommandOptionCatalog catalog,
                                                QString argsText);

private:
    void clearError(const QString &option);

    BotCommand m_command;
    CommandOptionCatalog m_catalog;
    QMap<QString, QLineEdit *> m_texts;
    QMap<QString, QComboBox *> m_pickers;
    QMap<QString, QCheckBox *> m_toggles;
    QMap<QString, bool> m_toggled;
    QMap<QString, QLabel *> m_errors;
    QPushButton *m_run;
    std::optional<Json> m_values;
};
