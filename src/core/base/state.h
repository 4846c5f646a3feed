#pragma once
// The state holder screens watch. A Provider keeps one value; a screen watches it with a build
// function that runs once at once and again after every change, for as long as the screen (the
// owner QObject) lives. Watchers of a dead owner are dropped without a call.
//
//   state::Provider<int> unread{0};
//   unread.watch(badge, [badge](const int &n) { badge->setCount(n); });
//   unread.set(3);                       // the badge is updated
//   unread.update([](int &n) { ++n; });  // read-modify-write, one notification
//
// Values that already live in a reactive::ValueNotifier (app mode, palette, language) are watched
// the same way with state::watch(notifier, owner, build).
#include <QObject>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/base/reactive.h"

namespace state {

// Runs `build` with the notifier's value now and after every change while `owner` lives.
template <typename T>
reactive::Subscription watch(reactive::ValueNotifier<T> &notifier, QObject *owner, std::function<void(const T &)> build)
{
    build(notifier.value());
    return notifier.listen(owner, std::move(build));
}

// Watches one part of the value: `build` runs now and again only when `select` gives a
// different result (a badge that shows the count of a list does not rebuild when an item's text
// changes).
template <typename T, typename Select>
reactive::Subscription watchSelect(reactive::ValueNotifier<T> &notifier, QObject *owner, Select select,
                                   std::function<void(const std::invoke_result_t<Select, const T &> &)> build)
{
    using Part = std::invoke_result_t<Select, const T &>;
    auto last = std::make_shared<Part>(select(notifier.value()));
    build(*last);
    return notifier.listen(owner, [last, select, build = std::move(build)](const T &value) {
        Part next = select(value);
        if (next == *last)
            return;
        *last = next;
        build(*last);
    });
}

template <typename T> class Provider
{
public:
    explicit Provider(T initial = T{}) : m_value(std::move(initial)) {}
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    const T &read() const { return m_value.value(); }

    // Replaces the value; watchers hear of it only when it differs.
    void set(const T &value) { m_value.set(value); }
    // Changes a copy of the value in place, then sets it (one notification at most).
    void update(const std::function<void(T &)> &change)
    {
        T next = m_value.value();
        change(next);
        m_value.set(next);
    }

    // `build` runs now and after every change while `owner` lives.
    reactive::Subscription watch(QObject *owner, std::function<void(const T &)> build)
    {
        return state::watch(m_value, owner, std::move(build));
    }
    // As watch, but `build` runs only when the selected part changes.
    template <typename Select>
    reactive::Subscription watchSelect(QObject *owner, Select select,
                                       std::function<void(const std::invoke_result_t<Select, const T &> &)> build)
    {
        return state::watchSelect(m_value, owner, std::move(select), std::move(build));
    }
    // Hears of changes only (no call now).
    reactive::Subscription listen(QObject *owner, std::function<void(const T &)> onChange)
    {
        return m_value.listen(owner, std::move(onChange));
    }

    reactive::ValueNotifier<T> &notifier() { return m_value; }

private:
    reactive::ValueNotifier<T> m_value;
};

} // namespace state
