#pragma once
// Asked of the sharer after a share: one to five stars, an optional comment and whether to be
// asked again. "Send" needs a star; it sends the rating, the comment and the share's figures as a
// "screen_share" feedback, and on a failure keeps the answer and lets the user try again.
// "Later" closes, keeping only the never-ask choice; dismissing keeps nothing.
#include <QDialog>

#include <functional>
#include <qcoro/qcorotask.h>

#include "core/base/json.h"
#include "core/shell/feedback_service.h"

class KitText;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class ShareSurveyDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kWindowMargin = 32;
    static constexpr int kMostComment = 4000;
    static inline const QString kCategory = QStringLiteral("screen_share");

    // Sends one answer: the rating (1 to 5), the comment as typed, the figures.
    using Sender = std::function<QCoro::Task<FeedbackResult>(int rating, QString comment, Json metrics)>;

    struct Inputs
    {
        Json metrics; // "share", "viewers_reported" and, when any, "viewers"; sent unchanged
        Sender send;
        std::function<void()> neverAskAgain; // stores the never-ask choice
    };

    explicit ShareSurveyDialog(Inputs inputs, QWidget *parent = nullptr);

    // Opens it over `context`'s session root, at most min(420, window width - 32) wide.
    static ShareSurveyDialog *open(QWidget *context, Inputs inputs);
    // A sender through the feedback service along `route`.
    static Sender feedbackSender(FeedbackRoute route);

    int rating() const { return m_rating; }
    bool isSending() const { return m_sending; }
    QToolButton *star(int n) const { return m_stars.value(n - 1); }
    QPlainTextEdit *comment() const { return m_comment; }
    QCheckBox *neverBox() const { return m_never; }
    QPushButton *laterButton() const { return m_later; }
    QPushButton *sendButton() const { return m_send; }

    void reject() override; // dismissing: nothing kept, nothing sent

protected:
    void changeEvent(QEvent *event) override;

private:
    void setRating(int rating);
    void refresh();
    void retranslate();
    void closeKeeping();
    QCoro::Task<> send();

    Inputs m_in;
    int m_rating = 0;
    bool m_sending = false;
    bool m_closed = false;
    KitText *m_title = nullptr;
    QList<QToolButton *> m_stars;
    QPlainTextEdit *m_comment = nullptr;
    QCheckBox *m_never = nullptr;
    QPushButton *m_later = nullptr;
    QPushButton *m_send = nullptr;
};
