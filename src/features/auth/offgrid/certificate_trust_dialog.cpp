/*
 * Asks the user about a server certificate that was refused and changes the trust store according
 * to the answer. The dialog itself only displays the rejection and ends accepted or rejected; it
 * never touches the store. The coroutine ask() opens it without blocking and turns the way it ends
 * into a bool. The two show functions at the bottom build the dialog in one of its two kinds, wait
 * for ask(), and then pin the new certificate or remove the old pin. They copy what the store
 * needs out of the rejection first, because the dialog takes the rejection over.
 */
#include "features/auth/offgrid/certificate_trust_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"
#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/auth/offgrid/offgrid_glyphs.h"

namespace {
constexpr QRgb kOrange = 0xFFF59E0B;
constexpr QRgb kRedLight = 0xFFB42318;
constexpr QRgb kRedDark = 0xFFF44336;
const TextStyleSpec kTitleStyle{20, 600};
const TextStyleSpec kBodyStyle{14, 400};
const TextStyleSpec kStrongStyle{14, 600};
const TextStyleSpec kSmallStyle{12, 400};

// A fixed 24 by 24 px glyph. The colour comes as a function called in each paint, so a repaint
// picks up the current colour without rebuilding the widget.
class IconView : public QWidget
{
public:
    IconView(Glyph glyph, std::function<QColor()> color, QWidget *parent)
        : QWidget(parent), m_glyph(glyph), m_color(std::move(color))
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        glyph::paint(&p, QRectF(rect()), m_glyph, 24, m_color());
    }

private:
    Glyph m_glyph;
    std::function<QColor()> m_color;
};

KitText *trustText(const QString &value, const TextStyleSpec &style, std::function<QColor()> color)
{
    auto *t = new KitText(value, style, std::move(color), KitText::Mode::wrap);
    return t;
}

// A label above a selectable value, 8 px below.
QWidget *certField(const QString &label, const QString &value, bool monospace)
{
    // Created without a parent; the layout it is added to gives it one. The 8 px gap is this box's
    // own bottom margin, so stacked fields need no spacing from the outer column, whose spacing is
    // 0.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(2);
    column->addWidget(trustText(label, kSmallStyle, [] { return AppColors::textSecondary(); }));
    auto *v = new QLabel(value);
    v->setObjectName(QStringLiteral("cert_field_value"));
    v->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    v->setWordWrap(true);
    QFont font = v->font();
    font.setPixelSize(12);
    if (monospace) {
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
    }
    v->setFont(font);
    column->addWidget(v);
    return box;
}
} // namespace

// Passed as a function to the icon, which calls it at each paint, while the confirm button reads
// its value in the constructor.
QColor CertificateDialog::dangerRed()
{
    return AppColors::pick(QColor::fromRgba(kRedDark), QColor::fromRgba(kRedLight));
}

// Converts to the machine's zone before formatting, and the text carries no zone mark. An end of
// 23:30:00 UTC reads 01:30:00 of the next day on a machine at UTC+2.
QString CertificateDialog::validityText(const QDateTime &end)
{
    return end.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The kind decides the object name, title, icon, body text, the validity row, and the label and
// colour of the confirm button. The rejection is moved into m_rejection in the initializer list,
// so the body must read the member and not the parameter.
CertificateDialog::CertificateDialog(Kind kind, RejectedCertificate rejection, bool forMedia, QWidget *parent)
    : QDialog(parent), m_kind(kind), m_rejection(std::move(rejection)), m_cancel(new QPushButton),
      m_confirm(new QPushButton)
{
    setObjectName(kind == Kind::trust ? QStringLiteral("certificate_trust_dialog")
                                      : QStringLiteral("certificate_changed_dialog"));
    setWindowTitle(i18n::tr(kind == Kind::trust ? QStringLiteral("offgrid_cert_title")
                                                : QStringLiteral("offgrid_cert_changed_title")));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 16);
    outer->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    if (kind == Kind::trust)
        titleRow->addWidget(new IconView(offgrid_glyphs::warning, [] { return QColor::fromRgba(kOrange); }, this));
    else
        titleRow->addWidget(new IconView(offgrid_glyphs::gppBad, dangerRed, this));
    titleRow->addWidget(trustText(windowTitle(), kTitleStyle, [] { return AppColors::onSurface(); }), 1);
    outer->addLayout(titleRow);

    auto *content = new QWidget;
    content->setFixedWidth(kContentWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto secondary = [] { return AppColors::textSecondary(); };
    const auto primaryInk = [] { return AppColors::onSurface(); };
    if (kind == Kind::trust) {
        column->addWidget(trustText(m_rejection.hostPort(), kStrongStyle, primaryInk));
        if (forMedia) {
            column->addSpacing(8);
            column->addWidget(trustText(i18n::tr(QStringLiteral("offgrid_cert_media")), kSmallStyle, secondary));
        }
        column->addSpacing(12);
        column->addWidget(trustText(i18n::tr(QStringLiteral("offgrid_cert_body")), kBodyStyle, primaryInk));
    } else {
        column->addWidget(trustText(i18n::trArgs(QStringLiteral("offgrid_cert_changed_body"),
                                            {{QStringLiteral("host"), m_rejection.hostPort()}}),
                               kBodyStyle, primaryInk));
    }
    column->addSpacing(16);
    column->addWidget(certField(i18n::tr(QStringLiteral("offgrid_cert_fingerprint")),
                                m_rejection.displayFingerprint(), true));
    column->addWidget(certField(i18n::tr(QStringLiteral("offgrid_cert_issuer")), m_rejection.issuer, false));
    // The end of validity is optional, so the row is left out when it is unset. The changed kind
    // leaves it out in either case.
    if (kind == Kind::trust && m_rejection.validUntil)
        column->addWidget(certField(i18n::tr(QStringLiteral("offgrid_cert_valid_until")),
                                    validityText(*m_rejection.validUntil), false));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // QScrollArea::setWidget() turns background filling on for its widget, so this has to come
    // after it. With filling off here, on the scroll area and on the viewport, the card colour
    // drawn in paintEvent() shows through.
    content->setAutoFillBackground(false);
    // Wrapped text has no fixed height, so the column is measured at the width it will really
    // have. Content of 300 px gives a minimum of 300 and needs no scrolling; content of 600 px
    // gives 420, and the rest can be scrolled to.
    scroll->setMinimumHeight(std::min(column->totalHeightForWidth(kContentWidth), 420));
    scroll->setMinimumWidth(kContentWidth);
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel->setText(i18n::tr(QStringLiteral("cancel")));
    m_cancel->setFlat(true);
    setButtonVariant(m_cancel, ButtonVariant::text);
    m_confirm->setText(i18n::tr(kind == Kind::trust ? QStringLiteral("offgrid_cert_trust")
                                                    : QStringLiteral("offgrid_cert_forget")));
    setButtonVariant(m_confirm, ButtonVariant::filled);
    // Forgetting a pin gets a red button in place of the normal filled look. The style sheet takes
    // the colour through name(), which yields the #rrggbb form.
    if (kind == Kind::changed) {
        QPalette pal = m_confirm->palette();
        pal.setColor(QPalette::Button, dangerRed());
        pal.setColor(QPalette::ButtonText, Qt::white);
        m_confirm->setPalette(pal);
        m_confirm->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border-radius: 20px; "
                                                "padding: 10px 20px; }")
                                     .arg(dangerRed().name()));
    }
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    outer->addLayout(actions);
    // The buttons do no more than end the dialog; the store is changed later by the coroutine that
    // waits for the result.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

