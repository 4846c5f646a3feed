#pragma once
// The listing editor: three questions (languages, games, interests) answered one at a time from
// catalogue lists, beside a preview of the user's own card; a first listing is pre-filled from
// the app language and recent playtime. Saving hands the service's listing to the host.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/people/setup_rules.h"
#include "core/services/people_service.h"
#include "features/people/facet_controls.h"

class GamifiedPrimaryButton;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SessionContext;

namespace people_ui {

struct PeopleSetupInputs
{
    MyListing listing;
    QString username;
    std::optional<QString> avatarUrl;
    std::optional<QString> hatId;
    std::function<void(const MyListing &)> onSaved;
    std::function<void()> onCancel; // none: no Cancel button
};

class PeopleSetup : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 820; // px of width
    static constexpr int kFormMax = 620;        // px
    static constexpr int kPreviewWidth = 300;   // px

    PeopleSetup(SessionContext &session, PeopleSetupInputs inputs, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    const people::SetupSteps &steps() const { return m_steps; }
    // What the editor shows (tests).
    GamifiedPrimaryButton *primaryButton() const { return m_primary; }
    QAbstractButton *stepHeader(int i) const;
    QAbstractButton *button(const QString &key) const;
    QString statusText() const;
    QString languageNoteText() const;
    QStringList previewAnswers() const;
    CataloguePicker *gamesPicker() const { return m_games; }
    CataloguePicker *interestsPicker() const { return m_interests; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> save();
    void rebuild();
    void requestRebuild();
    QWidget *buildForm();
    QWidget *buildPreview();
    QWidget *stepBlock(int i);
    QWidget *body(Facet facet);
    QWidget *footer();
    void toggle(Facet facet, const Answer &answer);
    void goTo(int i);
    void next();

    QPointer<SessionContext> m_session;
    PeopleSetupInputs m_in;
    people::SetupSteps m_steps;
    bool m_loading = true;
    bool m_wide = false;
    bool m_rebuildPending = false;
    QScrollArea *m_scroll;
    QPointer<CataloguePicker> m_games;
    QPointer<CataloguePicker> m_interests;
    GamifiedPrimaryButton *m_primary = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_langNote = nullptr;
    QWidget *m_previewAnswers = nullptr;
};

} // namespace people_ui
