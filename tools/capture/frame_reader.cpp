/*
 * Hands each kept framebuffer from the drawing thread to a single reading thread and back through
 * framebuffers_. beginFrame takes a free slot, keep queues it with a fence, and readFrames copies
 * its pixels into an output buffer before freeing the slot. start must succeed before any frame is
 * drawn, and finish or stop joins the thread. A failed output travels the other way: readFrames
 * stops the queue, which beginFrame sees as a null slot.
 */
#include "frame_reader.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>

FrameReader::FrameReader(HeadlessGl& gl, FrameOutput& output) : gl_(gl), output_(output)
{
    // The queue holds pointers into ring_, and only the first gl.ring() entries circulate, so the
    // framebuffers must exist before this object is made.
    for (int slot = 0; slot < gl.ring(); ++slot) {
        ring_[slot].slot = slot;
        framebuffers_.add(&ring_[slot]);
    }
}

bool FrameReader::start(std::string& error)
{
    // The thread says whether it could make the reading context current.
    std::mutex mutex;
    std::condition_variable said;
    // -1 means no answer yet; the wait below tests for 0 or 1, so an early notification or a
    // spurious wakeup does no harm.
    int attached = -1;
    try {
        thread_ = std::thread([this, &mutex, &said, &attached] {
            const bool current = gl_.attachReader();
            {
                // Notified under the lock: start's locals outlive the call.
                const std::lock_guard<std::mutex> lock(mutex);
                attached = current ? 1 : 0;
                said.notify_all();
            }
            if (current) {
                readFrames();
                gl_.detachReader();
            }
        });
    } catch (const std::system_error& failure) {
        error = "could not start the thread that reads frames back: " + failure.code().message();
        return false;
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        said.wait(lock, [&] { return attached >= 0; });
    }
    if (attached == 0) {
        // The thread has skipped readFrames, so this join ends without closing the queue.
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
    {
        const Timed timed(waitingForFramebuffer_);
        drawing_ = framebuffers_.acquire();
    }
    if (drawing_ == nullptr) {
        error = output_.firstError();
        return false;
    }
    gl_.beginFrame(drawing_->slot);
    return true;
}

void FrameReader::keep(std::int64_t number)
{
    // Fence and number are set before the push, since the reader may take the slot at once.
    drawing_->fence = gl_.fenceFrame();
    drawing_->number = number;
    framebuffers_.push(drawing_);
    drawing_ = nullptr;
}

bool FrameReader::finish(std::string& error)
{
    framebuffers_.close();
    endThread();
    // Read after the join, so the thread can no longer change it.
    if (failed_) {
        error = output_.firstError();
        return false;
    }
    return true;
}

void FrameReader::stop()
{
    // Also run by the destructor after finish: by then no thread is joinable and the fences are
    // null.
    framebuffers_.stop();
    endThread();
    // The frames left unread: their fences go on this thread, whose context
    // shares them.
    for (Kept& kept : ring_) {
        if (kept.fence != nullptr) {
            gl_.dropFence(kept.fence);
            kept.fence = nullptr;
        }
    }
}

void FrameReader::endThread()
{
    if (thread_.joinable()) {
        thread_.join();
    }
}

// The reading thread: each frame kept, in the order drawn, into one of the
// output's buffers. Once the output has failed (no buffer), the drawing is
// stopped too: its wait for a framebuffer ends.
void FrameReader::readFrames()
{
    Kept* kept = nullptr;
    while (framebuffers_.pop(kept)) {
        Frame* buffer = nullptr;
        {
            const Timed timed(waitingForBuffer_);
            buffer = output_.nextBuffer();
        }
        if (buffer == nullptr) {
            gl_.dropFence(kept->fence);
            // Cleared so that stop does not drop the same fence again.
            kept->fence = nullptr;
            failed_ = true;
            framebuffers_.stop();
            return;
        }
        buffer->number = kept->number;
        buffer->format = gl_.pixelFormat();
        {
            const Timed timed(reading_);
            gl_.readFrame(kept->slot, kept->fence, buffer->pixels.data());
        }
        kept->fence = nullptr;
        output_.submit(buffer);
        // Released only once the pixels are copied, as the next drawing may overwrite them.
        framebuffers_.release(kept);
    }
}
