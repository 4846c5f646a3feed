/*
 * Builds five modal bot dialogs: the create or edit form, the credentials display, the transfer
 * prompt, the clan choice and a plain confirmation. They share small builders for titles, buttons
 * and the painted box, and finish through accept() or reject(), leaving the outcome in the dialog
 * object for the caller to act on. In the form, the switches and the asynchronous picture upload
 * write into members such as m_requested, m_iconUrl and m_uploading. refresh() then carries the
 * name, upload and picture state back to the widgets, so it has to run after those change and
 * needs m_submit and m_picture to exist.
 */
#include "features/settings/bot_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/avatar/bot_avatar.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"

namespace {

constexpr Glyph kAddPhotoGlyph{0xe439};
constexpr Glyph kWarningGlyph{0xe002};
constexpr Glyph kCopyGlyph{0xe14d};
constexpr Glyph kClanCheckGlyph{0xe5ca};

// Reads the palette at paint time instead of keeping a theme, so the next repaint after a palette
// change shows the new colours. Each dialog here calls it from its paintEvent(), which puts the
// box beneath the child widgets.
void paintBotDialog(QWidget *dialog)
{
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(dialog);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(dialog->rect()), 16, theme.dialog.fill, theme.dialog.border);
}

KitText *botDialogTitle(const QString &text)
{
    return new KitText(text, TextStyleSpec{20, 800}, [] { return AppColors::onSurface(); });
}

KitText *botFieldLabel(const QString &text)
{
    return new KitText(text, TextStyleSpec{13, 700}, [] { return AppColors::textSecondary(); });
}

// Picks a dark red for light palettes and a pale red for dark ones, so that the words stay
// readable on the faint danger tint behind them in the credentials warning.
QColor dangerText()
{
    return AppColors::palette().isLight() ? QColor(0xFFA8231C) : QColor(0xFFE57373);
}

QPushButton *botTextButton(const QString &key, const QString &name)
{
    auto *b = new QPushButton(i18n::tr(key));
    b->setObjectName(name);
    // A push button inside a QDialog is auto-default unless told otherwise, and Return in a line
    // edit would then click it. Switching this off here and in botRaisedButton() keeps Return from
    // cancelling or submitting by accident; a dialog that wants Return connects it itself, as
    // BotTransferDialog does.
    b->setAutoDefault(false);
    setButtonVariant(b, ButtonVariant::text);
    return b;
}

QPushButton *botRaisedButton(const QString &text, const QString &name)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setAutoDefault(false);
    setButtonVariant(b, ButtonVariant::filled);
    return b;
}

// Lays the buttons out in the order given, pushed to the trailing end by the leading stretch. The
// returned layout has no parent yet: the caller must pass it to addLayout(), which takes ownership
// of it and gives the buttons their parent widget.
QHBoxLayout *botActions(std::initializer_list<QWidget *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget *b : buttons)
        row->addWidget(b);
    return row;
}

// The warning's sign, in the danger text colour.
class DangerGlyph : public QWidget
{
public:
    DangerGlyph() { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        glyph::paint(&p, QRectF(rect()), kWarningGlyph, 20, dangerText());
    }
};

} // namespace

