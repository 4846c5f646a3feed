/*
 * Builds the shared labels and buttons without a parent, so the layout or widget they are added to
 * takes ownership, and turns translation keys into text.
 */
#include "features/e2ee/e2ee_widgets.h"

#include <QLabel>
#include <QPushButton>

#include "kit/controls/toasts/toast_messenger.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace e2ee_ui {

namespace {
constexpr int kSnackMs = 4000;
}

QString t(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// A null name is accepted as well as an empty one.
QLabel *label(const QString &text, const char *name, int pixelSize, int weight, const QColor &color)
{
    auto *l = new QLabel(text);
    if (name && *name)
        l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    l->setFont(font);
    QPalette palette = l->palette();
    // An invalid QColor, the default argument, stands for "no colour given".
    palette.setColor(QPalette::WindowText, color.isValid() ? color : AppColors::textSecondary());
    l->setPalette(palette);
    return l;
}

QPushButton *button(const QString &text, const char *name)
{
    auto *b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Does nothing when no messenger is found for `over`, so the message is lost without an error.
void snack(QWidget *over, const char *key)
{
    if (ToastMessenger *toasts = ToastMessenger::of(over))
        toasts->show(Toast{t(key), std::chrono::milliseconds(kSnackMs), {}, {}});
}

} // namespace e2ee_ui
