/*
 * Lets the user edit a copy of the running share's options and hands back either the changed copy
 * or nothing. The panel reports each edit as a whole new set; the dialog stores it, gives it back
 * to the panel to draw, and enables Apply only while it differs from the set it was opened with.
 * Apply, Cancel, the close icon and dismissal all end in finish(), which runs the callback at most
 * once.
 */
#include "features/screen_share/share_quality_dialog.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/screen_share/share_options_panel.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/style_roles.h"

namespace {
constexpr Glyph kQualityCloseGlyph{0xe5cd}; // close
constexpr int kQualityPadding = 20;         // px
} // namespace

// m_options is copied from the member m_inputs, because the parameter has been moved from by then.
// This relies on m_inputs being declared before m_options.
ShareQualityDialog::ShareQualityDialog(TimerSource &timers, Inputs inputs, OnDone onDone, QWidget *parent)
    : QDialog(parent), m_inputs(std::move(inputs)), m_onDone(std::move(onDone)), m_options(m_inputs.options)
{
    setObjectName(QStringLiteral("shareQualityDialog"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kQualityPadding, kQualityPadding, kQualityPadding, kQualityPadding);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    m_title = new KitText({}, TextStyleSpec{18, 700}, [] { return AppColors::onSurface(); });
    header->addWidget(m_title, 1);
    auto *close = new GlyphButton(QString(), kQualityCloseGlyph, 20, ButtonVariant::text);
    close->setObjectName(QStringLiteral("qualityClose"));
    connect(close, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    m_close = close;
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(12);
    // The callback uses m_panel and m_apply, so the panel must not report an edit before this
    // constructor has set both. Apply follows a comparison with the starting options, not an
    // "edited" flag: switching the cursor off and on again disables it.
    m_panel = new ScreenShareOptionsPanel(
        timers, m_options,
        [this](const ScreenShareOptions &o) {
            m_options = o;
            m_panel->setOptions(o);
            m_apply->setEnabled(m_options != m_inputs.options);
        },
        {ScreenShareOptionsPanel::Form::compact, m_inputs.showCursorToggle, m_inputs.showSoundToggle, std::nullopt});
    bodyColumn->addWidget(m_panel);
    if (m_inputs.showRecaptureNote) {
        m_note = new KitText({}, TextStyleSpec{12, 400}, [] { return AppColors::textSecondary(); });
        m_note->setObjectName(QStringLiteral("qualityRecaptureNote"));
        bodyColumn->addWidget(m_note);
    }
    bodyColumn->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    m_cancel = new QPushButton;
    m_cancel->setObjectName(QStringLiteral("qualityCancel"));
    setButtonVariant(m_cancel, ButtonVariant::text);
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    m_apply = new QPushButton;
    m_apply->setObjectName(QStringLiteral("qualityApply"));
    setButtonVariant(m_apply, ButtonVariant::filled);
    m_apply->setEnabled(false);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        // Tested again at the click, so that unchanged options are not handed back as an apply.
        if (m_options != m_inputs.options)
            finish(m_options);
    });
    footer->addWidget(m_cancel);
    footer->addWidget(m_apply);
    column->addLayout(footer);
    retranslate();
}

ShareQualityDialog *ShareQualityDialog::open(QWidget *context, TimerSource &timers, Inputs inputs, OnDone onDone)
{
    auto *dialog = new ShareQualityDialog(timers, std::move(inputs), std::move(onDone), overlay::hostFor(context));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QWidget *window = context ? context->window() : nullptr;
    // A window 400 px wide gives min(440, 400 - 32) = 368. One 300 px wide gives 268, which the
    // floor of 280 in the resize raises. With no context the width is 440.
    const int width = window ? std::min(kMaxWidth, window->width() - kWindowMargin) : kMaxWidth;
    dialog->resize(std::max(width, 280), dialog->sizeHint().height());
    dialog->show();
    return dialog;
}

void ShareQualityDialog::reject()
{
    finish(std::nullopt);
}

void ShareQualityDialog::finish(std::optional<ScreenShareOptions> options)
{
    if (m_closed)
        return;
    // Set before the dialog closes, so a second call made on the way returns at once.
    m_closed = true;
    // The callback is moved to a local and called last, when the dialog is already closed; no
    // member is touched after it.
    OnDone done = std::move(m_onDone);
    // The base class versions are named in full. A plain reject() would come back here, find
    // m_closed set and leave the dialog open.
    if (options)
        QDialog::accept();
    else
        QDialog::reject();
    if (done)
        done(std::move(options));
}

void ShareQualityDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void ShareQualityDialog::retranslate()
{
    m_title->setText(i18n::tr(QStringLiteral("screen_share_quality_title")));
    setWindowTitle(m_title->text());
    m_close->setToolTip(i18n::tr(QStringLiteral("close")));
    // The note exists only when the inputs asked for it.
    if (m_note)
        m_note->setText(i18n::tr(QStringLiteral("screen_share_recapture_note")));
    m_cancel->setText(i18n::tr(QStringLiteral("cancel")));
    m_apply->setText(i18n::tr(QStringLiteral("screen_share_apply")));
}