// The round picture of the form, which doubles as the button that starts a pick. It stands outside
// the anonymous namespace because BotFormDialog holds a pointer to it as a member. The images
// service is kept by reference, so it has to outlive the button.
class BotPictureButton : public QAbstractButton
{
public:
    BotPictureButton(RemoteImages &images, QWidget *parent = nullptr) : QAbstractButton(parent), m_images(images)
    {
        setObjectName(QStringLiteral("bot_form_pick_avatar"));
        setFixedSize(64, 64);
        setCursor(Qt::PointingHandCursor);
        m_spinner = new CustomLoader(20, std::nullopt, this);
        // Centres the 20 pixel loader in the 64 pixel button: (64 - 20) / 2 = 22 on both axes. The
        // button has no layout, so this offset must change together with either size.
        m_spinner->move(22, 22);
        m_spinner->hide();
    }
    // Starts loading a picture, or goes back to the placeholder when the address is blank. It may
    // be called freely with the same address, since an unchanged one returns before anything is
    // reset or fetched; refresh() relies on this, as it runs on each edit of the name.
    void setUrl(const QString &url)
    {
        const QString trimmed = url.trimmed();
        if (trimmed == m_url)
            return;
        m_url = trimmed;
        // The old picture and the failure mark go before the fetch starts, so the button shows the
        // placeholder while it waits and not the picture of the former address.
        m_picture = QImage();
        m_failed = false;
        // Numbers this request so that late answers can be told apart. If address A takes number 1
        // and B then takes 2, an answer for A finds 1 against 2 and is ignored, even when it
        // arrives after B's. A blank address raises the number too, which cancels a fetch still
        // under way.
        const int generation = ++m_generation;
        if (!m_url.isEmpty()) {
            QPointer<BotPictureButton> self(this);
            m_images.fetch(QUrl(m_url), this, [self, generation](const QImage &image) {
                // The pointer is tested first because the answer may come after the button is
                // gone, and reading m_generation would then touch freed memory.
                if (!self || generation != self->m_generation)
                    return;
                self->m_picture = image;
                // A null image is the sign of a failed load. It is remembered apart from
                // m_picture, as a null m_picture alone also means "none set" or "still loading".
                self->m_failed = image.isNull();
                self->update();
            });
        }
        update();
    }
    void setUploading(bool uploading)
    {
        m_uploading = uploading;
        m_spinner->setVisible(uploading);
        update();
    }
    bool showsPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath circle;
        circle.addEllipse(box);
        p.fillPath(circle, AppColors::inputFill());
        // While an upload runs only the filled circle is painted, leaving the middle free for the
        // loader. The picture itself is kept, so it comes back if the upload brings no new one.
        if (m_uploading)
            return;
        // A failed load goes to the bot avatar painter with a null image, not to the add-photo
        // sign below. That sign is thus kept for a bot without a picture or one whose picture has
        // not arrived yet.
        if (!m_picture.isNull() || m_failed) {
            bot_avatar::paint(p, box, m_picture, box.width() / 2, true);
            return;
        }
        glyph::paint(&p, box, kAddPhotoGlyph, 26, AppColors::textSecondary());
    }

private:
    RemoteImages &m_images;
    QString m_url;
    QImage m_picture;
    bool m_failed = false;
    bool m_uploading = false;
    int m_generation = 0;
    CustomLoader *m_spinner;
};

// ---- BotFormDialog

