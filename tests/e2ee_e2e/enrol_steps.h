#pragma once
// Turning encryption on as a person does in the home window: the settings window's encryption
// page, the enrolment dialog's words read off the screen and two of them typed back; and the chat
// driver as the other account, enrolled in its own process.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "kit/controls/settings/settings_nav.h"
#include "core/home/home_view.h"
#include "features/e2ee/e2ee_flows.h"
#include "features/home/home_screen.h"
#include "features/settings/settings_window.h"
#include "localsvc/second_client.h"

namespace e2eesteps {

// The shown widget of type T (named `name` when given), or null.
template <typename T> T *shown(const QString &name = QString())
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *found = qobject_cast<T *>(w);
            found && found->isVisible() && (name.isEmpty() || w->objectName() == name))
            return found;
    return nullptr;
}

// Clicks the enabled, shown button `name` inside `in`, once it is there.
inline bool clickButton(QWidget *in, const QString &name)
{
    QPushButton *button = nullptr;
    if (!svctest::spinUntil(
            [&] {
                button = nullptr;
                for (QPushButton *b : in->findChildren<QPushButton *>(name))
                    if (b->isVisible() && b->isEnabled())
                        button = b;
                return button != nullptr;
            },
            svctest::kPatienceMs))
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The started chat driver `b` signs `who` in with encryption on and enrols with a new key; its
// "enrolled" event (with the words and the public key), none when a step failed.
inline std::optional<Json> signInAndEnrol(svctest::SecondClient &b, const QString &coreUrl, const svctest::Account &who)
{
    if (!b.signIn(coreUrl, who, Json{{"e2ee", true}}))
        return std::nullopt;
    b.command(Json{{"cmd", "enrol"}, {"rotate", false}});
    const auto enrolled = b.waitFor("enrolled");
    if (!enrolled || !(*enrolled)["ok"].get<bool>())
        return std::nullopt;
    return enrolled;
}

// Opens the settings from `home`'s user panel and enrols through the encryption page's dialog;
// the words it showed, or none when a step was missing. The dialog has closed when it returns.
inline std::optional<QString> enrolThroughSettings(HomeScreen *home)
{
    if (!home || !clickButton(home, QStringLiteral("user_panel_settings")))
        return std::nullopt;
    SettingsWindow *settings = nullptr;
    const QString page = QString::fromLatin1(home::settings_tab::encryption);
    if (!svctest::spinUntil([&] { return (settings = shown<SettingsWindow>()) != nullptr; }, svctest::kPatienceMs) ||
        !settings->navRow(page))
        return std::nullopt;
    QTest::mouseClick(settings->navRow(page), Qt::LeftButton);
    if (!clickButton(settings, QStringLiteral("turnOn")))
        return std::nullopt;
    E2eeEnrollFlow *flow = nullptr;
    if (!svctest::spinUntil([&] { return (flow = shown<E2eeEnrollFlow>()) != nullptr; }, svctest::kPatienceMs) ||
        !clickButton(flow, QStringLiteral("continue")) ||
        !svctest::spinUntil([&] { return flow->step() == E2eeEnrollFlow::Step::phrase; }, svctest::kPatienceMs))
        return std::nullopt;
    // The words as the dialog shows them ("3. word").
    QStringList words(12);
    for (const QLabel *shownWord : flow->findChildren<QLabel *>(QStringLiteral("word"))) {
        const QStringList parts = shownWord->text().split(QStringLiteral(". "));
        if (parts.size() == 2 && parts.first().toInt() >= 1 && parts.first().toInt() <= 12)
            words[parts.first().toInt() - 1] = parts.last();
    }
    const QString phrase = words.join(u' ');
    if (phrase != flow->phrase() || !clickButton(flow, QStringLiteral("written")))
        return std::nullopt;
    const auto [first, second] = flow->positions();
    for (const int position : {first, second}) {
        auto *field = flow->findChild<QLineEdit *>(QStringLiteral("word%1").arg(position));
        if (!field)
            return std::nullopt;
        QTest::keyClicks(field, words.at(position - 1));
    }
    QPointer<E2eeEnrollFlow> closing(flow);
    if (!clickButton(flow, QStringLiteral("confirm")) ||
        !svctest::spinUntil([&] { return !closing || !closing->isVisible(); }, svctest::kPatienceMs))
        return std::nullopt;
    return phrase;
}

} // namespace e2eesteps
