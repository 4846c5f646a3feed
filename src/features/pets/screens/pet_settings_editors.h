#pragma once
// The small editors of the pet settings tab, each the content of a pet dialog (a sheet on narrow
// windows, whose own handle drags it): the sleep hours with their zone, the answers a member gets a day, and the
// diary's channel. Each closes its dialog with its result (Cancel, the close button or dismissing it gives none), so
// the tab changes nothing unless it gets one. Also the chip the tab shows for a current value.
#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class Channel;
class KitText;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace pets_ui {

// A pill with a one-line label: 30 high compact, else 38; a button only with `tappable`.
class PetChip : public QAbstractButton
{
    Q_OBJECT
public:
    PetChip(const QString &label, bool tappable, bool compact, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_compact;
};

// What the sleep and answers editors share: the title, the controls, then Cancel beside the
// editor's action; the close button in the dialog form.
class PetEditorFrame : public QWidget
{
    Q_OBJECT
public:
    PetEditorFrame(const QString &titleKey, bool asSheet, QWidget *parent = nullptr);
    QVBoxLayout *body() const { return m_body; }
    QPushButton *action() const { return m_action; }
    QPushButton *cancel() const { return m_cancel; }

private:
    QVBoxLayout *m_body;
    QPushButton *m_cancel;
    QPushButton *m_action;
};

// Closes with a QVariantMap {"from", "to", "tz"}.
class PetSleepEditor : public PetEditorFrame
{
    Q_OBJECT
public:
    PetSleepEditor(qint64 from, qint64 to, const QString &tz, bool asSheet, QWidget *parent = nullptr);

    // The zones offered for what was typed.
    QStringList shownZones() const;
    const QString &zone() const { return m_tz; }
    QComboBox *fromBox() const { return m_from; }
    QComboBox *toBox() const { return m_to; }
    QLineEdit *zoneSearch() const { return m_search; }
    QListWidget *zoneMenu() const { return m_menu; }

private:
    void fillMenu();

    QString m_tz;
    QStringList m_zones;
    QComboBox *m_from;
    QComboBox *m_to;
    QLineEdit *m_search;
    QListWidget *m_menu;
};

// Closes with the count (an int from 1 to 200).
class PetAnswersEditor : public PetEditorFrame
{
    Q_OBJECT
public:
    PetAnswersEditor(qint64 current, bool asSheet, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    KitText *error() const { return m_error; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void follow();
    void finish();

    QLineEdit *m_field;
    KitText *m_error;
};

// Closes with a channel id, or an empty text for the automatic choice.
class PetDiaryPicker : public QWidget
{
    Q_OBJECT
public:
    PetDiaryPicker(const QList<Channel> &channels, const std::optional<QString> &current, bool asSheet,
                   QWidget *parent = nullptr);
    // The ids offered after the automatic row, in order.
    const QStringList &offered() const { return m_offered; }

private:
    QStringList m_offered;
};

} // namespace pets_ui
