#pragma once
// Who is typing, as the one line above the composer says it. Bots "think" instead of typing, but
// only when every typer is a bot.
#include <QList>
#include <QString>

struct Typer
{
    bool isBot = false;
    QString name;
    bool operator==(const Typer &) const = default;
};

namespace typing {
// Empty for nobody; otherwise the translated line for the typers in list order.
QString text(const QList<Typer> &typers);
} // namespace typing
