#pragma once

#include "core/assistant/chat_client.h"
#include "core/ports/https_stream.h"
#include "gui/assistant_texts.h" // header only: the texts the window shows

#include <atomic>
#include <exception>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace quillmere {

inline void PrintTo(const ChatMessage &message, std::ostream *out) {
    *out << message.role << ": \"" << message.content << '"';
}

} // namespace quillmere

namespace quillmere::testing {

// Records every effect as one line, in the order they were posted.
class RecordingEffects : public ChatEffects {
public:
    void insert_piece(const std::string &piece) override { add("insert " + piece); }
    void scroll_to_end() override { add("scroll"); }
    // As the window would show them.
    void show_error(const std::string &description) override {
        add(std::string("error ") + assistant_texts::ERROR_TITLE + " | " +
            assistant_texts::ERROR_PREFIX + description);
    }
    void enable_generate() override {
        add(std::string("enable ") + assistant_texts::GENERATE_LABEL);
    }
    void clear_instructions() override {
        add("clear");
        finished_.set_value(); // the last effect of every request, exactly once
    }
    bool abandoned() const override { return gone; }
    // Blocks until the request has posted its closing updates.
    void wait_finished() { finished_future_.wait(); }

    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // The pieces joined, as the output box would show them.
    std::string shown() const {
        std::string out;
        for (const std::string &line : log())
            if (line.starts_with("insert "))
                out += line.substr(7);
        return out;
    }
    std::string error() const {
        for (const std::string &line : log())
            if (line.starts_with("error "))
                return line.substr(6);
        return {};
    }

    std::atomic<bool> gone = false; // the window closed

private:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(line));
    }
    std::promise<void> finished_;
    std::shared_future<void> finished_future_ = finished_.get_future().share();
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
};

// Hands prepared chunks to the reader, then optionally fails as a broken connection would.
class ScriptedStream : public HttpsStream {
public:
    std::vector<std::string> chunks;
    std::exception_ptr before; // thrown before any byte (status, refused connection)
    std::exception_ptr after;  // thrown after the chunks (connection lost)
    HttpsRequest sent;
    std::size_t chunks_read = 0; // how many chunks were handed over before reading stopped

    void post(const HttpsRequest &request,
              const std::function<bool(std::string_view)> &on_bytes) override {
        sent = request;
        if (before)
            std::rethrow_exception(before);
        for (const std::string &chunk : chunks) {
            ++chunks_read;
            if (!on_bytes(chunk))
                return;
        }
        if (after)
            std::rethrow_exception(after);
    }
};

// The same chunk over and over until the reader stops or throws, or, so that a reader that
// never does fails instead of hanging, until 256 MiB have gone.
class EndlessStream : public HttpsStream {
public:
    explicit EndlessStream(std::string chunk) : chunk_(std::move(chunk)) {}
    void post(const HttpsRequest &,
              const std::function<bool(std::string_view)> &on_bytes) override {
        constexpr std::size_t ENOUGH = 256 * 1024 * 1024;
        do
            bytes_read += chunk_.size();
        while (on_bytes(chunk_) && bytes_read < ENOUGH);
    }
    std::size_t bytes_read = 0;

private:
    std::string chunk_;
};

} // namespace quillmere::testing
