#pragma once
// The picture of a bot embed, loaded only through the signed picture path of the community server
// its message came from (EmbedImageProxy). Until the signed URL is known, when the server leaves the picture out,
// and when the picture does not load, it shows an empty box of its given size.
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "core/api/community_target.h"

class EmbedImageProxy;

class RemoteImages;

class EmbedImage : public QWidget
{
    Q_OBJECT
public:
    // `server`: the community server of the message; `width`/`height`: the box in logical pixels (none: the picture's own size once loaded);
    // `fit`: how the picture fills the box; `alignment`: where it sits when it does not fill it.
    // `images`: the session's picture loader.
    EmbedImage(EmbedImageProxy &proxy, std::shared_ptr<RemoteImages> images, CommunityTarget server, const QString &url,
               std::optional<int> width = std::nullopt,
               std::optional<int> height = std::nullopt, Qt::AspectRatioMode fit = Qt::KeepAspectRatio,
               Qt::Alignment alignment = Qt::AlignCenter, QWidget *parent = nullptr);

    void setUrl(const QString &url);
    const QString &url() const { return m_url; }
    // The URL the picture was loaded from, once it has loaded.
    const QString &shownUrl() const { return m_shownUrl; }
    bool showsPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void resolve();
    void load(quint64 generation, const std::optional<QString> &answer);

    QPointer<EmbedImageProxy> m_proxy;
    CommunityTarget m_server;
    std::shared_ptr<RemoteImages> m_images; // the session's pictures
    QString m_url;
    std::optional<int> m_width;
    std::optional<int> m_height;
    Qt::AspectRatioMode m_fit;
    Qt::Alignment m_alignment;
    quint64 m_generation = 0;
    QImage m_picture;
    QString m_shownUrl;
};
