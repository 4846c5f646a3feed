#pragma once
// Spinners and placeholders: a plain spinner, a centred spinner with a message that fills its
// parent, and a fixed-size image placeholder with a blurred preview and an optional spinner.
#include <QImage>
#include <QWidget>

#include <optional>

class KitText;
namespace kit {
class SpinnerAnimation;
}

class CustomLoader : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kStroke = 3; // px

    explicit CustomLoader(qreal size = 24, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);

    QColor color() const;
    bool isSpinning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
    std::optional<QColor> m_color;
    kit::SpinnerAnimation *m_spinner;
};

class LoadingOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLoaderSize = 32; // px
    static constexpr int kGap = 16;        // px

    explicit LoadingOverlay(const QString &message, QWidget *parent = nullptr);

    CustomLoader *loader() const { return m_loader; }
    KitText *messageText() const { return m_message; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CustomLoader *m_loader;
    KitText *m_message;
};

// The blurred preview of a ThumbHash text, cover-fitted into a box. Decoded previews are shared
// process-wide (at most 200).
class ThumbHashBlur : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCacheSize = 200;

    explicit ThumbHashBlur(const QString &thumbhash, QWidget *parent = nullptr);

    // The decoded preview; null when the text does not decode.
    QImage preview() const { return m_preview; }

    static QImage decode(const QString &thumbhash);
    static int cachedCount();
    static void clearCacheForTesting();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_preview;
};

class BlurredLoadingBox : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kBaseAlpha = 0.06;
    static constexpr int kSpinnerSize = 28;      // px
    static constexpr qreal kSpinnerStroke = 2.5; // px
    static constexpr int kDiscPadding = 10;      // px around the spinner
    static constexpr int kPlaySize = 18;         // px

    BlurredLoadingBox(qreal width, qreal height, const QString &thumbhash = {}, bool loading = false,
                      bool video = false, QWidget *parent = nullptr);

    ThumbHashBlur *blur() const { return m_blur; }
    bool isLoading() const { return m_loading; }
    bool isVideo() const { return m_video; }
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The spinner layer sits above the preview.
    class Front;

    ThumbHashBlur *m_blur = nullptr;
    bool m_loading;
    bool m_video;
    QWidget *m_front;
    kit::SpinnerAnimation *m_spinner;
};