BotFormDialog::BotFormDialog(const user_settings::BotFormResult &initial, PickPicture pick, DropPicture drop,
                             RemoteImages &images, AppMode mode, QWidget *parent)
    : QDialog(parent), m_pick(std::move(pick)), m_drop_(std::move(drop)), m_isEdit(!initial.name.isEmpty()),
      m_iconUrl(initial.iconUrl), m_requested(initial.requestedPermissions), m_isPublic(initial.isPublic),
      m_name(new QLineEdit(initial.name)), m_description(new QPlainTextEdit(initial.description)),
      m_usage(new QPlainTextEdit(initial.usage)), m_picture(new BotPictureButton(images)),
      m_pictureHint(new KitText({}, TextStyleSpec{12, 400}, [] { return AppColors::textSecondary(); }))
{
    // The form counts as an edit when the initial name is not empty, which changes just the title
    // and the submit label. Mind two close names: m_drop is the drop zone widget, m_drop_ the
    // function that turns a dropped file into an address. The fields made in the initializer list
    // have no parent at first and get one from the layouts they are added to.
    setObjectName(QStringLiteral("bot_form_dialog"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 16);
    outer->setSpacing(12);
    outer->addWidget(botDialogTitle(i18n::tr(m_isEdit ? QStringLiteral("edit") : QStringLiteral("bot_create"))));

    auto *content = new QWidget;
    content->setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(botFieldLabel(i18n::tr(QStringLiteral("bot_name_label"))));
    m_name->setObjectName(QStringLiteral("bot_form_name"));
    column->addWidget(m_name);
    // refresh() uses m_submit, which is created further down. This connection is harmless so early
    // because the initial text was set in the QLineEdit constructor, and nothing edits the name
    // before the constructor ends.
    connect(m_name, &QLineEdit::textChanged, this, &BotFormDialog::refresh);
    column->addSpacing(14);
    column->addWidget(botFieldLabel(i18n::tr(QStringLiteral("bot_description_label"))));
    m_description->setObjectName(QStringLiteral("bot_form_description"));
    // Gives room for three text lines plus 16 pixels for frame and margins: with a line spacing of
    // 17 the height is 17 * 3 + 16 = 67. Taking it from the font keeps the three lines when the
    // font grows.
    m_description->setFixedHeight(QFontMetrics(font()).lineSpacing() * 3 + 16);
    column->addWidget(m_description);
    column->addSpacing(14);
    column->addWidget(botFieldLabel(i18n::tr(QStringLiteral("bot_usage_label"))));
    m_usage->setObjectName(QStringLiteral("bot_form_usage"));
    m_usage->setFixedHeight(QFontMetrics(font()).lineSpacing() * 2 + 16);
    column->addWidget(m_usage);
    column->addWidget(new KitText(i18n::tr(QStringLiteral("bot_usage_hint")), TextStyleSpec{12, 400},
                                  [] { return AppColors::textSecondary(); }));
    column->addSpacing(14);

    // The picture: tapped or dropped, never typed.
    auto *pictureRow = new QWidget;
    auto *pictureLine = new QHBoxLayout(pictureRow);
    pictureLine->setContentsMargins(8, 8, 8, 8);
    pictureLine->addWidget(m_picture);
    auto *pictureTexts = new QVBoxLayout;
    pictureTexts->addWidget(botFieldLabel(i18n::tr(QStringLiteral("bot_avatar_label"))));
    m_pictureHint->setObjectName(QStringLiteral("bot_form_avatar_hint"));
    pictureTexts->addWidget(m_pictureHint);
    pictureLine->addLayout(pictureTexts, 1);
    m_drop = new UploadDropZone(pictureRow);
    m_drop->setObjectName(QStringLiteral("bot_form_avatar_drop"));
    m_drop->setImagesOnly(true);
    m_drop->setMultiple(false);
    m_drop->setBorderRadius(12);
    m_drop->setLabel(i18n::tr(QStringLiteral("drop_bot_avatar")));
    m_drop->setMinimumHeight(84);
    column->addWidget(m_drop);
    m_picture->setUrl(m_iconUrl);
    // An empty pick function makes the click do nothing, and a click during an upload is ignored.
    // Both ways in, click and drop, end in setPicture(), which handles progress, failure and the
    // new address alike.
    connect(m_picture, &QAbstractButton::clicked, this, [this] {
        if (!m_uploading && m_pick)
            async::detach(this, setPicture(m_pick), "bot picture pick");
    });
    m_drop->setOnFiles([this](const DroppedFiles &files) {
        if (files.isEmpty() || m_uploading || !m_drop_)
            return;
        // The function and the file are copied into the closure because the upload goes on after
        // this handler has returned, when the list of dropped files may no longer exist. Of
        // several files the first is taken.
        DropPicture drop = m_drop_;
        DroppedFile file = files.first();
        async::detach(this, setPicture([drop, file] { return drop(file); }), "bot picture drop");
    });
    column->addSpacing(6);

    m_public = new SettingsToggleRow(i18n::tr(QStringLiteral("bot_public_label")), i18n::tr(QStringLiteral("bot_public_hint")),
                                     m_isPublic, [this](bool on) {
                                         m_isPublic = on;
                                         // The closure reads m_public when the switch is flipped,
                                         // not when it is built, so the member is already assigned
                                         // by then. Writing the value back keeps the switch in
                                         // step with m_isPublic.
                                         m_public->setValue(on);
                                     });
    m_public->setObjectName(QStringLiteral("bot_form_public"));
    column->addWidget(m_public);
    column->addSpacing(6);

    column->addWidget(new KitText(i18n::tr(QStringLiteral("bot_requested_permissions_label")), TextStyleSpec{14, 600},
                                  [] { return AppColors::onSurface(); }));
    column->addWidget(new KitText(i18n::tr(QStringLiteral("bot_requested_permissions_hint")), TextStyleSpec{12, 400},
                                  [] { return AppColors::textSecondary(); }));
    // The mode decides which groups are listed. Bits in m_requested that have no row here are left
    // as they came in, since the handlers below change one bit at a time, and result() hands them
    // back.
    for (const user_settings::BotPermissionGroup &group : user_settings::botPermissionGroups(mode)) {
        column->addSpacing(12);
        // Group labels and permission labels are the catalogue's own, as they stand.
        auto *heading = new KitText(group.label.toUpper(), TextStyleSpec{12, 700}, [] { return AppColors::textSecondary(); });
        column->addWidget(heading);
        for (const permissions::PermissionInfo &info : group.entries) {
            const qint64 bit = info.bit;
            auto *row = new SettingsToggleRow(info.label, QString(), (m_requested & bit) != 0);
            row->setObjectName(QStringLiteral("bot_form_perm_") + QString::number(bit));
            // The handler is set after construction because it needs the row's own pointer.
            row->setOnChanged([this, row, bit](bool on) {
                // Sets or clears this one bit and leaves the others. With m_requested at 5,
                // switching off bit 4 gives 5 & ~4 = 1, and switching on bit 2 gives 5 | 2 = 7.
                // Both mask and bit are 64 bits wide, so high permission bits survive the
                // inversion.
                m_requested = on ? (m_requested | bit) : (m_requested & ~bit);
                row->setValue(on);
            });
            m_permissions.append({bit, row});
            column->addWidget(row);
        }
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area is 16 pixels wider than its content, which leaves space for the vertical scroll
    // bar. With the horizontal bar off, a narrower area could cut off the right edge of the rows
    // with no way to reach it.
    scroll->setFixedWidth(kWidth + 16);
    scroll->setMinimumHeight(420);
    outer->addWidget(scroll, 1);

    QPushButton *cancel = botTextButton(QStringLiteral("cancel"), QStringLiteral("bot_form_cancel"));
    m_submit = botRaisedButton(i18n::tr(m_isEdit ? QStringLiteral("save") : QStringLiteral("create")),
                               QStringLiteral("bot_form_submit"));
    outer->addLayout(botActions({cancel, m_submit}));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Repeats the rule by which refresh() enables the button, so a blank name cannot be accepted
    // here even if the button's state lags behind. A name of spaces counts as blank.
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (!m_name->text().trimmed().isEmpty())
            accept();
    });
    // Brings the submit button, the hint and the picture to their first state, and must come after
    // m_submit is made. The picture address was already set above, so no second fetch starts.
    refresh();
    m_name->setFocus();
}

