#pragma once
// The server's pet as a member of its own in the member list: a "PET" heading over one row (its
// avatar, its name and, while away, where it is, else how much food it has left) that opens the pet
// card. Shown only while the server has a pet that is not hidden; it takes no room otherwise.
#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "core/base/reactive.h"
#include "core/pets/pet_records.h"

class AppContext;
class KitText;
class PetStates;
class PetWatch;

class PetMemberRow : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr int kAvatar = 40;
    PetMemberRow(AppContext &app, QWidget *parent = nullptr);
    void setView(const PetView &view);
    const std::optional<PetView> &view() const { return m_view; }
    // The text under the name while away (empty: the food bar shows).
    const QString &awayLine() const { return m_away; }
    // The food bar's fill and colour.
    double foodFill() const;
    QColor foodColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppContext &m_app;
    std::optional<PetView> m_view;
    QString m_away;
};

class PetMemberSection : public QWidget
{
    Q_OBJECT
public:
    PetMemberSection(AppContext &app, PetStates &states, const QString &serverId, QWidget *parent = nullptr);
    ~PetMemberSection() override;
    PetMemberRow *row() const { return m_row; }
    KitText *header() const { return m_header; }

private:
    void follow(const std::optional<PetView> &view);

    AppContext &m_app;
    QString m_serverId;
    KitText *m_header;
    PetMemberRow *m_row;
    std::shared_ptr<PetWatch> m_watch;
    reactive::Subscription m_state;
};
