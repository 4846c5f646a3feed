// Process entry of the Vebrin desktop program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vebrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vebrin"));
    QApplication::setOrganizationName(QStringLiteral("vebrin"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vebrin"));
    window.resize(1100, 720);
    window.show();
    return QApplication::exec();
}
