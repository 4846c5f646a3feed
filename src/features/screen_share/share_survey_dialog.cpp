/*
 * Collects a star rating, a comment and a never-ask choice, and passes the rating and comment to
 * the sender given in the inputs. The rating and the sending flag decide what is enabled, and
 * refresh() redraws the controls from them, so it follows each change of either. A successful send
 * and "Later" both close through closeKeeping(), which also stores the never-ask choice, while
 * reject() closes without it. A failed send leaves the dialog open with the answer in place.
 */
#include "features/screen_share/share_survey_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace {
constexpr int kSurveyPadding = 20;
constexpr int kStarSize = 36;
const QColor kGold(0xFFFFB300);
const QColor kStarGrey(0xFF9E9E9E);
} // namespace

ShareSurveyDialog::ShareSurveyDialog(Inputs inputs, QWidget *parent) : QDialog(parent), m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("shareSurveyDialog"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSurveyPadding, kSurveyPadding, kSurveyPadding, kSurveyPadding);
    column->setSpacing(14);
    m_title = new KitText({}, TextStyleSpec{18, 700}, [] { return AppColors::onSurface(); });
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);

    auto *stars = new QHBoxLayout;
    stars->addStretch(1);
    for (int n = 1; n <= 5; ++n) {
        auto *star = new QToolButton;
        star->setObjectName(QStringLiteral("surveyStar%1").arg(n));
        star->setAutoRaise(true);
        star->setFixedSize(kStarSize + 8, kStarSize + 8);
        star->setFont(glyph::iconFont(kStarSize));
        star->setCursor(Qt::PointingHandCursor);
        connect(star, &QToolButton::clicked, this, [this, n] { setRating(n); });
        m_stars.append(star);
        stars->addWidget(star);
    }
    stars->addStretch(1);
    column->addLayout(stars);

    m_comment = new QPlainTextEdit;
    m_comment->setObjectName(QStringLiteral("surveyComment"));
    const int line = m_comment->fontMetrics().lineSpacing();
    m_comment->setMinimumHeight(line * 3 + 16);
    m_comment->setMaximumHeight(line * 6 + 16);
    connect(m_comment, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_comment->toPlainText();
        // The text is cut from its end: pasting 10 characters into a comment of 3995 makes 4005,
        // and the last five go, wherever the paste was made.
        if (text.size() > kMostComment) {
            // Without the blocker, setPlainText would emit textChanged and run this handler again.
            // It also puts the cursor at the start, hence the move to the end.
            QSignalBlocker block(m_comment);
            m_comment->setPlainText(text.left(kMostComment));
            m_comment->moveCursor(QTextCursor::End);
        }
    });
    column->addWidget(m_comment);

    m_never = new QCheckBox;
    m_never->setObjectName(QStringLiteral("surveyNever"));
    column->addWidget(m_never);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    m_later = new QPushButton;
    m_later->setObjectName(QStringLiteral("surveyLater"));
    setButtonVariant(m_later, ButtonVariant::text);
    connect(m_later, &QPushButton::clicked, this, [this] { closeKeeping(); });
    m_send = new QPushButton;
    m_send->setObjectName(QStringLiteral("surveySend"));
    setButtonVariant(m_send, ButtonVariant::filled);
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (!m_sending && m_rating > 0)
            async::detach(this, send(), "share survey");
    });
    footer->addWidget(m_later);
    footer->addWidget(m_send);
    column->addLayout(footer);
    // Both calls use the stars and buttons, so they come after all of these are made.
    retranslate();
    refresh();
}

ShareSurveyDialog *ShareSurveyDialog::open(QWidget *context, Inputs inputs)
{
    auto *dialog = new ShareSurveyDialog(std::move(inputs), overlay::hostFor(context));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QWidget *window = context ? context->window() : nullptr;
    // A window 400 px wide gives min(420, 400 - 32) = 368; one 280 px wide gives 248, raised to
    // 260 by the resize.
    const int width = window ? std::min(kMaxWidth, window->width() - kWindowMargin) : kMaxWidth;
    dialog->resize(std::max(width, 260), dialog->sizeHint().height());
    dialog->show();
    return dialog;
}

