/*
 * Forks one child per conversion, keeps up to settings.jobs of them running and turns the lines
 * they send through pipes into messages, counts and a summary. run drives it: it starts children,
 * polls their pipes, lets read_from split the bytes into lines for handle_line, and drops a job
 * once finish has closed its pipe and reaped it. A stop signal only sets a flag; the loop then
 * ends, the children are killed and their temporary files removed.
 */
#include "Batch_Runner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t stop_signal = 0;

void on_stop_signal(int signal_number)
{
    stop_signal = signal_number;
}

const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
// Runs parallel to stop_signals: entry i holds what was in force for signal i before the batch. A
// signal added above needs a larger array here and a new bound in the loops that count to 3.
struct sigaction original_actions[3];

// Catches the signals that stop a batch, except those the tool was started
// with ignored (nohup, a background job of a script), which stay ignored.
void catch_stop_signals()
{
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: poll must return on a signal
    for (int i = 0; i < 3; i++) {
        sigaction(stop_signals[i], nullptr, &original_actions[i]);
        if (original_actions[i].sa_handler != SIG_IGN)
            sigaction(stop_signals[i], &action, nullptr);
    }
}

void restore_stop_signals()
{
    for (int i = 0; i < 3; i++)
        sigaction(stop_signals[i], &original_actions[i], nullptr);
}

// The undoing of report()'s escapes.
std::string unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] == '\\' && i + 1 < text.size()) {
            i++;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// A child that has been started. fd is the read end of its pipe and becomes -1 when the job is
// wound up, which is how run and stop_everything know to pass over the entry. done is set only by
// a well-formed REPORT_DONE line; without one the child is taken to have died.
struct running_job {
    pid_t pid;
    int fd;
    size_t item;
    std::string pending;                 // bytes after the last newline
    std::vector<std::string> temporaries;
    bool done = false;
    job_outcome outcome;
};

class batch {
public:
    batch(const std::vector<batch_item> &items, const batch_settings &settings)
        : items_(items), settings_(settings),
          progress_(settings.verbosity > QUIET && items.size() > 1 && isatty(STDERR_FILENO))
    {
    }

    int run(const conversion &convert);

private:
    void start(size_t index, const conversion &convert);
    void read_from(running_job &job);
    void handle_line(running_job &job, const std::string &line);
    void finish(running_job &job);
    void stop_everything();
    void say(FILE *stream, const std::string &text);
    void draw_progress();
    void summarise(double seconds);

    FILE *results_stream() const { return settings_.image_on_stdout ? stderr : stdout; }

    const std::vector<batch_item> &items_;
    const batch_settings &settings_;
    const bool progress_;
    bool ended_ = false;  // the progress line is gone for good
    std::vector<running_job> running_;
    size_t finished_ = 0, converted_ = 0;
    uint64_t bytes_in_ = 0, bytes_out_ = 0;
};

void batch::say(FILE *stream, const std::string &text)
{
    if (progress_ && !ended_)
        std::fputs("\r\033[K", stderr);
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
    draw_progress();
}

void batch::draw_progress()
{
    if (!progress_ || ended_)
        return;
    std::fprintf(stderr, "\rabic: %zu of %zu done", finished_, items_.size());
    std::fflush(stderr);
}

void batch::start(size_t index, const conversion &convert)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        say(stderr, "abic: " + items_[index].input + ": cannot start: " +
                        std::strerror(errno) + "\n");
        finished_++;
        return;
    }
    // Output still in the buffers would be copied by fork and could be printed twice, once by each
    // process.
    std::fflush(stdout);
    std::fflush(stderr);
    // A stop signal is held off until the child is in the list of those to
    // stop: one taken between the fork and the list would leave a child
    // that nobody stops, still writing when the batch has gone.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal_number : stop_signals)
        sigaddset(&stops, signal_number);
    sigprocmask(SIG_BLOCK, &stops, &before);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        for (const running_job &other : running_)
            close(other.fd);
        // Actions first, mask second: a stop signal that arrives while still blocked then acts on
        // the child in the original way, instead of setting a flag that nobody in the child reads.
        restore_stop_signals();
        sigprocmask(SIG_SETMASK, &before, nullptr);
        report_to(fds[1]);
        const job_outcome outcome = convert(items_[index]);
        report_done(outcome);
        std::fflush(stdout);
        std::exit(outcome.ok ? 0 : 1);
    }
    // The parent must give up its copy of the write end: read reports the end of the pipe only
    // when no process holds it open, and later children would inherit it too.
    close(fds[1]);
    if (pid < 0) {
        const int fork_error = errno;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        say(stderr, "abic: " + items_[index].input + ": cannot start: " +
                        std::strerror(fork_error) + "\n");
        close(fds[0]);
        finished_++;
        return;
    }
    running_.push_back(running_job{pid, fds[0], index, {}, {}, false, {}});
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The first character of a line says what kind it is, the rest is escaped text. Errors, warnings
// and the module's text are shown at every verbosity, results and notices above QUIET, details
// only at VERBOSE.
void batch::handle_line(running_job &job, const std::string &line)
{
    if (line.empty())
        return;
    const std::string text = unescape(line.substr(1));
    const bool chatty = settings_.verbosity > QUIET;
    switch (line[0]) {
    case REPORT_RESULT:
        if (chatty)
            say(results_stream(), text + "\n");
        break;
    case REPORT_NOTICE:
        if (chatty)
            say(stderr, "abic: " + text + "\n");
        break;
    case REPORT_DETAIL:
        if (settings_.verbosity == VERBOSE)
            say(stderr, "abic: " + text + "\n");
        break;
    case REPORT_WARNING:
        say(stderr, "abic: warning: " + text + "\n");
        break;
    case REPORT_ERROR:
        say(stderr, "abic: " + text + "\n");
        break;
    case REPORT_MODULE:
        say(results_stream(), text);
        break;
    case REPORT_TEMPORARY:
        job.temporaries.push_back(text);
        break;
    case REPORT_DONE: {
        unsigned long long in = 0, out = 0;
        int ok = 0;
        // Expects three numbers, such as 1 51200 4096 for a success with its bytes in and out.
        // Anything shorter leaves done false, and finish reports the job as stopped.
        if (std::sscanf(text.c_str(), "%d %llu %llu", &ok, &in, &out) == 3) {
            job.done = true;
            job.outcome = job_outcome{ok == 1, in, out};
        }
        break;
    }
    default:
        break;
    }
}

