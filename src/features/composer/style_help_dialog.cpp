/*
 * Turns the slash commands, the markup syntax and the keyboard shortcuts into one scrolling help
 * dialog. styleHelpCommands() merges the built-in commands with the bots' JSON into plain rows.
 * The constructor lays those out first, then the markup samples, which go through the message
 * parser and runsAsHtml() so that they show real styling, then the shortcuts. The content is built
 * once, in the constructor; ask() creates the dialog, waits for it to close and hands back no
 * result.
 */
#include "features/composer/style_help_dialog.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/utils/text/message_markup.h"

namespace {

constexpr int kKeyColumn = 120;                            // px
constexpr int kSectionGap = 16;                            // px
constexpr const char *kWebAddress = "https://example.com"; // the link sample's target

// Reads a string member without its outer spaces; a missing member or one of another type gives an
// empty string. `present` tells those cases from a string that is there but blank, which also
// comes back empty.
QString trimmedText(const Json &object, const char *key, bool *present = nullptr)
{
    const Json *value = json::member(object, key);
    if (present)
        *present = value && value->is_string();
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()).trimmed() : QString();
}

// HexArgb writes the alpha first, as in #80ff0000 for half-transparent red. Qt reads that order,
// while a browser's CSS expects the alpha last.
QString colourCss(const markup::RunColor &colour)
{
    return colour.resolve().name(QColor::HexArgb);
}

// The parser's styled runs as rich text for a label.
QString runsAsHtml(const markup::Runs &runs)
{
    QString html;
    for (const markup::Run &run : runs) {
        // Runs of another kind than text are left out of the label.
        const auto *text = std::get_if<markup::TextRun>(&run);
        if (!text)
            continue;
        const markup::TextStyle &s = text->style;
        QStringList css;
        if (s.weight)
            css << QStringLiteral("font-weight:%1").arg(*s.weight);
        if (s.italic && *s.italic)
            css << QStringLiteral("font-style:italic");
        // A decoration other than underline comes out as a line through the text.
        if (s.decoration)
            css << (*s.decoration == markup::TextDecoration::underline
                        ? QStringLiteral("text-decoration:underline")
                        : QStringLiteral("text-decoration:line-through"));
        if (s.color)
            css << QStringLiteral("color:%1").arg(colourCss(*s.color));
        if (s.background)
            css << QStringLiteral("background-color:%1").arg(colourCss(*s.background));
        if (!s.fontFamily.isEmpty())
            css << QStringLiteral("font-family:'%1'").arg(s.fontFamily);
        if (s.fontSize)
            css << QStringLiteral("font-size:%1px").arg(qRound(*s.fontSize));
        // Escaping has to come before the line breaks are put in, or the break tags would be
        // escaped too and show as text.
        QString escaped = text->text.toHtmlEscaped();
        escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        // Both values go to one arg() call, which fills the places in a single pass, so a %1 or %2
        // typed in the text stays as it is.
        html += css.isEmpty() ? escaped : QStringLiteral("<span style=\"%1\">%2</span>").arg(css.join(';'), escaped);
    }
    return html;
}

// Takes a translation key, not the text, and upper-cases after translating. The label has no
// parent until a layout takes it.
QLabel *heading(const QString &key)
{
    auto *label = new QLabel(i18n::tr(key).toUpper());
    QFont font = label->font();
    font.setPixelSize(12);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(font);
    return label;
}

// Fixed-width text is not word-wrapped, so a usage or a markup sample keeps its shape; other text
// wraps to the width it gets.
QLabel *sized(const QString &text, int px, bool mono = false)
{
    auto *label = new QLabel(text);
    QFont font = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : label->font();
    font.setPixelSize(px);
    label->setFont(font);
    label->setWordWrap(!mono);
    return label;
}

} // namespace

