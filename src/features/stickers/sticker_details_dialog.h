#pragma once
// The dialog of a new or an edited sticker (its preview, name and related emoji), and the name and
// emoji it gives back. Without a chooser of its own the emoji is typed into a field.
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class GlyphButton;
class QLabel;
class QLineEdit;
class QPushButton;

// The name and related emoji the details dialog gives back.
struct StickerDetails
{
    QString name;  // trimmed
    QString emoji; // empty for none
};

// The dialog of a new or an edited sticker: its preview in a 120 px square, the name (2 to 30
// characters) and the related emoji.
class StickerDetailsDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 420;       // px
    static constexpr int kPreviewSize = 120; // px

    StickerDetailsDialog(const QString &title, const QString &confirmLabel, const QString &name, const QString &emoji,
                         QWidget *preview, std::function<QCoro::Task<std::optional<QString>>(QWidget *)> chooseEmoji,
                         QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QPushButton *emojiButton() const { return m_emojiButton; }
    GlyphButton *clearEmojiButton() const { return m_clearEmoji; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The name rule's message, empty while the name is valid or not yet checked.
    QString nameError() const;
    QString chosenEmoji() const { return m_emoji; }
    const std::optional<StickerDetails> &result() const { return m_result; }

private:
    void submit();
    void setEmoji(const QString &emoji);
    QCoro::Task<> chooseEmoji();

    QLineEdit *m_name;
    QLabel *m_count;
    QLabel *m_error;
    QPushButton *m_emojiButton;
    GlyphButton *m_clearEmoji;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
    QString m_emoji;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *)> m_chooseEmoji;
    std::optional<StickerDetails> m_result;
};
