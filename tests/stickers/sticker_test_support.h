#pragma once
// What the sticker tests share: pictures, sticker records and lists as a server sends them, a
// wait for a shown widget, and a file chooser that answers at once.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QList>
#include <QTest>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "kit/controls/dropzone/dropped_file.h"
#include "core/base/json.h"

namespace stickertest {

inline QByteArray png(int w = 8, int h = 8, QColor color = QColor(0xFF8A65))
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A sticker whose picture is "/pictures/<id>" on its server.
inline Json sticker(const std::string &id, const std::string &name, const std::string &emoji = std::string())
{
    return Json{{"id", id}, {"name", name}, {"url", "/pictures/" + id}, {"emoji", emoji}};
}

inline QByteArray listJson(const QList<Json> &stickers, bool canManage = false)
{
    Json list = Json::array();
    for (const Json &s : stickers)
        list.push_back(s);
    return json::dump(Json{{"stickers", list}, {"can_manage", canManage}});
}

// The last visible widget of type T under `root`, waiting for one to show up.
template <typename T> T *shown(QWidget *root, int timeoutMs = 5000)
{
    T *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (T *w : root->findChildren<T *>()) {
                if (w->isVisible())
                    found = w;
            }
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

inline QCoro::Task<std::optional<DroppedFile>> givenFile(DroppedFile file)
{
    co_return file;
}

} // namespace stickertest
