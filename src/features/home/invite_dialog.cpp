/*
 * Shows a server's invite with ways to share or copy it, a preview of what a friend sees and, for
 * those who manage the server, a switch for the welcome message. `openFor` is the way in: it finds
 * or makes a code, reads the user's profile, composes the invite body and waits until the dialog
 * closes. The constructor builds the rows from that body and starts reading the welcome settings,
 * which arrive later and are shown through `refreshNotify`. The switch is driven by
 * `m_welcomeEnabled` and `m_saving`, which the load and the save share, so each checks after its
 * wait that the dialog still exists before touching them.
 */
#include "features/home/invite_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/style_roles.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/record_rules.h"
#include "core/services/community/moderation_service.h"
#include "core/services/community/server_service.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "features/home/invite_qr.h"

namespace {

// The share grid is filled row by row with this many tiles.
constexpr int kColumns = 3;
constexpr int kTileSpacing = 10;   // px
constexpr int kTileIcon = 44;      // px, the round icon of a share target
constexpr int kPreviewIcon = 44;   // px
constexpr int kPreviewRadius = 12; // px

// Each target's round icon colour.
QColor targetColor(const QString &id)
{
    if (id == QLatin1String("whatsapp"))
        return QColor(0x25, 0xD3, 0x66);
    if (id == QLatin1String("discord"))
        return QColor(0x58, 0x65, 0xF2);
    if (id == QLatin1String("messages"))
        return QColor(0x1E, 0x88, 0xE5);
    if (id == QLatin1String("email"))
        return QColor(0x75, 0x75, 0x75);
    if (id == QLatin1String("qr"))
        return AppColors::primary();
    // Covers "more" and every id without a colour of its own.
    return AppColors::secondary();
}

// The letter or mark drawn in a target's round icon.
QString targetMark(const QString &id)
{
    if (id == QLatin1String("whatsapp"))
        return QStringLiteral("W");
    if (id == QLatin1String("discord"))
        return QStringLiteral("D");
    if (id == QLatin1String("messages"))
        return QStringLiteral("SMS");
    if (id == QLatin1String("email"))
        return QStringLiteral("@");
    if (id == QLatin1String("qr"))
        return QStringLiteral("QR");
    return QStringLiteral("…");
}

// Draws a share tile's icon: a filled circle with the mark, or a green one with a tick once the
// target was the last one used.
QPixmap roundIcon(const QColor &fill, const QString &mark, bool done)
{
    const qreal dpr = qApp->devicePixelRatio();
    // The pixmap has physical pixels while the drawing below uses logical ones. At a ratio of 2 it
    // is 88 by 88 pixels, and the 44 wide circle still fills it sharply.
    QPixmap pixmap(QSize(kTileIcon, kTileIcon) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(done ? QColor(0x2E, 0x7D, 0x32) : fill);
    p.drawEllipse(QRectF(0, 0, kTileIcon, kTileIcon));
    p.setPen(Qt::white);
    QFont font = p.font();
    // Sized so that the text fits in the circle: the tick gets 22, a mark of three letters such as
    // "SMS" gets 12, and one or two such as "W" or "QR" get 16.
    font.setPixelSize(done ? 22 : (mark.size() > 2 ? 12 : 16));
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 0, kTileIcon, kTileIcon), Qt::AlignCenter, done ? QStringLiteral("✓") : mark);
    return pixmap;
}

