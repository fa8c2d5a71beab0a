// CLockedQueue: a first-in first-out queue of owned items shared by threads.
// A push waits for the lock and never loses its item: after each 5000 ms
// without the lock it logs the wait and tries again. A pop never waits: when
// the lock is busy it returns nothing and the caller tries again later.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "core/Log.h"

// A lock with a timed wait, made of a plain mutex and a condition variable.
// std::timed_mutex waits through pthread_mutex_clocklock, which the thread
// sanitizer of clang 14 does not see, so it then reports unlocks as stray.
class CQueueLock {
public:
    void lock() {
        std::unique_lock<std::mutex> state(m_state);
        m_free.wait(state, [this] { return !m_bHeld; });
        m_bHeld = true;
    }
    bool try_lock() {
        std::lock_guard<std::mutex> state(m_state);
        if (m_bHeld) return false;
        m_bHeld = true;
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
        std::unique_lock<std::mutex> state(m_state);
        if (!m_free.wait_for(state, wait, [this] { return !m_bHeld; })) return false;
        m_bHeld = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> state(m_state);
            m_bHeld = false;
        }
        m_free.notify_one();
    }

private:
    std::mutex m_state;              // guards m_bHeld, held only for an instant
    std::condition_variable m_free;  // signalled when the lock is let go
    bool m_bHeld = false;            // whether some thread holds the lock
};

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
    CQueueLock& GetMutex() { return m_mutex; }

private:
    CQueueLock m_mutex;                     // guards the items
    std::deque<std::unique_ptr<T>> m_items; // oldest first
    std::atomic<size_t> m_count{0};         // items queued, readable without the lock
};
