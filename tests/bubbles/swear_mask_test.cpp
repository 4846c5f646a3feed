// The swear-word mask in a channel's bubble list: switching it on stars the swear words of the
// messages already shown (their neighbours, links and code blocks as they were), switching it off
// brings the text back, and pictures of a masked list in both palettes.
#include <QApplication>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "chat/chat_fixture.h"
#include "core/bubbles/bubble_layout.h"
#include "core/chat/channel_chat_state.h"
#include "core/models/channel.h"
#include "core/utils/text/profanity_filter.h"
#include "features/bubbles/bubble_list.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/chat/message_skeleton.h"
#include "screens.h"
#include "test_registry.h"

using namespace chattest;
using namespace bubbles;

class TestSwearMask : public QObject
{
    Q_OBJECT

    Fixture f;
    std::unique_ptr<QWidget> host;
    ChatView *view = nullptr;

    void showChat()
    {
        f.setUp(3, {message("w1", "u2", kBaseMs, "oh shit, Scunthorpe again"),
                    message("w2", "u3", kBaseMs + 60000, "see https://example.com/shit and `crap`"),
                    message("w3", "u2", kBaseMs + 120000, "```\nshit\n```")});
        host = std::make_unique<QWidget>();
        host->resize(900, 600);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                            Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
        layout->addWidget(view);
        host->show();
        QTRY_VERIFY(!view->state().showSkeleton() && view->state().permissionsLoaded());
    }
    ChatListView &list() { return *view->list(); }
    BubbleList *bubbles() { return list().findChild<BubbleList *>(); }
    // Every text the bubble of `id` draws, in order, one block a line.
    QString textOf(const QString &id)
    {
        ChatListModel &model = *view->model();
        const auto layout =
            bubbles()->painter().place(model.content(model.rowOfId(id)), list().viewport()->width()).layout;
        QStringList texts;
        for (const Piece &p : layout->pieces)
            if (p.kind == PieceKind::text && p.block >= 0)
                texts << layout->blocks[p.block].layout->text();
        return texts.join(QLatin1Char('\n'));
    }
    void setMask(bool on)
    {
        AppContext &app = f.fx->app();
        testsupport::await(app.profanityFilter().setEnabled(app.preferences(), on));
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void cleanup()
    {
        view = nullptr;
        host.reset();
        f.tearDown();
    }

    void shownRowsFollowTheSwitch()
    {
        showChat();
        QVERIFY(bubbles());
        QVERIFY(textOf("w1").contains(QStringLiteral("oh shit, Scunthorpe again")));
        const QString link = textOf("w2");
        const QString block = textOf("w3");
        QVERIFY(block.contains(QStringLiteral("shit")));

        setMask(true);
        QTRY_VERIFY2(textOf("w1").contains(QStringLiteral("oh ****, Scunthorpe again")), qPrintable(textOf("w1")));
        // The link keeps its address; inline code is masked, a code block is not.
        QVERIFY2(textOf("w2").contains(QStringLiteral("https://example.com/shit")), qPrintable(textOf("w2")));
        QVERIFY2(textOf("w2").contains(QStringLiteral("****")), qPrintable(textOf("w2")));
        QCOMPARE(textOf("w3"), block);
        // The rows were measured again under the mask.
        QTRY_COMPARE(list().rowRect("w1").height(),
                     bubbles()->painter().heightFor(view->model()->content(view->model()->rowOfId("w1")),
                                                    list().viewport()->width()));

        setMask(false);
        QTRY_VERIFY(textOf("w1").contains(QStringLiteral("oh shit, Scunthorpe again")));
        QCOMPARE(textOf("w2"), link);
    }

    void screens()
    {
        showChat();
        setMask(true);
        QTRY_VERIFY(textOf("w1").contains(QStringLiteral("****")));
        // The skeleton's fade and the rows' fade-in at their ends, as the eye meets them.
        QApplication::processEvents();
        for (QVariantAnimation *fade : {view->skeleton()->fadeAnimation(), list().fadeAnimation()})
            if (fade->state() == QAbstractAnimation::Running)
                fade->setCurrentTime(fade->duration());
        testsupport::saveLive(QStringLiteral("bubble-list-swear-mask"), host.get());
    }
};

VEBRIN_TEST(TestSwearMask)
#include "swear_mask_test.moc"