// Needs the full definition of BotPictureButton to convert the pointer to QWidget, so it cannot
// move to a place where that class is merely declared.
QWidget *BotFormDialog::pictureButton() const
{
    return m_picture;
}

// Searches the rows built for the mode passed to the constructor. A bit without a row gives
// nullptr, so the caller has to check.
SettingsToggleRow *BotFormDialog::permissionRow(qint64 bit) const
{
    for (const auto &[b, row] : m_permissions)
        if (b == bit)
            return row;
    return nullptr;
}

// Reads the text fields at the time of the call, while the address, public flag and permission
// mask come from the members kept by the handlers. The values are filled in by position, so their
// order must match the fields of BotFormResult. Texts lose outer white space; inner line breaks of
// the description and usage stay.
user_settings::BotFormResult BotFormDialog::result() const
{
    return {m_name->text().trimmed(), m_description->toPlainText().trimmed(), m_usage->toPlainText().trimmed(),
            m_iconUrl.trimmed(),        m_isPublic,                            m_requested};
}

// Copies the form's state to its widgets and changes none of that state itself, so it can be
// called repeatedly. An upload error takes the place of the usual hint and turns it to the danger
// colour; once m_pictureError is cleared, both return to normal.
void BotFormDialog::refresh()
{
    m_submit->setEnabled(!m_name->text().trimmed().isEmpty());
    m_picture->setUploading(m_uploading);
    m_picture->setUrl(m_iconUrl);
    const bool failed = !m_pictureError.isEmpty();
    m_pictureHint->setText(failed ? m_pictureError : i18n::tr(QStringLiteral("bot_avatar_hint")));
    m_pictureHint->setColorRole(failed ? std::function<QColor()>([] { return AppColors::danger(); })
                                       : std::function<QColor()>([] { return AppColors::textSecondary(); }));
}

