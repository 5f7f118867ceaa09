#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

// A queue shared by one producer side and one consumer side. The producer
// blocks while capacity items wait; stop() releases every waiter for good,
// after which push() no longer blocks and pop() returns what is left.
template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    void push(T item) {
        std::unique_lock<std::mutex> lock(mutex_);
        notFull_.wait(lock, [this] { return stopped_ || items_.size() < capacity_; });
        items_.push_back(std::move(item));
        notEmpty_.notify_all();
    }

    // Queues item unless the queue is stopped or full; never waits.
    bool offer(T item) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_ || items_.size() >= capacity_) return false;
        items_.push_back(std::move(item));
        notEmpty_.notify_all();
        return true;
    }

    // The oldest item, without waiting; false when the queue is empty.
    bool tryPop(T& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) return false;
        out = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_all();
        return true;
    }

    // Waits for an item while not stopped; false when stopped with nothing left.
    bool pop(T& out) {
        std::unique_lock<std::mutex> lock(mutex_);
        notEmpty_.wait(lock, [this] { return stopped_ || !items_.empty(); });
        if (items_.empty()) return false;
        out = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_all();
        return true;
    }

    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        notFull_.notify_all();
        notEmpty_.notify_all();
    }

    // Makes a stopped queue block its producer again.
    void restart() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = false;
    }

    bool isStopped() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }

    std::size_t capacity() const { return capacity_; }

    // Removes every item; the caller disposes of them outside the lock.
    std::deque<T> takeAll() {
        std::deque<T> all;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            all.swap(items_);
            notFull_.notify_all();
        }
        return all;
    }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable notFull_;
    std::condition_variable notEmpty_;
    std::deque<T> items_;
    bool stopped_ = false;
};