QList<StyleHelpCommand> styleHelpCommands(const Json &botCommands, bool polls)
{
    QList<StyleHelpCommand> rows;
    // Both translation keys come from the bare name: "roll" reads cmd_roll_desc and
    // cmd_roll_usage, so a new built-in needs both texts.
    const auto builtIn = [&rows](const char *name) {
        rows.append({QLatin1Char('/') + QLatin1String(name), i18n::tr(QStringLiteral("cmd_%1_desc").arg(name)),
                     i18n::tr(QStringLiteral("cmd_%1_usage").arg(name))});
    };
    // The built-ins go in first, so a bot command of the same name loses to them. With `polls`
    // off, "poll" is not taken and a bot may supply it.
    if (polls)
        builtIn("poll");
    builtIn("roll");
    builtIn("spoiler");
    builtIn("style");
    if (!botCommands.is_array())
        return rows;
    for (const Json &command : botCommands) {
        if (!command.is_object())
            continue;
        // One leading slash is taken off and put back, so "ban" and "/ban" both become "/ban" and
        // count as the same command. A lone "/" ends up empty and is skipped.
        QString name = trimmedText(command, "name");
        if (name.startsWith(QLatin1Char('/')))
            name = name.mid(1);
        const QString slashed = QLatin1Char('/') + name;
        // Looks through the bot rows added so far as well, so the first of two with one name wins.
        // Case matters: "/Roll" is listed beside "/roll".
        if (name.isEmpty() ||
            std::any_of(rows.begin(), rows.end(), [&](const StyleHelpCommand &r) { return r.name == slashed; }))
            continue;
        bool hasDescription = false;
        const QString description = trimmedText(command, "description", &hasDescription);
        const QString usage = trimmedText(command, "usage");
        // A missing description falls back to the name without its slash, while one sent blank
        // stays blank. A command with just the name "dice" becomes "/dice", "dice", "/dice", and
        // the loop below clears that last usage.
        rows.append({slashed, hasDescription ? description : name, usage.isEmpty() ? slashed : usage});
    }
    for (StyleHelpCommand &row : rows)
        if (row.usage == row.name)
            row.usage.clear();
    return rows;
}

