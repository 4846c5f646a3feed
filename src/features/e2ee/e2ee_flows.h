#pragma once
// The two ways of getting an identity onto this device. The enrolment flow explains encryption,
// shows a new twelve-word phrase once, asks two of its words back and commits; the restore flow
// takes the phrase of an identity the account already has, or starts over with a new key (an
// enrolment that replaces the published identity). Both answer true when they completed.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

#include "core/crypto/e2ee_service.h"

class QClipboard;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class TimerHandle;

class E2eeEnrollFlow : public QDialog
{
    Q_OBJECT
public:
    enum class Step { intro, phrase, confirm };
    static constexpr int kClipboardClearMs = 60'000; // the copied phrase leaves the clipboard after a minute

    E2eeEnrollFlow(crypto::E2eeService &service, bool rotate, QWidget *parent = nullptr,
                   crypto::RandomSource &random = crypto::systemRandom());
    ~E2eeEnrollFlow() override;

    Step step() const { return m_step; }
    std::pair<int, int> positions() const { return m_positions; }
    const QString &phrase() const;

protected:
    void done(int result) override;

private:
    void rebuild();
    QCoro::Task<> generate();
    QCoro::Task<> submit();
    void copyPhrase();
    void drawPositions();
    void forget();

    crypto::E2eeService &m_service;
    bool m_rotate;
    crypto::RandomSource &m_random;
    Step m_step = Step::intro;
    bool m_busy = false;
    bool m_copied = false;
    std::optional<crypto::PendingEnrollment> m_pending;
    QString m_error;
    std::pair<int, int> m_positions{0, 0};
    std::map<int, QString> m_answers; // typed words by position, kept across visits
    std::map<int, QPointer<QLineEdit>> m_fields;
    QPointer<QWidget> m_page;
    QVBoxLayout *m_column;
    std::shared_ptr<TimerHandle> m_clipboardTimer;
};

class E2eeRestoreFlow : public QDialog
{
    Q_OBJECT
public:
    E2eeRestoreFlow(crypto::E2eeService &service, std::optional<QString> fingerprint, QWidget *parent = nullptr);

    bool startingOver() const { return m_startingOver; }
    // The number of words the typed text holds after normalisation.
    int wordCount() const;

private:
    void rebuild();
    void refreshControls();
    QCoro::Task<> submit();
    QCoro::Task<> startOver();

    crypto::E2eeService &m_service;
    std::optional<QString> m_fingerprint;
    bool m_busy = false;
    bool m_startingOver = false;
    bool m_acknowledged = false;
    QString m_error;
    QString m_typed;
    QPointer<QWidget> m_page;
    QVBoxLayout *m_column;
};

// Open a flow over `parent` and wait for it; false for any end but completion.
QCoro::Task<bool> showE2eeEnrollFlow(QWidget *parent, crypto::E2eeService &service, bool rotate);
QCoro::Task<bool> showE2eeRestoreFlow(QWidget *parent, crypto::E2eeService &service,
                                      std::optional<QString> fingerprint);
