#pragma once
// Small pieces the encryption screens share: translated text, word-wrapped labels in the theme's
// colours, named buttons and a 4-second snack bar.
#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace e2ee_ui {

QString t(const char *key);
// A word-wrapped label named `name` (an empty name leaves it unnamed); secondary text colour when
// no colour is given.
QLabel *label(const QString &text, const char *name, int pixelSize = 14, int weight = 400,
              const QColor &color = QColor());
QPushButton *button(const QString &text, const char *name);
// The translated text of `key` as a snack bar over `over`'s window, for four seconds.
void snack(QWidget *over, const char *key);

} // namespace e2ee_ui
