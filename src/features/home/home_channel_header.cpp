/*
 * Shows the channel row above the centre and keeps it in step with HomeState. A click changes the
 * state through home_search, HomeEndPanes or toggleMembers(); sync() then copies the outcome back
 * into visibility, texts and check marks. Nothing in this class calls sync(), so its owner must,
 * and after HomeEndPanes::sync(), because the check marks come from the pane chosen there.
 * openSearch() is the keyboard's way in and works while the row itself is hidden.
 */
#include "features/home/home_channel_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/home/frame_rules.h"
#include "core/home/home_controller.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/chat/chat_panels.h"
#include "features/home/home_end_panes.h"
#include "features/home/home_frame.h"
#include "features/home/home_search.h"
#include "features/home/side_drawer.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"

namespace {
constexpr int kIcon = 22;   // px
constexpr int kButton = 36; // px, square
constexpr Glyph kPinGlyph{0xf10d};
constexpr Glyph kPeopleGlyph{0xe7fb};

GlyphButton *toggle(Glyph glyph, const QString &name, const QString &tipKey)
{
    auto *button = new GlyphButton(QString(), glyph, kIcon, ButtonVariant::text);
    button->setObjectName(name);
    button->setFixedSize(kButton, kButton);
    button->setCheckable(true);
    // Kept on the button so that retranslate() can look the text up again in another language.
    button->setProperty("tipKey", tipKey);
    // An open pane's toggle in the text colour, the others quieter.
    button->setForegroundRole(
        [button] { return button->isChecked() ? AppColors::onSurface() : AppColors::textSecondary(); });
    return button;
}
} // namespace

HomeChannelHeader::HomeChannelHeader(QPointer<SessionContext> session, HomeController &controller, HomeFrame &frame,
                                     HomeEndPanes &end, QWidget &window)
    : m_session(std::move(session)), m_controller(controller), m_frame(frame), m_end(end),
      m_name(new KitText(QString(), TextStyleSpec{16, 700}, [] { return AppColors::onSurface(); },
                         KitText::Mode::elide)),
      m_topic(new KitText(QString(), TextStyleSpec{13, 400}, [] { return AppColors::textSecondary(); },
                          KitText::Mode::elide)),
      m_search(toggle(glyphs::search, QStringLiteral("channel_header_search"), QStringLiteral("search_messages"))),
      m_pinned(toggle(kPinGlyph, QStringLiteral("channel_header_pinned"), QStringLiteral("pinned_messages"))),
      m_members(toggle(kPeopleGlyph, QStringLiteral("channel_header_members"), QStringLiteral("members")))
{
    setObjectName(QStringLiteral("channel_header"));
    setFixedHeight(kHeight);
    m_name->setObjectName(QStringLiteral("channel_header_name"));
    m_topic->setObjectName(QStringLiteral("channel_header_topic"));
    auto *row = new QHBoxLayout(this);
    // The 1 px at the bottom keeps the children off the divider that paintEvent() draws.
    row->setContentsMargins(16, 0, 8, 1);
    row->setSpacing(4);
    // The name keeps what it needs; the topic has the rest and is cut.
    row->addWidget(m_name, 0);
    row->addSpacing(12);
    row->addWidget(m_topic, 1);
    for (GlyphButton *button : {m_search, m_pinned, m_members})
        row->addWidget(button);
    m_frame.headerHolder()->addWidget(this);
    // Stays hidden until sync() finds a channel to show.
    hide();
    // toggle() sets no tips, so the first ones come from here.
    retranslate();

    // A click flips a checkable button on its own; sync() later sets the check from the pane that
    // is really open.
    connect(m_search, &QPushButton::clicked, this,
            [this] { async::detach(this, home_search::toggle(m_session, &m_controller), "channel header search"); });
    connect(m_pinned, &QPushButton::clicked, this, [this] { m_end.togglePinned(); });
    connect(m_members, &QPushButton::clicked, this, &HomeChannelHeader::toggleMembers);
    // The window is the parent, not the header: Qt does not fire a shortcut whose parent widget is
    // hidden, and the header is hidden in a narrow window.
    auto *find = new QShortcut(QKeySequence::Find, &window);
    connect(find, &QShortcut::activated, this, [this] { async::detach(this, openSearch(), "opening the search"); });
}