// The upload runs to its end even when the form closed meanwhile; its answer is then dropped.
QCoro::Task<> BotFormDialog::setPicture(std::function<QCoro::Task<std::optional<QString>>()> produce)
{
    // One upload at a time: a second call ends here without touching the first one's state. The
    // flag is raised before the first co_await, so no other click or drop can slip in between the
    // test and the set.
    if (m_uploading)
        co_return;
    // The dialog may be destroyed while the upload is awaited, which turns this pointer null.
    // After the co_await no member may be used before it has been checked.
    QPointer<BotFormDialog> self(this);
    m_uploading = true;
    m_pictureError.clear();
    refresh();
    // The closure refers to produce, which was taken by value and so lives in this coroutine's
    // frame until the end, together with the function and file it captured. Taking the parameter
    // by reference would leave it dangling after the first suspension. caught() turns a failure
    // into a value, so the code that lowers m_uploading is still reached.
    auto producing = caught([&produce] { return produce(); });
    const Caught<std::optional<QString>> answer = co_await std::move(producing);
    if (!self)
        co_return;
    m_uploading = false;
    // There are three outcomes. A failure sets the error text; a non-empty address replaces
    // m_iconUrl; no address, or an empty one, changes nothing, so the former picture stays and no
    // error shows. The nested tests are needed because the outer optional is that of Caught and
    // the inner one that of the producer.
    if (answer.failed())
        m_pictureError = i18n::tr(QStringLiteral("upload_failed"));
    else if (answer.value && *answer.value && !(*answer.value)->isEmpty())
        m_iconUrl = **answer.value;
    // Runs after both members are settled, so one call hides the loader, shows the error if there
    // is one and starts loading the new picture.
    refresh();
}

void BotFormDialog::paintEvent(QPaintEvent *)
{
    paintBotDialog(this);
}

// ---- BotCredentialsDialog

