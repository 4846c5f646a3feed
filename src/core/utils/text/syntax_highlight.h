#pragma once
// Colouring of fenced code in messages. The language of a block is unknown, so one tokenizer and
// one keyword table serve the common C-family, scripting, systems and UI languages at once.
#include <QList>
#include <QString>

#include "core/utils/text/text_runs.h"

namespace markup {

enum class TokenClass : quint8 { plain, comment, string, number, keyword, typeName, punctuation };

struct CodeToken
{
    QString text;
    TokenClass tokenClass = TokenClass::plain;

    bool operator==(const CodeToken &other) const = default;
};

// The tokens of `code`; concatenated they give `code` back. Empty code gives one empty plain token.
QList<CodeToken> tokenizeCode(const QString &code);

// The look of a token class in the theme in force (a text colour, and italic for comments or
// weight 600 for keywords).
TextStyle codeTokenStyle(TokenClass tokenClass);

// One text run per token, styled by codeTokenStyle.
QList<TextRun> highlightSyntax(const QString &code);

} // namespace markup
