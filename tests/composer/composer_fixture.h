/*
 * Builds a shown, focused window around one MessageInput and turns its handler calls into values a
 * test can compare. Keys go in through QTest to the field; what the input then asks for comes back
 * through the lambdas into the lists and the counter. Those lambdas capture this, so a Host must
 * stay at its address for as long as the input can call them.
 */
#pragma once
// A fake host around the composer: a window with the composer at its bottom, handlers that
// record what the composer asks for, and typing as a user does.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "features/composer/autocomplete_overlay.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "features/composer/param_form_widget.h"
#include "test_context.h"

namespace composertest {

struct Host
{
    explicit Host(bool dm = false, QSize size = {640, 420})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto *column = new QVBoxLayout(window.get());
        column->addStretch(1);
        input = new MessageInput(testsupport::app().timers());
        column->addWidget(input);
        input->setDm(dm);
        MessageInputHandlers &h = input->handlers();
        h.onSend = [this] {
            sent.append(input->text());
            // Cleared after the text is recorded; the other way round, an empty string would land
            // in sent.
            input->field()->clear();
        };
        h.onEditLastOwnMessage = [this] { ++editLast; };
        h.onNotice = [this](const QString &text) { notices.append(text); };
        h.onInsertContent = [this](const QByteArray &bytes, const QString &name, const QString &type) {
            // One string per insert, so a test can compare name, type and size at once: three
            // bytes of a.png give "a.png image/png 3".
            inserted.append(name + QLatin1Char(' ') + type + QLatin1Char(' ') + QString::number(bytes.size()));
        };
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        field()->setFocus();
        QApplication::setActiveWindow(window.get());
    }

    ComposerField *field() const { return input->field(); }
    void type(const QString &text) { QTest::keyClicks(field(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(field(), key, mods); }
    QStringList rowTitles(AutocompleteOverlay *overlay) const
    {
        QStringList titles;
        for (const OverlayRow &r : overlay->rows())
            titles.append(r.title);
        return titles;
    }
    // Null while no parameter form is open, so open the form before sending keys to a box.
    QLineEdit *box(int index) const { return input->paramForm() ? input->paramForm()->box(index) : nullptr; }

    // Owns the whole widget tree: the layout makes input a child of this window, so input dangles
    // once the window is gone.
    std::unique_ptr<QWidget> window;
    MessageInput *input = nullptr;
    QStringList sent;
    QStringList notices;
    QStringList inserted;
    int editLast = 0;
};

} // namespace composertest
