#include "features/composer/bot_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/style_roles.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace {
QLabel *plain(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

BotOptionsDialog::BotOptionsDialog(const BotCommand &command, const CommandOptionCatalog &catalog,
                                   const QString &argsText, QWidget *parent)
    : QDialog(parent), m_command(command), m_catalog(catalog),
      m_run(new QPushButton(i18n::tr(QStringLiteral("command_run"))))
{
    setObjectName(QStringLiteral("bot_options_dialog"));
    setWindowTitle(QLatin1Char('/') + command.name());
    setMinimumWidth(380);
    auto *outer = new QVBoxLayout(this);
    auto *title = plain(QLatin1Char('/') + command.name(), this);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    outer->addWidget(title);
    QPalette muted = title->palette();
    muted.setColor(QPalette::WindowText, AppColors::textSecondary());
    if (!command.botName().isEmpty()) {
        auto *bot = plain(command.botName(), this);
        bot->setPalette(muted);
        outer->addWidget(bot);
    }
    if (!command.description().isEmpty()) {
        auto *about = plain(command.description(), this);
        about->setWordWrap(true);
        outer->addWidget(about);
    }

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    const std::optional<CommandOption> firstFillable = command.firstTextOption();
    QPalette danger = title->palette();
    danger.setColor(QPalette::WindowText, AppColors::danger());

    for (const CommandOption &option : command.inputOptions()) {
        const QString name = option.name();
        auto *labelRow = new QHBoxLayout;
        labelRow->addWidget(plain(name, content));
        auto *need = plain(i18n::tr(option.required() ? QStringLiteral("command_option_required")
                                                      : QStringLiteral("command_option_optional")),
                           content);
        need->setPalette(muted);
        labelRow->addWidget(need);
        if (!option.description().isEmpty()) {
            auto *about = plain(QString(), content);
            about->setPalette(muted);
            about->setToolTip(option.description());
            about->setText(about->fontMetrics().elidedText(option.description(), Qt::ElideRight, 220));
            labelRow->addWidget(about, 1);
        } else {
            labelRow->addStretch(1);
        }
        column->addLayout(labelRow);

        switch (bot_options::controlFor(option, catalog)) {
        case bot_options::Control::toggle: {
            auto *toggle = new QCheckBox(content);
            toggle->setObjectName(QStringLiteral("option_") + name);
            connect(toggle, &QCheckBox::toggled, this, [this, name] {
                m_toggled[name] = true;
                clearError(name);
            });
            m_toggles.insert(name, toggle);
            column->addWidget(toggle);
            break;
        }
        case bot_options::Control::picker: {
            auto *picker = new QComboBox(content);
            picker->setObjectName(QStringLiteral("option_") + name);
            picker->setPlaceholderText(i18n::tr(QStringLiteral("interaction_select_hint")));
            if (!option.required()) {
                picker->addItem(i18n::tr(QStringLiteral("command_option_none")), QString());
                QFont italic = picker->font();
                italic.setItalic(true);
                picker->setItemData(0, italic, Qt::FontRole);
            }
            const QList<CommandTarget> targets = catalog.forOption(option);
            if (!targets.isEmpty() && !option.hasChoices()) {
                for (const CommandTarget &t : targets)
                    picker->addItem(t.label, t.id);
            } else {
                for (const CommandChoice &c : option.choices())
                    picker->addItem(c.name, c.value);
            }
            picker->setCurrentIndex(-1);
            connect(picker, &QComboBox::activated, this, [this, name] { clearError(name); });
            m_pickers.insert(name, picker);
            column->addWidget(picker);
            break;
        }
        case bot_options::Control::text: {
            auto *field = new QLineEdit(content);
            field->setObjectName(QStringLiteral("option_") + name);
            if (option.type() == CommandOptionType::integer) {
                field->setValidator(
                    new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9]*")), field));
                field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
                field->setPlaceholderText(bot_options::rangeHint(option));
            }
            if (firstFillable && firstFillable->name() == name && !argsText.isEmpty())
                field->setText(argsText);
            connect(field, &QLineEdit::textEdited, this, [this, name] { clearError(name); });
            m_texts.insert(name, field);
            column->addWidget(field);
            break;
        }
        }
        auto *error = plain(QString(), content);
        error->setObjectName(QStringLiteral("option_error_") + name);
        error->setPalette(danger);
        error->hide();
        m_errors.insert(name, error);
        column->addWidget(error);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")));
    setButtonVariant(cancel, ButtonVariant::text);
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(m_run);
    outer->addLayout(actions);
    m_run->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_run, &QPushButton::clicked, this, &BotOptionsDialog::run);
}

void BotOptionsDialog::clearError(const QString &option)
{
    if (QLabel *error = m_errors.value(option))
        error->hide();
}

void BotOptionsDialog::run()
{
    QMap<QString, bot_options::Input> inputs;
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it)
        inputs[it.key()].text = it.value()->text();
    for (auto it = m_pickers.cbegin(); it != m_pickers.cend(); ++it)
        inputs[it.key()].pick = it.value()->currentIndex() < 0 ? QString() : it.value()->currentData().toString();
    for (auto it = m_toggles.cbegin(); it != m_toggles.cend(); ++it)
        if (m_toggled.value(it.key()))
            inputs[it.key()].toggled = it.value()->isChecked();
    const bot_options::Outcome outcome = bot_options::run(m_command, m_catalog, inputs);
    for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it) {
        it.value()->setText(outcome.errors.value(it.key()));
        it.value()->setVisible(outcome.errors.contains(it.key()));
    }
    if (!outcome.ok())
        return;
    m_values = outcome.values;
    accept();
}

QCoro::Task<std::optional<Json>> BotOptionsDialog::ask(QWidget *context, BotCommand command,
                                                       CommandOptionCatalog catalog, QString argsText)
{
    QPointer<BotOptionsDialog> dialog = new BotOptionsDialog(command, catalog, argsText, overlay::hostFor(context));
    auto waiting = dialogs::openAndWait(dialog);
    const int result = co_await std::move(waiting);
    if (!dialog)
        co_return std::nullopt;
    std::optional<Json> values;
    if (result == QDialog::Accepted)
        values = dialog->values();
    dialog->deleteLater();
    co_return values;
}
