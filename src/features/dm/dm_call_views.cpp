/*
 * Builds the call band, the call panel and the incoming-call card from ordinary labels and buttons
 * laid over backgrounds the widgets paint themselves. That works because Qt paints a parent before
 * its children, so letters and glyphs land on top of the discs. Colours are fetched while
 * painting, so a changed theme shows with the next repaint. No widget here acts on a call: clicks
 * on the band and the card leave as signals, and the owner decides when the widgets appear and go.
 */
#include "features/dm/dm_call_views.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBoundaryFinder>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/theme/style_roles.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"

namespace dm_view {

namespace {
constexpr int kBandPadH = 16; // px
constexpr int kBandPadV = 12; // px
constexpr int kBandIcon = 16; // px
constexpr int kBandGap = 8;   // px
// Also the diameter of the disc behind the button, which is painted from the button's size.
constexpr int kRoundButton = 56;
constexpr int kRoundIcon = 26;
constexpr int kRingAvatar = 28;

class CallGlyphIcon : public QWidget
{
public:
    // Glyph and colour are functions asked at each paint, so the owner changes its own values and
    // repaints instead of setting them here. Neither may be empty.
    CallGlyphIcon(int size, std::function<Glyph()> glyph, std::function<QColor()> color, QWidget *parent = nullptr)
        : QWidget(parent), m_size(size), m_glyph(std::move(glyph)), m_color(std::move(color))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        glyph::paint(&p, rect(), m_glyph(), m_size, m_color());
    }

private:
    int m_size;
    std::function<Glyph()> m_glyph;
    std::function<QColor()> m_color;
};

} // namespace

// ---- DmBand -------------------------------------------------------------------------------------

DmBand::DmBand(const QString &objectName, QWidget *parent) : QFrame(parent)
{
    setObjectName(objectName);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kBandPadH, kBandPadV, kBandPadH, kBandPadV);
    row->setSpacing(kBandGap);
    // Reads the band's current glyph and ink, so present() has nothing to pass on to the icon.
    m_icon = new CallGlyphIcon(
        kBandIcon, [this] { return m_glyph; }, [this] { return ink(); }, this);
    m_text = new QLabel(this);
    m_text->setObjectName(objectName + QStringLiteral("_text"));
    m_text->setWordWrap(true);
    QFont f = m_text->font();
    f.setPixelSize(13);
    m_text->setFont(f);
    auto *action = new GlyphButton(QString(), Glyph{}, 0, ButtonVariant::text, this);
    action->setForegroundRole([this] { return ink(); });
    QFont bold = action->font();
    bold.setBold(true);
    action->setFont(bold);
    m_action = action;
    m_action->setObjectName(objectName + QStringLiteral("_action"));
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_action);
    connect(m_action, &QPushButton::clicked, this, &DmBand::actionClicked);
}

// Fills and shows the band in one call, and can be called again to replace what it shows. An empty
// action text hides the button; an empty fill leaves the background unpainted. Hiding the band
// again is up to the caller.
void DmBand::present(Glyph icon, const QString &text, ColorRole fill, const QString &action)
{
    m_glyph = icon;
    m_text->setText(text);
    m_fill = std::move(fill);
    m_action->setText(action);
    m_action->setVisible(!action.isEmpty());
    setVisible(true);
    update();
}

// The fill may be translucent, so it is first laid over the background and the ink chosen for the
// resulting colour. A faint tint of a dark colour on white is nearly white and needs the ink for a
// light surface, not the one for the full colour.
QColor DmBand::ink() const
{
    return m_fill ? AppColors::onFill(colors::over(m_fill(), AppColors::background())) : AppColors::onSurface();
}

void DmBand::paintEvent(QPaintEvent *event)
{
    if (m_fill) {
        QPainter p(this);
        p.fillRect(rect(), m_fill());
    }
    const QColor text = ink();
    // The label's colour follows the ink here because the theme may have changed since the last
    // paint. Setting a palette asks for another repaint, so it is done only on a real difference;
    // otherwise painting would keep triggering itself.
    if (m_text->palette().color(QPalette::WindowText) != text) {
        QPalette pal = m_text->palette();
        pal.setColor(QPalette::WindowText, text);
        m_text->setPalette(pal);
    }
    QFrame::paintEvent(event);
}

