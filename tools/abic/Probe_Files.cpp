/*
 * Probes a list of inputs on a small pool of threads and turns the answers into text. The calling
 * thread reads standard input, starts the workers, then waits for the answers in input order and
 * hands each to the callback while later ones may still be in progress. Workers claim inputs
 * through a shared counter and store answers in slots of the same index; one mutex guards the
 * counter, the slots and their ready flags. probe_verdict and size_options then word a finished
 * answer.
 */
#include "Probe_Files.h"

#include "Input_File.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

probe_answer probe_bytes(const std::vector<uint8_t> &bytes)
{
    probe_answer answer;
    answer.bytes = static_cast<int64_t>(bytes.size());
    // The probe takes a 32-bit length; no page comes near it.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        // read stays false on this path, so probe_verdict reports the input as one that cannot be
        // read, with this text as the reason.
        answer.error = "too large to probe (more than 2 GiB)";
        return answer;
    }
    answer.read = true;
    // Only the probe itself is timed; reading the input has already happened.
    const auto started = std::chrono::steady_clock::now();
    answer.status = abic_probe(bytes.data(), static_cast<int32_t>(bytes.size()), 0, &answer.result);
    answer.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return answer;
}

}  // namespace

std::vector<probe_answer> probe_inputs(const std::vector<std::string> &inputs, int jobs,
                                       std::vector<uint8_t> *stdin_bytes,
                                       const answer_handler &on_answer, bool keep_bytes)
{
    std::vector<probe_answer> answers(inputs.size());
    std::vector<char> ready(inputs.size(), 0);
    // Standard input is read here, once, before any worker starts.
    std::vector<uint8_t> from_stdin;
    std::string stdin_error;
    bool stdin_ok = true;
    for (const std::string &input : inputs)
        if (input == "-") {
            // One read serves every "-" in the list. Workers share the bytes without a lock
            // because nothing changes them until the threads have been joined.
            stdin_ok = read_whole_input("-", from_stdin, stdin_error);
            break;
        }

    std::mutex lock;
    std::condition_variable answered;
    size_t next = 0;
    // Each worker holds the lock only to claim an index and to store an answer. Reading and
    // probing happen outside it, which is what lets several inputs proceed at once.
    auto work = [&] {
        for (;;) {
            size_t i;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (next == inputs.size())
                    return;
                i = next++;
            }
            probe_answer answer;
            if (inputs[i] == "-") {
                if (stdin_ok) {
                    answer = probe_bytes(from_stdin);
                    if (keep_bytes)
                        answer.coded = from_stdin;
                } else
                    answer.error = stdin_error;
            } else {
                std::vector<uint8_t> bytes;
                std::string error;
                if (read_whole_input(inputs[i], bytes, error)) {
                    answer = probe_bytes(bytes);
                    if (keep_bytes)
                        answer.coded = std::move(bytes);
                } else
                    answer.error = error;
            }
            std::lock_guard<std::mutex> hold(lock);
            answers[i] = answer;
            ready[i] = 1;
            answered.notify_all();
        }
    };
    // Never more threads than inputs, and a jobs value of 0 or less counts as 1. Three inputs with
    // jobs 8 start three threads; an empty list starts none and returns an empty vector.
    const size_t workers = std::min(inputs.size(), static_cast<size_t>(jobs > 0 ? jobs : 1));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < workers; t++)
        threads.emplace_back(work);
    for (size_t i = 0; i < inputs.size(); i++) {
        {
            std::unique_lock<std::mutex> hold(lock);
            // The flag is tested under the lock, so an answer stored before this wait began is not
            // missed. If input 1 finishes before input 0, its answer stays in its slot until input
            // 0 has been handed over.
            answered.wait(hold, [&] { return ready[i] != 0; });
        }
        // Written once before it was flagged ready, and never again.
        if (on_answer)
            on_answer(i, answers[i]);
        // Gives up the kept bytes once the callback has returned, so a long list does not hold
        // them all to the end. The answers returned to the caller therefore have coded empty.
        answers[i].coded.clear();
        answers[i].coded.shrink_to_fit();
    }
    // The workers use this function's locals by reference, so they must all have ended before
    // from_stdin is moved away and the locals go.
    for (std::thread &t : threads)
        t.join();
    if (stdin_bytes)
        *stdin_bytes = std::move(from_stdin);
    return answers;
}

std::string size_options(const abic_probe_size &size)
{
    char text[64];
    // Three 32-bit numbers of at most 11 characters each and 17 fixed characters make 50, so the
    // text fits the buffer.
    std::snprintf(text, sizeof text, "--size %dx%d --depth %d", size.width, size.height,
                  size.depth);
    return text;
}

std::string probe_verdict(const probe_answer &answer)
{
    if (!answer.read)
        return "cannot read: " + answer.error;
    const abic_probe_result &r = answer.result;
    // Handled apart from the other statuses because a size may still be offered here, though with
    // no claim of confidence.
    if (answer.status == ABIC_PROBE_NOTHING) {
        std::string why = answer.bytes < 2
                              ? "nothing to go on: too short to hold an image"
                              : "nothing to go on: it decodes to a blank image at every width";
        // A blank image's pixel count is known, and a common page width
        // may divide it.
        if (r.best.width > 0)
            why += "; a common size it fits is " + size_options(r.best);
        return why;
    }
    if (answer.status != ABIC_PROBE_CONFIDENT && answer.status != ABIC_PROBE_UNSURE)
        return std::string("cannot probe: ") + abic_probe_status_name(answer.status);
    char sureness[64];
    std::snprintf(sureness, sizeof sureness, ", %s (%.2f)", abic_probe_status_name(answer.status),
                  r.confidence);
    // The line starts with the options and their confidence; each remark after that is added only
    // when the result calls for it, so a plain case stays short.
    std::string line = size_options(r.best) + sureness;
    if (!r.depth_known)
        line += ", depth not told from the planes";
    if (r.trailing_bytes > 0)
        line += ", the last " + std::to_string(r.trailing_bytes) +
                " bytes are not part of the coded image";
    if (r.runner_up_close && r.runner_up.width > 0)
        line += "; runner-up " + size_options(r.runner_up);
    return line;
}
