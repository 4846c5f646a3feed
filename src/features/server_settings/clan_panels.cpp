/*
 * Draws the frame and the picture chips of the clan settings, edits the clan's tag and lets the
 * owner choose a fortress style. The tag field filters and previews what is typed and passes
 * acceptable tags to a coroutine that sends them one at a time. The fortress panel loads its
 * state, builds its content from it, and builds it again around each pick, first locked and then
 * with the answer. Both run on the GUI thread and keep their progress in a flag, m_saving or
 * m_busy. Their coroutines hold a QPointer to the widget and test it after a wait, since the
 * widget may be deleted meanwhile.
 */
#include "features/server_settings/clan_panels.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QHash>
#include <QVBoxLayout>

#include <utility>

#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/community_support.h"
#include "core/services/community/server_service.h"
#include "core/theme/app_colors.h"
#include "features/server_settings/flow_layout.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/cosmetics/clan_tag_chip.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr Glyph kClanLockGlyph{0xe897};
constexpr int kClanChipWidth = 100;  // px
constexpr int kClanChipPadding = 6;  // px
// This is the chip's width less a padding on each side, 100 - 2 * 6 = 88, so the picture lines up
// with the label below it. Change the three numbers together.
constexpr int kClanPictureWidth = 88; // px
constexpr int kFortressPicture = 66; // px
constexpr int kTagSpinner = 14;      // px, the saving spinner's side
constexpr int kTagSpinnerMargin = 12; // px, between the spinner and the field's end
constexpr std::chrono::milliseconds kClanSnackTime{4000};
constexpr double kPreviewTagFont = 10; // the preview's tag chip

// The preview's tag: a whole tag, else none.
std::optional<ClanTag> clanOf(const QString &text)
{
    // A half-typed tag gives nullopt, so the chip gets a valid tag or nothing.
    if (!clans::isValidClanTag(text))
        return std::nullopt;
    return ClanTag{text, QString(), QString()};
}

// No style at all is a real choice, the plain fortress, and has its own name.
QString fortressLabel(const std::optional<QString> &style)
{
    return style ? clans::fortressStyleName(*style) : i18n::tr(QStringLiteral("clan_fortress_plain"));
}

// Without a host or its messenger the message is dropped quietly.
void clanSnack(DialogToastHost *host, const QString &text)
{
    ToastMessenger *messenger = host ? ToastMessenger::of(host) : nullptr;
    if (!messenger)
        return;
    messenger->show(Toast{text, kClanSnackTime});
}
} // namespace

