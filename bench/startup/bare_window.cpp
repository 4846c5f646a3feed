// The floor for start-up figures: a bare Qt Widgets window that prints, once its first frame is
// drawn, "first frame drawn (+Nms)" with the milliseconds since the process entered main.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
QElapsedTimer &sinceStart()
{
    static QElapsedTimer timer;
    return timer;
}

class Window : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x15, 0x16, 0x1a));
        if (m_reported)
            return;
        m_reported = true;
        // After this frame has gone out, not while it is drawn.
        QTimer::singleShot(0, [] {
            std::printf("[bench] first frame drawn (+%lldms)\n", static_cast<long long>(sinceStart().elapsed()));
            std::fflush(stdout);
        });
    }

private:
    bool m_reported = false;
};
} // namespace

int main(int argc, char **argv)
{
    sinceStart().start();
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(1100, 720);
    window.show();
    return QApplication::exec();
}
