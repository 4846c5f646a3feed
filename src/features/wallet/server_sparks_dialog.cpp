/*
 * Puts a server's wallet tab in two places: a page inside a given parent and a dialog of its own.
 * Both show a loader, ask for the packs and then hide the loader and add the tab. A failed request
 * counts as an empty list, so the tab opens without packs instead of not at all. Either host can
 * go away during the request, so both check that it still exists before they add to it.
 */
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/sparks/sparks_service.h"
#include "features/wallet/server_wallet_tab.h"
#include "features/wallet/wallet_glyphs.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/tips/loaders.h"

namespace wallet {

namespace {

ServerWalletTab::Input inputFor(SessionContext &session, const Server &server, QList<SparksPack> packs)
{
    // An empty user id does not make an owner, or it would match a server whose owner id is empty
    // too.
    const std::optional<QString> me = session.app().tokens().currentUserId();
    return {server.id(), std::move(packs), me && !me->isEmpty() && server.ownerId() == *me,
            server.tier().value_or(QString()), server};
}

QCoro::Task<> fillPage(SessionContext &session, QPointer<QWidget> page, Server server)
{
    auto packsCall = caught(sparks::packs(session.api().coreApi));
    Caught<QList<SparksPack>> packs = co_await std::move(packsCall);
    // The page is held through a QPointer, which turns null if the page was deleted during the
    // request.
    if (!page)
        co_return;
    if (auto *waiting = page->findChild<QWidget *>(QStringLiteral("server_sparks_loading")))
        waiting->hide();
    page->layout()->addWidget(
        new ServerWalletTab(session, inputFor(session, server, packs.value.value_or(QList<SparksPack>{})), page));
}

} // namespace

QWidget *makeServerSparksPage(SessionContext &session, Server server, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("server_settings_sparks"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *waiting = new CustomLoader(24, std::nullopt, page);
    waiting->setObjectName(QStringLiteral("server_sparks_loading"));
    waiting->setMinimumHeight(200);
    column->addWidget(waiting, 1);
    async::detach(page, fillPage(session, page, std::move(server)), "server sparks page");
    return page;
}

QCoro::Task<> showServerSparksDialog(SessionContext &session, QWidget *anchor, Server server)
{
    if (session.app().mode().offgrid())
        co_return;
    // The dialog deletes itself on closing, which can happen while the packs are awaited; the
    // QPointer makes that visible afterwards.
    QPointer<QDialog> dialog = new QDialog(overlay::hostFor(anchor));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("server_sparks_dialog"));
    dialog->setWindowTitle(server.name());
    dialog->setMaximumSize(720, 820);
    dialog->resize(720, 820);
    auto *column = new QVBoxLayout(dialog);
    auto *header = new QHBoxLayout;
    auto *name = new QLabel(dialog);
    name->setObjectName(QStringLiteral("server_sparks_name"));
    QFont f = name->font();
    f.setBold(true);
    f.setPixelSize(17);
    name->setFont(f);
    // The minimum of 1 lets the label become narrower than its text, and the name itself is cut to
    // 600 pixels with an ellipsis.
    name->setMinimumWidth(1);
    name->setText(QFontMetrics(f).elidedText(server.name(), Qt::ElideRight, 600));
    header->addWidget(name, 1);
    auto *close = new QPushButton(QString(QChar(glyphs::close.code)), dialog);
    close->setObjectName(QStringLiteral("server_sparks_close"));
    close->setFont(glyph::iconFont(20));
    close->setFlat(true);
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    close->setAccessibleName(i18n::tr(QStringLiteral("close")));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    auto *waiting = new CustomLoader(24, std::nullopt, dialog);
    waiting->setObjectName(QStringLiteral("server_sparks_loading"));
    waiting->setMinimumHeight(200);
    column->addWidget(waiting, 1);
    // Opened before the packs are asked for, so the loader is on screen meanwhile. The result is
    // kept and awaited at the end, which makes this task last until the dialog has closed.
    auto ended = dialogs::openAndWait(dialog);

    auto packsCall = caught(sparks::packs(session.api().coreApi));
    Caught<QList<SparksPack>> packs = co_await std::move(packsCall);
    // The loader and the column belong to the dialog, so this check covers them as well.
    if (dialog) {
        waiting->hide();
        column->addWidget(
            new ServerWalletTab(session, inputFor(session, server, packs.value.value_or(QList<SparksPack>{})), dialog),
            1);
    }
    co_await std::move(ended);
}

} // namespace wallet