// ---- DmCallPanel --------------------------------------------------------------------------------

DmCallPanel::DmCallPanel(QWidget *voiceView, QWidget *parent) : QFrame(parent), m_voice(voiceView)
{
    setObjectName(QStringLiteral("dm_call_panel"));
    auto *column = new QVBoxLayout(this);
    // The bottom pixel is left free for the divider that paintEvent() draws there.
    column->setContentsMargins(0, 8, 0, 1);
    column->setSpacing(8);
    m_ringingRow = new QWidget(this);
    m_ringingRow->setObjectName(QStringLiteral("dm_call_ringing"));
    auto *row = new QHBoxLayout(m_ringingRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    // The avatar labels are made once, up to the limit; setRinging() only fills and shows as many
    // as it needs.
    for (int i = 0; i < kMaxRingingAvatars; ++i) {
        auto *avatar = new QLabel(m_ringingRow);
        avatar->setFixedSize(kRingAvatar, kRingAvatar);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setObjectName(QStringLiteral("dm_call_ringing_avatar"));
        QPalette onDisc = avatar->palette();
        // White stands on the disc in the primary colour that the panel paints behind each letter.
        onDisc.setColor(QPalette::WindowText, Qt::white);
        avatar->setPalette(onDisc);
        m_avatars.append(avatar);
        row->addWidget(avatar);
    }
    m_ringing = new QLabel(m_ringingRow);
    QFont bold = m_ringing->font();
    bold.setBold(true);
    m_ringing->setFont(bold);
    row->addWidget(m_ringing);
    row->addStretch();
    column->addWidget(m_ringingRow);
    // The panel becomes the voice view's parent, so deleting the panel deletes the view too. The
    // stretch gives the view all height the ringing row does not use.
    column->addWidget(voiceView, 1);
    voiceView->setParent(this);
    // Starts with nobody ringing, which hides the row.
    setRinging({});
}

// Replaces the whole list; an empty one hides the row. Avatars stop at the number of labels, but
// the text names everyone: "Ann" and "Bo" give the letters A and B and the name "Ann, Bo".
void DmCallPanel::setRinging(const QStringList &names)
{
    m_ringingRow->setVisible(!names.isEmpty());
    for (int i = 0; i < m_avatars.size(); ++i) {
        m_avatars[i]->setVisible(i < names.size());
        if (i < names.size())
            m_avatars[i]->setText(IncomingCallCard::initialOf(names[i]));
    }
    m_ringing->setText(i18n::trArgs(QStringLiteral("dm_call_calling_name"),
                                    {{QStringLiteral("name"), names.join(QStringLiteral(", "))}}));
}

void DmCallPanel::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::divider());
    for (QLabel *avatar : std::as_const(m_avatars)) {
        // Unused avatars, and all of them while the row is hidden, must leave no empty disc
        // behind.
        if (!avatar->isVisible())
            continue;
        // The labels sit inside the ringing row, so their position is mapped into the panel's
        // coordinates before drawing.
        const QRect r = QRect(avatar->mapTo(this, QPoint()), avatar->size());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::primary());
        p.drawEllipse(r);
    }
    QFrame::paintEvent(event);
}

// ---- IncomingCallCard ---------------------------------------------------------------------------

