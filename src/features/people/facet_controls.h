#pragma once
// The three facet controls of the people screens: the directory's filter button with its
// searchable drop-down panel, a person card's line of answers of one facet, and the listing
// editor's catalogue picker.
#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/models/person.h"
#include "core/services/people_service.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class SessionContext;
class TimerHandle;
class QVariantAnimation;

namespace people_ui {

class WrapLayout;

// A filter button; its panel lists the facet's options with their counts. The host keeps the
// selection and hands it back with setSelected.
class FacetDropdown : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 300; // px
    static constexpr int kPanelGap = 6;     // px below the button
    static constexpr int kListHeight = 236; // px at most

    FacetDropdown(Facet facet, QString label, QList<FacetOption> options, QStringList selected,
                  std::function<void(const QString &slug)> onToggle, QWidget *parent = nullptr);
    ~FacetDropdown() override;

    void setLabel(const QString &label);
    void setOptions(const QList<FacetOption> &options);
    void setSelected(const QStringList &selected);
    Facet facet() const { return m_facet; }

    bool isOpen() const { return m_panel != nullptr; }
    void openPanel();
    void closePanel();
    // Open panel parts (tests): the search field, the rows' slugs and the footer text.
    QLineEdit *searchField() const;
    QStringList shownSlugs() const;
    QString footerText() const;
    QAbstractButton *rowFor(const QString &slug) const;
    QWidget *panel() const { return m_panel; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    Facet m_facet;
    QString m_label;
    QList<FacetOption> m_options;
    QStringList m_selected;
    std::function<void(const QString &)> m_onToggle;
    QPointer<QFrame> m_panel;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_footer = nullptr;
};

// One line of a card: the facet's label in a fixed column, then the shared answers and the
// others as pills in a scrolling strip with fades and paging arrows.
class FacetStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFade = 28;  // px
    static constexpr int kArrow = 24; // px
    FacetStrip(Facet facet, const QList<Answer> &shared, const QList<Answer> &others, int labelWidth, int height,
               QWidget *parent = nullptr);

    // "Speaks", "Plays", "Into".
    static QString labelFor(Facet facet);
    // The widest of the three upper-cased labels in the section label's style, whole pixels.
    static int labelColumnWidth();

    bool canScrollBack() const { return m_back; }
    bool canScrollForward() const { return m_forward; }
    bool hovered() const { return m_hovered; }
    QWidget *startFade() const { return m_startFade; }
    QWidget *endFade() const { return m_endFade; }
    QAbstractButton *startArrow() const { return m_startArrow; }
    QAbstractButton *endArrow() const { return m_endArrow; }
    QScrollArea *scroller() const { return m_scroll; }
    // Pages by 80 % of the visible width, back (-1) or forward (+1), within the ends.
    void page(int direction);
    // Where a page would go from where the strip stands (tests).
    int pageTarget(int direction) const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onMetrics();
    void placeEdges();
    QScrollArea *m_scroll = nullptr;
    QWidget *m_startFade = nullptr;
    QWidget *m_endFade = nullptr;
    QAbstractButton *m_startArrow = nullptr;
    QAbstractButton *m_endArrow = nullptr;
    QVariantAnimation *m_paging = nullptr;
    int m_labelWidth;
    bool m_back = false;
    bool m_forward = false;
    bool m_hovered = false;
};

// Searches one facet's catalogue (300 ms after typing stops, the newest answer only), shows up to
// 40 entries with a tick for the picked ones, then the picks and the suggestions as pills.
class CataloguePicker : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLimit = 41;         // entries asked for: one more than shown
    static constexpr int kListHeight = 236;   // px
    static constexpr int kDebounceMs = 300;

    CataloguePicker(SessionContext &session, Facet facet, QList<Answer> selected,
                    std::function<void(const Answer &)> onToggle, QString hint, QList<Answer> suggestions,
                    QWidget *parent = nullptr);
    ~CataloguePicker() override;

    void setSelected(const QList<Answer> &selected, const QList<Answer> &suggestions);
    bool fetching() const { return m_fetching; }
    QLineEdit *searchField() const { return m_search; }
    QStringList shownLabels() const;
    QString footerText() const;
    QString emptyText() const;
    QAbstractButton *rowFor(const QString &slug) const;

private:
    void onChanged(const QString &text);
    void toggleLater(const Answer &answer);
    QCoro::Task<> fetch(QString query);
    void rebuild();
    QPointer<SessionContext> m_session;
    Facet m_facet;
    QList<Answer> m_selected;
    QList<Answer> m_suggestions;
    std::function<void(const Answer &)> m_onToggle;
    QList<Answer> m_results;
    QString m_query;
    bool m_fetching = true;
    quint64 m_requestSeq = 0;
    std::shared_ptr<TimerHandle> m_debounce;
    QLineEdit *m_search;
    QLabel *m_searchIcon;
    QWidget *m_list;
    QVBoxLayout *m_listRows;
    QLabel *m_empty;
    QLabel *m_footer;
    QWidget *m_picked;
    QWidget *m_suggested;
};

} // namespace people_ui
