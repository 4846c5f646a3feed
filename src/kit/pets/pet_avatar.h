#pragma once
// The pet beside its messages and in lists: the round avatar drawn from the pet's own sprites (a
// "pet://" avatar is never fetched), the message avatar that opens the pet card, and the badge
// beside the pet's name ("PET", "VISITING", "EGG", "HATCHED").
#include <QWidget>

#include <memory>
#include <optional>

#include "core/base/reactive.h"
#include "core/pets/pet_cells.h"
#include "core/pets/pet_records.h"

class AppContext;
class PetPictures;
class PetStates;
class PetWatch;

// A circle of `box` on the card background with a 1 px divider border, holding the sprite (or the
// egg of `stage`) clipped to it at the box's size less 2 px; `dim` greys it at opacity 0.4.
void paintPetAvatar(QPainter *painter, const QRectF &box, PetPictures &pictures, std::optional<PetEggStage> stage,
                    PetCoat coat, const PetCell &cell, bool dim);

inline constexpr qreal kPetDimOpacity = 0.4;
inline constexpr int kPetPillHeightPx = 22;

// The badge's size for `text`.
QSizeF petPillSize(const QString &text);
// A fully rounded pill at `box`: the own pet's in lilac on the primary tint, a visitor's in the
// secondary colours.
void paintPetPill(QPainter *painter, const QRectF &box, bool visiting, const QString &text);

class PetAvatar : public QWidget
{
    Q_OBJECT
public:
    PetAvatar(AppContext &app, std::optional<PetEggStage> stage, PetCoat coat, PetCell cell, int size, bool dim = false,
              const QString &label = {}, QWidget *parent = nullptr);

    void set(std::optional<PetEggStage> stage, PetCoat coat, const PetCell &cell, bool dim);
    std::optional<PetEggStage> stage() const { return m_stage; }
    PetCoat coat() const { return m_coat; }
    const PetCell &cell() const { return m_cell; }
    bool dim() const { return m_dim; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppContext &m_app;
    std::optional<PetEggStage> m_stage;
    PetCoat m_coat;
    PetCell m_cell;
    int m_size;
    bool m_dim;
};

class PetPill : public QWidget
{
    Q_OBJECT
public:
    PetPill(bool visiting, const QString &text, QWidget *parent = nullptr);
    void set(bool visiting, const QString &text);
    bool visiting() const { return m_visiting; }
    const QString &text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_visiting;
    QString m_text;
};

// The avatar at the start of a pet message (40 px): the persona's coat and pose from its
// "pet://" address (ginger sitting when it reads as none). A tap opens the server's pet card,
// except for a visitor's line or a message without a server.
class PetLineAvatar : public PetAvatar
{
    Q_OBJECT
public:
    static constexpr int kSize = 40;
    // `states`: the session's pet states (none: no state, the line counts as the own pet's).
    PetLineAvatar(AppContext &app, PetStates *states, const QString &serverId, const QString &personaName,
                  const QString &visitId, const QString &avatarUrl, int size = kSize, QWidget *parent = nullptr);
    ~PetLineAvatar() override;

    bool interactive() const { return m_interactive; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void follow(const std::optional<PetView> &view);
    void open();

    AppContext &m_app;
    QString m_serverId;
    QString m_personaName;
    QString m_visitId;
    bool m_interactive = false;
    std::shared_ptr<PetWatch> m_watch;
    reactive::Subscription m_subscription;
};

// The badge beside a pet message's author: "VISITING" for a visitor's line, else "PET".
class PetAuthorPill : public PetPill
{
    Q_OBJECT
public:
    PetAuthorPill(PetStates *states, const QString &serverId, const QString &personaName, const QString &visitId,
                  QWidget *parent = nullptr);
    ~PetAuthorPill() override;

private:
    void follow(const std::optional<PetView> &view);

    QString m_personaName;
    QString m_visitId;
    std::shared_ptr<PetWatch> m_watch;
    reactive::Subscription m_subscription;
};
