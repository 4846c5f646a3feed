/*
 * Builds two poll dialogs: a yes or no question before ending a poll, and a browser of who voted
 * for what. The browser copies the options and profiles when it opens, so later changes to the
 * poll do not reach it. A click in the option list, or a call from code, goes through select,
 * which settles the index, updates the list and has showVoters rebuild the column of voters. The
 * rest of the window is laid out once in the constructor.
 */
#include "features/bubbles/poll_dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/theme/app_theme.h"

namespace bubbles {
namespace {

constexpr QColor kEndPollFillDark{0xF4, 0x43, 0x36};
constexpr QColor kEndPollFillLight{0xB4, 0x23, 0x18};
constexpr int kEndPollMinWidth = 360; // px
constexpr int kEndPollMaxWidth = 420; // px
// Turned into a style sheet alpha below: 0.15 * 255 is 38.25, cut to 38.
constexpr double kVotersSelectedAlpha = 0.15;

// Poll questions pass through here as well as translations, so the format is fixed to plain text:
// a question containing tags is shown as typed.
QLabel *pollDialogLabel(const QString &text, int px, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyleSpec{qreal(px), weight}.font());
    return label;
}

QString totalVotesText(qint64 total)
{
    return i18n::trArgs(QStringLiteral("poll_total_votes"), {{QStringLiteral("count"), QString::number(total)}});
}

} // namespace

// The buttons only set the dialog's result; ending the poll is left to whoever opened it. Closing
// does not delete this dialog, so it lives until its parent or its creator deletes it.
EndPollConfirmDialog::EndPollConfirmDialog(QWidget *parent)
    : QDialog(parent), m_end(new QPushButton(i18n::tr(QStringLiteral("end_poll")), this)),
      m_cancel(new QPushButton(i18n::tr(QStringLiteral("cancel")), this))
{
    setObjectName(QStringLiteral("poll_end_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("end_poll_confirm_title")));
    setMinimumWidth(kEndPollMinWidth);
    setMaximumWidth(kEndPollMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->addWidget(pollDialogLabel(i18n::tr(QStringLiteral("end_poll_confirm_title")), 18, 700, this));
    column->addWidget(pollDialogLabel(i18n::tr(QStringLiteral("end_poll_confirm_body")), 14, 400, this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("poll_end_cancel"));
    m_cancel->setFlat(true);
    m_end->setObjectName(QStringLiteral("poll_end_confirm"));
    m_end->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:4px;"
                                        "padding:6px 14px;}")
                             .arg(AppColors::pick(kEndPollFillDark, kEndPollFillLight).name()));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_end);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_end, &QPushButton::clicked, this, &QDialog::accept);
}

// The initialisers depend on the order of the members: m_votersColumn is installed on m_voters,
// which must exist by then. m_voters starts without a parent and is handed to the scroll area
// further down. The first selection is worked out here but shown only by the select call at the
// end, once the list is filled.
PollVotersDialog::PollVotersDialog(const Poll &poll, const QHash<QString, User> &profiles, QWidget *parent)
    : QDialog(parent), m_options(poll.options()), m_profiles(profiles), m_selected(firstWithVoters(poll.options())),
      m_list(new QListWidget(this)), m_voters(new QWidget), m_votersColumn(new QVBoxLayout(m_voters)),
      m_empty(new QLabel(i18n::tr(QStringLiteral("poll_no_voters")), this))
{
    setObjectName(QStringLiteral("poll_voters_dialog"));
    setWindowTitle(poll.question());
    const QWidget *window = parent ? parent->window() : nullptr;
    // Narrowness is judged by the parent's window, not the screen. A window 500 wide and 700 high
    // gives a dialog 560 high, 0.8 of the window; without a parent the wide shape is used.
    const bool narrow = window && window->width() < kNarrowWindow;
    const int windowHeight = window ? window->height() : kMaxHeight;
    setMaximumWidth(kMaxWidth);
    setMaximumHeight(narrow ? int(windowHeight * 0.8) : kMaxHeight);
    resize(kMaxWidth, narrow ? int(windowHeight * 0.8) : kMaxHeight);

    auto *column = new QVBoxLayout(this);
    const int inset = narrow ? 12 : 16;
    column->setContentsMargins(inset, narrow ? 24 : 16, inset, narrow ? 24 : 16);
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    auto *question = pollDialogLabel(poll.question(), 16, 700, this);
    question->setObjectName(QStringLiteral("poll_voters_question"));
    // Two lines at most.
    question->setMaximumHeight(question->fontMetrics().lineSpacing() * 2 + 2);
    titles->addWidget(question);
    auto *total = pollDialogLabel(totalVotesText(poll.totalVotes()), 13, 400, this);
    total->setObjectName(QStringLiteral("poll_voters_total"));
    titles->addWidget(total);
    header->addLayout(titles, 1);
    auto *close = new QPushButton(QStringLiteral("\u2715"), this);
    close->setObjectName(QStringLiteral("poll_voters_close"));
    close->setFlat(true);
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto *body = new QHBoxLayout;
    m_list->setObjectName(QStringLiteral("poll_voters_options"));
    m_list->setFixedWidth(narrow ? kNarrowOptionsWidth : kOptionsWidth);
    m_list->setWordWrap(true);
    m_list->setFrameShape(QFrame::NoFrame);
    const QColor highlight = AppColors::primary();
    // The tint is a faint accent colour, and palette(text) keeps the chosen row's text in its
    // normal colour instead of the highlighted one.
    m_list->setStyleSheet(
        QStringLiteral("QListWidget::item:selected{background:rgba(%1,%2,%3,%4);color:palette(text);}")
            .arg(highlight.red())
            .arg(highlight.green())
            .arg(highlight.blue())
            .arg(int(kVotersSelectedAlpha * 255)));
    // Rows are added in the order of m_options, so a list row number is also an index into
    // m_options; select and showVoters rely on that. The number in brackets is the option's own
    // count, not the length of its voter list.
    for (const PollOption &o : m_options)
        m_list->addItem(o.text() + QStringLiteral(" (") + QString::number(o.count()) + QLatin1Char(')'));
    body->addWidget(m_list);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("poll_voters_list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of m_voters, and being resizable it lets the column fill the
    // width and grow with its rows.
    scroll->setWidget(m_voters);
    body->addWidget(scroll, 1);
    column->addLayout(body, 1);

    m_empty->setObjectName(QStringLiteral("poll_no_voters"));
    m_empty->setAlignment(Qt::AlignCenter);
    // Qt reports row -1 when nothing is current. It is ignored here, because select would turn it
    // into the first option.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            select(row);
    });
    select(m_selected);
}