ShareSurveyDialog::Sender ShareSurveyDialog::feedbackSender(FeedbackRoute route)
{
    // The route stays in the lambda and is not moved out, so the same sender can be called again
    // after a failure.
    return [route = std::move(route)](int rating, QString comment, Json metrics) {
        return FeedbackService::send(route, kCategory, std::move(comment), rating, std::move(metrics));
    };
}

void ShareSurveyDialog::setRating(int rating)
{
    // The rating is frozen while an answer is on its way.
    if (m_sending)
        return;
    m_rating = std::clamp(rating, 0, 5);
    refresh();
}

void ShareSurveyDialog::refresh()
{
    for (int i = 0; i < m_stars.size(); ++i) {
        QToolButton *star = m_stars[i];
        // With a rating of 3 the indexes 0, 1 and 2 are filled and 3 and 4 are only outlined; a
        // rating of 0 fills none.
        const bool filled = m_rating >= i + 1;
        star->setText(QString(QChar(filled ? glyphs::star.code : glyphs::starBorder.code)));
        QPalette pal = star->palette();
        pal.setColor(QPalette::ButtonText, filled ? kGold : kStarGrey);
        star->setPalette(pal);
        star->setEnabled(!m_sending);
    }
    m_comment->setEnabled(!m_sending);
    m_never->setEnabled(!m_sending);
    m_later->setEnabled(!m_sending);
    m_send->setEnabled(!m_sending && m_rating > 0);
}

QCoro::Task<> ShareSurveyDialog::send()
{
    // Set before the first suspension, so a second click cannot start another send.
    m_sending = true;
    refresh();
    // The dialog can be deleted during the wait, so the guard is tested before any member is read
    // again.
    async::OwnerGuard guard(this);
    FeedbackResult result = FeedbackResult::failed;
    if (m_in.send) {
        // The metrics are passed as a copy and stay in m_in for another try. With no sender the
        // result remains "failed".
        auto sending = m_in.send(m_rating, m_comment->toPlainText(), m_in.metrics);
        result = co_await std::move(sending);
    }
    // Dismissing is possible during a send. The result is then dropped without a toast.
    if (!guard || m_closed)
        co_return;
    QWidget *toastsOf = parentWidget() ? parentWidget() : this;
    if (result == FeedbackResult::sent) {
        // Looked up before closing and from the parent, since the toast has to be shown after this
        // dialog is gone from the screen.
        ToastMessenger *toasts = ToastMessenger::of(toastsOf);
        closeKeeping();
        if (toasts)
            toasts->show({i18n::tr(QStringLiteral("feedback_thanks")), kToastDuration});
        co_return;
    }
    m_sending = false;
    refresh();
    if (ToastMessenger *toasts = ToastMessenger::of(toastsOf))
        toasts->show({i18n::tr(QStringLiteral("feedback_failed")), kToastDuration});
}

void ShareSurveyDialog::closeKeeping()
{
    if (m_closed)
        return;
    // Stored before the dialog closes, and only when the box is ticked; an unticked box reports
    // nothing.
    if (m_never->isChecked() && m_in.neverAskAgain)
        m_in.neverAskAgain();
    m_closed = true;
    QDialog::accept();
}

// Also works during a send; send() then sees m_closed when it resumes.
void ShareSurveyDialog::reject()
{
    if (m_closed)
        return;
    m_closed = true;
    QDialog::reject();
}

void ShareSurveyDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void ShareSurveyDialog::retranslate()
{
    m_title->setText(i18n::tr(QStringLiteral("share_survey_title")));
    setWindowTitle(m_title->text());
    for (int n = 1; n <= m_stars.size(); ++n)
        m_stars[n - 1]->setToolTip(i18n::trArgs(QStringLiteral("share_survey_star"), {{QStringLiteral("n"), QString::number(n)}}));
    m_comment->setPlaceholderText(i18n::tr(QStringLiteral("share_survey_improve_hint")));
    m_never->setText(i18n::tr(QStringLiteral("share_survey_never")));
    m_later->setText(i18n::tr(QStringLiteral("share_survey_later")));
    m_send->setText(i18n::tr(QStringLiteral("feedback_send")));
}
