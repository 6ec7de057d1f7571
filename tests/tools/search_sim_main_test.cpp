/*
 * Starts the lilan-search-sim program as a child process and checks how it handles its command
 * line. Refused throttle options end it with exit code 2, and accepted ones make it print its
 * listening ports and then enforce the limit. SimProcess forks and execs the binary with its
 * standard output on a pipe. Line reads that output one line at a time, in the order it was
 * printed, and Exit collects the exit code. PortAfter turns the printed lines into ports, and
 * SearchStatus sends one search, directly or through a proxy port, and returns the HTTP status.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// lilan-search-sim as a child process with its standard output on a pipe.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        const std::string binary = std::string(LILAN_BIN_DIR) + "/lilan-search-sim";
        args.insert(args.begin(), binary);
        // Made before fork: the child must not allocate (another thread may
        // hold the allocator's lock).
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child's standard output becomes the pipe's write end, and both pipe descriptors
            // are then closed. Once the parent closes its copy too, the program is the only
            // writer, so fgets sees end of file when the program exits.
            dup2(fds[1], 1);
            const int quiet = open("/dev/null", O_WRONLY); // the usage text of refused options
            dup2(quiet, 2);
            close(fds[0]);
            close(fds[1]);
            execv(binary.c_str(), argv.data());
            // Reached only when execv fails; Exit then reports 127.
            _exit(127);
        }
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
    }
    ~SimProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_)
            fclose(out_);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The next line of standard output without its line end; empty at the end.
    std::string Line() {
        char buffer[256];
        // fgets keeps at most 255 bytes, so a longer line comes back in pieces over several calls.
        if (!out_ || !fgets(buffer, sizeof buffer, out_))
            return {};
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }
    // Sends signal (0: none) and waits up to 5 s for the exit code; -1 when it does not end.
    int Exit(int signal = 0) {
        if (signal)
            kill(pid_, signal);
        // 500 polls 10 ms apart make up the 5 s wait.
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A death by signal is reported as 128 plus the signal number, so a program killed
                // by SIGTERM gives 143.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    FILE* out_ = nullptr;
};

int PortAfter(const std::string& line, const std::string& head) {
    // A line with another prefix gives -1, so lines printed out of the expected order fail the
    // ASSERT_GT checks below.
    return line.starts_with(head) ? std::atoi(line.c_str() + head.size()) : -1;
}

int SearchStatus(int port, int proxyPort = 0) {
    httplib::Client client("127.0.0.1", port);
    if (proxyPort)
        client.set_proxy("127.0.0.1", proxyPort);
    const auto res = client.Get("/s?rn=20&word=python&pn=0");
    return res ? res->status : -1;
}

TEST(SearchSimCommand, RefusesBadThrottleOptions) {
    const std::vector<std::vector<std::string>> cases = {
        {"--penalty", "5"},
        {"--block-form", "redirect"},
        {"--limit", "5"},
        {"--limit", "0/60"},
        {"--limit", "5/60", "--penalty", "-1"},
        {"--limit", "5/60", "--block-form", "captcha"},
        {"--proxy-ports", "33"},
        {"--clock-scale", "0"},
        {"--clock-scale", "fast"},
    };
    for (const auto& args : cases) {
        SimProcess sim(args);
        EXPECT_EQ(sim.Exit(), 2) << args[0] << " " << args[1];
    }
}

TEST(SearchSimCommand, PrintsProxyPortsAndRunsTheLimitOnAScaledClock) {
    // 3600 s of the limit's clock pass in 2 s.
    SimProcess sim({"--limit", "1/3600", "--penalty", "3600", "--block-form", "redirect", "--proxy-ports", "2",
                    "--clock-scale", "1800"});
    const int port = PortAfter(sim.Line(), "listening on 127.0.0.1:");
    const int proxy1 = PortAfter(sim.Line(), "proxy1 on 127.0.0.1:");
    const int proxy2 = PortAfter(sim.Line(), "proxy2 on 127.0.0.1:");
    ASSERT_GT(port, 0);
    ASSERT_GT(proxy1, 0);
    ASSERT_GT(proxy2, 0);
    EXPECT_EQ(SearchStatus(port), 200);
    // With 1 search allowed per 3600 s, the second direct search is refused, and the redirect
    // block form answers it with 302. Each proxy port still gets 200 because it has its own
    // allowance.
    EXPECT_EQ(SearchStatus(port), 302);
    EXPECT_EQ(SearchStatus(port, proxy1), 200);
    EXPECT_EQ(SearchStatus(port, proxy2), 200);
    // Waiting 2.3 s outlasts both the scaled window and the scaled penalty, so the direct client
    // is served again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    EXPECT_EQ(SearchStatus(port), 200);
    EXPECT_EQ(sim.Exit(SIGTERM), 0);
}

} // namespace
