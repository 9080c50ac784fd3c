// The request handler's test set-up: a data root (from the line rig) with the
// stand-in program in "Vessa_Express", fragment files whose samples tell them
// apart, and a loop that serves lines the way the registration window's
// timer does.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "TestUtil.h"
#include "engine/lines/LineConfig.h"
#include "engine/lines/PhoneLine.h"
#include "notify/request/ExternalRequestHandler.h"
#include "platform/CodePage.h"

namespace requesttest {

inline std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// A WAV file of 8-bit samples at 12000 a second.
inline std::string Wave(const std::string& samples) {
    return "RIFF" + Le32(36 + static_cast<uint32_t>(samples.size())) + "WAVE" + "fmt " + Le32(16) +
           std::string("\x01\x00\x01\x00\xE0\x2E\x00\x00\xE0\x2E\x00\x00\x01\x00\x08\x00", 16) + "data" +
           Le32(static_cast<uint32_t>(samples.size())) + samples;
}

// Puts the stand-in program into the data root's "Vessa_Express" folder.
inline std::string InstallStandIn(const std::string& root) {
    const std::string folder = root + "/Vessa_Express";
    std::filesystem::create_directories(folder);
    const std::string program = folder + "/Vessa_Express";
    std::filesystem::copy_file(STANDIN_EXE, program, std::filesystem::copy_options::overwrite_existing);
    ::chmod(program.c_str(), 0755);
    return folder;
}

// Serves the lines as the registration window's timer does (faster), until
// `done` holds or `timeoutMs` have passed; false on time-out.
inline bool ServeUntil(CExternalRequestHandler& handler, const std::vector<CPhoneLine*>& lines,
                       const std::function<bool()>& done, int timeoutMs = 20000, int periodMs = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        for (CPhoneLine* line : lines) handler.RunExternalSender(*line);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
    }
    return done();
}

// All of the day logs' text.
inline std::string Logs(const std::string& root) {
    std::string all;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(root + "/LOG", ec)) all += cp::Cp1251ToUtf8(testutil::ReadFile(e.path().string()));
    return all;
}

}  // namespace requesttest
