/*
 * Fills a label with translated samples of each format and lays it over the window, directly above
 * a given box. It ignores the mouse and takes no focus, so typing and clicking go on beneath it.
 */
#include "features/composer/formatting_hint.h"

#include <algorithm>

#include "core/l10n/translations.h"
#include "features/composer/autocomplete_overlay.h"

namespace {
constexpr int kHintHeight = 36;
} // namespace

FormattingHint::FormattingHint(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("formatting_hint"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(true);
    setTextFormat(Qt::RichText);
    hide();
}

void FormattingHint::showAbove(QWidget &box)
{
    if (isVisible())
        return;
    QWidget *window = box.window();
    // The geometry below is in the window's coordinates, so the hint must be the window's child
    // first.
    if (parentWidget() != window)
        setParent(window);
    // Escaping shows a "<" or "&" in a translation as typed instead of reading it as markup.
    setText(QStringLiteral("<b>%1:</b>&nbsp; <b>%2</b> &nbsp;<i>%3</i> &nbsp;<s>%4</s> &nbsp;%5 &nbsp;<tt>%6</tt> "
                           "&nbsp;<tt>%7</tt>")
                .arg(i18n::tr(QStringLiteral("formatting_help")).toHtmlEscaped(),
                     i18n::tr(QStringLiteral("formatting_bold")).toHtmlEscaped(),
                     i18n::tr(QStringLiteral("formatting_italic")).toHtmlEscaped(),
                     i18n::tr(QStringLiteral("formatting_strike")).toHtmlEscaped(),
                     i18n::tr(QStringLiteral("formatting_spoiler")).toHtmlEscaped(),
                     i18n::tr(QStringLiteral("formatting_code")).toHtmlEscaped(),
                     i18n::tr(QStringLiteral("formatting_codeblock")).toHtmlEscaped()));
    const QPoint topLeft = box.mapTo(window, QPoint(0, 0));
    // Near the window's top the hint stops at 0: a box at y = 20 has no room for its 36 px.
    setGeometry(topLeft.x(), std::max(0, topLeft.y() - AutocompleteOverlay::kGap - kHintHeight), box.width(),
                kHintHeight);
    show();
    raise();
}
