// A stand-in for the outside request program, for the request handler's
// tests. Run in its folder, it notes how it was called in "calls.txt" (the
// argument count, each argument on a line of its own, its working folder and
// when it began and ended), then writes "Vessa_Express.res" from the template
// "answer.txt" ({n} and {p} become the values of "/p:n=" and "/p:p="): the
// first half, a pause of "delay_ms.txt" milliseconds, the rest. Without
// "answer.txt" it ends without a result; with "hang.txt" it notes its process
// number in "pid.txt" and never ends.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

long long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool ReadAll(const char* name, std::string& out) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

}  // namespace

int main(int argc, char** argv) {
    const long long began = NowMs();
    std::string n, p;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("/p:n=", 0) == 0) n = a.substr(5);
        if (a.rfind("/p:p=", 0) == 0) p = a.substr(5);
    }
    std::string unused;
    if (ReadAll("hang.txt", unused)) {
        // Whole or not at all: a test reads it the moment the name appears.
        std::ofstream("pid.tmp") << getpid() << "\n";
        std::rename("pid.tmp", "pid.txt");
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::string delayText;
    const int delayMs = ReadAll("delay_ms.txt", delayText) ? std::stoi(delayText) : 0;
    std::string answer;
    if (ReadAll("answer.txt", answer)) {
        ReplaceAll(answer, "{n}", n);
        ReplaceAll(answer, "{p}", p);
        std::ofstream out("Vessa_Express.res", std::ios::binary);
        const size_t half = answer.size() / 2;
        out.write(answer.data(), static_cast<std::streamsize>(half));
        out.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        out.write(answer.data() + half, static_cast<std::streamsize>(answer.size() - half));
    }
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    std::ofstream calls("calls.txt", std::ios::app);
    calls << "argc=" << argc - 1 << "\n";
    for (int i = 1; i < argc; ++i) calls << "arg=" << argv[i] << "\n";
    calls << "cwd=" << cwd << "\n";
    calls << "began=" << began << "\nended=" << NowMs() << "\n";
    return 0;
}
