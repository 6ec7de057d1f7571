/*
 * Runs the tool's check and nav commands as a child process against a local search simulator, then
 * checks the exit code, the stderr text and the bytes written. BatchTest sets the simulator's
 * rankings in SetUp and starts it only on the first Host() call, so a test can still change config
 * before then. Each test also gets a temporary directory for the files the tool reads and writes.
 * The cases cover the output format under each option, list encodings, argument and file errors,
 * proxy files, a failed write and interrupts.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "run_cli.h"
#include "search_simulator.h"
#include "support/gbk.h"
#include "support/temp_files.h"

namespace lilan {
namespace {

using test::Gbk;
using test::Outcome;
using test::RunCli;

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Searching the address itself finds a.example first, which the expected outputs read as
        // indexed (已收录). alpha ranks a.example 3rd, and beta has no entry, so beta falls outside
        // the range (-1).
        config.rankings["http://a.example"].push_back({1, "a.example", sim::ShowAs::Shown, ""});
        config.rankings["alpha"].push_back({3, "a.example", sim::ShowAs::Shown, ""});
        // The address search for b.example returns nothing, so with --inclusion-only its row reads
        // 未收录.
        config.emptyWords.insert("http://b.example");
    }
    std::string Host() {
        // The simulator is started once and reused. A test that changes config must do so before
        // its first Host() call, as ProxyFileNamesOneProxyALine and InterruptKeepsEveryRow do.
        if (!server) {
            server = std::make_unique<sim::SearchSimulator>(config);
            port = server->Start();
        }
        return "127.0.0.1:" + std::to_string(port);
    }
    std::string Path(const std::string& name) const { return dir.Path() + "/" + name; }

    sim::SimConfig config;
    std::unique_ptr<sim::SearchSimulator> server;
    int port = 0;
    test::TempDir dir;
};

TEST_F(BatchTest, ChecksEveryRowAndWritesTheListFormat) {
    test::WriteFileBytes(Path("list.txt"), Gbk("alpha beta,a.example\r\n,b.example,旧\r\n"));
    struct Case {
        std::vector<std::string> options;
        std::string expected;
    };
    // alpha is 3rd and beta is out of range, giving (alpha)第3位 (beta)超出范围 as text and 3 -1 as
    // numbers. --ranked-only drops the -1 entry, and with --inclusion-only it drops the row whose
    // address is not indexed. The keywordless row keeps 旧 unless the inclusion check rewrites it.
    const Case cases[] = {
        {{}, Gbk("alpha beta,http://a.example,(alpha)第3位 (beta)超出范围\r\n,http://b.example,旧\r\n")},
        {{"--numeric"}, Gbk("alpha beta,http://a.example,3 -1\r\n,http://b.example,旧\r\n")},
        {{"--numeric", "--ranked-only"}, Gbk("alpha beta,http://a.example,3\r\n,http://b.example,旧\r\n")},
        {{"--inclusion-only"}, Gbk("alpha beta,http://a.example,已收录\r\n,http://b.example,未收录\r\n")},
        {{"--inclusion-only", "--ranked-only"}, Gbk("alpha beta,http://a.example,已收录\r\n")},
    };
    for (const Case& c : cases) {
        // --interval 0 so the cases do not wait between searches. Every case rewrites the same
        // out.txt.
        std::vector<std::string> args = {"check", "--host", Host(), "--interval", "0", "--quiet"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {Path("list.txt"), "-o", Path("out.txt")});
        const Outcome outcome = RunCli(args, dir.Path());
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        const auto writtenBytes = test::ReadFileBytes(Path("out.txt"));
        ASSERT_TRUE(writtenBytes);
        const std::string written = *writtenBytes;
        EXPECT_EQ(test::Utf8(written), test::Utf8(c.expected));
    }
}

TEST_F(BatchTest, StandardStreamsAndUtf8) {
    // The list "-" is read from standard input and ends its line in LF. The output line ends in
    // CRLF and does not repeat the three leading bytes. 甲 has no ranking, so it reads -1, and
    // alpha reads 3, in keyword order.
    const Outcome outcome =
        RunCli({"check", "--host", Host(), "--interval", "0", "--numeric", "--encoding", "utf-8", "-"}, dir.Path(),
               "\xEF\xBB\xBF"
               "甲 alpha,a.example\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "甲 alpha,http://a.example,-1 3\r\n");
    // Without --quiet, stderr carries a progress line of the form [row/total] address.
    EXPECT_NE(outcome.err.find("[1/1] http://a.example"), std::string::npos) << outcome.err; // progress line
}

TEST_F(BatchTest, UsageAndFileErrors) {
    test::WriteFileBytes(Path("list.txt"), "alpha,a.example\r\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string errPart;
    };
    // Usage errors exit 2: an unknown option, command or encoding, no list, or a bad --pages or
    // --host value. A file that cannot be opened exits 1, and --help exits 0. The empty errPart of
    // --help matches any stderr.
    const Case cases[] = {
        {{"check", "--bogus", Path("list.txt")}, 2, "usage:"},
        {{"check"}, 2, "usage:"},
        {{"check", "--encoding", "latin1", Path("list.txt")}, 2, "usage:"},
        {{"check", "--pages", "0", Path("list.txt")}, 2, "--pages"},
        {{"check", "--pages", "abc", Path("list.txt")}, 2, "--pages"},
        {{"check", "--pages", "2x", Path("list.txt")}, 2, "--pages"},
        {{"check", "--host", "ftp://127.0.0.1", Path("list.txt")}, 2, "--host"},
        {{"check", "--host", "127.0.0.1/s", Path("list.txt")}, 2, "--host"},
        {{"check", "--host", "127.0.0.1:x", Path("list.txt")}, 2, "--host"},
        {{"frobnicate"}, 2, "usage:"},
        {{"nav", Path("list.txt")}, 2, "usage:"},
        {{"check", Path("missing.txt")}, 1, "missing.txt"},
        {{"check", Path("list.txt"), "-o", Path("no/such/dir/out.txt")}, 1, "no/such/dir/out.txt"},
        {{"--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunCli(c.args, dir.Path());
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.args[0];
        EXPECT_NE(outcome.err.find(c.errPart), std::string::npos) << outcome.err;
    }
}

TEST_F(BatchTest, ProxyFileNamesOneProxyALine) {
    // Two proxy ports must be set before Host() starts the simulator.
    config.proxyPorts = 2;
    const std::string host = Host();
    const std::vector<int> ports = server->ProxyPorts();
    ASSERT_EQ(ports.size(), 2u);
    const std::string first = "127.0.0.1:" + std::to_string(ports[0]), second = "127.0.0.1:" + std::to_string(ports[1]);
    test::WriteFileBytes(Path("list.txt"), "alpha,a.example\r\nalpha,a.example\r\n");
    // Blank lines, whitespace-only lines and the # line name no proxy. The second entry carries a
    // user and a password after commas.
    test::WriteFileBytes(Path("proxies.txt"), "\r\n" + first + "\r\n\n   \n# spare\n" + second + ",user,secret\n\n");
    const Outcome outcome = RunCli({"check", "--host", host, "--interval", "0", "--numeric", "--proxy-file",
                                    Path("proxies.txt"), Path("list.txt"), "-o", Path("out.txt")},
                                   dir.Path());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(test::ReadFileBytes(Path("out.txt")).value_or(""),
              "alpha,http://a.example,3\r\nalpha,http://a.example,3\r\n");
    // Every search went through a proxy of the file, none straight.
    int throughProxies = 0;
    // The direct client counts searches that reached the simulator without going through a proxy.
    for (const sim::ClientStats& client : server->Stats()) {
        if (client.client == "direct")
            EXPECT_EQ(client.searches, 0);
        else
            throughProxies += client.searches;
    }
    EXPECT_GT(throughProxies, 0);
    // The progress lines name both proxies and no password.
    EXPECT_NE(outcome.err.find(first + " "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(second + " "), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("secret"), std::string::npos) << outcome.err;
}

TEST_F(BatchTest, AProxyFileThatCannotBeReadOrNamesNoProxyIsRefusedBeforeAnyRequest) {
    test::WriteFileBytes(Path("list.txt"), "alpha,a.example\r\n");
    test::WriteFileBytes(Path("blank.txt"), "\r\n \n# none yet\n\n");
    struct Case {
        std::string file;
        std::string errPart;
    };
    // The three cases are a missing file, a directory and a file of only blanks and a comment. The
    // first two print the system error after the path. All three exit 2, unlike the exit 1 for a
    // list that cannot be read.
    const Case cases[] = {
        {Path("missing.txt"), Path("missing.txt") + ": No such file or directory"},
        {dir.Path(), dir.Path() + ": "},
        {Path("blank.txt"), Path("blank.txt") + " names no proxy"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunCli(
            {"check", "--host", Host(), "--proxy-file", c.file, Path("list.txt"), "-o", Path("out.txt")}, dir.Path());
        EXPECT_EQ(outcome.exitCode, 2) << c.file;
        EXPECT_NE(outcome.err.find(c.errPart), std::string::npos) << outcome.err;
    }
    // Host() ran in the loop, so the simulator exists. Zero requests shows the proxy file is
    // checked before any search, and no output file is created.
    EXPECT_EQ(server->RequestCount(), 0);
    EXPECT_FALSE(test::ReadFileBytes(Path("out.txt")));
}

TEST_F(BatchTest, HostWithItsScheme) {
    test::WriteFileBytes(Path("list.txt"), "alpha,a.example\r\n");
    const Outcome outcome = RunCli({"check", "--host", "http://" + Host(), "--interval", "0", "--numeric", "--quiet",
                                    Path("list.txt"), "-o", Path("out.txt")},
                                   dir.Path());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(test::ReadFileBytes(Path("out.txt")).value_or(""), "alpha,http://a.example,3\r\n");
}

TEST_F(BatchTest, ListEncodingIsFoundAndTheOutputFollowsIt) {
    struct Case {
        const char* name;
        std::string list;
        std::vector<std::string> options;
        std::string out;
    };
    // Output follows the list's encoding. UTF-8 and UTF-16 lists both give UTF-8 output, while a
    // code page 936 list, found or forced, gives code page 936 output.
    const std::string utf8Out = "甲 alpha,http://a.example,-1 3\r\n";
    // The explicit length 36 keeps the zero bytes, which a plain C string would cut off at the
    // first one.
    const Case cases[] = {
        {"UTF-8 without a mark", "甲 alpha,a.example\n", {}, utf8Out},
        {"UTF-16 LE", std::string("\xFF\xFE\x32\x75 \0a\0l\0p\0h\0a\0,\0a\0.\0e\0x\0a\0m\0p\0l\0e\0", 36), {}, utf8Out},
        {"code page 936", Gbk("甲 alpha,a.example\n"), {}, Gbk(utf8Out)},
        {"forced code page 936", Gbk("甲 alpha,a.example\n"), {"--encoding", "gbk"}, Gbk(utf8Out)},
        {"forced UTF-8", "甲 alpha,a.example\n", {"--encoding", "utf-8"}, utf8Out},
    };
    for (const Case& c : cases) {
        test::WriteFileBytes(Path("list.txt"), c.list);
        std::vector<std::string> args = {"check", "--host", Host(), "--interval", "0", "--numeric", "--quiet"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // There is no -o, so the result is read from standard output.
        args.push_back(Path("list.txt"));
        const Outcome outcome = RunCli(args, dir.Path());
        EXPECT_EQ(outcome.exitCode, 0) << c.name << outcome.err;
        EXPECT_EQ(outcome.out, c.out) << c.name;
    }
}

TEST_F(BatchTest, BadFilesAreRefusedBeforeAnyRequest) {
    test::WriteFileBytes(Path("list.txt"), "alpha,a.example\r\n");
    // The fifo and /dev/zero are not regular files, and folder is a directory. Both the list and
    // the -o target are checked, and each case exits 1 with the message after the path.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> args;
        std::string errPart;
    };
    const Case cases[] = {
        {{Path("folder")}, "folder: Is a directory"},
        {{Path("fifo")}, "fifo: not a regular file"},
        {{"/dev/zero"}, "/dev/zero: not a regular file"},
        {{Path("missing.txt")}, "missing.txt: No such file or directory"},
        {{Path("list.txt"), "-o", Path("folder")}, "folder: Is a directory"},
        {{Path("list.txt"), "-o", Path("no/out.txt")}, "no/out.txt: No such file or directory"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"check", "--host", Host(), "--interval", "0", "--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome outcome = RunCli(args, dir.Path());
        EXPECT_EQ(outcome.exitCode, 1) << c.errPart;
        EXPECT_NE(outcome.err.find(c.errPart), std::string::npos) << outcome.err;
    }
    // No case reached the simulator, so files are checked before the first search.
    EXPECT_EQ(server->RequestCount(), 0);
}

TEST_F(BatchTest, AFailedWriteKeepsTheOldOutput) {
    std::string list;
    // 40 lines of about 226 bytes each (200 k's, the address and a result) make an output of over
    // 9000 bytes. That is past the 4096-byte limit below, while the old 3000-byte file fits under
    // it.
    for (int i = 0; i < 40; ++i)
        list += std::string(200, 'k') + ",a.example\r\n";
    test::WriteFileBytes(Path("list.txt"), list);
    const std::string old(3000, 'o');
    test::WriteFileBytes(Path("out.txt"), old);
    const std::string host = Host();
    Outcome outcome;
    {
        // The limit is scoped to this block, so it covers only this run and not the checks that
        // follow.
        test::FileSizeLimit full(4096); // the disk fills up while the result is written
        outcome = RunCli({"check", "--host", host, "--interval", "0", "--inclusion-only", "--quiet", Path("list.txt"),
                          "-o", Path("out.txt")},
                         dir.Path());
    }
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("out.txt: File too large"), std::string::npos) << outcome.err;
    EXPECT_EQ(test::ReadFileBytes(Path("out.txt")), old);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // stderr, stdin and stdout are the files RunCli keeps in the working directory. Any other name
    // would be left over from the failed write.
    EXPECT_EQ(names, (std::vector<std::string>{"list.txt", "out.txt", "stderr", "stdin", "stdout"}))
        << "no temporary file left";
}

TEST_F(BatchTest, InterruptKeepsEveryRow) {
    std::string list;
    for (int i = 0; i < 20; ++i)
        list += "alpha,a.example\r\n";
    test::WriteFileBytes(Path("list.txt"), list);
    // Slow answers, so the run cannot end on its own before the interrupt lands.
    config.delayMs = 100;
    Host();
    const Outcome outcome = RunCli(
        {"check", "--host", Host(), "--interval", "0", "--numeric", "--quiet", Path("list.txt"), "-o", Path("out.txt")},
        dir.Path(), {}, [&](pid_t pid) {
            // Interrupt once the second row's inclusion search has been asked for.
            for (int i = 0; i < 500 && server->RequestCount() < 3; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The wait gives up after 500 tries of 10 ms, so SIGINT is sent within about 5 s even
            // if the count never reaches 3.
            kill(pid, SIGINT);
        });
    // 130 is 128 plus SIGINT's number 2, the usual status for a run ended by Ctrl-C.
    EXPECT_EQ(outcome.exitCode, 130) << outcome.err;
    const auto writtenBytes = test::ReadFileBytes(Path("out.txt"));
    ASSERT_TRUE(writtenBytes);
    const std::string written = *writtenBytes;
    const auto lines = static_cast<int>(std::count(written.begin(), written.end(), '\n'));
    EXPECT_EQ(lines, 20); // every row is written, checked or not
    // The first row finished before the interrupt. The 26 bytes are exactly its line, with alpha
    // at 3.
    EXPECT_EQ(written.substr(0, 26), "alpha,http://a.example,3\r\n");
    // Fewer than 20 requests shows the run stopped well before it could finish on its own.
    EXPECT_LT(server->RequestCount(), 20);
}

// Ctrl-C ends the run within moments even in a long pause or against a host
// that never answers; finished rows are written, the interrupted one keeps
// its old result, and a second Ctrl-C loses nothing.
TEST_F(BatchTest, InterruptEndsPausesAndSilentRequestsAtOnce) {
    // beta's searches stall for 600000 ms, ten minutes, so those runs end only through the
    // interrupt.
    config.wordFaults["beta"] = sim::Fault::Stall;
    config.stallMs = 600000;
    struct Case {
        const char* name;
        std::string interval;
        std::string waitFor; // a request that shows where the run stands
        int interrupts;
        std::string expected;
    };
    // In the long pause, the interrupt lands between alpha's searches, so both rows keep old. In
    // the other two cases, alpha finished at 3 and beta, whose search never answers, keeps old.
    const Case cases[] = {
        {"long pause", "600000", "word=http", 1, "alpha,http://a.example,old\r\nbeta,http://a.example,old\r\n"},
        {"silent host", "0", "word=beta", 1, "alpha,http://a.example,3\r\nbeta,http://a.example,old\r\n"},
        {"second Ctrl-C", "0", "word=beta", 2, "alpha,http://a.example,3\r\nbeta,http://a.example,old\r\n"},
    };
    test::WriteFileBytes(Path("list.txt"), "alpha,a.example,old\r\nbeta,a.example,old\r\n");
    Host();
    for (const Case& c : cases) {
        // Clears the log so that waitFor matches only this case's requests.
        server->ClearRequestLog();
        std::chrono::steady_clock::time_point interruptedAt{};
        const Outcome outcome = RunCli({"check", "--host", Host(), "--interval", c.interval, "--numeric", "--quiet",
                                        Path("list.txt"), "-o", Path("out.txt")},
                                       dir.Path(), {}, [&](pid_t pid) {
                                           auto asked = [&] {
                                               const auto log = server->RequestLog();
                                               return std::any_of(log.begin(), log.end(), [&](const std::string& r) {
                                                   return r.find(c.waitFor) != std::string::npos;
                                               });
                                           };
                                           // Waits up to 5 s for the marker request, then 100 ms
                                           // more so the run is inside the pause or the stalled
                                           // request.
                                           for (int i = 0; i < 500 && !asked(); ++i)
                                               std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                           std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                           // The 5 s limit checked below counts from just before
                                           // the first SIGINT.
                                           interruptedAt = std::chrono::steady_clock::now();
                                           // The last case sends SIGINT twice, 20 ms apart, and
                                           // must end with the same status and rows.
                                           for (int i = 0; i < c.interrupts; ++i) {
                                               kill(pid, SIGINT);
                                               std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                           }
                                       });
        EXPECT_LT(std::chrono::steady_clock::now() - interruptedAt, std::chrono::seconds(5)) << c.name;
        EXPECT_EQ(outcome.exitCode, 130) << c.name << outcome.err;
        EXPECT_EQ(test::ReadFileBytes(Path("out.txt")).value_or(""), c.expected) << c.name;
    }
}

TEST_F(BatchTest, NavigationPage) {
    // The third field holds numeric results: 3 for 红茶 and -1 for 绿茶. With --unranked-only, only 绿茶
    // becomes a link, and --new-window adds target="_blank".
    test::WriteFileBytes(Path("list.txt"), Gbk("红茶 绿茶,a.example,3 -1\r\n"));
    const Outcome outcome =
        RunCli({"nav", "--new-window", "--unranked-only", Path("list.txt"), "-o", Path("links.htm")}, dir.Path());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    const auto pageBytes = test::ReadFileBytes(Path("links.htm"));
    ASSERT_TRUE(pageBytes);
    const std::string page = *pageBytes;
    // The page title here matches the output name links.htm without its extension.
    EXPECT_NE(page.find("<title>links</title>"), std::string::npos);
    EXPECT_NE(page.find(Gbk("<ul><a href=\"http://a.example\" target=\"_blank\">绿茶</a></ul>")), std::string::npos);
}

} // namespace
} // namespace lilan