// Does one successful read per call; the loop only repeats a read cut off by a signal. poll has
// already said that this pipe has something, so the other jobs are not held up. The end of the
// pipe, or a read error, finishes the job.
void batch::read_from(running_job &job)
{
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(job.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            finish(job);
            return;
        }
        job.pending.append(chunk, static_cast<size_t>(n));
        size_t newline;
        while ((newline = job.pending.find('\n')) != std::string::npos) {
            handle_line(job, job.pending.substr(0, newline));
            job.pending.erase(0, newline + 1);
        }
        return;  // back to poll: others may have something to say
    }
}

// Reaps the child before deleting its temporaries, so it can no longer write to them. The job
// stays in running_ with fd -1, because run is still going through that vector by index.
void batch::finish(running_job &job)
{
    close(job.fd);
    job.fd = -1;
    int status = 0;
    while (waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Temporaries that still exist belong to a conversion that did not get
    // as far as its rename.
    for (const std::string &path : job.temporaries)
        unlink(path.c_str());
    if (!job.done) {
        std::string why = WIFSIGNALED(status)
                              ? std::string("stopped by signal ") + std::to_string(WTERMSIG(status)) +
                                    " (" + strsignal(WTERMSIG(status)) + ")"
                              : "stopped without finishing";
        say(stderr, "abic: " + items_[job.item].input + ": the conversion " + why + "\n");
    } else if (job.outcome.ok) {
        converted_++;
        bytes_in_ += job.outcome.bytes_in;
        bytes_out_ += job.outcome.bytes_out;
    }
    finished_++;
    draw_progress();
}

// Signals all children before waiting for the first, so they wind down side by side. What they
// still had to say is dropped, except for the names of temporary files, which the deletion needs.
void batch::stop_everything()
{
    for (running_job &job : running_) {
        if (job.fd >= 0)
            kill(job.pid, SIGTERM);
    }
    for (running_job &job : running_) {
        if (job.fd < 0)
            continue;
        // Drain what it said (its temporary names above all), then reap.
        char chunk[4096];
        ssize_t n;
        while ((n = read(job.fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                job.pending.append(chunk, static_cast<size_t>(n));
        size_t newline;
        while ((newline = job.pending.find('\n')) != std::string::npos) {
            const std::string line = job.pending.substr(0, newline);
            job.pending.erase(0, newline + 1);
            if (!line.empty() && line[0] == REPORT_TEMPORARY)
                job.temporaries.push_back(unescape(line.substr(1)));
        }
        close(job.fd);
        job.fd = -1;
        while (waitpid(job.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        for (const std::string &path : job.temporaries)
            unlink(path.c_str());
    }
    running_.clear();
}

void batch::summarise(double seconds)
{
    const size_t failed = items_.size() - converted_;
    char ratio[32] = "";
    // A batch that wrote nothing gets no ratio; 51200 bytes in and 4096 out give 12.5:1.
    if (bytes_out_ > 0)
        std::snprintf(ratio, sizeof ratio, " (%.1f:1)",
                      static_cast<double>(bytes_in_) / static_cast<double>(bytes_out_));
    char line[256];
    std::snprintf(line, sizeof line,
                  "%zu file%s: %zu converted%s; %llu bytes in, %llu bytes out%s; %.2f s\n",
                  items_.size(), items_.size() == 1 ? "" : "s", converted_,
                  failed ? (", " + std::to_string(failed) + " failed").c_str() : "",
                  static_cast<unsigned long long>(bytes_in_),
                  static_cast<unsigned long long>(bytes_out_), ratio, seconds);
    say(results_stream(), line);
}

int batch::run(const conversion &convert)
{
    const auto started = std::chrono::steady_clock::now();
    catch_stop_signals();
    size_t next = 0;
    draw_progress();
    while ((next < items_.size() || !running_.empty()) && !stop_signal) {
        while (next < items_.size() && running_.size() < static_cast<size_t>(settings_.jobs)) {
            const size_t index = next++;
            if (!items_[index].refused.empty()) {
                finished_++;
                say(stderr, "abic: " + items_[index].refused + "\n");
            } else {
                start(index, convert);
            }
        }
        // Happens when the items just taken were all refused or failed to start; poll without
        // descriptors or a timeout would wait until a signal came.
        if (running_.empty())
            continue;
        std::vector<pollfd> watched;
        for (const running_job &job : running_)
            watched.push_back(pollfd{job.fd, POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0)
            continue;  // a signal: the loop condition decides
        // watched[i] belongs to running_[i], so nothing may be added or removed until this loop is
        // done; finished jobs are sifted out below. A child that closed its pipe can show up as
        // POLLHUP alone, hence the test for any event rather than POLLIN.
        for (size_t i = 0; i < watched.size(); i++) {
            if (watched[i].revents)
                read_from(running_[i]);
        }
        std::vector<running_job> still;
        for (running_job &job : running_)
            if (job.fd >= 0)
                still.push_back(std::move(job));
        running_ = std::move(still);
    }
    if (stop_signal) {
        stop_everything();
        if (progress_)
            std::fputs("\r\033[K", stderr);
        // With the original action back, raising the signal ends the tool the way the signal would
        // have, and the calling shell can see it. Only if that does not end the process is 1
        // returned.
        restore_stop_signals();
        raise(stop_signal);
        return 1;
    }
    if (progress_)
        std::fputs("\r\033[K", stderr);
    // Set before the summary, whose say would otherwise draw the progress line again after it.
    ended_ = true;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (settings_.verbosity == VERBOSE ||
        (settings_.verbosity == NORMAL && items_.size() > 1))
        summarise(seconds);
    return converted_ == items_.size() ? 0 : 1;
}

}  // namespace

int run_batch(const std::vector<batch_item> &items, const batch_settings &settings,
              const conversion &convert)
{
    batch runner(items, settings);
    return runner.run(convert);
}
