#pragma once
// The frame of a dialog with a list of pages: wide, a fixed-width column (a heading over the
// list) beside the content (its title and a close button over it); narrow, one of two pages
// filling the dialog, the menu (close, heading, the list) or the detail (back, title, the
// content). The owner fills the list and hands over its content; the frame moves both between
// the layouts and keeps the shown page.
//
//     auto *frame = new SplitNavFrame({.prefix = "settings", .navWidth = 236, ...});
//     frame->navColumn()->addWidget(row);
//     frame->setContent(stack);
//     frame->setWide(window->width() >= 600);
#include <QPointer>
#include <QStackedWidget>
#include <QString>

#include <functional>

class KitText;
class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

class SplitNavFrame : public QStackedWidget
{
    Q_OBJECT
public:
    static constexpr int kPadding = 16; // px inside the dialog

    struct Parts
    {
        // Object names: "<prefix>_wide", "_narrow", "_menu_page", "_title", "_close",
        // "_menu_close", "_back"; the others as given (empty: no name).
        QString prefix;
        QString navColumnName;
        QString headingName;
        QString detailPageName;
        int navWidth = 236; // px of the wide layout's column
        // The texts over the list (wide, narrow) and over the content (wide, narrow).
        std::function<KitText *()> wideHeading;
        std::function<KitText *()> narrowHeading;
        std::function<KitText *()> wideTitle;
        std::function<KitText *()> narrowTitle;
    };

    explicit SplitNavFrame(Parts parts, QWidget *parent = nullptr);

    // The list's column (inside a scroll area that moves between the layouts).
    QVBoxLayout *navColumn() const { return m_navColumn; }
    QWidget *navList() const { return m_navList; }
    QScrollArea *navScroll() const { return m_navScroll; }
    void setNavName(const QString &objectName);
    // The content beside or under the list; the frame takes it into the current layout.
    void setContent(QWidget *content);

    void setHeading(const QString &text);
    void setTitle(const QString &text);
    QString title() const;
    QList<QAbstractButton *> closeButtons() const { return {m_wideClose, m_menuClose}; }
    QAbstractButton *backButton() const { return m_back; }

    // A widget at the end of the narrow detail page's header (nullptr: none); the frame keeps it
    // only while it is set.
    void setNarrowAction(QWidget *action);
    QWidget *narrowAction() const { return m_narrowAction; }

    // Wide or narrow; false when it was already so (after the first call).
    bool setWide(bool wide);
    bool isWide() const { return m_wide; }
    // Narrow: the detail page (true) or the menu.
    void showDetail(bool detail);

    // A dialog's size over `window`: wide, the window less `inset` on each side up to `most`;
    // narrow, the whole window.
    static QSize fittedSize(QSize window, bool wide, int inset, QSize most);

Q_SIGNALS:
    void closeRequested();
    void backRequested();

private:
    QWidget *buildWide();
    QWidget *buildNarrow();

    Parts m_parts;
    QWidget *m_navList;
    QVBoxLayout *m_navColumn;
    QScrollArea *m_navScroll;
    QWidget *m_content = nullptr;
    QStackedWidget *m_narrowPages = nullptr;
    QVBoxLayout *m_wideNavSlot = nullptr;
    QVBoxLayout *m_wideContentSlot = nullptr;
    QVBoxLayout *m_menuNavSlot = nullptr;
    QVBoxLayout *m_narrowContentSlot = nullptr;
    KitText *m_wideHeading = nullptr;
    KitText *m_narrowHeading = nullptr;
    KitText *m_wideTitle = nullptr;
    KitText *m_narrowTitle = nullptr;
    QAbstractButton *m_wideClose = nullptr;
    QAbstractButton *m_menuClose = nullptr;
    QAbstractButton *m_back = nullptr;
    QHBoxLayout *m_detailHeader = nullptr;
    QPointer<QWidget> m_narrowAction;
    bool m_wide = true;
    bool m_placed = false;
    bool m_detail = false;
};
