#pragma once
// The answer of a step asked of a session that has ended. A screen's closures hold their session
// (or its services) through a QPointer; when it is null they answer one of these tasks, which
// fails with SessionEnded when awaited, instead of touching a freed service.
//
//     api.list = [owner, server] { return owner ? owner->stickers().listCurrent(server) : sessionEndedTask<StickerList>(); };
#include <qcoro/qcorotask.h>

#include <stdexcept>

struct SessionEnded : std::runtime_error
{
    SessionEnded() : std::runtime_error("the session has ended") {}
};

template <typename T = void> QCoro::Task<T> sessionEndedTask()
{
    throw SessionEnded();
    if constexpr (std::is_void_v<T>)
        co_return;
    else
        co_return T();
}
