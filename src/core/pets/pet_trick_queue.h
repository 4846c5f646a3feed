#pragma once
// The one-deep queue of a kitten's tricks: one playing, at most one waiting (a newer one replaces
// it). plays() counts every trick that started, so the same trick twice runs two animations.
#include <optional>

template <typename T> class PetTrickQueue
{
public:
    // True when the trick starts now; otherwise it waits, replacing any waiting one.
    bool add(T trick)
    {
        if (!m_current) {
            m_current = std::move(trick);
            ++m_plays;
            return true;
        }
        m_next = std::move(trick);
        return false;
    }
    // The playing trick ended: the waiting one (if any) plays and is returned.
    std::optional<T> done()
    {
        m_current = std::exchange(m_next, std::nullopt);
        if (m_current)
            ++m_plays;
        return m_current;
    }
    void clear()
    {
        m_current.reset();
        m_next.reset();
    }
    const std::optional<T> &current() const { return m_current; }
    const std::optional<T> &next() const { return m_next; }
    int plays() const { return m_plays; }

private:
    std::optional<T> m_current;
    std::optional<T> m_next;
    int m_plays = 0;
};
