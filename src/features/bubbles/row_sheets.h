#pragma once
// The long press and what it opens over a bubble list: the full or short action sheet (as the
// window's width and the press's target call for), the picture's menu, the quick reactions, and
// the copies and downloads they offer (a copy reports only what reached the clipboard).
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

#include "core/bubbles/bubble_rules.h"
#include "core/bubbles/sheet_rules.h"
#include "features/bubbles/row_parts.h"

class BottomSheet;
class QNetworkAccessManager;

namespace bubbles {

class AttachmentSaver;
class BubbleActionSheet;
class RowPointer;
class SealedPictures;

class RowSheets : public QObject
{
    Q_OBJECT

public:
    struct Calls
    {
        // Whether a message's row is collapsed (a blocked author's): it holds nothing.
        std::function<bool(const ChatMessage &)> collapsed;
        std::function<void(const QString &messageId, Action)> run;
    };

    RowSheets(RowParts parts, RowPointer &pointer, SealedPictures &sealed, QNetworkAccessManager *client, Calls calls,
              QObject *parent);

    // What a long press at `pos` (viewport coordinates) does, and doing it.
    HoldOutcome holdAt(QPointF pos);
    BubbleActionSheet *sheet() const;
    ActionInputs actionsFor(const ChatMessage &message) const;
    void showReactionMenu(const QString &messageId, QPoint globalPos);
    void copyText(const QString &text);

private:
    SheetInputs sheetFor(const ChatMessage &message, bool onImage) const;
    void openSheet(const ChatMessage &message, bool full, const QString &imageUrl);
    void downloadImage(const QString &url);
    // Copies the picture at `url`; closing `sheet` (when given) before it arrives cancels the copy.
    void copyImage(QString url, QPointer<BottomSheet> sheet = {});
    void toast(const QString &key);

    RowParts m_parts;
    RowPointer &m_pointer;
    SealedPictures &m_sealed;
    Calls m_calls;
    AttachmentSaver *m_imageSaver = nullptr; // child, the sheet's picture downloads
    QPointer<BubbleActionSheet> m_sheet;
};

} // namespace bubbles
