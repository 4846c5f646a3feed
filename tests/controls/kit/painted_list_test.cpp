// The painted list base: the keyboard walks the rows the host lets it stop on and hands Enter and
// the menu key to the host, a click answers the hit zone under it, a secondary press opens one
// menu, and the keyboard's row follows its id through a reset of the model.
#include <QContextMenuEvent>
#include <QtTest>

#include "kit/controls/painted_list/painted_list_model.h"
#include "kit/controls/painted_list/painted_list_view.h"
#include "kit/controls/painted_list/painted_row_delegate.h"
#include "kit_test_util.h"
#include "test_registry.h"

namespace {

struct Item
{
    QString id;
    bool heading = false; // the keyboard skips it
};

class Items : public painted_list::RowModel<Item>
{
public:
    explicit Items(QObject *parent)
        : RowModel([](const Item &i) { return QStringLiteral("item-") + i.id; }, nullptr, parent)
    {}
    void set(QList<Item> items) { resetRows(std::move(items)); }
};

class Plain : public painted_list::RowDelegate
{
public:
    using RowDelegate::RowDelegate;

protected:
    int rowHeight(int) const override { return 30; }
    void paintRow(QPainter &, const painted_list::RowPaint &) const override {}
};

constexpr int kButton = 7; // the one hit zone: the last 20 px of every row

class Host : public QWidget, public painted_list::RowHost
{
public:
    Host()
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        rows = new painted_list::RowView(*this, QStringLiteral("rows"), this);
        model = new Items(this);
        rows->setModel(model);
        rows->setItemDelegate(new Plain(*rows, rows));
        column->addWidget(rows);
    }

    QString accessibleIdOfRow(int row) const override { return model->data(model->index(row), Qt::AccessibleTextRole).toString(); }
    QList<painted_list::HitZone> zonesOf(int, const QRect &box) const override
    {
        return {{kButton, painted_list::bandFromEnd(box, 0, 20, false), QStringLiteral("tip")}};
    }
    void rowClicked(int row, int zone, const QPoint &) override
    {
        heard << QStringLiteral("click %1 %2").arg(model->rowAt(row).id).arg(zone);
    }
    bool rowFocusable(int row) const override { return !model->rowAt(row).heading; }
    void rowMenuRequested(int row, const QPoint &) override { heard << QStringLiteral("menu ") + model->rowAt(row).id; }

    QString keyRowId() const { return rows->keyRow() < 0 ? QString() : model->rowAt(rows->keyRow()).id; }

    painted_list::RowView *rows = nullptr;
    Items *model = nullptr;
    QStringList heard;
};

QList<Item> items()
{
    return {{"a"}, {"h", true}, {"b"}, {"c"}};
}

} // namespace

class TestPaintedList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { kittest::installStyle(); }

    // Keys in order; the keyboard's row after them and what the host heard.
    void keyboard_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("the first down lands on the first row") << QList<int>{Qt::Key_Down} << "a" << QStringList();
        QTest::newRow("down skips the heading")
            << QList<int>{Qt::Key_Down, Qt::Key_Down} << "b" << QStringList();
        QTest::newRow("up skips it back") << QList<int>{Qt::Key_End, Qt::Key_Up, Qt::Key_Up} << "a" << QStringList();
        QTest::newRow("down stops at the last row")
            << QList<int>{Qt::Key_End, Qt::Key_Down} << "c" << QStringList();
        QTest::newRow("home after end") << QList<int>{Qt::Key_End, Qt::Key_Home} << "a" << QStringList();
        QTest::newRow("enter clicks the row itself")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << "b" << QStringList{"click b 0"};
        QTest::newRow("space too") << QList<int>{Qt::Key_End, Qt::Key_Space} << "c" << QStringList{"click c 0"};
        QTest::newRow("enter before any move does nothing") << QList<int>{Qt::Key_Return} << "" << QStringList();
    }
    void keyboard()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, row);
        QFETCH(QStringList, heard);
        auto *list = new Host;
        list->model->set(items());
        auto window = kittest::host(list);
        list->rows->setFocus();
        QApplication::setActiveWindow(window.get());
        QTRY_VERIFY(list->rows->hasFocus());
        for (const int key : keys)
            QTest::keyClick(list->rows, Qt::Key(key));
        QCOMPARE(list->keyRowId(), row);
        QCOMPARE(list->heard, heard);
    }

    // The menu key opens the keyboard row's menu; a press of the pointer hides the keyboard's row.
    void menuKeyAndPointer()
    {
        auto *list = new Host;
        list->model->set(items());
        auto window = kittest::host(list);
        list->rows->setFocus();
        QApplication::setActiveWindow(window.get());
        QTRY_VERIFY(list->rows->hasFocus());
        QTest::keyClick(list->rows, Qt::Key_End);
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(list->rows->viewport(), &key);
        QCOMPARE(list->heard, QStringList{"menu c"});
        const QRect a = *list->rows->boxOf(QStringLiteral("item-a"));
        QTest::mouseClick(list->rows->viewport(), Qt::LeftButton, {}, a.center());
        QCOMPARE(list->keyRowId(), QString());
        QCOMPARE(list->heard.last(), QStringLiteral("click a 0"));
    }

    // A click over a hit zone answers its id, elsewhere 0; a secondary press opens the menu once
    // even when the window system follows it with a context menu event.
    void clicksAndMenus()
    {
        auto *list = new Host;
        list->model->set(items());
        auto window = kittest::host(list);
        const QRect b = *list->rows->boxOf(QStringLiteral("item-b"));
        QWidget *viewport = list->rows->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(b.right() - 5, b.center().y()));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(b.left() + 5, b.center().y()));
        QCOMPARE(list->rows->zoneAt(2, QPoint(b.right() - 19, b.center().y())), kButton);
        QCOMPARE(list->rows->zoneAt(2, QPoint(b.right() - 20, b.center().y())), 0);
        QTest::mousePress(viewport, Qt::RightButton, {}, b.center());
        QContextMenuEvent followUp(QContextMenuEvent::Mouse, b.center(), viewport->mapToGlobal(b.center()));
        QApplication::sendEvent(viewport, &followUp);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, b.center());
        QContextMenuEvent alone(QContextMenuEvent::Mouse, b.center(), viewport->mapToGlobal(b.center()));
        QApplication::sendEvent(viewport, &alone);
        QCOMPARE(list->heard,
                 (QStringList{QStringLiteral("click b %1").arg(kButton), "click b 0", "menu b", "menu b"}));
    }

    // A new model that moves the keyboard's row keeps the keyboard on it, by id; one without it
    // drops the keyboard's row.
    void keyRowFollowsItsIdThroughAReset()
    {
        auto *list = new Host;
        list->model->set(items());
        auto window = kittest::host(list);
        list->rows->setFocus();
        QApplication::setActiveWindow(window.get());
        QTRY_VERIFY(list->rows->hasFocus());
        QTest::keyClick(list->rows, Qt::Key_End);
        list->model->set({{"c"}, {"a"}});
        QCOMPARE(list->rows->keyRow(), 0);
        list->model->set({{"a"}});
        QCOMPARE(list->rows->keyRow(), -1);
    }
};

VEBRIN_TEST(TestPaintedList)
#include "painted_list_test.moc"
