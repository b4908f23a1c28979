#include "frame_reader.h"

#include <cstdio>
#include <system_error>

bool FrameReader::start(std::string& error)
{
    try {
        thread_ = std::thread([this] { readFrames(); });
    } catch (const std::system_error& failure) {
        error = "could not start the thread that reads frames back: " + failure.code().message();
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
    if (failed_) {
        lock.unlock();
        endThread();
        error = "EGL could not make the second OpenGL context current to read frames back with";
        return false;
    }
    return true;
}

std::string FrameReader::stageTimes() const
{
    char text[120];
    std::snprintf(text, sizeof text,
                  "waiting for a framebuffer %.2f s; reading back %.2f s, waiting for a frame buffer %.2f s",
                  waitingForFramebuffer_.seconds(), reading_.seconds(), waitingForBuffer_.seconds());
    return text;
}

bool FrameReader::beginFrame(std::string& error)
{
    const int next = (slot_ + 1) % HeadlessGl::RingSize;
    {
        const Timed timed(waitingForFramebuffer_);
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || !held_[next]; });
        if (failed_) {
            error = output_.firstError();
            return false;
        }
    }
    slot_ = next;
    gl_.beginFrame(slot_);
    return true;
}

void FrameReader::keep(std::int64_t number)
{
    void* fence = gl_.fenceFrame();
    std::lock_guard<std::mutex> lock(mutex_);
    held_[slot_] = true;
    kept_.push_back({slot_, fence, number});
    changed_.notify_all();
}

bool FrameReader::finish(std::string& error)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    endThread();
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) {
        error = output_.firstError();
    }
    return !failed_;
}

void FrameReader::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    endThread();
}

void FrameReader::endThread()
{
    if (thread_.joinable()) {
        thread_.join();
    }
}

void FrameReader::readFrames()
{
    const bool attached = gl_.attachReader();
    std::unique_lock<std::mutex> lock(mutex_);
    started_ = true;
    failed_ = !attached;
    changed_.notify_all();
    if (!attached) {
        return;
    }
    while (true) {
        changed_.wait(lock, [this] { return stopped_ || closed_ || !kept_.empty(); });
        if (kept_.empty() && (stopped_ || closed_)) {
            break;
        }
        const Kept kept = kept_.front();
        kept_.pop_front();
        Frame* buffer = nullptr;
        if (!failed_ && !stopped_) {
            // Without the lock: waiting for a buffer, and reading, take as
            // long as the writers and llvmpipe need.
            lock.unlock();
            {
                const Timed timed(waitingForBuffer_);
                buffer = output_.nextBuffer();
            }
            if (buffer != nullptr) {
                buffer->number = kept.number;
                {
                    const Timed timed(reading_);
                    gl_.readFrame(kept.slot, kept.fence, buffer->rgb.data());
                }
                output_.submit(buffer);
            }
            lock.lock();
        }
        if (buffer == nullptr) {
            gl_.dropFence(kept.fence);
            failed_ = failed_ || !stopped_;
        }
        held_[kept.slot] = false;
        changed_.notify_all();
    }
    lock.unlock();
    gl_.detachReader();
}
