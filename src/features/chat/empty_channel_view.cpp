/*
 * Builds the placeholder from a few inputs held in members: the member count, the server record,
 * the permissions, the bridge's answer and whether files can be attached. Whatever changes one of
 * them calls rebuild, which reduces them to a Shape and replaces the scroll area's content when
 * that Shape differs or m_built was cleared. The constructor builds once with what is known, then
 * load reads the server and its members, and askBridge follows it. The buttons lead back into
 * openInvite and startDiscordBridge, which do nothing until m_server is set.
 */
#include "features/chat/empty_channel_view.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/member_service.h"
#include "core/services/community/server_service.h"
#include "core/services/discord_bridge/discord_bridge_service.h"
#include "core/theme/app_colors.h"
#include "features/discord_bridge/discord_flows.h"
#include "features/home/invite_dialog.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/app_theme.h"

using empty_channel::Chip;
using empty_channel::Variant;

namespace {

constexpr Glyph kPersonAddGlyph{0xe7fe};
constexpr Glyph kForumGlyph{0xe0bf};
constexpr int kChipHeight = 36;    // px
constexpr int kChipPadding = 14;   // px at both ends
constexpr int kGlowDiameter = 520; // px at most
// About 18 percent opacity; the gradient falls from this to zero at the rim.
constexpr int kGlowAlpha = 46;     // of 255 at the centre

// Its items in rows, each row centred, a new row when the next item does not fit.
class CentredWrapLayout : public QLayout
{
public:
    explicit CentredWrapLayout(int gap, QWidget *parent = nullptr) : QLayout(parent), m_gap(gap)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    // The layout owns the items given to addItem. Deleting them leaves their widgets alone, since
    // those belong to the parent widget.
    ~CentredWrapLayout() override { qDeleteAll(m_items); }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // An index out of range gives null, which is how Qt's walk over a layout finds its end.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        // The item leaves the list and its ownership passes to the caller, so the destructor no
        // longer deletes it.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same row breaking that setGeometry uses, so the height reported and the
    // rows placed agree.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        // The preferred size is a single row: items 90 and 80 wide with a gap of 8 give 178. No
        // gap is added while the width is still 0.
        int width = 0;
        int height = 0;
        for (const QLayoutItem *item : m_items) {
            width += item->sizeHint().width() + (width ? m_gap : 0);
            height = qMax(height, item->sizeHint().height());
        }
        return {width, height};
    }
    QSize minimumSize() const override
    {
        // Rows can break down to one item each, so the widest item sets the minimum width. The
        // height for a real width comes from heightForWidth.
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->sizeHint());
        return size;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // Breaks the items into rows and returns the total height, moving them only when apply is set.
    // With width 200, gap 8 and items 90, 80 and 60 wide, the first two take 178 and the third
    // would make 246, so it starts a second row. The first row begins at x = 11 and the second at
    // x = 70.
    int place(const QRect &rect, bool apply) const
    {
        int y = rect.y();
        int at = 0;
        while (at < m_items.size()) {
            int end = at;
            int rowWidth = 0;
            int rowHeight = 0;
            while (end < m_items.size()) {
                const QSize hint = m_items.at(end)->sizeHint();
                const int grown = rowWidth + (end > at ? m_gap : 0) + hint.width();
                // The first item of a row is accepted even when it is wider than the rectangle.
                // Without the end > at test such an item would leave at unchanged and the outer
                // loop would never finish.
                if (end > at && grown > rect.width())
                    break;
                rowWidth = grown;
                rowHeight = qMax(rowHeight, hint.height());
                ++end;
            }
            if (apply) {
                // A row wider than the rectangle starts at its left edge instead of at a negative
                // offset.
                int x = rect.x() + qMax(0, (rect.width() - rowWidth) / 2);
                for (int i = at; i < end; ++i) {
                    const QSize hint = m_items.at(i)->sizeHint();
                    m_items.at(i)->setGeometry(QRect(QPoint(x, y), hint));
                    x += hint.width() + m_gap;
                }
            }
            y += rowHeight + m_gap;
            at = end;
        }
        // Each row added a gap below itself, so the last one is taken off: two rows of 36 with gap
        // 8 reach 88 and return 80. An empty layout added none and returns 0.
        return y - rect.y() - (m_items.isEmpty() ? 0 : m_gap);
    }

