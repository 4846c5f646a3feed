#pragma once
// The language tab: the interface language (stored, then applied to every open window at once)
// and the spell-check switch. A store that does not hold puts the control back and says so.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class KitText;
class QComboBox;
class SessionContext;
class SettingsToggleRow;
struct SettingsInputs;
namespace user_settings {
class SettingSaves;
} // namespace user_settings

class LanguageTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFieldWidth = 440; // px, at most

    LanguageTab(SessionContext &session, const SettingsInputs &inputs, QWidget *parent = nullptr);
    ~LanguageTab() override;

    QComboBox *languages() const { return m_languages; }
    SettingsToggleRow *spellCheckRow() const { return m_spell; }
    user_settings::SettingSaves &saves() const { return *m_saves; }
    // Chooses the language with `code` as the dropdown does.
    void choose(const QString &code);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    static QCoro::Task<bool> storeLanguage(QPointer<LanguageTab> self, QString code);
    static QCoro::Task<bool> storeSpellCheck(QPointer<LanguageTab> self, bool on);

    QPointer<SessionContext> m_session;
    std::function<void()> m_onLanguageChanged;
    std::unique_ptr<user_settings::SettingSaves> m_saves;
    KitText *m_label;
    QComboBox *m_languages;
    SettingsToggleRow *m_spell;
};