QStringList CertificateDialog::shownTexts() const
{
    QStringList out;
    for (QWidget *w : findChildren<QWidget *>()) {
        // isHidden() is true only for a widget that is itself hidden, not for one whose window has
        // yet to open, so the list can be read before the dialog is shown.
        if (w->isHidden())
            continue;
        // Push button captions match neither cast and so are not listed.
        if (auto *t = qobject_cast<KitText *>(w))
            out << t->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            out << l->text();
    }
    return out;
}

void CertificateDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::cardBackground());
}

namespace {
// Shows the dialog window-modal and completes with whether it was accepted; a dialog destroyed
// with its window counts as declined.
QCoro::Task<bool> ask(CertificateDialog *dialog)
{
    // The dialog deletes itself once it is closed, so the pointer must not be used after the wait
    // below. That is why the answer is kept in a separate shared bool.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto accepted = std::make_shared<bool>(false);
    async::CompletionSignal done;
    // The answer is stored before complete(), since completing lets the waiting coroutine go on
    // and read it. Using done as the context drops both connections when this coroutine ends.
    QObject::connect(dialog, &QDialog::finished, &done, [accepted, &done](int result) {
        *accepted = result == QDialog::Accepted;
        done.complete();
    });
    // Covers a parent window that goes away with the dialog still open: no result arrives, the
    // bool keeps its initial false, and the wait still ends.
    QObject::connect(dialog, &QObject::destroyed, &done, [&done] { done.complete(); });
    dialog->open();
    co_await done.wait();
    co_return bool(*accepted);
}
} // namespace

// The store is held by reference across the wait and must outlive it. The context is used only to
// find the parent window before the dialog opens; with a null context the dialog has no parent.
QCoro::Task<bool> showCertificateTrustDialog(QWidget *context, TrustStore &trust, RejectedCertificate rejection,
                                             bool forMedia)
{
    // Both values are read before the rejection is moved into the dialog below.
    const QString hostPort = rejection.hostPort();
    const QString sha256 = rejection.sha256;
    auto asking = ask(new CertificateDialog(CertificateDialog::Kind::trust, std::move(rejection), forMedia,
                                            context ? context->window() : nullptr));
    const bool trusted = co_await std::move(asking);
    if (!trusted)
        co_return false;
    // Waiting for the pin before returning true lets the caller reconnect at once and find it in
    // place.
    auto pinning = trust.pin(hostPort, sha256);
    co_await std::move(pinning);
    co_return true;
}

QCoro::Task<bool> showCertificateChangedDialog(QWidget *context, TrustStore &trust, RejectedCertificate rejection)
{
    const QString hostPort = rejection.hostPort();
    auto asking = ask(new CertificateDialog(CertificateDialog::Kind::changed, std::move(rejection), false,
                                            context ? context->window() : nullptr));
    const bool forget = co_await std::move(asking);
    if (!forget)
        co_return false;
    // Only the old pin goes. The new certificate is not stored, so accepting it takes a separate
    // answer in the trust dialog on a later attempt.
    auto unpinning = trust.unpin(hostPort);
    co_await std::move(unpinning);
    co_return true;
}
