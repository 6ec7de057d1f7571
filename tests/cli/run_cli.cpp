/*
 * Runs the built command-line binary as a child process, with stdin, stdout and stderr redirected
 * to files in the given directory. While the child runs, it can hand the child's pid to a
 * callback, then it waits and returns the exit code and captured output. A death by signal is
 * reported as 128 plus the signal number, as a shell does.
 */
#include "run_cli.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_files.h"

namespace lilan::test {

Outcome RunCli(const std::vector<std::string>& args, const std::string& dir, const std::string& input,
               const std::function<void(pid_t)>& onStarted) {
    // The input goes to a file first so the child can open it as stdin; an empty input gives an
    // empty stdin.
    WriteFileBytes(dir + "/stdin", input);
    const std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
    const std::string binary = std::string(LILAN_BIN_DIR) + "/lilan-rank-cli";
    const std::string inPath = dir + "/stdin";
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), args.begin(), args.end());
    // Everything the child needs is made before fork: the test's server threads
    // may hold the allocator's lock, and the child would wait for it forever.
    std::vector<char*> raw;
    // raw points into argv's own strings, so argv must stay alive until execv; both live until the
    // function returns.
    for (std::string& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(binary.c_str(), raw.data());
        // Reached only if execv fails; _exit avoids running the parent's exit handlers and
        // flushing stdio buffers copied into the child.
        _exit(127);
    }
    // The callback runs while the child is alive, e.g. to kill it; waitpid afterwards reaps the
    // child either way.
    if (onStarted)
        onStarted(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadFileBytes(outPath).value_or("");
    outcome.err = ReadFileBytes(errPath).value_or("");
    return outcome;
}

} // namespace lilan::test