BotCredentialsDialog::BotCredentialsDialog(const std::optional<QString> &key, const QString &secret, QWidget *parent)
    : QDialog(parent), m_saved(botRaisedButton(i18n::tr(QStringLiteral("bot_credentials_saved_them")),
                                               QStringLiteral("bot_credentials_saved")))
{
    setObjectName(QStringLiteral("bot_credentials_dialog"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    column->addWidget(botDialogTitle(i18n::tr(QStringLiteral("bot_credentials_title"))));

    auto *warning = new QFrame;
    warning->setObjectName(QStringLiteral("secret_shown_once_warning"));
    warning->setFixedWidth(kWidth);
    QColor fill = AppColors::danger();
    fill.setAlphaF(0.12);
    QColor border = AppColors::danger();
    border.setAlphaF(0.40);
    // The selector names this frame by its object name, so the border does not spread to the texts
    // inside it. HexArgb is needed to carry the transparency: an alpha of 0.12 is written as 1f in
    // front of the colour, while the plain name() would drop it and give a solid red.
    warning->setStyleSheet(QStringLiteral("QFrame#secret_shown_once_warning { background: %1; border: 1px solid %2;"
                                          " border-radius: 18px; }")
                               .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    auto *warningLine = new QHBoxLayout(warning);
    warningLine->setContentsMargins(12, 12, 12, 12);
    warningLine->addWidget(new DangerGlyph, 0, Qt::AlignTop);
    auto *warningText = new KitText(i18n::tr(QStringLiteral("bot_secret_shown_once")), TextStyleSpec{13, 500}, [] { return dangerText(); });
    warningLine->addWidget(warningText, 1);
    column->addWidget(warning);
    column->addSpacing(8);
    // The key is optional and its field is left out when there is none; the secret is shown in
    // either case. When both are there, the key comes first, on screen as well as in m_values.
    if (key) {
        column->addWidget(valueField(QStringLiteral("bot_key"), *key, QStringLiteral("bot_credentials_key")));
        column->addSpacing(8);
    }
    column->addWidget(valueField(QStringLiteral("bot_secret"), secret, QStringLiteral("bot_credentials_secret")));
    column->addLayout(botActions({m_saved}));
    connect(m_saved, &QPushButton::clicked, this, &QDialog::accept);
}

// Builds a label above a read-only box with a copy button. The line edit is also recorded in
// m_values, while the returned holder has no parent until the caller adds it to a layout. The copy
// button's object name is that of the field plus "_copy".
QWidget *BotCredentialsDialog::valueField(const QString &labelKey, const QString &value, const QString &name)
{
    auto *holder = new QWidget;
    holder->setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(botFieldLabel(i18n::tr(labelKey)));
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("bot_credentials_box"));
    box->setStyleSheet(QStringLiteral("QFrame#bot_credentials_box { background: %1; border: 1px solid %2; border-radius: 18px; }")
                           .arg(AppColors::cardBackground().name(QColor::HexArgb), AppColors::divider().name(QColor::HexArgb)));
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(14, 6, 6, 6);
    auto *text = new QLineEdit(value);
    text->setObjectName(name);
    text->setReadOnly(true);
    text->setFrame(false);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    text->setFont(mono);
    text->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // A line edit filled by its constructor has its cursor at the end, so a long value would show
    // its tail. Moving the cursor to 0 shows the beginning.
    text->setCursorPosition(0);
    line->addWidget(text, 1);
    auto *copy = new GlyphButton(QString(), kCopyGlyph, 18, ButtonVariant::text);
    copy->setObjectName(name + QStringLiteral("_copy"));
    copy->setToolTip(i18n::tr(QStringLiteral("copy")));
    // The value is captured by copy, so the full text reaches the clipboard whatever part of it is
    // visible or selected. Without a messenger for this dialog the copying still happens, just
    // without the toast.
    connect(copy, &QPushButton::clicked, this, [this, value] {
        QApplication::clipboard()->setText(value);
        if (ToastMessenger *toasts = ToastMessenger::of(this))
            toasts->show({.text = i18n::tr(QStringLiteral("copied"))});
    });
    line->addWidget(copy);
    column->addWidget(box);
    m_values.append(text);
    return holder;
}

// QDialog closes itself on Escape, which could lose a secret the user has not yet copied. The key
// is therefore taken here and goes no further; other keys keep their usual effect.
void BotCredentialsDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void BotCredentialsDialog::paintEvent(QPaintEvent *)
{
    paintBotDialog(this);
}

// ---- BotTransferDialog

BotTransferDialog::BotTransferDialog(const QString &botName, QWidget *parent)
    : QDialog(parent), m_email(new QLineEdit),
      m_confirm(botRaisedButton(i18n::tr(QStringLiteral("bot_transfer")), QStringLiteral("bot_transfer_confirm")))
{
    setObjectName(QStringLiteral("bot_transfer_dialog"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    column->addWidget(botDialogTitle(i18n::tr(QStringLiteral("bot_transfer"))));
    auto *body = new KitText(i18n::trArgs(QStringLiteral("bot_transfer_body"), {{QStringLiteral("name"), botName}}),
                             TextStyleSpec{14, 500}, [] { return AppColors::onSurface(); });
    body->setFixedWidth(kWidth);
    column->addWidget(body);
    column->addSpacing(4);
    m_email->setObjectName(QStringLiteral("bot_transfer_email"));
    m_email->setPlaceholderText(i18n::tr(QStringLiteral("bot_transfer_email")));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(m_email);
    QPushButton *cancel = botTextButton(QStringLiteral("cancel"), QStringLiteral("bot_transfer_cancel"));
    column->addLayout(botActions({cancel, m_confirm}));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &BotTransferDialog::confirm);
    connect(m_email, &QLineEdit::returnPressed, this, &BotTransferDialog::confirm);
    // Uses address() and not the raw text, so that typing spaces does not enable the button. The
    // signal fires on changes alone, hence the explicit setEnabled(false) below for the empty
    // start.
    connect(m_email, &QLineEdit::textChanged, this, [this] { m_confirm->setEnabled(!address().isEmpty()); });
    m_confirm->setEnabled(false);
    m_email->setFocus();
}

QString BotTransferDialog::address() const
{
    return m_email->text().trimmed();
}

// Reached from the button and from Return in the field. Return works even while the button is
// disabled, so the check for a blank address has to be repeated here.
void BotTransferDialog::confirm()
{
    if (!address().isEmpty())
        accept();
}

void BotTransferDialog::paintEvent(QPaintEvent *)
{
    paintBotDialog(this);
}

// ---- BotClanDialog

namespace {

// One clan option: the tag chip and the server's name, filled and checked when worn.
class ClanOption : public QAbstractButton
{
public:
    ClanOption(const QString &label, const QString &tag, bool selected, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_tag(tag), m_selected(selected)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Offers the width that BotClanDialog fixes for its list, so a row asks for no more room than
    // it will get.
    QSize sizeHint() const override { return {BotClanDialog::kWidth, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        if (m_selected) {
            QColor fill = AppColors::primary();
            fill.setAlphaF(0.12);
            QPainterPath path;
            path.addRoundedRect(box, 8, 8);
            p.fillPath(path, fill);
        } else if (underMouse()) {
            QPainterPath path;
            path.addRoundedRect(box, 8, 8);
            p.fillPath(path, AppColors::hover());
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The 40 pixels kept free on the trailing side hold the check: 8 of gap, 24 of sign and 8
        // of margin. They are reserved for unselected rows too, so the names are cut at the same
        // place in each row. Right-to-left swaps the two insets.
        QRectF text = box.adjusted(12, 0, -40, 0);
        if (rtl)
            text = box.adjusted(40, 0, -12, 0);
        if (!m_tag.isEmpty()) {
            QFont chip = font();
            chip.setPixelSize(12);
            chip.setBold(true);
            // The chip is as wide as its tag plus 6 pixels on either side, and the name starts 8
            // pixels after it. In a left-to-right row a tag 30 pixels wide gives a chip from 12 to
            // 54, and the name begins at 62.
            const qreal w = QFontMetricsF(chip).horizontalAdvance(m_tag) + 12;
            const QRectF chipBox(rtl ? text.right() - w : text.left(), box.center().y() - 10, w, 20);
            QColor chipFill = AppColors::primary();
            chipFill.setAlphaF(0.18);
            QPainterPath path;
            path.addRoundedRect(chipBox, 6, 6);
            p.fillPath(path, chipFill);
            p.setFont(chip);
            p.setPen(AppColors::primary());
            p.drawText(chipBox, Qt::AlignCenter, m_tag);
            if (rtl)
                text.setRight(chipBox.left() - 8);
            else
                text.setLeft(chipBox.right() + 8);
        }
        QFont label = font();
        label.setPixelSize(14);
        p.setFont(label);
        QColor pen = AppColors::onSurface();
        // A row without a tag, such as the "none" row, is written fainter than the others.
        if (m_tag.isEmpty())
            pen.setAlphaF(0.7);
        p.setPen(pen);
        p.drawText(text, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   QFontMetricsF(label).elidedText(this->text(), Qt::ElideRight, text.width()));
        if (m_selected) {
            const QRectF check = rtl ? QRectF(box.left() + 8, box.top(), 24, box.height())
                                     : QRectF(box.right() - 32, box.top(), 24, box.height());
            glyph::paint(&p, check, kClanCheckGlyph, 18, AppColors::primaryLight());
        }
    }

private:
    QString m_tag;
    bool m_selected;
};

} // namespace

BotClanDialog::BotClanDialog(const QString &botName, const BotClanChoices &choices, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("bot_clan_dialog"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    column->addWidget(botDialogTitle(i18n::trArgs(QStringLiteral("bot_clan_title"), {{QStringLiteral("name"), botName}})));
    if (choices.choices.isEmpty()) {
        auto *empty = new KitText(i18n::tr(QStringLiteral("bot_clan_empty")), TextStyleSpec{14, 400},
                                  [] { return AppColors::textSecondary(); });
        empty->setObjectName(QStringLiteral("bot_clan_empty"));
        empty->setFixedWidth(kWidth);
        column->addWidget(empty);
    } else {
        auto *body = new KitText(i18n::tr(QStringLiteral("bot_clan_body")), TextStyleSpec{14, 400},
                                 [] { return AppColors::textSecondary(); });
        body->setFixedWidth(kWidth);
        column->addWidget(body);
        auto *list = new QWidget;
        list->setFixedWidth(kWidth);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        // With no server worn this becomes an empty string, which equals the id given to the
        // "none" row, so that row is the one shown as selected.
        const QString worn = choices.wornServerId.value_or(QString());
        // Captures worn by reference, which holds because add is called within this block and not
        // kept. The click handler inside outlives the block and so takes its own copy of the
        // server id.
        const auto add = [this, rows, &worn](const QString &serverId, const QString &label, const QString &tag) {
            const bool selected = serverId == worn;
            auto *option = new ClanOption(label, tag, selected);
            option->setObjectName(QStringLiteral("bot_clan_option_") + serverId);
            if (selected) {
                // A hidden child that paints nothing and merely carries an object name, by which
                // the worn option can be found in the widget tree.
                auto *mark = new QWidget(option);
                mark->setObjectName(QStringLiteral("bot_clan_worn_") + serverId);
                mark->hide();
            }
            connect(option, &QAbstractButton::clicked, this, [this, serverId] {
                // The choice is stored before accept(), so it is in place for whoever reacts to
                // the dialog closing. An empty id stands for "none"; cancelling leaves m_chosen as
                // it was.
                m_chosen = serverId;
                accept();
            });
            rows->addWidget(option);
        };
        add(QString(), i18n::tr(QStringLiteral("bot_clan_none")), QString());
        for (const BotClanChoice &choice : choices.choices)
            add(choice.serverId, choice.serverName, choice.clanTag);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        // The list is handed over once its rows are in place, because this area is not set to
        // resize its widget and goes by the size the list has then. Past 360 pixels the rows
        // scroll.
        scroll->setWidget(list);
        scroll->setMaximumHeight(360);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(scroll);
    }
    QPushButton *cancel = botTextButton(QStringLiteral("cancel"), QStringLiteral("bot_clan_cancel"));
    column->addLayout(botActions({cancel}));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void BotClanDialog::paintEvent(QPaintEvent *)
{
    paintBotDialog(this);
}

// ---- BotConfirmDialog

BotConfirmDialog::BotConfirmDialog(const QString &message, const QString &actionLabel, bool destructive, QWidget *parent)
    : QDialog(parent), m_confirm(botRaisedButton(actionLabel, QStringLiteral("bot_confirm_ok")))
{
    setObjectName(QStringLiteral("bot_confirm_dialog"));
    setModal(true);
    setFixedWidth(420);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(14);
    column->addWidget(new KitText(message, TextStyleSpec{14, 400}, [] { return AppColors::onSurface(); }));
    QPushButton *cancel = botTextButton(QStringLiteral("cancel"), QStringLiteral("bot_confirm_cancel"));
    // The danger colour is fixed when the dialog is built, in a shade for light or dark palettes,
    // and replaces the look of the filled variant. Without the flag the button keeps that variant.
    if (destructive) {
        const QColor danger = AppColors::palette().isLight() ? QColor(0xFFB42318) : QColor(0xFFF44336);
        m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                "border-radius: 13px; padding: 8px 18px; font-weight: 600; }")
                                     .arg(danger.name()));
    }
    column->addLayout(botActions({cancel, m_confirm}));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

void BotConfirmDialog::paintEvent(QPaintEvent *)
{
    paintBotDialog(this);
}