// A label whose text can be marked with the mouse, so a link or code can also be copied by hand.
QLabel *selectable(const QString &text, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Keeps the label from guessing the format, so characters that look like markup are shown as
    // they are.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The preview tile: the server's initial on an accent square (pictures arrive through the image
// service once the frame plugs one in).
class PreviewTile : public QWidget
{
public:
    PreviewTile(QString initial, QWidget *parent) : QWidget(parent), m_initial(std::move(initial))
    {
        setFixedSize(kPreviewIcon, kPreviewIcon);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::primary());
        p.drawRoundedRect(QRectF(rect()), kPreviewRadius, kPreviewRadius);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(18);
        font.setBold(true);
        p.setFont(font);
        p.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

} // namespace

// The rows are built from top to bottom, and the optional ones (other link, code, switch) are left
// out when the body has nothing for them. Their members are set only then, which is why
// `refreshNotify` tests for the switch.
InviteDialog::InviteDialog(SessionContext &session, CommunityTarget server, home::invite::InviteBody body, Hooks hooks,
                           QWidget *parent)
    : QDialog(parent), m_session(&session), m_server(std::move(server)), m_body(std::move(body)),
      m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("invite_dialog"));
    setWindowTitle(i18n::tr(m_body.titleKey()));
    setMaximumWidth(kMaxWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Kept because `fitToContent` measures the content through it.
    m_scroll = scroll;
    // The content follows the width of the scroll area, so with the horizontal bar turned off the
    // wrapped texts reflow instead of being cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(12);

    // 1. header
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(i18n::tr(m_body.titleKey()), content);
    title->setObjectName(QStringLiteral("invite_title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    auto *subtitle = new QLabel(i18n::tr(m_body.subtitleKey()), content);
    subtitle->setObjectName(QStringLiteral("invite_subtitle"));
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto *close = new QToolButton(content);
    close->setObjectName(QStringLiteral("invite_close"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // 2. share grid
    auto *grid = new QGridLayout;
    grid->setSpacing(kTileSpacing);
    int index = 0;
    // The tiles are stored by id from the same list that `refreshTiles` walks, so each target it
    // visits has a tile.
    for (const home::invite::ShareTarget &target : home::invite::shareTargets()) {
        auto *tile = new QToolButton(content);
        tile->setObjectName(QStringLiteral("share_") + target.id);
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setIconSize(QSize(kTileIcon, kTileIcon));
        tile->setAutoRaise(true);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        const QString id = target.id;
        connect(tile, &QToolButton::clicked, this,
                [this, id] { async::detach(this, onTarget(id), "running a share target"); });
        // The index gives the cell: with three columns, index 4 lands in row 1, column 1, which is
        // the middle of the second row.
        grid->addWidget(tile, index / kColumns, index % kColumns);
        m_tiles.insert(target.id, tile);
        ++index;
    }
    column->addLayout(grid);
    // Icons and texts are set here and not in the loop, so a tile looks the same whether it is new
    // or redrawn after a share.
    refreshTiles();

    // 3. link row
    auto *linkRow = new QHBoxLayout;
    auto *link = selectable(m_body.shownLink(), content, "invite_link");
    linkRow->addWidget(link, 1);
    m_copy = new QPushButton(QStringLiteral("⧉ ") + i18n::tr(QStringLiteral("copy")), content);
    m_copy->setObjectName(QStringLiteral("invite_copy"));
    setButtonVariant(m_copy, ButtonVariant::text);
    // The clipboard gets `copyText`, which need not equal the text shown in the row. The changed
    // button text stays for as long as the dialog is open.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_body.copyText());
        m_linkCopied = true;
        m_copy->setText(QStringLiteral("✓ ") + i18n::tr(QStringLiteral("share_copied")));
        toast(copiedText());
    });
    linkRow->addWidget(m_copy);
    column->addLayout(linkRow);

    // 4. other link
    if (const std::optional<QString> other = m_body.shownOtherLink()) {
        // As with the first link, the row shows one form and the button copies the full
        // `otherLink`.
        auto *otherRow = new QHBoxLayout;
        otherRow->addWidget(new QLabel(i18n::tr(QStringLiteral("invite_other_link")) + QStringLiteral("  "), content));
        otherRow->addWidget(selectable(*other, content, "invite_other_link"), 1);
        m_otherCopy = new QPushButton(QStringLiteral("⧉"), content);
        m_otherCopy->setObjectName(QStringLiteral("invite_other_copy"));
        m_otherCopy->setToolTip(i18n::tr(QStringLiteral("copy")));
        setButtonVariant(m_otherCopy, ButtonVariant::text);
        connect(m_otherCopy, &QPushButton::clicked, this, [this] {
            QApplication::clipboard()->setText(m_body.otherLink.value_or(QString()));
            toast(i18n::tr(QStringLiteral("link_copied")));
        });
        otherRow->addWidget(m_otherCopy);
        column->addLayout(otherRow);
    }

    // 5. code row
    if (m_body.showsCode()) {
        auto *codeRow = new QHBoxLayout;
        codeRow->addWidget(new QLabel(i18n::tr(QStringLiteral("invite_or_use_code")) + QStringLiteral("  "), content));
        auto *code = selectable(m_body.code, content, "invite_code");
        QFont codeFont = code->font();
        codeFont.setWeight(QFont::DemiBold);
        codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        code->setFont(codeFont);
        codeRow->addWidget(code, 1);
        column->addLayout(codeRow);
    }

    // 6. preview
    m_previewToggle = new QPushButton(QStringLiteral("▾ ") + i18n::tr(QStringLiteral("invite_friend_sees")), content);
    m_previewToggle->setObjectName(QStringLiteral("invite_preview_toggle"));
    setButtonVariant(m_previewToggle, ButtonVariant::text);
    column->addWidget(m_previewToggle, 0, Qt::AlignLeading);
    m_previewCard = new QFrame(content);
    m_previewCard->setObjectName(QStringLiteral("invite_preview"));
    setCardLook(static_cast<QFrame *>(m_previewCard));
    // The card is only a picture of the invite, so clicks pass through it and its join label does
    // nothing.
    m_previewCard->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *card = new QHBoxLayout(m_previewCard);
    card->addWidget(new PreviewTile(m_body.previewInitial(), m_previewCard));
    auto *cardText = new QVBoxLayout;
    auto *serverName = new QLabel(m_body.serverName, m_previewCard);
    serverName->setObjectName(QStringLiteral("preview_name"));
    cardText->addWidget(serverName);
    auto *line = new QLabel(m_body.previewLine(), m_previewCard);
    line->setObjectName(QStringLiteral("preview_line"));
    cardText->addWidget(line);
    card->addLayout(cardText, 1);
    auto *join = new QLabel(i18n::tr(QStringLiteral("invite_join_cta")), m_previewCard);
    join->setObjectName(QStringLiteral("preview_join"));
    card->addWidget(join);
    // Starts closed, matching the downward arrow on the toggle.
    m_previewCard->setVisible(false);
    column->addWidget(m_previewCard);
    connect(m_previewToggle, &QPushButton::clicked, this, [this] {
        // Asks whether the card would show within the dialog, not whether it is on screen, so the
        // answer is also right while the dialog itself is hidden.
        const bool open = !m_previewCard->isVisibleTo(this);
        m_previewCard->setVisible(open);
        m_previewToggle->setText((open ? QStringLiteral("▴ ") : QStringLiteral("▾ ")) +
                                 i18n::tr(QStringLiteral("invite_friend_sees")));
        // Opening or closing the card changes the height of the content, so the dialog is measured
        // again.
        fitToContent();
    });

    // 7. greet switch
    if (m_body.canManage) {
        auto *notifyRow = new QHBoxLayout;
        notifyRow->addWidget(new QLabel(QStringLiteral("🔔"), content));
        auto *notifyText = new QVBoxLayout;
        notifyText->addWidget(new QLabel(i18n::tr(QStringLiteral("invite_notify_on_join_title")), content));
        auto *sub = new QLabel(i18n::tr(QStringLiteral("invite_notify_on_join_sub")), content);
        sub->setWordWrap(true);
        notifyText->addWidget(sub);
        notifyRow->addLayout(notifyText, 1);
        m_notify = new QCheckBox(content);
        m_notify->setObjectName(QStringLiteral("invite_notify"));
        setSwitchLook(m_notify);
        // Listens to `clicked`, which only a user's press sends, so setting the check mark from
        // code does not start a save.
        connect(m_notify, &QCheckBox::clicked, this, [this] {
            refreshNotify(); // the switch shows the state until the flip below changes it
            async::detach(this, toggleNotify(), "saving the welcome switch");
        });
        notifyRow->addWidget(m_notify);
        column->addLayout(notifyRow);
        // Until the settings arrive the switch shows the default state of `m_welcomeEnabled`.
        refreshNotify();
    }

    // 8. done
    m_done = new QPushButton(i18n::tr(QStringLiteral("invite_done")), content);
    m_done->setObjectName(QStringLiteral("invite_done"));
    setButtonVariant(m_done, ButtonVariant::text);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(m_done, 0, Qt::AlignTrailing);
    column->addStretch(1);

    // Comes last because the read can use the widgets as soon as it has an answer. It runs even
    // without the switch; `refreshNotify` then has nothing to update.
    async::detach(this, loadWelcomeState(), "reading the welcome settings");
}

// Says "link copied" only when there is a link; otherwise the clipboard holds something else and
// the general wording is used.
QString InviteDialog::copiedText() const
{
    return i18n::tr(m_body.hasLink() ? QStringLiteral("link_copied") : QStringLiteral("copied"));
}

void InviteDialog::toast(const QString &text)
{
    if (m_hooks.toast)
        m_hooks.toast(text);
}

// Tries the hook first and the desktop's own opener when there is none. If the URL cannot be
// opened, the invite goes to the clipboard with a toast, so the press is not lost, and the caller
// learns of the failure from the result.
bool InviteDialog::launch(const QUrl &url)
{
    const bool ok = m_hooks.launch ? m_hooks.launch(url) : QDesktopServices::openUrl(url);
    if (!ok) {
        QApplication::clipboard()->setText(m_body.copyText());
        toast(copiedText());
    }
    return ok;
}

// Redraws every tile, so that the mark moves: the tile that was done before goes back to its own
// icon and label when another one becomes the last target.
void InviteDialog::refreshTiles()
{
    for (const home::invite::ShareTarget &target : home::invite::shareTargets()) {
        QToolButton *tile = m_tiles.value(target.id);
        const bool done = m_lastTarget == target.id;
        tile->setIcon(QIcon(roundIcon(targetColor(target.id), targetMark(target.id), done)));
        // A target that only shows something reads as shown, the others as sent.
        tile->setText(done ? i18n::tr(target.shows ? QStringLiteral("share_shown") : QStringLiteral("share_sent"))
                           : i18n::tr(target.labelKey));
    }
}

// Runs one share target by its id. Some targets only fill the clipboard, the QR code opens a
// dialog of its own, and the rest go through a URL.
QCoro::Task<> InviteDialog::onTarget(QString id)
{
    async::OwnerGuard guard(this);
    // The translated label of the target, used in the toast after a launch; an id that is not in
    // the list gives an empty text.
    const QString label = [&id] {
        for (const home::invite::ShareTarget &t : home::invite::shareTargets())
            if (t.id == id)
                return i18n::tr(t.labelKey);
        return QString();
    }();
    const QString sharedTo = i18n::trArgs(QStringLiteral("invite_shared_to"), {{QStringLiteral("target"), label}});
    if (id == QLatin1String("discord")) {
        QApplication::clipboard()->setText(m_body.copyText());
        toast(i18n::tr(QStringLiteral("invite_paste_in_discord")));
    } else if (id == QLatin1String("qr") && !m_body.hasLink()) {
        // Nothing to scan without a link: the code goes to the clipboard.
        QApplication::clipboard()->setText(m_body.code);
        toast(copiedText());
    } else if (id == QLatin1String("qr")) {
        auto *qr = new InviteQrDialog(m_body.link, this);
        // The QR dialog removes itself when closed; `open` returns at once, so the toast appears
        // while the code is on screen.
        qr->setAttribute(Qt::WA_DeleteOnClose);
        qr->open();
        toast(i18n::tr(QStringLiteral("invite_qr_ready")));
    } else if (id == QLatin1String("more")) {
        // No system share sheet here: the message goes to the clipboard.
        QApplication::clipboard()->setText(m_body.message());
        toast(copiedText());
    } else {
        const QUrl url =
            home::invite::shareTargetUrl(id, m_body.message(), i18n::tr(QStringLiteral("invite_bring_crew_title")));
        // An id without a URL ends here, before the tile is marked as done.
        if (url.isEmpty())
            co_return;
        // The success toast is shown only if the URL opened, as `launch` has already told the user
        // about the copy otherwise.
        if (launch(url))
            toast(sharedTo);
    }
    if (!guard)
        co_return;
    m_lastTarget = id;
    refreshTiles();
}

// Brings the switch in line with `m_welcomeEnabled` and locks it during a save. The load and the
// save call this after each change of those two fields instead of setting the check box
// themselves.
void InviteDialog::refreshNotify()
{
    if (!m_notify)
        return;
    // Setting the check mark from here is not a user's choice, so no signal of it goes out.
    const QSignalBlocker block(m_notify);
    m_notify->setChecked(m_welcomeEnabled);
    m_notify->setEnabled(!m_saving);
}

// Reads the saved welcome state once, after the dialog is built. A failed read leaves the switch
// as it was and still ends with `welcomeSettled`, so a listener is not left waiting on it.
QCoro::Task<> InviteDialog::loadWelcomeState()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    auto reading = m_session->servers().getServerSettings(m_server);
    const std::optional<Json> settings = co_await std::move(reading);
    if (!guard)
        co_return;
    // Says that the read has ended, not that it succeeded; it is set even when no settings came
    // back.
    m_welcomeLoaded = true;
    // A flip made while the settings were read wins over what they said.
    if (settings && settings->is_object() && !m_saving) {
        const Json *enabled = json::member(*settings, "welcome_enabled");
        // Only a real boolean true turns the switch on. A missing field, a null or a text such as
        // "true" all count as off.
        m_welcomeEnabled = enabled && enabled->is_boolean() && enabled->get<bool>();
        const Json *channel = json::member(*settings, "welcome_channel_id");
        if (channel && channel->is_string()) {
            // The id is stored trimmed, so one made of blanks becomes empty and
            // `resolveWelcomeChannel` passes over it.
            const QString trimmed = QString::fromStdString(channel->get<std::string>()).trimmed();
            m_loadedWelcomeChannelId = trimmed;
        }
        refreshNotify();
    }
    emit welcomeSettled();
}

// Picks the channel for the welcome message: first the one the opener was given, then the one the
// server had saved, then the first text channel from the hook. For example, a blank id from the
// opener and a saved "42" give "42". nullopt means that there is none, and the switch cannot be
// turned on.
std::optional<QString> InviteDialog::resolveWelcomeChannel() const
{
    if (m_body.welcomeChannelId && !m_body.welcomeChannelId->trimmed().isEmpty())
        return m_body.welcomeChannelId;
    if (m_loadedWelcomeChannelId && !m_loadedWelcomeChannelId->isEmpty())
        return m_loadedWelcomeChannelId;
    if (m_hooks.firstTextChannel)
        return m_hooks.firstTextChannel();
    return std::nullopt;
}

// Flips the welcome setting. The new state is shown at once, saved on the server, and taken back
// if the save fails.
QCoro::Task<> InviteDialog::toggleNotify()
{
    // One save at a time: the switch is disabled while it runs, so it always shows what the
    // server holds once the save has answered.
    if (m_saving || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    // Taken from the field and not from the check box, which the click handler has already put
    // back. From off, a click gives `next` true, and the switch turns on at the refresh below.
    const bool next = !m_welcomeEnabled;
    std::optional<QString> channel;
    // A channel is needed only for turning the message on; turning it off leaves `channel` empty.
    if (next) {
        channel = resolveWelcomeChannel();
        if (!channel) {
            m_welcomeEnabled = false;
            refreshNotify();
            toast(i18n::tr(QStringLiteral("welcome_no_channel")));
            emit welcomeSettled();
            co_return;
        }
    }
    m_welcomeEnabled = next;
    // Set before the request goes out: it locks the switch, stops a second flip at the top of this
    // method and keeps a settings read that ends meanwhile from overwriting the new state.
    m_saving = true;
    refreshNotify();
    ServerSettingsPatch patch;
    patch.welcomeEnabled = next;
    patch.welcomeChannelId = channel;
    auto saving = m_session->servers().updateServerSettings(m_server, std::move(patch));
    const bool ok = co_await std::move(saving);
    // The dialog may have been closed during the save. Its fields are gone then, so nothing after
    // this line may run.
    if (!guard)
        co_return;
    m_saving = false;
    if (!ok) {
        // Goes back to the state before the flip: a failed attempt to turn it on shows off again.
        m_welcomeEnabled = !next;
        toast(i18n::tr(QStringLiteral("welcome_save_error")));
    } else if (next) {
        // Remembered so that turning the message off and on again in this dialog finds the same
        // channel without asking the hook.
        m_loadedWelcomeChannelId = channel;
    }
    refreshNotify();
    emit welcomeSettled();
}

// Collects the texts of the labels that show within the dialog, even while the dialog is not on
// screen. Labels in a closed preview are left out, and so are button texts and the painted
// initial, which are not labels.
QStringList InviteDialog::shownTexts() const
{
    QStringList texts;
    for (const QLabel *label : findChildren<QLabel *>())
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

void InviteDialog::showEvent(QShowEvent *event)
{
    // Measured before the move, because the centring below uses the dialog's new size.
    fitToContent();
    // Centred again over the window it opens over, at its new size.
    if (const QWidget *over = parentWidget() ? parentWidget()->window() : nullptr; over && isWindow())
        move(over->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

// Sizes the dialog to its content, up to `kMaxWidth` and the height that is free, and lets the
// rest scroll. It runs on each show and whenever the preview is opened or closed.
void InviteDialog::fitToContent()
{
    QWidget *content = m_scroll->widget();
    // Makes the layout count the rows that are visible now, so a card just opened or closed is
    // part of the size hint below.
    content->adjustSize();
    const int width = std::min(kMaxWidth, content->sizeHint().width());
    QLayout *layout = content->layout();
    // Wrapped texts grow taller as they get narrower, so the height is asked for at the chosen
    // width; the plain size hint could assume a different one.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : content->sizeHint().height();
    // The room the window it opens over (else its screen) leaves, less a margin on each side.
    const QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen *shown = over ? over->screen() : screen();
    // Were `kInset` 20, a window 600 high would leave 560. With neither a window nor a screen to
    // go by, the content's own height is used and nothing scrolls.
    const int room = over && over->height() > 0 ? over->height() - 2 * kInset
                     : shown                    ? shown->availableGeometry().height() - 2 * kInset
                                                : height;
    // Space for the scroll bar is added only when it will show. If 560 is free and the content
    // needs 700, the dialog is 560 high and wider by the bar, so the bar does not take width from
    // the rows.
    const int bar = height > room ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
    // The limit has to grow first, as `resize` would otherwise be held to the old maximum width.
    setMaximumWidth(kMaxWidth + bar);
    resize(width + bar, std::min(height, room));
}

// ---- the opener

QCoro::Task<std::optional<QString>> InviteDialog::inviteCodeFor(SessionContext &session, CommunityTarget server)
{
    // The session is passed by reference and can end during either request, so it is watched and
    // tested before it is used again.
    QPointer<SessionContext> guard(&session);
    const QString me = session.app().tokens().currentUserId().value_or(QString());
    auto listing = session.moderation().listInvites(server);
    const ListLoad<Invite> invites = co_await std::move(listing);
    if (!guard)
        co_return std::nullopt;
    // The app's clock is read after the list has arrived, and the same moment judges the old
    // invites and sets the expiry of a new one.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(session.app().nowMs(), Qt::UTC);
    // An invite that can be used again is preferred, so that opening the dialog repeatedly does
    // not make a new one each time.
    if (const std::optional<Invite> reusable = home::invite::pickReusableInvite(invites.items, me, now))
        co_return std::optional<QString>(reusable->code());
    auto making = session.invites().createInvite(server, home::invite::newInviteExpiry(now));
    const std::optional<Json> made = co_await std::move(making);
    if (!made)
        co_return std::nullopt;
    // The answer's "code" is taken first and its "id" only when there is no code. With neither,
    // the result is nullopt and `openFor` reports the failure.
    std::optional<QString> code = rules::lenientText(*made, "code");
    if (!code)
        code = rules::lenientText(*made, "id");
    co_return code;
}

// The server and the hooks are taken by value because this coroutine goes on after its caller has
// returned; the session and the host are watched by guarded pointers and checked after each
// request.
QCoro::Task<> InviteDialog::openFor(SessionContext &session, Server server, qint64 permissionBits, Hooks hooks,
                                    QWidget *host, std::optional<QString> welcomeChannelId)
{
    QPointer<SessionContext> guard(&session);
    QPointer<QWidget> hostGuard(host);
    const CommunityTarget target = CommunityTarget::of(server);
    auto finding = inviteCodeFor(session, target);
    const std::optional<QString> code = co_await std::move(finding);
    if (!guard || !hostGuard)
        co_return;
    // Without a code there is nothing to share, so the user gets a toast and no dialog opens.
    if (!code || code->isEmpty()) {
        if (hooks.toast)
            hooks.toast(i18n::tr(QStringLiteral("invite_create_failed")));
        co_return;
    }
    auto reading = session.profiles().getMyProfile();
    const std::optional<User> me = co_await std::move(reading);
    if (!guard || !hostGuard)
        co_return;
    // Read here, before the hooks are moved into the dialog. The server's own address is passed on
    // only when `hooks.offgrid` is set.
    const std::optional<QString> offgridBase = hooks.offgrid ? std::optional<QString>(server.apiUrl()) : std::nullopt;
    const home::invite::InviteLinks links = home::invite::composeInviteLinks(server, *code, offgridBase);
    home::invite::InviteBody body;
    body.link = links.link;
    body.otherLink = links.otherLink;
    body.code = *code;
    body.isPublicEffective = home::invite::isPublicEffective(server);
    body.serverName = server.name();
    body.iconUrl = server.iconUrl();
    body.serverId = server.id();
    // The display name is used unless it is missing or empty, then the username. If the profile
    // could not be read, the inviter's name stays empty and the dialog still opens.
    if (me)
        body.inviterName = me->displayName().value_or(QString()).isEmpty() ? me->username() : *me->displayName();
    body.welcomeChannelId = std::move(welcomeChannelId);
    body.canManage = home::invite::canManageServer(permissionBits);
    body.memberCount = static_cast<int>(server.memberCount());
    auto *dialog = new InviteDialog(session, target, std::move(body), std::move(hooks), overlay::hostFor(host));
    // The dialog deletes itself on closing, so nothing here may use it after the wait below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await dialogs::openAndWait(dialog);
}
