#pragma once
// A pet visiting from another server, standing beside the perch kitten: it plays the tricks asked
// of it (those of its own visit), shows a sound trick's line as a bubble above it and asks for its
// tricks when tapped. Tucked against the kitten it takes less width than its sprite in a row
// (takenWidth()), so that the two overlap; the view itself keeps the whole sprite. Its bubble's
// timer comes from the context's TimerSource and ends with it.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "core/pets/pet_records.h"
#include "core/pets/pet_trick_queue.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sprite.h"

class AppContext;
class TimerHandle;

class PetGuest : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 112;
    static constexpr int kCompactSize = 104;

    PetGuest(AppContext &app, const PetVisit &visit, bool compact, bool tucked, QWidget *parent = nullptr);
    ~PetGuest() override;

    // Another visit clears the queue and the bubble.
    void setVisit(const PetVisit &visit);
    // A trick of the server's pets: played only when it belongs to this visit.
    void trick(const PetTrickEvent &event);

    const PetVisit &visit() const { return m_visit; }
    int spriteSize() const { return spriteSizeOf(m_compact); }
    // The width it takes in a row beside its neighbour.
    int takenWidth() const { return takenWidthOf(m_compact, m_tucked); }
    static int takenWidthOf(bool compact, bool tucked);
    static int spriteSizeOf(bool compact) { return compact ? kCompactSize : kSize; }
    bool compact() const { return m_compact; }
    bool tucked() const { return m_tucked; }
    const PetTrickQueue<QString> &queue() const { return m_queue; }
    PetAnimation *animation() const { return m_animation; }
    PetSprite *still() const { return m_still; }
    PetSpriteHit *hit() const { return m_hit; }
    QString line() const { return m_bubble ? m_bubble->text() : QString(); }
    PetBubble *bubble() const { return m_bubble; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // A tap, or Space or Enter on it: its owner opens the visitor's tricks.
    void tricksAsked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void start(const QString &trick);
    void finished();
    void rebuild();
    void clearLine();
    void placeBubble();
    void layOutSprite();
    void maskToSprite(PetCoat coat);

    AppContext &m_app;
    PetVisit m_visit;
    bool m_compact;
    bool m_tucked;
    PetTrickQueue<QString> m_queue;
    std::shared_ptr<TimerHandle> m_bubbleTimer;
    QWidget *m_holder = nullptr;
    PetSpriteHit *m_hit = nullptr;
    PetSprite *m_still = nullptr;
    QPointer<PetAnimation> m_animation;
    QPointer<PetBubble> m_bubble;
};
