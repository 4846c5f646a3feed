/*
 * Stacks a drag grip above the embedded picker and works out the dock's heights. The grip just
 * reports pixel steps through onDrag; the dock does not resize itself, so the host feeds each step
 * to dragged, keeps the result and applies shownHeight to it. The height functions hold no state.
 */
#include "features/composer/composer_emoji_dock.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "core/theme/app_colors.h"
#include "features/emoji/emoji_picker_dialog.h"

namespace {

constexpr int kDockGripWidth = 40; // px
constexpr int kDockGripHeight = 4; // px

// The strip at the top of the dock; a vertical drag on it reports each step.
class DockGrip : public QWidget
{
public:
    DockGrip(std::function<void(int)> onDrag, QWidget *parent) : QWidget(parent), m_onDrag(std::move(onDrag))
    {
        setObjectName(QStringLiteral("composer_emoji_dock_grip"));
        setFixedHeight(ComposerEmojiDock::kHandleHeight);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::onSurface24());
        const QRectF grip((width() - kDockGripWidth) / 2.0, (height() - kDockGripHeight) / 2.0, kDockGripWidth,
                          kDockGripHeight);
        p.drawRoundedRect(grip, kDockGripHeight / 2.0, kDockGripHeight / 2.0);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_lastY = event->globalPosition().y();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // Global coordinates, because the grip itself moves as the dock's height changes, which
        // would distort local ones.
        const qreal y = event->globalPosition().y();
        const int dy = qRound(y - m_lastY);
        // m_lastY stays put when a move rounds to zero, so slow drags add up: 0.3 px reports
        // nothing, 0.6 px from the same start reports 1.
        if (dy == 0)
            return;
        m_lastY = y;
        if (m_onDrag)
            m_onDrag(dy);
    }

private:
    std::function<void(int)> m_onDrag;
    qreal m_lastY = 0;
};

} // namespace

int ComposerEmojiDock::firstHeight(int windowHeight)
{
    // A window 1000 px high gives 200; 500 gives 100, raised to 120; 1500 gives 300, cut to 260.
    return std::clamp(windowHeight / 5, kFirstMin, kFirstMax);
}

int ComposerEmojiDock::shownHeight(int height, int windowHeight)
{
    // std::clamp needs its upper bound no lower than its lower one. A 400 px window leaves 140, so
    // the bound is lifted to 220 and the dock takes space from the reserve.
    return std::clamp(height, kMinHeight, std::max(kMinHeight, windowHeight - kWindowReserve));
}

int ComposerEmojiDock::dragged(int height, int dy, int windowHeight)
{
    // The reserve is the tighter limit up to 2600 px: an 800 px window allows 540, not 720. At
    // 3000 px the share wins, with 2700 against 2740.
    const int most = std::min(std::max(windowHeight - kWindowReserve, kMinHeight), int(kMaxShare * windowHeight));
    return std::clamp(height - dy, kMinHeight, std::max(kMinHeight, most));
}

ComposerEmojiDock::ComposerEmojiDock(SessionContext &session, bool isDm, Handlers handlers, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("composer_emoji_dock"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_handle = new DockGrip(std::move(handlers.onDrag), this);
    column->addWidget(m_handle);
    CustomEmojiPickerDialog::Options options;
    options.embedded = true;
    options.preferShortcode = true;
    options.isDm = isDm;
    options.onPicked = std::move(handlers.onPicked);
    options.onClose = std::move(handlers.onClose);
    m_picker = new CustomEmojiPickerDialog(session, std::move(options), this);
    // The stretch gives the picker all the height below the fixed grip.
    column->addWidget(m_picker, 1);
}