    QList<QLayoutItem *> m_items;
    int m_gap;
};

// A stadium with a faint fill and a thin faint border: the emoji, then the label.
class EmptyChip : public QAbstractButton
{
public:
    EmptyChip(const QString &emoji, const QString &label, QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setText(emoji + QLatin1Char(' ') + label);
        setFont(TextStyleSpec{14, 600}.font());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override
    {
        // A text 70 px wide gives a chip of 98 by 36.
        return {fontMetrics().horizontalAdvance(text()) + 2 * kChipPadding, kChipHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1 px pen on whole pixels and keeps the border inside
        // the widget. A 36 px chip leaves a box 35 high, so the corner radius of 17.5 makes the
        // ends full half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Keyboard focus gets the same stronger border as the mouse, and is not marked in any
        // other way here.
        p.setPen(QPen(AppColors::onSurfaceAlpha(underMouse() || hasFocus() ? 0.24 : 0.12), 1));
        p.setBrush(AppColors::onSurfaceAlpha(isDown() ? 0.12 : 0.05));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(AppColors::onSurface());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The line is made without a parent; adding it to the content's column gives it one, and with it
// an owner.
KitText *centredText(const QString &text, const TextStyleSpec &spec, KitText::ColorRole colour)
{
    auto *line = new KitText(text, spec, std::move(colour));
    line->setAlignment(Qt::AlignHCenter);
    return line;
}

} // namespace

EmptyChannelView::EmptyChannelView(SessionContext &session, CommunityTarget target, QString channelId,
                                   QString channelLabel, Actions actions, QWidget *parent)
    : QWidget(parent), m_session(&session), m_target(std::move(target)), m_channelId(std::move(channelId)),
      m_channelLabel(std::move(channelLabel)), m_actions(std::move(actions)), m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("chat-empty-placeholder"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll->setObjectName(QStringLiteral("chat-empty-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The glow behind shows through.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    // Content exists before the first read starts, so button() and setAccess() work while load is
    // still waiting.
    rebuild();
    async::detach(this, load(), "empty channel placeholder");
}

EmptyChannelView::~EmptyChannelView() = default;

void EmptyChannelView::setAccess(qint64 permissions, bool canAttachFiles)
{
    m_permissions = permissions;
    m_canAttach = canAttachFiles;
    // Cheap to call often: new permissions that lead to the same Shape leave the shown widgets in
    // place.
    rebuild();
}

void EmptyChannelView::setOnOpenDiscovery(std::function<void()> open)
{
    m_onOpenDiscovery = std::move(open);
    // The callback is not part of the Shape, so rebuild would see no difference and the discovery
    // button would neither appear nor go.
    m_built = false;
    rebuild();
}

QAbstractButton *EmptyChannelView::button(const QString &key) const
{
    // Works because each button's object name is its translation key. The search covers the
    // current content alone, so a pointer kept from before a rebuild may point to a deleted
    // button.
    return m_scroll->widget() ? m_scroll->widget()->findChild<QAbstractButton *>(key) : nullptr;
}

QCoro::Task<> EmptyChannelView::load()
{
    if (!m_session)
        co_return;
    // The view can be destroyed while the coroutine is suspended, so guard is tested after each
    // await before a member is touched. The session is held in a local QPointer for the same
    // reason.
    async::OwnerGuard guard(this);
    // A second load makes this one stale: its results are discarded at the check after the member
    // list.
    const quint64 generation = ++m_loadGeneration;
    QPointer<SessionContext> session = m_session;
    m_loading = true;
    // Runs on every way out of the coroutine. An older load must not clear the flag while a newer
    // one is still reading, hence the generation test, and self covers a view that is already
    // gone.
    const auto done = qScopeGuard([self = QPointer<EmptyChannelView>(this), generation] {
        if (self && generation == self->m_loadGeneration)
            self->m_loading = false;
    });
    std::optional<Server> server;
    // Without a server id there is no record to read; the member list is still loaded and m_server
    // ends up empty.
    if (!m_target.serverId.isEmpty()) {
        auto reading = session->servers().getServer(m_target.serverId);
        server = co_await std::move(reading);
        if (!guard || !session)
            co_return;
    }
    auto listing = session->members().loadMembers(m_target);
    const ListLoad<Member> members = co_await std::move(listing);
    if (!guard || !session || generation != m_loadGeneration || members.failed())
        co_return;
    // The record and the count are stored together after both awaits, so no rebuild from here sees
    // one without the other.
    m_server = std::move(server);
    m_memberCount = int(members.items.size());
    rebuild();
    // Asked last and detached, so a slow bridge does not delay the greeting; its answer can change
    // the content a second time.
    async::detach(this, askBridge(), "import bridge availability");
}

QCoro::Task<> EmptyChannelView::askBridge()
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    auto asking = m_session->discordBridge().available();
    const bool available = co_await std::move(asking);
    // An unchanged answer needs no rebuild; the starting value is false, so a first answer of
    // false ends here.
    if (!guard || available == m_bridgeAvailable)
        co_return;
    m_bridgeAvailable = available;
    rebuild();
}

QCoro::Task<> EmptyChannelView::openInvite()
{
    if (!m_session || !m_server)
        co_return;
    // The hooks are handed to the dialog and may be called after this view is gone, so the toast
    // goes through a QPointer and is dropped in that case.
    QPointer<EmptyChannelView> self(this);
    InviteDialog::Hooks hooks;
    hooks.launch = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    hooks.toast = [self](const QString &text) {
        if (ToastMessenger *toasts = self ? ToastMessenger::of(self) : nullptr)
            toasts->show({text});
    };
    hooks.offgrid = m_session->app().offgridMode();
    auto opening = InviteDialog::openFor(*m_session, *m_server, m_permissions, std::move(hooks), overlay::hostFor(this),
                                         m_channelId);
    co_await std::move(opening);
}

QCoro::Task<> EmptyChannelView::startDiscordBridge(QPointer<QWidget> context)
{
    // The import is addressed by the server's API URL, so a record without one stops here, just
    // like a missing record.
    if (!m_session || !m_server || m_server->apiUrl().isEmpty())
        co_return;
    auto importing =
        discord::startDiscordImport(context ? context : QPointer<QWidget>(this),
                                    discord::FlowDeps::forSession(*m_session), m_server->apiUrl(), m_target.serverId);
    co_await std::move(importing);
}

void EmptyChannelView::rebuild()
{
    // All inputs go through shapeOf, which keeps the choice of variant, chips and bridge offer in
    // one place. A new input belongs in this call, or its changes will not reach the screen.
    const empty_channel::Shape shape =
        empty_channel::shapeOf({m_memberCount, m_server.has_value(), m_permissions, m_bridgeAvailable, m_canAttach});
    // m_built is needed besides the comparison: the first computed Shape may equal the default
    // one, and texts, colours or the discovery callback can change while the Shape stays the same.
    if (m_built && shape == m_shape)
        return;
    m_shape = shape;
    m_built = true;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("chat-empty-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // This stretch and its twin below centre the content vertically. For a variant that is neither
    // lonely nor regular they are all the column holds.
    column->addStretch(1);
    if (shape.variant == Variant::lonely)
        addLonely(content);
    else if (shape.variant == Variant::regular)
        addRegular(content);
    column->addStretch(1);
    m_scroll->setWidget(content);          // the old content goes
    content->setAutoFillBackground(false); // setWidget fills it; the glow shows through
}

void EmptyChannelView::addLonely(QWidget *content)
{
    // The cast relies on rebuild having given content a QVBoxLayout before calling this;
    // addRegular depends on the same order.
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    auto *title = centredText(i18n::tr(QStringLiteral("lonely_hero_title")), TextStyleSpec{24, 800},
                              [] { return AppColors::onSurface(); });
    title->setObjectName(QStringLiteral("lonely_hero_title"));
    column->addWidget(title);
    auto *sub = centredText(i18n::tr(QStringLiteral("lonely_hero_sub")), TextStyleSpec{15, 400},
                            [] { return AppColors::textSecondary(); });
    sub->setObjectName(QStringLiteral("lonely_hero_sub"));
    sub->setMaximumWidth(kSubtitleWidth);
    // The alignment keeps the text at its own width in the middle; without it the layout would
    // hand it the full row.
    column->addWidget(sub, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    QPointer<EmptyChannelView> self(this);
    auto *invite = new GamifiedPrimaryButton(
        i18n::tr(QStringLiteral("lonely_invite_cta")),
        [self] {
            // The click starts a coroutine owned by the view, and self keeps a late call from
            // reaching a deleted one.
            if (self)
                async::detach(self.data(), self->openInvite(), "invite from an empty channel");
        },
        kPersonAddGlyph);
    invite->setObjectName(QStringLiteral("lonely_invite_cta"));
    column->addWidget(invite, 0, Qt::AlignHCenter);
    // Here the import is an extra below the invitation, so it takes the secondary look; in
    // addRegular it is the main button.
    if (m_shape.bridgeOffer) {
        addBridgeButton(column, true);
    }
    if (m_onOpenDiscovery) {
        auto *discover = new QPushButton(i18n::tr(QStringLiteral("lonely_just_looking_discover")));
        discover->setObjectName(QStringLiteral("lonely_just_looking_discover"));
        discover->setFlat(true);
        discover->setCursor(Qt::PointingHandCursor);
        discover->setFont(TextStyleSpec{14, 600}.font());
        QPalette pal = discover->palette();
        // The colour is copied into the palette now and does not follow the theme; changeEvent
        // rebuilds the content to refresh it.
        pal.setColor(QPalette::ButtonText, AppColors::primary());
        discover->setPalette(pal);
        connect(discover, &QPushButton::clicked, this, [this] {
            if (m_onOpenDiscovery)
                m_onOpenDiscovery();
        });
        column->addWidget(discover, 0, Qt::AlignHCenter);
    }
}

void EmptyChannelView::addBridgeButton(QVBoxLayout *column, bool secondary)
{
    QPointer<EmptyChannelView> self(this);
    auto *bridge = new GamifiedPrimaryButton(
        i18n::tr(QStringLiteral("discord_bridge_cta")),
        [self] {
            if (self)
                async::detach(self.data(), self->startDiscordBridge(), "discord import from an empty channel");
        },
        kForumGlyph, secondary);
    bridge->setObjectName(QStringLiteral("discord_bridge_cta"));
    column->addWidget(bridge, 0, Qt::AlignHCenter);
}

void EmptyChannelView::addRegular(QWidget *content)
{
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    auto *headline =
        centredText(QLatin1Char('"') + i18n::tr(QStringLiteral("empty_channel_headline")) + QLatin1Char('"'),
                    TextStyleSpec{22, 800}, [] { return AppColors::onSurface(); });
    headline->setObjectName(QStringLiteral("empty_channel_headline"));
    column->addWidget(headline);
    // One line of three runs, the channel's name in bold.
    auto *line = new QLabel(i18n::tr(QStringLiteral("empty_channel_start_of")).toHtmlEscaped() + QLatin1Char(' ') +
                            QStringLiteral("<b>%1</b>").arg(m_channelLabel.toHtmlEscaped()) + QStringLiteral(". ") +
                            i18n::tr(QStringLiteral("empty_channel_subtitle_tail")).toHtmlEscaped());
    line->setObjectName(QStringLiteral("empty_channel_line"));
    line->setTextFormat(Qt::RichText);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setFont(TextStyleSpec{14, 400}.font());
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, AppColors::textSecondary());
    line->setPalette(pal);
    column->addWidget(line);
    column->addSpacing(8);
    QPointer<EmptyChannelView> self(this);
    // The import takes the place of the chips, so nothing below runs when it is offered.
    if (m_shape.bridgeOffer) {
        addBridgeButton(column, false);
        return;
    }
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("chat-empty-chips"));
    auto *wrap = new CentredWrapLayout(kChipGap, chips);
    for (const Chip chip : m_shape.chips) {
        auto *button = new EmptyChip(empty_channel::chipEmoji(chip), i18n::tr(empty_channel::chipKey(chip)));
        // The key serves as translation key and object name at once, which is what lets button()
        // find the chip.
        button->setObjectName(empty_channel::chipKey(chip));
        connect(button, &QAbstractButton::clicked, this, [this, chip] {
            if (chip == Chip::dropGif) {
                if (m_actions.openGifPicker)
                    m_actions.openGifPicker();
            } else if (m_actions.setInputText) {
                // The wave chip puts its emoji into the composer, and a chip that is neither wave
                // nor GIF puts in the roll command with a space after it, ready for an argument. A
                // missing action makes the click do nothing.
                m_actions.setInputText(chip == Chip::waveHello ? empty_channel::chipEmoji(chip)
                                                               : QStringLiteral("/roll "));
            }
        });
        wrap->addWidget(button);
    }
    column->addWidget(chips);
}

void EmptyChannelView::paintEvent(QPaintEvent *)
{
    // A soft glow in the primary colour behind the content, drawn once per size and colour.
    const int side = qMin(kGlowDiameter, qMin(width(), height()));
    if (side <= 0)
        return;
    const QColor colour = AppColors::primary();
    const qreal dpr = devicePixelRatioF();
    // The pixel ratio is part of the key, so moving to a screen with another scale redraws the
    // glow instead of stretching it.
    const QString key = QStringLiteral("%1/%2/%3").arg(side).arg(colour.rgba()).arg(dpr);
    if (key != m_glowKey) {
        m_glowKey = key;
        // The pixmap is sized in device pixels: a side of 400 at ratio 2 gives 800x800. Setting
        // the ratio before the painter opens lets the drawing below use logical coordinates.
        m_glow = QPixmap(QSize(side, side) * dpr);
        m_glow.setDevicePixelRatio(dpr);
        m_glow.fill(Qt::transparent);
        QPainter g(&m_glow);
        g.setRenderHint(QPainter::Antialiasing);
        QRadialGradient gradient(QPointF(side / 2.0, side / 2.0), side / 2.0);
        QColor centre = colour;
        centre.setAlpha(kGlowAlpha);
        // The rim is the same colour at zero alpha, so the fade changes opacity alone and not the
        // hue.
        QColor edge = colour;
        edge.setAlpha(0);
        gradient.setColorAt(0, centre);
        gradient.setColorAt(1, edge);
        g.setPen(Qt::NoPen);
        g.setBrush(gradient);
        g.drawEllipse(QRectF(0, 0, side, side));
    }
    QPainter p(this);
    // Centred in the view: at 800x400 the side is 400 and the glow starts at x = 200, y = 0.
    p.drawPixmap(QPoint((width() - side) / 2, (height() - side) / 2), m_glow);
}

void EmptyChannelView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        // Texts are translated and palette colours copied when the widgets are made, so the same
        // Shape still has to be built anew.
        m_built = false;
        rebuild();
    }
}