// With voter lists of sizes 0, 0 and 2 the answer is 2. It is 0 both when nobody voted and when
// there are no options, so 0 is not proof that an option exists.
int PollVotersDialog::firstWithVoters(const QList<PollOption> &options)
{
    for (int i = 0; i < options.size(); ++i)
        if (!options[i].voters().isEmpty())
            return i;
    return 0;
}

// Falls back in steps: a display name that is set and not empty, then the username, then "...".
// The dots therefore also appear for a known profile with neither name.
QString PollVotersDialog::voterName(const QHash<QString, User> &profiles, const QString &userId)
{
    const auto it = profiles.constFind(userId);
    if (it == profiles.constEnd())
        return QStringLiteral("...");
    if (it->displayName() && !it->displayName()->isEmpty())
        return *it->displayName();
    if (!it->username().isEmpty())
        return it->username();
    return QStringLiteral("...");
}

// Returns an empty string for an unknown voter, which makes showVoters leave out the second line.
QString PollVotersDialog::voterUsername(const QHash<QString, User> &profiles, const QString &userId)
{
    const auto it = profiles.constFind(userId);
    return it == profiles.constEnd() ? QString() : it->username();
}

// An index out of range becomes 0. For a poll without options even 0 is not valid, so the list is
// touched only when it has that row, and showVoters checks for the empty case itself.
void PollVotersDialog::select(int index)
{
    if (index < 0 || index >= m_options.size())
        index = 0;
    m_selected = index;
    if (m_list->currentRow() != index && index < m_list->count()) {
        // Without the blocker, setCurrentRow would emit currentRowChanged and enter select again,
        // building the voters twice.
        const QSignalBlocker quiet(m_list);
        m_list->setCurrentRow(index);
    }
    // Goes over the whole list so that the previously chosen row loses its heavier weight as the
    // new one gains it.
    for (int i = 0; i < m_list->count(); ++i) {
        QFont f = m_list->item(i)->font();
        f.setWeight(i == index ? QFont::DemiBold : QFont::Normal);
        m_list->item(i)->setFont(f);
    }
    showVoters();
}

QStringList PollVotersDialog::shownNames() const
{
    QStringList names;
    // Finds the labels by the object name given in showVoters, so the two must stay the same. Rows
    // are created in voter order, and the search returns them in that order.
    for (const QLabel *label : m_voters->findChildren<QLabel *>(QStringLiteral("poll_voter_name")))
        names << label->text();
    return names;
}

void PollVotersDialog::showVoters()
{
    // The rows are made afresh for each choice: a poll has few options and each few voters.
    m_empty->setParent(this);
    m_empty->hide();
    // takeAt hands over the layout item but not its widget, so the two are deleted separately; the
    // closing stretch has no widget. Rows are deleted at once and not with deleteLater, or
    // shownNames could still find the old names. The "no voters" label is reused, which is why it
    // is moved back to the dialog first and spared here.
    while (QLayoutItem *item = m_votersColumn->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != m_empty)
            delete w;
        delete item;
    }
    // The empty check must come first: m_selected is 0 for a poll without options, and indexing
    // would go out of bounds.
    const QStringList voters = m_options.isEmpty() ? QStringList() : m_options[m_selected].voters();
    if (voters.isEmpty()) {
        m_empty->setParent(m_voters);
        m_votersColumn->addWidget(m_empty, 1);
        m_empty->show();
        return;
    }
    for (const QString &id : voters) {
        // The avatar and labels are children of the row, so deleting the row on the next choice
        // removes them too.
        auto *row = new QWidget(m_voters);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        const QString name = voterName(m_profiles, id);
        UserAvatarSpec spec;
        spec.name = name;
        spec.userId = id;
        spec.radius = kAvatarRadius;
        line->addWidget(new UserAvatar(nullptr, spec, row));
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        auto *nameLabel = new QLabel(name, row);
        nameLabel->setObjectName(QStringLiteral("poll_voter_name"));
        nameLabel->setTextFormat(Qt::PlainText);
        nameLabel->setFont(TextStyleSpec{14, 600}.font());
        names->addWidget(nameLabel);
        const QString username = voterUsername(m_profiles, id);
        if (!username.isEmpty()) {
            auto *userLabel = new QLabel(username, row);
            userLabel->setTextFormat(Qt::PlainText);
            userLabel->setFont(TextStyleSpec{12, 400}.font());
            names->addWidget(userLabel);
        }
        line->addLayout(names, 1);
        m_votersColumn->addWidget(row);
    }
    // Takes up the space left over, keeping a short list of voters at the top. The next rebuild
    // removes it with the rows, so stretches do not pile up.
    m_votersColumn->addStretch(1);
}

} // namespace bubbles