// The fortress of a style drawn small: a wall and towers in the style's colours and roofs.
static void paintFortress(QPainter &p, const QRectF &box, const QString &style)
{
    struct Look
    {
        QColor sky, wall, roof;
    };
    // Built on the first call and kept for later paints. A style missing here borrows the classic
    // colours below and, matching none of the roof tests, gets battlements.
    static const QHash<QString, Look> looks{
        {"classic", {QColor(0x8F, 0xA8, 0xC8), QColor(0x9A, 0x9A, 0x9E), QColor(0x6A, 0x6A, 0x70)}},
        {"roman", {QColor(0xF2, 0xC4, 0x8A), QColor(0xE8, 0xD8, 0xB8), QColor(0xB8, 0x4A, 0x2E)}},
        {"gothic", {QColor(0x3A, 0x3A, 0x5C), QColor(0x5A, 0x5A, 0x66), QColor(0x2A, 0x2A, 0x33)}},
        {"medieval", {QColor(0x9F, 0xD0, 0xF0), QColor(0xA8, 0x96, 0x7A), QColor(0x3F, 0x6A, 0x3A)}},
        {"japanese", {QColor(0xF6, 0xD6, 0xD8), QColor(0xF2, 0xEE, 0xE6), QColor(0xA8, 0x2A, 0x2A)}},
        {"desert", {QColor(0xF6, 0xC1, 0x6A), QColor(0xD9, 0xA8, 0x62), QColor(0xE8, 0xE0, 0xC8)}},
    };
    const Look look = looks.value(style, looks.value(QStringLiteral("classic")));
    p.save();
    p.fillRect(box, look.sky);
    p.setPen(Qt::NoPen);
    const qreal w = box.width(), h = box.height();
    // Nearly all sizes are shares of the box, so the drawing scales with the chip. In an 88 by 66
    // box the ground lies at 56.76, the wall runs from 17.6 to 70.4 across and starts at 33, and
    // the towers start higher, at 21.12.
    const qreal ground = box.top() + h * 0.86;
    p.fillRect(QRectF(box.left(), ground, w, h - h * 0.86), look.wall.darker(140));
    const QRectF wall(box.left() + w * 0.2, box.top() + h * 0.5, w * 0.6, ground - (box.top() + h * 0.5));
    p.setBrush(look.wall);
    p.drawRect(wall);
    // The towers cover 0.12 to 0.28 and 0.72 to 0.88 of the width, mirrored about the middle. They
    // overlap the wall's ends, which span 0.2 to 0.8, and so have to be drawn after it.
    for (const qreal at : {0.12, 0.72}) {
        const QRectF tower(box.left() + w * at, box.top() + h * 0.32, w * 0.16, ground - (box.top() + h * 0.32));
        p.setBrush(look.wall.darker(110));
        p.drawRect(tower);
        p.setBrush(look.roof);
        // Each style family has its own roof: a steep point, a dome, a low roof with wide eaves,
        // or battlements. The dome's square is centred on the tower's top edge and drawChord
        // counts in sixteenths of a degree, so 180 * 16 from 0 gives just the upper half. The
        // three battlements end flush with the tower, as the last begins at 2 / 2.5 = 0.8 of its
        // width and is 0.2 wide.
        if (style == QLatin1String("gothic") || style == QLatin1String("medieval"))
            p.drawPolygon(QPolygonF{QPointF(tower.left() - 2, tower.top()), QPointF(tower.center().x(), tower.top() - h * 0.22),
                                    QPointF(tower.right() + 2, tower.top())});
        else if (style == QLatin1String("desert"))
            p.drawChord(QRectF(tower.left(), tower.top() - tower.width() / 2, tower.width(), tower.width()), 0, 180 * 16);
        else if (style == QLatin1String("japanese"))
            p.drawPolygon(QPolygonF{QPointF(tower.left() - 5, tower.top() + 2), QPointF(tower.center().x(), tower.top() - h * 0.1),
                                    QPointF(tower.right() + 5, tower.top() + 2)});
        else
            for (int i = 0; i < 3; ++i)
                p.drawRect(QRectF(tower.left() + i * tower.width() / 2.5, tower.top() - 4, tower.width() / 5, 4));
    }
    // Roman towers have taken the battlements above; the columns on the wall are what set the
    // style apart.
    if (style == QLatin1String("roman")) {
        p.setBrush(look.wall.lighter(108));
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(wall.left() + 4 + i * (wall.width() - 8) / 3.6, wall.top() + 4, 3, wall.height() - 4));
    }
    // The gate comes last, to lie over the wall and any columns. Its top is 0.18 of the height
    // above the ground and it is just as tall, so it stands on the ground line.
    p.setBrush(look.wall.darker(170));
    p.drawRoundedRect(QRectF(box.center().x() - w * 0.06, ground - h * 0.18, w * 0.12, h * 0.18), 3, 3);
    p.restore();
}

// Gathers what the service needs from the session and its app. The panels call this for each
// request, so they hold nothing but the session between calls.
clans::ClanService clanServiceOf(SessionContext &session)
{
    return clans::ClanService({session.api(), session.app().mode(), session.app().tokens(), session.cosmetics(),
                               session.profiles(), session});
}

