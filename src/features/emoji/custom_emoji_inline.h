#pragma once
// One custom emoji drawn by id at a square size: its picture once the emoji service knows it, a
// soft square while it is looked up, and ":name:" when it cannot be found or its picture cannot
// be loaded. What it knows of the emoji comes from a CustomEmojiResolver (the picker's cells use
// the resolver the same way).
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include <optional>

class CustomEmojiResolver;
class CustomEmojiService;
class SessionContext;
class RemoteImages;

class CustomEmojiInline : public QWidget
{
    Q_OBJECT
public:
    CustomEmojiInline(SessionContext &session, const QString &emojiId, const QString &name,
                      const std::optional<QString> &serverId, bool animated, qreal size, QWidget *parent = nullptr);

    // A change of id or server id looks the emoji up again; the others only redraw.
    void setEmoji(const QString &emojiId, const QString &name, const std::optional<QString> &serverId, bool animated);
    void setEmojiSize(qreal size);

    CustomEmojiResolver &resolver() const { return *m_resolver; }
    // The label drawn when the emoji is not available: ":" + name + ":".
    QString fallbackLabel() const;
    // Its font size: 0.55 of the size, kept within 10 .. 14.
    qreal fallbackPixelSize() const;
    bool showsPicture() const { return !m_picture.isNull(); }
    bool showsFallback() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onResolverChanged();
    void loadPicture();

    QPointer<SessionContext> m_session; // its pictures are resolved on the session's open server
    std::shared_ptr<RemoteImages> m_images;
    CustomEmojiResolver *m_resolver;
    QString m_name;
    bool m_animated = false;
    qreal m_size;
    QString m_pictureUrl;
    QImage m_picture;
    bool m_pictureFailed = false;
};
