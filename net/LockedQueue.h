// CLockedQueue: a first-in first-out queue of owned items shared by threads.
// A push waits for the lock and never loses its item: after each 5000 ms
// without the lock it logs the wait and tries again. A pop never waits: when
// the lock is busy it returns nothing and the caller tries again later.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "core/Log.h"

template <class T>
class CLockedQueue {
public:
    static constexpr int kPushWaitMs = 5000;

    void Push(std::unique_ptr<T> item) {
        if (!item) return;
        while (!m_mutex.try_lock_for(std::chrono::milliseconds(kPushWaitMs)))
            DebugLog(L"CLockedQueue::Push - waited 5000 ms for the lock, trying again");
        m_items.push_back(std::move(item));
        m_count.fetch_add(1);
        m_mutex.unlock();
    }

    // The oldest item; null when the queue is empty or its lock is busy.
    std::unique_ptr<T> Pop() {
        if (IsEmpty() || !m_mutex.try_lock()) return nullptr;
        std::unique_ptr<T> item;
        if (!m_items.empty()) {
            item = std::move(m_items.front());
            m_items.pop_front();
            m_count.fetch_sub(1);
        }
        m_mutex.unlock();
        return item;
    }

    bool IsEmpty() const { return m_count.load() == 0; }

    // Lets a test hold the lock as another thread would.
    std::timed_mutex& GetMutex() { return m_mutex; }

private:
    std::timed_mutex m_mutex;              // guards the items
    std::deque<std::unique_ptr<T>> m_items; // oldest first
    std::atomic<size_t> m_count{0};         // items queued, readable without the lock
};
