#pragma once
// The general tab of a server's settings: what names the server and how it is found. Core mode:
// name, vanity address, description, the public listing and search indexing (or the notice of a
// listing ban), the checklist of what its Discover card lacks, category, tags, the name's colour
// and, for the owner, deleting the server. A self-hosted server: its name, who may create an
// account, and forgetting the server on this device.
//
// No save button: typing in the name or description saves 1.5 s after the last keystroke (the
// scope's saver), every switch, choice and tag at once, the slug when its field loses focus. A
// save carries the whole edited state and what it needs, so one that a closing dialog starts
// still finishes. A blank name sends nothing and says so under the field.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/server.h"
#include "core/server_settings/server_scope.h"
#include "core/server_settings/general_save.h"
#include "core/server_settings/settings_saver.h"
#include "features/server_settings/tab_page.h"

#include "kit/controls/toasts/dialog_toast_host.h"
class KitText;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class SessionContext;
class SettingsToggleRow;

namespace server_settings {
class ClanBannerPanel;
class ClanFortressPanel;
class ClanTagField;


// The name colours after the default one, the category slugs of the drop-down after "none",
// and the registration modes of a self-hosted server, in the order shown.
QStringList serverNameColors();
QStringList serverCategories();
QStringList registrationModes();

class GeneralTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxName = 100;
    static constexpr int kMaxTags = 20;

    GeneralTab(const TabPageContext &context, QWidget *parent = nullptr);
    ~GeneralTab() override;

    const GeneralEdits &edits() const { return m_edits; }
    bool offgrid() const { return m_offgrid; }
    bool slugDirty() const { return m_slugDirty; }

    // Where the icon and banner section goes (the top of the tab).
    QVBoxLayout *pictureSlot() const { return m_pictureSlot; }
    // Saves the whole state at once (a switch, a choice, a new picture); `includeSlug` sends a
    // changed slug first.
    void saveNow(bool includeSlug = false);

    void addTag();
    void removeTag(const QString &tag);
    void setNameColor(const std::optional<QString> &color);
    void setCategory(const QString &category);
    void setPublic(bool on);
    void setSearchIndexing(bool on);
    void setRegistrationMode(const QString &mode);
    // The refusal under the slug field (empty: none).
    void setSlugError(const QString &text);

    QLineEdit *nameField() const { return m_name; }
    KitText *nameError() const { return m_nameError; }
    QLineEdit *slugField() const { return m_slug; }
    KitText *slugError() const { return m_slugError; }
    QAbstractButton *copySlugButton() const { return m_copySlug; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    SettingsToggleRow *publicRow() const { return m_publicRow; }
    SettingsToggleRow *indexingRow() const { return m_indexingRow; }
    QWidget *checklist() const { return m_checklist; }
    // Icon, description, tag: done or not; and whether the note under them shows.
    QList<bool> checklistDone() const;
    bool checklistNoteShown() const;
    QWidget *banNotice() const { return m_banNotice; }
    KitText *banText() const { return m_banText; }
    QComboBox *categoryBox() const { return m_category; }
    QLineEdit *tagField() const { return m_tagField; }
    QPushButton *addTagButton() const { return m_addTag; }
    QWidget *tagInputRow() const { return m_tagInput; }
    KitText *maxTagsHint() const { return m_maxTags; }
    QList<QAbstractButton *> tagChips() const;
    QList<QAbstractButton *> colorSwatches() const { return m_swatches; }
    KitText *colorPreview() const { return m_colorPreview; }
    QList<QAbstractButton *> registrationRows() const { return m_modeRows; }
    QPushButton *deleteButton() const { return m_delete; }
    // The owner's clan panels (none for others and in self-hosted mode).
    ClanTagField *clanTagField() const { return m_clanTag; }
    ClanBannerPanel *clanBannerPanel() const { return m_clanBanner; }
    ClanFortressPanel *clanFortressPanel() const { return m_clanFortress; }
    int clanBannerEpoch() const { return m_clanBannerEpoch; }
    QPushButton *forgetButton() const { return m_forget; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct SaveJob;
    static QCoro::Task<bool> runSave(std::shared_ptr<SaveJob> job);
    SettingsSaver::Save makeSave(bool includeSlug, bool fromView = true);
    void typed();
    void buildPictures(const TabPageContext &context);
    void refresh();
    void refreshChecklist();
    void refreshTags();
    void refreshColors();
    void retranslateCategories();
    void styleDangerButtons();

    QWidget *buildCore();
    QWidget *buildSelfHosted();
    QWidget *buildNameSection();
    QWidget *buildSlugSection();
    QWidget *buildListingSection();
    QWidget *buildCategorySection();
    QWidget *buildTagsSection();
    QWidget *buildColorSection();
    QWidget *buildRegistrationSection();
    QWidget *buildDangerZone();
    QWidget *buildClanPanels();
    void makeClanBannerPanel();
    QCoro::Task<> loadListingVerdict();
    QCoro::Task<> loadRegistrationMode();
    QCoro::Task<> confirmDelete();
    QCoro::Task<> confirmForget();

    QPointer<SessionContext> m_session;
    QPointer<ServerScope> m_scope;
    QPointer<DialogToastHost> m_toasts;
    std::function<void()> m_onUpdated;
    Server m_record;
    GeneralEdits m_edits;
    std::optional<QString> m_banReason;
    bool m_offgrid = false;
    bool m_isOwner = false;
    bool m_slugDirty = false;
    bool m_restyling = false;

    QVBoxLayout *m_pictureSlot = nullptr;
    QLineEdit *m_name = nullptr;
    KitText *m_nameError = nullptr;
    QLineEdit *m_slug = nullptr;
    KitText *m_slugError = nullptr;
    QAbstractButton *m_copySlug = nullptr;
    QPlainTextEdit *m_description = nullptr;
    SettingsToggleRow *m_publicRow = nullptr;
    SettingsToggleRow *m_indexingRow = nullptr;
    QWidget *m_checklist = nullptr;
    struct CheckItem
    {
        QWidget *doneIcon;
        QWidget *openIcon;
        KitText *text;
        bool done = false;
    };
    QList<CheckItem> m_checkItems; // icon, description, tag
    KitText *m_checkNote = nullptr;
    QWidget *m_banNotice = nullptr;
    KitText *m_banText = nullptr;
    QComboBox *m_category = nullptr;
    QWidget *m_chips = nullptr;
    QList<QAbstractButton *> m_chipButtons;
    QWidget *m_tagInput = nullptr;
    QLineEdit *m_tagField = nullptr;
    QPushButton *m_addTag = nullptr;
    KitText *m_maxTags = nullptr;
    QList<QAbstractButton *> m_swatches;
    KitText *m_colorPreview = nullptr;
    QList<QAbstractButton *> m_modeRows;
    KitText *m_openWarning = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_forget = nullptr;
    std::function<std::function<void()>(int)> m_tabOpener;
    QVBoxLayout *m_clanColumn = nullptr;
    ClanTagField *m_clanTag = nullptr;
    ClanBannerPanel *m_clanBanner = nullptr;
    ClanFortressPanel *m_clanFortress = nullptr;
    int m_clanBannerEpoch = 0;
};

} // namespace server_settings
