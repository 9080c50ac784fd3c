// Spoken messages from scripts: the cost of turning a script into samples.
//
// A script of 40 items (dates, times, sums, numbers and phrases, about 140
// fragments of 0.2 s each) is assembled into a line's play buffer of
// 2,000,000 bytes, over and over, from fragment files in a temporary data
// root (so from the page cache). Figures: time per message and per fragment,
// the message length, and the allocations of one message after the first
// (the 5,000,000-byte read buffer is made once; what remains are the file
// names of the fragments).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "AllocCounter.h"
#include "TestUtil.h"
#include "notify/scripts/MessageAssembler.h"
#include "notify/scripts/MessageScript.h"
#include "platform/DataRoot.h"

namespace {

std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

std::string Wave(int samples) {
    return "RIFF" + Le32(36 + samples) + "WAVE" + "fmt " + Le32(16) +
           std::string("\x01\x00\x01\x00\xE0\x2E\x00\x00\xE0\x2E\x00\x00\x01\x00\x08\x00", 16) + "data" +
           Le32(samples) + std::string(static_cast<size_t>(samples), static_cast<char>(130));
}

}  // namespace

int main() {
    testutil::TempDir root;
    std::filesystem::create_directories(root / "EXT_DBF/WAVE");
    std::filesystem::create_directories(root / "EXT_DBF/DIGITS");
    SetDataRoot(root.Root());

    std::string script = "OPV:\r\n";
    const char* items[] = {"FIL:privet", "DAT:31.12", "TIM:21.05", "SUM:2500000.01", "NUM:1234",
                           "FIL:summa",  "DAT:05.11", "TIM:14.30", "SUM:342.15",     "NUM:007"};
    for (int i = 0; i < 4; ++i)
        for (const char* item : items) script += std::string(item) + "\r\n";
    const std::string fragment = Wave(2400);
    std::set<std::string> made;
    for (const ScriptPiece& p : MessageScript::Pieces(script))
        if (made.insert(CMessageAssembler::PiecePath(p)).second) testutil::WriteFile(CMessageAssembler::PiecePath(p), fragment);
    const size_t fragments = MessageScript::Pieces(script).size();

    std::unique_ptr<uint8_t[]> buffer(new uint8_t[2000000]);
    int length = AssembleScriptMessage(script, buffer.get(), 2000000);  // the read buffer is made here
    g_allocations = 0;
    g_counting = true;
    length = AssembleScriptMessage(script, buffer.get(), 2000000);
    g_counting = false;
    const long allocations = g_allocations.load();

    const int rounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) length = AssembleScriptMessage(script, buffer.get(), 2000000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("message script: %zu fragments, %d bytes (%.1f s of sound)\n", fragments, length, length / 12000.0);
    std::printf("  assembly: %.3f ms a message, %.1f us a fragment\n", seconds / rounds * 1e3,
                seconds / rounds / static_cast<double>(fragments) * 1e6);
    std::printf("  allocations of one message after the first: %ld (%.1f a fragment; no sample buffer)\n", allocations,
                static_cast<double>(allocations) / static_cast<double>(fragments));
    SetDataRoot("");
    return 0;
}
