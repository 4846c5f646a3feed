/*
 * Builds a labelled line edit whose error state drives both the text under the box and the border
 * around it. A user's edit runs the validator first when autovalidation is on and is announced
 * through `edited` afterwards, so a listener already sees the fresh error. Each new error goes
 * through setErrorText and applyError, which keep the stored value, the text and the border in
 * step. The box caches nothing and paints from the field's live state, so a change of focus, error
 * or enabled state has to ask it to repaint.
 */
#include "kit/controls/forms/form_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/decoration_painter.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "core/theme/color_math.h"

namespace {
const TextStyleSpec kLabelStyle{13, 600};
const TextStyleSpec kErrorStyle{12, 400, 0, 1.35};
constexpr qreal kFocusedBorder = 1.5;
} // namespace

// The outlined box around the input: the divider colour at rest, the primary colour with focus,
// the danger colour while an error shows; faded while disabled.
class FormField::Box : public QWidget
{
public:
    explicit Box(FormField *field) : QWidget(field), m_field(field) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        BorderSide border{AppColors::divider(), 1};
        // An error wins over focus, which then only widens the border from 1 to 1.5. An error
        // holding an empty string counts too: the box takes the danger colour although no text
        // shows below.
        if (m_field->hasError())
            border = {AppColors::danger(), m_field->input()->hasFocus() ? kFocusedBorder : 1.0};
        else if (m_field->input()->hasFocus())
            border = {AppColors::primary(), kFocusedBorder};
        QColor fill = AppColors::cardBackground();
        // Comes last so that it replaces the colour chosen above; the border keeps its width.
        if (!isEnabled()) {
            border.color = colors::withAlpha(AppColors::onSurface(), 0.12);
            fill = colors::withAlpha(fill, 0.6);
        }
        // Half the border width, 0.75 px with focus, so that a stroke centred on the rectangle's
        // edge stays inside the widget.
        const qreal inset = border.width / 2.0;
        decoration::paintBox(&p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), AppDecorations::buttonRadius,
                             fill, border);
    }

private:
    FormField *m_field;
};

// Members are initialised in declaration order and the input takes the box as its parent, so m_box
// has to stay declared before m_input.
FormField::FormField(QString labelKey, QWidget *parent)
    : QWidget(parent), m_labelKey(std::move(labelKey)),
      m_label(new KitText(
          {}, kLabelStyle, [] { return AppColors::textSecondary(); }, KitText::Mode::elide, this)),
      m_box(new Box(this)), m_input(new QLineEdit(m_box)),
      m_errorText(new KitText(
          {}, kErrorStyle, [] { return AppColors::statusText(AppColors::danger()); }, KitText::Mode::wrap, this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_input->setFrame(false);
    // The box draws the focus border itself, so the macOS focus ring would be a second one.
    m_input->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_input->installEventFilter(this);
    m_box->setFixedHeight(kBoxHeight);
    m_box->setFocusProxy(m_input);
    setFocusProxy(m_input);

    auto *boxRow = new QHBoxLayout(m_box);
    boxRow->setContentsMargins(14, 0, 6, 0);
    boxRow->setSpacing(4);
    boxRow->addWidget(m_input, 1);

    // Room for two lines: 2 * 12 * 1.35 = 32.4, rounded up to 33 px so the second line is not
    // clipped.
    m_errorText->setMaximumHeight(int(std::ceil(kMaxErrorLines * kErrorStyle.size * kErrorStyle.lineHeight)));
    m_errorText->hide();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_label);
    // The gaps are spacer items and stay when their neighbour is hidden: a field without a label
    // still keeps 6 px above its box.
    column->addSpacing(kLabelGap);
    column->addWidget(m_box);
    column->addSpacing(kErrorGap);
    column->addWidget(m_errorText);

    connect(m_input, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_autovalidate)
            validate();
        Q_EMIT edited(text);
    });
    connect(m_input, &QLineEdit::returnPressed, this, &FormField::submitted);
    retranslate();
}

QString FormField::text() const
{
    return m_input->text();
}

void FormField::setText(const QString &text)
{
    // QLineEdit emits no textEdited for this, so autovalidation does not run and a shown error
    // stays until the next validate or setErrorText.
    m_input->setText(text);
}

void FormField::setLabelKey(QString labelKey)
{
    m_labelKey = std::move(labelKey);
    retranslate();
}

QString FormField::labelText() const
{
    return m_label->text();
}

void FormField::setPassword(bool password)
{
    // The toggle's existence is what marks the field as a password field, so this also prevents
    // adding a second toggle.
    if (password == isPassword())
        return;
    if (password) {
        m_toggle = new PasswordVisibilityToggle(
            m_passwordVisible,
            [this] {
                // Switches before emitting, so a listener that reads isPasswordVisible gets the
                // new value.
                setPasswordVisible(!m_passwordVisible);
                Q_EMIT passwordVisibilityToggled(m_passwordVisible);
            },
            m_box);
        m_box->layout()->addWidget(m_toggle);
    } else {
        delete m_toggle;
        // Has to be null before setPasswordVisible below, which reads isPassword to choose the
        // echo mode.
        m_toggle = nullptr;
    }
    setPasswordVisible(m_passwordVisible);
}

void FormField::setPasswordVisible(bool visible)
{
    m_passwordVisible = visible;
    // Without a toggle the text is plain whatever `visible` says; the flag is still remembered and
    // applies once the field becomes a password field.
    m_input->setEchoMode(!isPassword() || visible ? QLineEdit::Normal : QLineEdit::Password);
    if (m_toggle)
        m_toggle->setPasswordVisible(visible);
}

void FormField::setValidator(Validator validator)
{
    m_validator = std::move(validator);
}

void FormField::setAutovalidate(bool on)
{
    m_autovalidate = on;
}

bool FormField::validate()
{
    if (!m_validator)
        return !m_error.has_value();
    // The answer replaces any shown error, including one set from outside: a server's refusal
    // disappears as soon as the validator accepts the text.
    setErrorText(m_validator(m_input->text()));
    return !m_error.has_value();
}

void FormField::setErrorText(const std::optional<QString> &error)
{
    m_error = error;
    applyError();
}

int FormField::errorLineCount() const
{
    if (!m_error || m_error->isEmpty())
        return 0;
    // While the error text has no width of its own, the field's width stands in for the wrapping.
    return std::min(kMaxErrorLines, m_errorText->lineCount(m_errorText->width() > 0 ? m_errorText->width() : width()));
}

void FormField::applyError()
{
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value() && !m_error->isEmpty());
    m_box->update();
    // The error text takes height only while visible, so the parent layout must ask for the size
    // again.
    updateGeometry();
}

void FormField::retranslate()
{
    m_label->setText(m_labelKey.isEmpty() ? QString() : i18n::tr(m_labelKey));
    m_label->setVisible(!m_labelKey.isEmpty());
}

void FormField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    if (event->type() == QEvent::EnabledChange)
        m_box->update();
    QWidget::changeEvent(event);
}

bool FormField::eventFilter(QObject *watched, QEvent *event)
{
    // Focus moves on the input, not on the box that draws its border, hence the repaint from here.
    // The event itself goes on to the input.
    if (watched == m_input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_box->update();
    return QWidget::eventFilter(watched, event);
}
