#pragma once
// One file an upload area took from a drop or a paste, read whole into memory.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct DroppedFile
{
    QByteArray bytes;
    // The last segment of the path; "clipboard_image.<format>" for a pasted picture.
    QString name;
    // As the drag source reported it; none when it reported none.
    std::optional<QString> mimeType;

    // The text after the name's last "." in lower case; empty when the name has no ".".
    QString extension() const
    {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? QString() : name.mid(dot + 1).toLower();
    }
};

using DroppedFiles = QList<DroppedFile>;