QString IncomingCallCard::initialOf(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // Cuts at a whole visible character, not a code unit, so an emoji or a letter with a combining
    // accent is not split: "e" plus an accent stays together and becomes "É". If no boundary is
    // found, the first unit is taken.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

// The texts are fixed when the card is made; other texts or another language need a new card.
IncomingCallCard::IncomingCallCard(const QString &callerName, const QString &subtitle, QWidget *parent)
    : QFrame(parent), m_initial(initialOf(callerName))
{
    setObjectName(QStringLiteral("dm_incoming_call"));
    setMaximumWidth(kMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);
    auto *kicker = new QLabel(i18n::tr(QStringLiteral("dm_call_incoming")).toUpper(), this);
    QFont small = kicker->font();
    small.setPixelSize(11);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    kicker->setFont(small);
    kicker->setAlignment(Qt::AlignHCenter);
    column->addWidget(kicker);
    column->addSpacing(2 * kAvatarRadius + 4); // the avatar is painted here
    m_headline =
        new QLabel(i18n::trArgs(QStringLiteral("dm_call_is_calling"), {{QStringLiteral("name"), callerName}}), this);
    m_headline->setObjectName(QStringLiteral("dm_call_headline"));
    QFont bold = m_headline->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    m_headline->setFont(bold);
    m_headline->setAlignment(Qt::AlignHCenter);
    m_headline->setWordWrap(true);
    column->addWidget(m_headline);
    // Without a subtitle no label is made, so no blank line is left in the column.
    if (!subtitle.isEmpty()) {
        auto *sub = new QLabel(subtitle, this);
        sub->setAlignment(Qt::AlignHCenter);
        column->addWidget(sub);
    }
    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    // Builds one action, a round button with its label below, appends it to the row and returns
    // the button. The button draws only its white glyph; the coloured disc comes from the card's
    // paintEvent(), which needs the returned pointers.
    auto round = [this, actions](const QString &name, Glyph icon, const QString &label) {
        auto *box = new QVBoxLayout;
        box->setSpacing(6);
        auto *button = new GlyphButton(QString(), icon, kRoundIcon, ButtonVariant::text, this);
        button->setObjectName(name);
        button->setToolTip(label);
        button->setFixedSize(kRoundButton, kRoundButton);
        button->setForegroundRole([] { return QColor(Qt::white); });
        button->setCursor(Qt::PointingHandCursor);
        auto *text = new QLabel(label, this);
        text->setAlignment(Qt::AlignHCenter);
        text->setWordWrap(true);
        box->addWidget(button, 0, Qt::AlignHCenter);
        box->addWidget(text);
        // Equal stretch keeps the three columns even when one translated label is longer; the
        // labels wrap instead.
        actions->addLayout(box, 1);
        return button;
    };
    m_decline = round(QStringLiteral("dm_call_decline"), kCallEndGlyph, i18n::tr(QStringLiteral("dm_call_decline")));
    m_acceptVideo =
        round(QStringLiteral("dm_call_accept_video"), kVideoGlyph, i18n::tr(QStringLiteral("dm_call_accept_video")));
    m_accept = round(QStringLiteral("dm_call_accept"), kCallGlyph, i18n::tr(QStringLiteral("dm_call_accept")));
    column->addLayout(actions);
    // The card does not close itself on an answer; it only reports it, and its owner takes it
    // away.
    connect(m_decline, &QPushButton::clicked, this, &IncomingCallCard::declined);
    connect(m_acceptVideo, &QPushButton::clicked, this, [this] { Q_EMIT accepted(true); });
    connect(m_accept, &QPushButton::clicked, this, [this] { Q_EMIT accepted(false); });
}

void IncomingCallCard::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(AppColors::cardBackground());
    // The half-pixel inset centres the 1 px outline on whole pixels, so it stays sharp and is not
    // cut off at the card's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    // The round avatar under the kicker line.
    const QPointF centre(width() / 2.0, 18 + 16 + 6 + kAvatarRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::primary());
    p.drawEllipse(centre, kAvatarRadius, kAvatarRadius);
    QFont f = font();
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(centre.x() - kAvatarRadius, centre.y() - kAvatarRadius, 2 * kAvatarRadius, 2 * kAvatarRadius),
               Qt::AlignCenter, m_initial);
    // The circles of the three actions.
    const std::pair<QPushButton *, QColor> discs[] = {
        {m_decline, AppColors::danger()}, {m_acceptVideo, AppColors::primary()}, {m_accept, AppColors::success()}};
    for (const auto &[button, colour] : discs) {
        p.setBrush(colour);
        // Button positions are read at paint time, so the discs follow the layout. The buttons
        // have equal fixed sides, which makes each ellipse a circle.
        p.drawEllipse(QRectF(QRect(button->mapTo(this, QPoint()), button->size())));
    }
    QFrame::paintEvent(event);
}

} // namespace dm_view