StyleHelpDialog::StyleHelpDialog(const Json &botCommands, bool polls, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("style_help_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("style_dialog_title")));
    // Without a parent there is no window to measure, so the wide margins and the fixed sizes at
    // the end apply.
    const QWidget *window = parent ? parent->window() : nullptr;
    const bool narrow = window && window->width() < kNarrowWindow;
    const int side = narrow ? 16 : 24;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(side, side, side, 12);
    auto *title = sized(i18n::tr(QStringLiteral("style_dialog_title")), 18);
    title->setObjectName(QStringLiteral("style_help_title"));
    outer->addWidget(title);

    // Has no parent until setWidget() below hands it to the scroll area, which then owns it.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    column->addWidget(heading(QStringLiteral("style_dialog_section_commands")));
    // Sets the text colour alone; the other roles still come from the parent's palette.
    QPalette accent;
    accent.setColor(QPalette::WindowText, AppColors::primary());
    for (const StyleHelpCommand &c : styleHelpCommands(botCommands, polls)) {
        auto *name = sized(c.name, 14);
        name->setObjectName(QStringLiteral("style_help_command"));
        QFont font = name->font();
        font.setWeight(QFont::DemiBold);
        name->setFont(font);
        name->setPalette(accent);
        column->addWidget(name);
        column->addWidget(sized(c.description, 13));
        if (!c.usage.isEmpty())
            column->addWidget(sized(c.usage, 12, true));
    }

    column->addSpacing(kSectionGap);
    column->addWidget(heading(QStringLiteral("style_dialog_section_formatting")));
    auto *formatting = new QGridLayout;
    formatting->setColumnStretch(0, 2);
    formatting->setColumnStretch(1, 3);
    const QStringList samples{
        QStringLiteral("**bold**"),    QStringLiteral("*italic*"),     QStringLiteral("__underline__"),
        QStringLiteral("~~strike~~"),  QStringLiteral("||spoiler||"),  QStringLiteral("`code`"),
        QStringLiteral("```block```"), QStringLiteral("[label](url)"), QStringLiteral("# heading"),
        QStringLiteral("> quote"),     QStringLiteral("- list"),       QStringLiteral("@name"),
        QStringLiteral(":smile:")};
    for (int i = 0; i < samples.size(); ++i) {
        QString shown = samples[i];
        // The left column keeps the short "(url)", while the parser is given a complete address in
        // its place.
        shown.replace(QStringLiteral("(url)"), QStringLiteral("(%1)").arg(QLatin1String(kWebAddress)));
        markup::MarkupOptions options;
        options.spoilersRevealed = true;
        auto *source = sized(samples[i], 13, true);
        auto *rendered = new QLabel(runsAsHtml(markup::parseMentionsAndLinks(shown, options)));
        rendered->setObjectName(QStringLiteral("style_help_sample"));
        // Set explicitly because a sample that yields no span would be taken for plain text, and
        // its escaped characters would show as raw entities.
        rendered->setTextFormat(Qt::RichText);
        formatting->addWidget(source, i, 0);
        formatting->addWidget(rendered, i, 1);
    }
    // Adding the filled grid to the column is what gives its labels their parent, the scrolled
    // body.
    column->addLayout(formatting);

    column->addSpacing(kSectionGap);
    column->addWidget(heading(QStringLiteral("style_dialog_section_shortcuts")));
    const QList<std::pair<QString, QString>> shortcuts{
        {QStringLiteral("Enter"), QStringLiteral("shortcut_send")},
        {QStringLiteral("Shift + Enter"), QStringLiteral("shortcut_newline")},
        {QStringLiteral("↑"), QStringLiteral("shortcut_edit_last")},
        {QStringLiteral("Esc"), QStringLiteral("shortcut_cancel")},
        {QStringLiteral("Tab"), QStringLiteral("shortcut_autocomplete")}};
    for (const auto &[keys, meaning] : shortcuts) {
        auto *row = new QHBoxLayout;
        auto *cap = sized(keys, 12, true);
        cap->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 6px; padding: 2px 6px; }")
                               .arg(AppColors::divider().name()));
        // The fixed width lines up the meanings, while the stretch after the cap keeps its border
        // tight around the keys.
        auto *capColumn = new QWidget;
        capColumn->setFixedWidth(kKeyColumn);
        auto *capLayout = new QHBoxLayout(capColumn);
        capLayout->setContentsMargins(0, 0, 0, 0);
        capLayout->addWidget(cap);
        capLayout->addStretch(1);
        row->addWidget(capColumn);
        row->addWidget(sized(i18n::tr(meaning), 13), 1);
        column->addLayout(row);
    }
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    // Makes the body follow the width of the view, which the word-wrapped labels need; what is too
    // high for it scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto *close = new QPushButton(i18n::tr(QStringLiteral("style_dialog_close")));
    close->setObjectName(QStringLiteral("style_help_close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    outer->addLayout(buttons);

    // A window of 800 by 1000 gives a width of 560 and at most 850 in height; one 400 wide gives
    // 376.
    const int width = window && !narrow ? kWideWidth : window ? window->width() - 24 : kWideWidth;
    const int height = window ? int(window->height() * kMaxHeight) : 640;
    // A scroll area's size hint is capped however long its content is, so 400 px are added to it;
    // the window's share still sets the limit.
    resize(width, std::min(height, sizeHint().height() + 400));
}

QCoro::Task<> StyleHelpDialog::ask(QWidget *context, Json botCommands, bool polls)
{
    if (!context)
        co_return;
    auto *dialog = new StyleHelpDialog(botCommands, polls, overlay::hostFor(context));
    // The dialog deletes itself once closed, so the pointer must not be used after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto waiting = dialogs::openAndWait(dialog);
    co_await std::move(waiting);
}