void HomeChannelHeader::sync()
{
    const HomeState &s = m_controller.state();
    const bool narrow = m_frame.isNarrow();
    // A true value implies a selected channel, which the dereference below relies on.
    const bool open = !narrow && s.selectedChannel && home::endPaneExists(home::EndInputs::of(s, narrow));
    setVisible(open);
    if (!open)
        return;
    const Channel &channel = *s.selectedChannel;
    // As the app bar names it: a text channel with its mark, a thread or a voice channel without.
    const bool marked = !channel.isVoice() && !channel.parentChannelId();
    m_name->setText((marked ? QStringLiteral("# ") : QString()) + channel.name());
    // Folds line breaks and runs of blanks into single spaces for the one-line label, so "a", two
    // line breaks and "b" read "a b"; the tooltip keeps the topic as written.
    m_topic->setText(channel.topic().simplified());
    m_topic->setToolTip(channel.topic());
    m_search->setChecked(m_end.pane() == home::EndPane::search);
    m_pinned->setChecked(m_end.pane() == home::EndPane::pinned);
    m_members->setChecked(m_end.pane() == home::EndPane::members);
    for (GlyphButton *button : {m_search, m_pinned, m_members})
        button->update();
}

void HomeChannelHeader::retranslate()
{
    for (GlyphButton *button : {m_search, m_pinned, m_members}) {
        const QString tip = i18n::tr(button->property("tipKey").toString());
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
}

void HomeChannelHeader::changeEvent(QEvent *event)
{
    // Only tips and accessible names depend on the language; the name and topic are the channel's
    // own text.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void HomeChannelHeader::toggleMembers()
{
    // Showing the list puts away what stood in its place; hiding it leaves the column empty.
    const bool shown = m_end.pane() == home::EndPane::members;
    // The value comes from the pane on show, not from memberListHidden. With the search in front
    // of a list that is not hidden, shown is false, so the click closes the search and brings the
    // list back instead of hiding it.
    m_controller.setState([shown](HomeState &s) {
        s.memberListHidden = shown;
        if (!shown)
            s.searchOpen = s.threadsPanelOpen = s.pinnedPanelOpen = false;
    });
}

QCoro::Task<> HomeChannelHeader::openSearch()
{
    const HomeState &s = m_controller.state();
    if (!s.selectedChannel || !home::endPaneExists(home::EndInputs::of(s, m_frame.isNarrow())))
        co_return;
    // Taken before the wait, during which the header may be destroyed; the state reference is not
    // used after it either.
    QPointer<HomeChannelHeader> self(this);
    // home_search::toggle() would close a search that is already open, so it runs only for a
    // closed one.
    if (!s.searchOpen) {
        auto opening = home_search::toggle(m_session, &m_controller);
        co_await std::move(opening);
        if (!self)
            co_return;
    }
    // The drawer holds the search pane here, so it is opened before the field gets the focus.
    if (m_frame.isNarrow())
        m_frame.endDrawer()->open();
    focusSearchField();
}

void HomeChannelHeader::focusSearchField()
{
    // The view may be the results panel itself or a container around it; with neither, the focus
    // stays where it is.
    QWidget *view = m_end.view();
    auto *panel = qobject_cast<SearchResultsPanel *>(view);
    if (!panel && view)
        panel = view->findChild<SearchResultsPanel *>();
    if (panel && panel->field())
        panel->field()->setFocus(Qt::ShortcutFocusReason);
}

void HomeChannelHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The last pixel row, which the layout's bottom margin leaves free.
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::divider());
}
