// Frame time of a scrolling list of 1,000 users, each row an avatar with a presence dot, a ring
// and a hat (and every fifth a weapon) beside the name. The list is scrolled through in steps;
// each step repaints the viewport at once and is timed. Target: under 8 ms per frame.
//   QT_QPA_PLATFORM=offscreen ./bench_avatars
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "core/context/app_context.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/theme/app_colors.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/avatar/user_tag.h"
#include "kit/theme/appearance_host.h"

namespace {

// Times the painting of a long avatar list, first with an empty render cache and then with a
// filled one. A spec is built for each user up front, and the delegate looks it up by row number
// and draws the cached pixmap and the name. The model holds empty items and gives only the row
// count. Each pass goes from the top to the bottom in fixed steps, and the frame times are kept
// apart for each pass.
constexpr int kUsers = 1000;
constexpr int kRowHeight = 56;        // px
constexpr qreal kRadius = 20;         // px
// That is 168 px, so a frame brings three new rows into view while the others were already visible
// in the frame before.
constexpr int kStep = 3 * kRowHeight; // px scrolled per frame
constexpr int kPasses = 3;            // the first pass fills the render cache

const QStringList kStatuses = {"online", "busy", "away", "offline"};

// The spec depends on the index alone, so every run draws the same list. User 5 has status 5 % 4 =
// 1, "busy", and a weapon; user 6 has none. Both catalogs must hold at least one id, since their
// sizes are divisors here.
UserAvatarSpec specFor(int i)
{
    const QStringList &hats = cosmetics::catalogIds(cosmetics::CatalogKind::hat);
    const QStringList &weapons = cosmetics::catalogIds(cosmetics::CatalogKind::weapon);
    UserAvatarSpec s;
    s.name = QStringLiteral("User %1").arg(i);
    s.radius = kRadius;
    s.status = kStatuses[i % kStatuses.size()];
    s.hatId = hats[i % hats.size()];
    if (i % 5 == 0)
        s.weaponId = weapons[i % weapons.size()];
    s.ring = AvatarRing{avatar::colorForName(s.name), 2, {}};
    s.fitCosmetics = true;
    return s;
}

// Keeps a reference to the specs, not a copy, so the vector must outlive the delegate and have an
// entry for every row of the model.
class AvatarDelegate : public QStyledItemDelegate
{
public:
    explicit AvatarDelegate(const std::vector<UserAvatarSpec> &specs) : m_specs(specs) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const UserAvatarSpec &spec = m_specs[size_t(index.row())];
        // The 40 px circle box is centred in the 56 px row, 8 px below its top. In a row starting
        // at x = 0 it spans 12 to 52, and the name begins at 66.
        const QRectF box(option.rect.left() + 12, option.rect.top() + (kRowHeight - 2 * kRadius) / 2, 2 * kRadius,
                         2 * kRadius);
        avatar::Frame frame;
        frame.ring = spec.ring;
        QPointF origin;
        // The pixmap can reach beyond the circle, and origin tells where the box's corner lies
        // inside it. With the box at (12, 8) and an origin of (6, 10), the pixmap is drawn at (6,
        // -2).
        const QPixmap pixmap = avatar::cachedAvatar(spec, frame, p->device()->devicePixelRatioF(), &origin);
        p->drawPixmap(box.topLeft() - origin, pixmap);
        p->setPen(AppColors::onSurface());
        p->drawText(QRectF(box.right() + 14, option.rect.top(), option.rect.width() - 80, kRowHeight),
                    Qt::AlignVCenter | Qt::AlignLeft, spec.name);
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(320, kRowHeight); }

private:
    const std::vector<UserAvatarSpec> &m_specs;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppearanceHost host(testsupport::app().ui().theme());
    host.install();

    std::vector<UserAvatarSpec> specs;
    specs.reserve(kUsers);
    QStandardItemModel model(kUsers, 1);
    for (int i = 0; i < kUsers; ++i)
        specs.push_back(specFor(i));

    QListView view;
    view.setUniformItemSizes(true);
    // Makes the scroll bar count pixels. Counted in items, one step of 168 would jump over 168
    // rows.
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setModel(&model);
    AvatarDelegate delegate(specs);
    view.setItemDelegate(&delegate);
    view.resize(360, 900);
    view.show();
    // Lets the view lay out its rows, so that the scroll bar has its range before the loop below
    // reads the maximum.
    QApplication::processEvents();

    QScrollBar *bar = view.verticalScrollBar();
    for (int pass = 0; pass < kPasses; ++pass) {
        std::vector<double> frames;
        bar->setValue(0);
        QApplication::processEvents();
        for (int y = 0; y <= bar->maximum(); y += kStep) {
            bar->setValue(y);
            QElapsedTimer timer;
            timer.start();
            // repaint() draws before it returns, while update() would only queue the work and
            // leave the timer with almost nothing. The scroll itself happens before the timer
            // starts, so it isn't in the figure.
            view.viewport()->repaint();
            frames.push_back(timer.nsecsElapsed() / 1e6);
        }
        double sum = 0;
        for (double f : frames)
            sum += f;
        // There is at least one frame to look at, because the loop runs for y = 0 even when the
        // maximum is 0.
        const double worst = *std::max_element(frames.begin(), frames.end());
        std::printf("pass %d (%s): %zu frames, mean %.3f ms, worst %.3f ms, cached avatars %d\n", pass + 1,
                    pass == 0 ? "cold cache" : "warm cache", frames.size(), sum / double(frames.size()), worst,
                    avatar::renderCacheCount());
        // With three passes the cold figures are reported once and the warm ones twice, once for
        // each later pass.
        benchsupport::figure(pass == 0 ? "frame_worst_cold_ms" : "frame_worst_warm_ms", worst, "ms", "<8");
        benchsupport::figure(pass == 0 ? "frame_mean_cold_ms" : "frame_mean_warm_ms", sum / double(frames.size()), "ms",
                             "<8");
    }
    std::printf("target: under 8 ms per frame\n");
    return 0;
}
