#pragma once

// The write of every mode's bindings into the pad's firmware, behind the write panel. The serial
// exchange blocks for seconds, so it is the one piece of work that runs off the main thread, as
// background work; its outcome comes back to the main loop in one step and becomes the status the
// panel shows.

#include "QuillbeamPlatform/BackgroundWork.hpp"
#include "QuillbeamPlatform/EventLoop.hpp"
#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamWispCore/Profile.hpp"
#include "QuillbeamWispEngine/TryadLinking.hpp"
#include "QuillbeamWispViewModels/Observable.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillbeam {

class PortableWriteViewModel final : public Observable {
public:
    class WriteStatus {
    public:
        // Nothing written yet, or a needPad status was cleared.
        struct Idle {
            bool operator==(const Idle&) const = default;
        };
        struct Writing {
            bool operator==(const Writing&) const = default;
        };
        // Another write runs on the pad's port (one started in another panel of this process, say
        // one whose window was closed): this one starts when that one ends.
        struct Waiting {
            bool operator==(const Waiting&) const = default;
        };
        // The pad must be plugged in (or replugged) by USB.
        struct NeedPad {
            bool operator==(const NeedPad&) const = default;
        };
        // Already in the user's language, or the failure's own description.
        struct Error {
            std::string text;
            bool operator==(const Error&) const = default;
        };
        struct Done {
            std::string firmware;                                   // as reported after the write
            std::vector<std::string> modes;                         // the modes that had bindings, in order
            std::map<std::string, std::vector<int>> skippedByMode;  // key ids the pad cannot play
            bool operator==(const Done&) const = default;
        };

        using Value = std::variant<Idle, Writing, Waiting, NeedPad, Error, Done>;
        enum class Kind { idle, writing, waiting, needPad, error, done };  // the variant's alternatives, in order

        WriteStatus(Idle idle) : value_(idle) {}
        WriteStatus(Writing writing) : value_(writing) {}
        WriteStatus(Waiting waiting) : value_(waiting) {}
        WriteStatus(NeedPad needPad) : value_(needPad) {}
        WriteStatus(Error error) : value_(std::move(error)) {}
        WriteStatus(Done done) : value_(std::move(done)) {}

        static WriteStatus idle() { return Idle{}; }
        static WriteStatus writing() { return Writing{}; }
        static WriteStatus waiting() { return Waiting{}; }
        static WriteStatus needPad() { return NeedPad{}; }
        static WriteStatus error(std::string text) { return Error{std::move(text)}; }
        static WriteStatus done(std::string firmware, std::vector<std::string> modes,
                                std::map<std::string, std::vector<int>> skippedByMode) {
            return Done{std::move(firmware), std::move(modes), std::move(skippedByMode)};
        }

        const Value& value() const { return value_; }
        Kind kind() const { return static_cast<Kind>(value_.index()); }
        const Error* asError() const { return std::get_if<Error>(&value_); }
        const Done* asDone() const { return std::get_if<Done>(&value_); }

        bool operator==(const WriteStatus&) const = default;

    private:
        Value value_;
    };

    // The bindings of one mode, named by its mode id (the profile's name).
    struct ModeMappings {
        std::string mode;
        std::vector<KeyMapping> mappings;
        bool operator==(const ModeMappings&) const = default;
    };

    // The loop and the background work outlive the view model. A write still running when the
    // view model goes runs to its end (the link bounds it) and its outcome is dropped.
    PortableWriteViewModel(std::shared_ptr<TryadLinking> link, EventLoop& loop, BackgroundWork& background);

    PortableWriteViewModel(const PortableWriteViewModel&) = delete;
    PortableWriteViewModel& operator=(const PortableWriteViewModel&) = delete;

    const WriteStatus& status() const { return status_; }
    const std::shared_ptr<TryadLinking>& link() const { return link_; }

    // Turns to writing at once and returns; the write itself runs as background work over copies
    // of the pairs. Writes over one link take turns across the whole process (the link's
    // writeTurns): while another view model's write runs, this one is waiting and starts when that
    // one ends. Does nothing while writing or waiting, so the status is its own.
    void writeAll(std::vector<ModeMappings> pairs);
    // needPad becomes idle; any other status stays as it is.
    void clearNeedPad();

private:
    struct Outcome;

    // Has the link's turn: starts the background work, which gives the turn back when it ends.
    void begin(std::vector<ModeMappings> pairs);
    static Outcome run(const std::vector<ModeMappings>& pairs, TryadLinking& link);
    void finish(const Outcome& outcome);

    std::shared_ptr<TryadLinking> link_;
    EventLoop& loop_;
    BackgroundWork& background_;
    WriteStatus status_ = WriteStatus::idle();
    Lifetime lifetime_;  // an outcome arriving after the view model went is dropped
};

}  // namespace quillbeam
