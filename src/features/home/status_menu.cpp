/*
 * Builds a popup with one row per status and turns a click into an awaitable answer. pick()
 * creates the menu on the heap, places it near the bottom start corner of the host's window and
 * suspends until it closes. A row click stores its status in m_picked and accepts the dialog, and
 * the accepted handler copies that value into state shared with the coroutine. Closing without a
 * row click leaves the shared value empty.
 */
#include "features/home/status_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

#include "kit/desktop/compositing.h"
#include "kit/controls/avatar/status_indicator.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"

namespace {
constexpr qreal kStatusMenuDotSize = 14;  // px
constexpr int kRadius = 12;     // px
constexpr int kRowPadding = 10; // px
} // namespace

QList<StatusMenu::Row> StatusMenu::menuRows()
{
    // The first string is the value pick() returns and the key of both lookup maps; the other two
    // are translation keys. The row labelled by status_invisible therefore answers "offline".
    return {
        {QStringLiteral("online"), QStringLiteral("status_online"), QString()},
        {QStringLiteral("away"), QStringLiteral("status_away"), QString()},
        {QStringLiteral("busy"), QStringLiteral("status_busy"), QStringLiteral("status_busy_desc")},
        {QStringLiteral("offline"), QStringLiteral("status_invisible"), QStringLiteral("status_invisible_desc")},
    };
}

StatusMenu::StatusMenu(const QString &currentStatus, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("status_menu"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // Rounded corners need a compositor; without one the popup is square and opaque.
    setAttribute(Qt::WA_TranslucentBackground, desktop::compositingActive());
    setAccessibleName(i18n::tr(QStringLiteral("status_menu")));
    setFixedWidth(kMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    for (const Row &row : menuRows()) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("status_") + row.status);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(button);
        layout->setContentsMargins(kRowPadding, 8, kRowPadding, 8);
        layout->setSpacing(12);
        auto *dot = new StatusIndicator(row.status, kStatusMenuDotSize, button);
        layout->addWidget(dot, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *label = new QLabel(i18n::tr(row.labelKey), button);
        // An exact match, so a currentStatus outside menuRows() leaves every row in medium weight.
        const bool bold = row.status == currentStatus;
        QFont font = label->font();
        font.setWeight(bold ? QFont::Bold : QFont::Medium);
        label->setFont(font);
        texts->addWidget(label);
        if (!row.descriptionKey.isEmpty()) {
            auto *description = new QLabel(i18n::tr(row.descriptionKey), button);
            QFont small = description->font();
            small.setPixelSize(12);
            small.setWeight(QFont::Normal);
            description->setFont(small);
            description->setWordWrap(true);
            QPalette palette = description->palette();
            palette.setColor(QPalette::WindowText, AppColors::textSecondary());
            description->setPalette(palette);
            texts->addWidget(description);
        }
        layout->addLayout(texts, 1);
        // Takes the dot and labels out of mouse handling, so the pointer acts on the whole button.
        // findChildren sees only widgets that exist now: a new child of the row has to be created
        // above this loop.
        for (QWidget *child : button->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A push button's own size hint comes from its text and icon and ignores the layout inside
        // it, so without this the rows would collapse.
        button->setMinimumHeight(layout->sizeHint().height());
        // Copied because `row` refers into the temporary list from menuRows(), which is gone by
        // the time a click runs the lambda.
        const QString status = row.status;
        connect(button, &QPushButton::clicked, this, [this, status] {
            m_picked = status;
            accept();
        });
        column->addWidget(button);
        m_rows.insert(row.status, button);
        m_bold.insert(row.status, bold);
        // The one divider sits directly below the online row and sets it apart from the other
        // three.
        if (row.status == QLatin1String("online")) {
            auto *divider = new QFrame(this);
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            column->addWidget(divider);
        }
    }
}

bool StatusMenu::isBold(const QString &status) const
{
    return m_bold.value(status, false);
}

QPoint StatusMenu::placement(const QSize &window, const QSize &panel, Qt::LayoutDirection direction)
{
    // A 280x200 panel in a 1000x700 window gets y = 700 - 56 - 200 = 444 and x = 8, or 1000 - 8 -
    // 280 = 712 right to left. In a window 220 high y would be -36 and is clamped to 0.
    const int y = window.height() - kBottomInset - panel.height();
    const int x = direction == Qt::RightToLeft ? window.width() - kStartInset - panel.width() : kStartInset;
    return {x, std::max(0, y)};
}

void StatusMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::withAlpha8(AppColors::onSurface(), 30), 1));
    p.setBrush(AppColors::cardBackground());
    const qreal radius = testAttribute(Qt::WA_TranslucentBackground) ? kRadius : 0;
    // The half pixel inset centres the 1 px pen on whole pixels, so the border is sharp and not
    // clipped at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

QCoro::Task<std::optional<QString>> StatusMenu::pick(QWidget *host, QString currentStatus)
{
    QWidget *window = host ? host->window() : nullptr;
    auto *menu = new StatusMenu(currentStatus, overlay::hostFor(host));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Has to precede placement(), which works from the menu's final size.
    menu->adjustSize();
    if (window) {
        const QPoint local = placement(window->size(), menu->size(), window->layoutDirection());
        // placement() answers in window coordinates, but a popup is a top-level window and moves
        // in global ones.
        menu->move(window->mapToGlobal(local));
    }
    // The pick is taken when the menu closes, before it is deleted.
    auto picked = std::make_shared<std::optional<QString>>();
    // The lambda keeps its own reference to the shared result, so the coroutine can still read it
    // once WA_DeleteOnClose has destroyed the menu.
    QObject::connect(menu, &QDialog::accepted, menu, [menu, picked] { *picked = menu->picked(); });
    co_await dialogs::openAndWait(menu);
    co_return std::optional<QString>(*picked);
}
