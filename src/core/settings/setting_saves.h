#pragma once
// The one road by which a settings control keeps what the user set. The control shows the new
// value at once; the write runs; a write that did not hold puts the control back to the last value
// that did (even after several quick changes) and says so in the window's status toast. Writes of
// one key run one at a time, in order: while one runs, only the newest later value waits (it
// carries the whole value). Typed text is never taken back from the field: it stays, marked
// unsaved, until a retry or a later change holds.
//
//     saves.bind("voice_push_to_talk", false, {.write = ..., .show = [switch](const QVariant &v) {...}});
//     saves.change("voice_push_to_talk", true);
#include <QObject>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace user_settings {

// The status texts of a write that did not hold: a setting of this device, or one the server keeps.
inline constexpr auto kDeviceSaveFailed = "settings_save_failed";
inline constexpr auto kServerSaveFailed = "action_failed";

class SettingSaves : public QObject
{
    Q_OBJECT
public:
    // Stores `value`; true when the write held. A throw counts as false.
    using Write = std::function<QCoro::Task<bool>(QVariant value)>;
    // Puts `value` back into the control (without starting another write).
    using Show = std::function<void(const QVariant &value)>;
    // Shows a translation key in the status toast.
    using Status = std::function<void(const QString &key, bool isError)>;

    struct Control
    {
        Write write;
        Show show;                          // not used for typed text
        QString failureKey = QString::fromLatin1(kDeviceSaveFailed);
        QString successKey;                 // shown after a write held; empty: nothing
        bool typed = false;                 // text the user typed: kept and marked unsaved
    };

    explicit SettingSaves(Status status, QObject *parent = nullptr);
    ~SettingSaves() override;

    // Names a control and the value it was loaded with (the confirmed value). Binding a key
    // again replaces the control and its confirmed value.
    void bind(const QString &key, QVariant confirmed, Control control);
    bool isBound(const QString &key) const;

    // The user set the control to `value` (it shows it already).
    void change(const QString &key, QVariant value);
    // Writes the unsaved typed value of `key` again; nothing when it is not unsaved.
    void retry(const QString &key);

    QVariant confirmed(const QString &key) const;
    bool writing(const QString &key) const;
    bool unsaved(const QString &key) const;

Q_SIGNALS:
    // A typed value became unsaved, or saved again.
    void unsavedChanged(const QString &key, bool unsaved);
    // The writes of `key` settled: `held` when the value in the control is the stored one.
    void settled(const QString &key, bool held);

private:
    struct Entry
    {
        Control control;
        QVariant confirmed;
        QVariant last; // the newest value asked for
        std::optional<QVariant> waiting;
        bool running = false;
        bool unsaved = false;
    };
    QCoro::Task<> run(QString key, std::shared_ptr<Entry> entry);
    void setUnsaved(const QString &key, Entry &entry, bool unsaved);

    Status m_status;
    std::map<QString, std::shared_ptr<Entry>> m_entries;
};

} // namespace user_settings