// Opens a painter on the panel itself, so it has to be called from that panel's paintEvent. The
// half pixel taken off each side keeps the 1 px border inside the widget.
void paintPanelFrame(QWidget *panel)
{
    QPainter p(panel);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(AppColors::cardBackground());
    p.drawRoundedRect(QRectF(panel->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

// ---- ClanChip

ClanChip::ClanChip(const QString &key, int pictureHeight, Painter picture, QWidget *parent)
    : QAbstractButton(parent), m_pictureHeight(pictureHeight), m_picture(std::move(picture))
{
    // The key doubles as the object name, by which the banner panel looks its chips up.
    setObjectName(key);
    setFocusPolicy(Qt::StrongFocus);
    // A new chip is disabled until its owner calls setTappable(true), so a chip meant just for
    // show needs nothing more.
    setTappable(false);
}

void ClanChip::setLabel(const QString &label)
{
    m_label = label;
    // The label is painted by hand and not set as the button's text, so a screen reader has to be
    // given it separately.
    setAccessibleName(label);
    updateGeometry();
    update();
}

void ClanChip::setCaption(const QString &caption, bool sparks)
{
    m_caption = caption;
    m_sparks = sparks;
    // A caption adds a line to sizeHint, so the layout has to measure the chip again.
    updateGeometry();
    update();
}

void ClanChip::setSelected(bool on)
{
    m_selected = on;
    update();
}

// Changes the look and nothing else: a locked chip can still be pressed unless setTappable(false)
// is called too, as the fortress panel does.
void ClanChip::setLocked(bool on)
{
    m_locked = on;
    update();
}

void ClanChip::setTappable(bool on)
{
    m_tappable = on;
    // A disabled button emits no clicked signal, so callers needn't test for it in their handlers.
    setEnabled(on);
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// Adds up the same steps paintEvent walks down, so the two have to change together: 6 + 48 + 5 +
// 18 + 6 = 83 for a banner chip and 101 with a caption. The width is the same for all chips, which
// is why long labels are cut.
QSize ClanChip::sizeHint() const
{
    const int caption = m_caption.isEmpty() ? 0 : 18;
    return QSize(kClanChipWidth, kClanChipPadding * 2 + m_pictureHeight + 5 + 18 + caption);
}

void ClanChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel is taken off each side because the selected chip's pen is 2 px wide and reaches 1
    // px beyond its path.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(m_selected ? QPen(AppColors::primary(), 2) : QPen(AppColors::divider(), 1));
    p.setBrush(AppColors::panelBackground());
    p.drawRoundedRect(box, 12, 12);
    if (hasFocus() && m_tappable) {
        p.setPen(QPen(AppColors::primaryLight(), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 10, 10);
    }
    const QRectF picture((width() - kClanPictureWidth) / 2.0, kClanChipPadding, kClanPictureWidth, m_pictureHeight);
    // The saved state limits the fading and the clip to the picture, and undoes whatever pen or
    // brush the picture's painter leaves behind. Without the restore the edge, the lock and the
    // texts would be faded and cut off as well.
    p.save();
    if (m_locked)
        p.setOpacity(0.35);
    QPainterPath clip;
    clip.addRoundedRect(picture, 6, 6);
    p.setClipPath(clip);
    if (m_picture)
        m_picture(p, picture);
    p.restore();
    // A faint edge, so a picture of the chip's own colour (a black or white banner) still shows.
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(picture.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (m_locked)
        glyph::paint(&p, picture, kClanLockGlyph, 22, AppColors::textSecondary());
    QFont font = TextStyleSpec{12, 600}.font();
    p.setFont(font);
    p.setPen(m_locked ? AppColors::textSecondary() : AppColors::onSurface());
    // For a 48 px picture the label runs from 59 to 77 and the caption from 77 to 95, which leaves
    // the bottom padding of the 101 px chip.
    const QRectF labelBox(kClanChipPadding, picture.bottom() + 5, width() - 2 * kClanChipPadding, 18);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(m_label, Qt::ElideRight, int(labelBox.width())));
    if (!m_caption.isEmpty()) {
        QRectF captionBox = labelBox.translated(0, 18);
        font.setWeight(QFont::Bold);
        p.setFont(font);
        if (m_sparks) {
            const QColor amber = AppColors::goldText();
            const int textWidth = QFontMetrics(font).horizontalAdvance(m_caption);
            // The 14 is the 12 px glyph and a 2 px gap, so glyph and number are centred as one.
            // With a number 20 px wide in a 100 px chip the glyph starts at 33, the number at 47,
            // and it ends at 67.
            const qreal start = captionBox.center().x() - (textWidth + 14) / 2.0;
            glyph::paint(&p, QRectF(start, captionBox.top() + 3, 12, 12), glyphs::autoAwesome, 12, amber);
            p.setPen(amber);
            p.drawText(QRectF(start + 14, captionBox.top(), textWidth + 2, 18), Qt::AlignVCenter, m_caption);
        } else {
            p.setPen(AppColors::primaryLight());
            p.drawText(captionBox, Qt::AlignHCenter | Qt::AlignVCenter, m_caption);
        }
    }
}

// ---- ClanTagField

ClanTagField::ClanTagField(SessionContext &session, QString serverId, std::optional<QString> initialTag,
                           std::function<void(const QString &)> onSaved, QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(std::move(serverId)), m_onSaved(std::move(onSaved)),
      m_saved(initialTag.value_or(QString()))
{
    // m_saved holds the last tag known to be on the server, an empty text when there was none. It
    // is what changed and save compare with to spare needless calls.
    setObjectName(QStringLiteral("clan_tag_section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(keptAs(new SettingsFieldLabel(QString()), QStringLiteral("clan_tag")));

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    m_field = new QLineEdit(m_saved);
    m_field->setObjectName(QStringLiteral("clan_tag_field"));
    m_field->setFixedWidth(110);
    m_field->setPlaceholderText(QStringLiteral("NOX"));
    QFont font = TextStyleSpec{16, 700, 2.0}.font();
    m_field->setFont(font);
    // These are hints to on-screen keyboards and enforce nothing; the filter below does that.
    m_field->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // The spinner is a child of the field and in no layout, so save has to place it by hand.
    m_spinner = new CustomLoader(kTagSpinner, std::nullopt, m_field);
    m_spinner->hide();
    // Held at the start: with the preview hidden the field would otherwise sit in the middle.
    row->addWidget(m_field, 0, Qt::AlignLeft | Qt::AlignVCenter);

    m_preview = new QWidget;
    m_preview->setObjectName(QStringLiteral("clan_tag_preview"));
    auto *previewRow = new QHBoxLayout(m_preview);
    previewRow->setContentsMargins(0, 0, 0, 0);
    previewRow->setSpacing(6);
    auto *sample = new KitText(QString(), TextStyleSpec{14, 700}, [] { return AppColors::onSurface(); },
                               KitText::Mode::elide);
    kept(sample, QStringLiteral("clan_tag_preview_name"));
    previewRow->addWidget(sample);
    auto *chip = new cosmetics::ClanTagChip(std::nullopt, kPreviewTagFont);
    m_previewTag = chip;
    previewRow->addWidget(chip, 0, Qt::AlignVCenter);
    previewRow->addStretch(1);
    row->addWidget(m_preview, 1);
    column->addLayout(row);

    m_error = new KitText(QString(), TextStyleSpec{12, 500}, [] { return AppColors::danger(); });
    m_error->setObjectName(QStringLiteral("clan_tag_error"));
    m_error->hide();
    column->addWidget(m_error);
    column->addWidget(keptAs(new SettingsHint(QString()), QStringLiteral("clan_tag_desc")));

    // The field keeps only capitals and digits, at most three, the caret at the end.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &typed) {
        // textEdited comes from the user's edits and not from setText, so writing the filtered
        // text back doesn't call this handler again. It does emit textChanged, which leads to
        // changed.
        const QString filtered = clans::filterTagInput(typed);
        if (filtered != typed) {
            m_field->setText(filtered);
            m_field->setCursorPosition(int(filtered.size()));
        }
    });
    // Connected after the field got its first text, so opening the page saves nothing. For the
    // same reason the preview has to be set by hand below.
    connect(m_field, &QLineEdit::textChanged, this, &ClanTagField::changed);
    const bool valid = clans::isValidClanTag(m_saved);
    m_preview->setVisible(valid);
    static_cast<cosmetics::ClanTagChip *>(m_previewTag)->setClan(clanOf(m_saved));
}

// Runs on each change of the text. An old error goes at once, as it spoke of another text; then
// the preview follows, and a tag that normalizes is saved or queued.
void ClanTagField::changed(const QString &text)
{
    m_error->hide();
    m_error->setText(QString());
    const bool valid = clans::isValidClanTag(text);
    m_preview->setVisible(valid);
    // An invalid text leaves the old tag in the chip, which is hidden then anyway.
    if (valid)
        static_cast<cosmetics::ClanTagChip *>(m_previewTag)->setClan(clanOf(text));
    // A text that doesn't normalize to a tag, such as one still being typed, stops here and isn't
    // sent.
    const std::optional<QString> tag = clans::normalizeClanTag(text);
    if (!tag)
        return;
    // One save at a time: a tag typed while one runs waits for it, and only the newest waits, so
    // the server ends with the text last typed whatever order the answers would have come in.
    if (m_saving) {
        // Each newer tag overwrites the waiting one. If AAB and then ABB are typed while AAA is
        // being saved, ABB is the next to be sent and AAB is skipped.
        m_next = *tag;
        return;
    }
    // Typing back to the saved tag needs no call.
    if (*tag == m_saved)
        return;
    async::detach(this, save(*tag), "clan tag save");
}

QCoro::Task<> ClanTagField::save(QString tag)
{
    QPointer<ClanTagField> self(this);
    if (!m_session)
        co_return;
    // Set before the first wait, so a change of the text during the call finds it and queues its
    // tag instead of starting a second save.
    m_saving = true;
    // Placed anew for each save, when the field's real height is known. In the 110 px field the
    // spinner starts at 110 - 14 - 12 = 84.
    m_spinner->move(m_field->width() - kTagSpinner - kTagSpinnerMargin, (m_field->height() - kTagSpinner) / 2);
    m_spinner->show();
    std::optional<QString> sending = std::move(tag);
    // One run of this loop is one call. It goes on while a tag has been queued, and the session is
    // tested each time because it may have ended during the wait.
    while (sending && m_session) {
        // An error comes back in the result instead of being thrown, so a refusal still reaches
        // the queued tag and the lines that clear the flag and hide the spinner.
        auto call = caught(m_session->servers().setClanTag(m_serverId, *sending));
        const auto result = co_await std::move(call);
        if (!self)
            co_return;
        // Taking the queued tag out leaves m_next empty, so whatever is found there after the next
        // call was typed during that call.
        std::optional<QString> next = std::exchange(m_next, std::nullopt);
        if (!result.error) {
            m_saved = *sending;
            if (m_onSaved)
                m_onSaved(m_saved);
            // The callback is outside code and may delete the field, so the pointer is tested
            // again although nothing was awaited.
            if (!self)
                co_return;
        } else if (!next) {
            // A failure of a text already typed over is not the field's to show.
            const auto refusal = community::apiError(result.error);
            // Status 400 is read as the server refusing the tag itself. Other statuses, and errors
            // that aren't an API answer, get the general message.
            m_error->setText(i18n::tr(refusal && refusal->status == 400 ? QStringLiteral("clan_tag_invalid")
                                                                        : QStringLiteral("action_failed")));
            m_error->show();
        }
        // A queued tag the server already has is dropped. If the user goes from AAA to AAB and
        // back while AAA is being saved, nothing more is sent once that succeeds.
        if (next && *next == m_saved)
            next.reset();
        sending = std::move(next);
    }
    // Reached when nothing is left to send or the session is gone. From here on changed starts a
    // save of its own again.
    m_saving = false;
    m_spinner->hide();
}

// ---- ClanFortressPanel

ClanFortressPanel::ClanFortressPanel(SessionContext &session, DialogToastHost &toasts, QString serverId,
                                     QWidget *parent)
    : QFrame(parent), m_session(&session), m_toasts(&toasts), m_serverId(std::move(serverId))
{
    // The first rebuild shows a spinner, since there is no state yet; load replaces it once the
    // answer is in.
    setObjectName(QStringLiteral("clan_fortress_panel"));
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(16, 16, 16, 16);
    rebuild();
    async::detach(this, load(), "clan fortress load");
}

QCoro::Task<> ClanFortressPanel::load()
{
    QPointer<ClanFortressPanel> self(this);
    if (!m_session)
        co_return;
    clans::ClanService service = clanServiceOf(*m_session);
    auto loading = service.loadFortress(m_serverId);
    std::optional<clans::FortressState> state = co_await std::move(loading);
    if (!self)
        co_return;
    // No answer means no state, and rebuild then offers the retry button even if a state was shown
    // before.
    m_state = std::move(state);
    m_loadFailed = !m_state;
    rebuild();
}

void ClanFortressPanel::paintEvent(QPaintEvent *)
{
    paintPanelFrame(this);
}

void ClanFortressPanel::rebuild()
{
    if (m_content) {
        // pick calls rebuild from within a chip's click, so the pressed chip must outlive this
        // call. deleteLater waits for the event loop, and hiding takes the old content out of the
        // layout until then.
        m_content->hide();
        m_content->deleteLater();
    }
    m_chips.clear();
    m_retry = nullptr;
    m_none = nullptr;
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_body->addWidget(m_content);
    if (!m_state) {
        if (m_loadFailed) {
            m_retry = new QPushButton(i18n::tr(QStringLiteral("retry")));
            m_retry->setObjectName(QStringLiteral("clan_fortress_retry"));
            setButtonVariant(m_retry, ButtonVariant::outlined);
            connect(m_retry, &QPushButton::clicked, this, [this] { async::detach(this, load(), "clan fortress load"); });
            column->addWidget(m_retry, 0, Qt::AlignCenter);
        } else {
            auto *spinner = new CustomLoader(24);
            column->addWidget(spinner, 0, Qt::AlignCenter);
        }
        return;
    }
    column->addWidget(new SettingsSectionTitle(i18n::tr(QStringLiteral("clan_fortress_title"))));
    column->addWidget(new SettingsIntro(i18n::tr(QStringLiteral("clan_fortress_desc"))));
    auto *wrap = new QWidget;
    auto *flow = new FlowLayout(wrap, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const clans::FortressState &state = *m_state;
    // Read once per build, so a change of m_busy takes effect at the next rebuild.
    const bool canTap = state.isOwner && !m_busy;
    // The first choice is no style, which gives the owner a way back to the plain fortress.
    QList<std::optional<QString>> choices{std::nullopt};
    for (const QString &style : clans::fortressStyles())
        choices.append(style);
    for (const std::optional<QString> &style : choices) {
        // Having no style borrows the classic picture and key, but the chip still holds nullopt,
        // and that is what pick sends.
        const QString asset = QStringLiteral(":/assets/fortress_styles/%1.png").arg(style.value_or(QStringLiteral("classic")));
        auto *chip = new ClanChip(QStringLiteral("clan_fortress_") + style.value_or(QStringLiteral("classic")),
                                  kFortressPicture, [asset, style](QPainter &p, const QRectF &box) {
                                      // Without the picture the fortress is drawn.
                                      const QPixmap picture(asset);
                                      if (picture.isNull()) {
                                          paintFortress(p, box, style.value_or(QStringLiteral("classic")));
                                          return;
                                      }
                                      // The picture is fitted whole and centred, not stretched: a
                                      // square one in the 88 by 66 box becomes 66 by 66 with 11 px
                                      // free on each side.
                                      const QSizeF size = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
                                      const QRectF at(box.center() - QPointF(size.width(), size.height()) / 2, size);
                                      p.drawPixmap(at, picture, QRectF(picture.rect()));
                                  });
        chip->setLabel(fortressLabel(style));
        // Two empty optionals are equal, so the plain chip is marked when no style is active.
        const bool selected = style == state.active;
        // The plain fortress has nothing to unlock, so it can't be locked.
        const bool locked = style && !state.unlocked.contains(*style);
        chip->setSelected(selected);
        chip->setLocked(locked);
        // The active style can't be pressed. Unlike a flying banner it isn't taken down by a
        // second press; the plain chip does that.
        chip->setTappable(canTap && !selected && !locked);
        connect(chip, &QAbstractButton::clicked, this, [this, style] { async::detach(this, pick(style), "clan fortress"); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(wrap);
    // Tells the owner why all styles are locked; the plain chip remains to choose.
    if (state.unlocked.isEmpty()) {
        column->addSpacing(2);
        m_none = new KitText(i18n::tr(QStringLiteral("clan_fortress_none")), TextStyleSpec{12.5, 500},
                             [] { return AppColors::goldText(); });
        m_none->setObjectName(QStringLiteral("clan_fortress_none"));
        column->addWidget(m_none);
    }
}

// Sends one choice at a time. m_busy is tested first and set before the wait, and the rebuild then
// makes all chips dead until the answer is in.
QCoro::Task<> ClanFortressPanel::pick(std::optional<QString> style)
{
    QPointer<ClanFortressPanel> self(this);
    if (m_busy || !m_session)
        co_return;
    m_busy = true;
    rebuild();
    clans::ClanService service = clanServiceOf(*m_session);
    auto change = service.setFortress(m_serverId, style);
    clans::FortressResult result = co_await std::move(change);
    if (!self)
        co_return;
    m_busy = false;
    // Without a new state the old one stays, so the rebuild marks the former style again and the
    // chips can be pressed once more.
    if (result.state)
        m_state = std::move(result.state);
    rebuild();
    // The chips are already up to date when the message appears. Every error but notOwner gets the
    // same general text.
    if (result.error)
        clanSnack(m_toasts, i18n::tr(*result.error == clans::FortressError::notOwner ? QStringLiteral("clan_banner_owner_only")
                                                                                : QStringLiteral("forge_failed")));
}

} // namespace server_settings
