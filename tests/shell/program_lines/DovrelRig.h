// The real Dovrel on simulated recorders, for the tests of what it keeps of
// every line and of every recording: a data root of its own with as many
// recorders as the test asks for (each known to the tables, each line set up
// by the test), the simulator with a model on every line the test uses, and
// the program started offscreen and unattended with a control folder. The
// program is a copy under a name of the test's own, so that its one-instance
// check counts only the copies this test starts.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DovrelSimRig.h"
#include "SpawnedProgram.h"
#include "TestUtil.h"
#include "engine/lines/PukHeader.h"
#include "fox/Fox.h"
#include "fox/FoxTestUtil.h"
#include "platform/PathResolver.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/qt/QtSettingsStore.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"
#include "sim/RecorderSim.h"
#include "sim/TelephoneLineModel.h"

namespace linesrig {

// A register row as the tests look at it.
struct SpeakRow {
    long channel = 0;
    long type = 0;
    long dlit = 0;
    long start = 0;
    std::string file;
    std::string number;
};

class DovrelRig : public testutil::DovrelSimRig {
protected:
    // The data root for `devices` recorders, all known to the tables; `line`
    // sets up each line's `lines` record (its number and the table on it).
    void Prepare(int devices, const std::function<void(int, CFoxTblLines&)>& line) {
        for (const char* d : {"LOG", "zvuk", "dbfs", "opovwave", "control", "settings", "report", "spisopov", "EXPOPOV"})
            std::filesystem::create_directories(root / d);
        ASSERT_TRUE(CreateRecorderTables(root / "dbfs"));
        for (int n = 1; n <= devices; ++n)
            ASSERT_EQ(AddRecorderDevice(root / "dbfs", txt::Format("SIM%05d", n), CRecorderSim::DeviceNameFor(n)), n);
        {
            CFoxTblLines lines;
            ASSERT_TRUE(lines.Open(root / "dbfs/lines.dbf"));
            for (int n = 1; n <= devices * 4; ++n) {
                ASSERT_TRUE(lines.Goto(n));
                ASSERT_TRUE(lines.Edit(-1));
                line(n, lines);
                ASSERT_TRUE(lines.Write());
            }
        }
        setenv("LR_SETTINGS_DIR", (root / "settings").c_str(), 1);
        {
            CQtSettingsStore winIni(WinIniFile());
            winIni.Set(kSettingsSection, "Размещение", "Пункт 128");
            winIni.Sync();
        }
        env = {{"QT_QPA_PLATFORM", "offscreen"},       {"LR_AUTO_ANSWER", "1"},
               {"LR_SETTINGS_DIR", root / "settings"}, {"LR_USBREC_DIR", root / "usbrec"},
               {"LR_CONTROL_DIR", root / "control"},   {"LR_TEXT_VIEWER", "true"}};
        dovrel = testutil::SpawnedProgram(testutil::CopyProgram(DOVREL_EXE, root.Path(), "tl128"), env,
                                          testutil::OutputMode::Append, 20);
    }
    // A line of incoming calls without caller numbers or warnings.
    static void IncomingLine(CFoxTblLines& lines) {
        lines.m_Type = 1;
        lines.m_Aon = false;
        lines.m_Antictc = 0;
    }
    // Starts the simulated recorders (line models set with Model() first).
    void StartSim(int devices, double speed) {
        CRecorderSim::Options options;
        options.folder = root / "usbrec";
        options.devices = devices;
        options.speed = speed;
        sim = std::make_unique<CRecorderSim>(options);
        for (const auto& [line, model] : models) sim->SetLineModel((line - 1) / 4, (line - 1) % 4 + 1, model);
        StartRecorders();
    }

    // Incoming lines on `devices` recorders, a telephone on each of `lines`,
    // and the recorders started in real time.
    void PrepareTelephones(int devices, const std::vector<int>& lines) {
        ASSERT_NO_FATAL_FAILURE(Prepare(devices, [](int, CFoxTblLines& l) { IncomingLine(l); }));
        for (int n : lines) {
            phones[n] = std::make_shared<CTelephoneLineModel>(static_cast<uint32_t>(n));
            models[n] = phones[n];
        }
        ASSERT_NO_FATAL_FAILURE(StartSim(devices, 1.0));
    }
    // A call answered after one ring, `speakMs` of conversation (line time), then hung up.
    void Call(int line, int speakMs) { phones[line]->Run(CLineScript().Ring(1, 400, 100).Lift().Speak(speakMs).HangUp()); }
    // Every tag of the register against its records, read while the program
    // may have it open (read-only: the check repairs nothing itself).
    std::string TagsDifference() const {
        CFoxTblSpeak speak("speak", UM_RDONLY);
        if (!speak.Open(root / "dbfs/speak.dbf", UM_RDONLY)) return "the register does not open";
        return foxtest::IndexDifference(speak, {&speak.m_tagAutodel, &speak.m_tagChanname, &speak.m_tagChannel,
                                                &speak.m_tagNumber, &speak.m_tagPlace, &speak.m_tagProdolg,
                                                &speak.m_tagSpektype, &speak.m_tagTimestart});
    }

    // Palomir, started by an operator, opens the register and ends normally.
    void PalomirOpens(const char* when) {
        SCOPED_TRACE(when);
        testutil::SpawnedProgram palomir(PALOMIR_EXE, {{"QT_QPA_PLATFORM", "offscreen"},
                                                       {"LR_AUTO_ANSWER", "1"},
                                                       {"LR_AUTOQUIT_MS", "300"},
                                                       {"LR_SETTINGS_DIR", root / "settings"}});
        EXPECT_EQ(palomir.Run({root.Path()}, root / "palomir.out", 60000), 0) << palomir.Output();
        EXPECT_EQ(palomir.Output().find("LIBFOX"), std::string::npos) << palomir.Output();
    }

    // Starts the program and waits until lines `lines` show "waiting" (0).
    void StartDovrel(const std::vector<int>& lines) {
        std::filesystem::remove(root / "control/lines.txt");
        ASSERT_TRUE(dovrel.Start({root.Path()}, root / "dovrel.out"));
        ASSERT_TRUE(LinesShow(lines, 0, kStartMs)) << Output();
    }
    void ExitDovrel() {
        testutil::ControlCommand(root / "control", "exit");
        EXPECT_EQ(dovrel.WaitExit(kStartMs), 0) << Output();
    }
    std::string Output() const { return testutil::ReadFile(root / "dovrel.out"); }

    // The shown status of every line, from the control folder's "lines.txt".
    std::map<int, int> Shown() const {
        std::map<int, int> out;
        std::istringstream in(testutil::ReadFile(root / "control/lines.txt"));
        for (std::string row; std::getline(in, row);) {
            const size_t tab = row.find('\t');
            if (tab == std::string::npos) continue;
            out[std::atoi(row.c_str())] = std::atoi(row.c_str() + tab + 1);
        }
        return out;
    }
    bool LinesShow(const std::vector<int>& lines, int status, int timeoutMs) {
        return testutil::WaitUntil(
            [&] {
                const auto shown = Shown();
                for (int n : lines)
                    if (!shown.count(n) || shown.at(n) != status) return false;
                return true;
            },
            timeoutMs, 50);
    }

    std::vector<SpeakRow> Rows(const std::string& table = "dbfs/speak.dbf") const {
        std::vector<SpeakRow> rows;
        CFoxTblSpeak speak("speak", UM_DELE | UM_RDONLY);
        if (!speak.Open(root / table, UM_DELE | UM_RDONLY)) return rows;
        for (bool on = speak.Rewind(); on && !speak.Eof(); on = speak.Next()) {
            SpeakRow r;
            r.channel = speak.m_Channel.GetLng();
            r.type = speak.m_Speektype.GetLng();
            r.dlit = speak.m_Dlit.GetLng();
            r.start = speak.m_Timestart.GetLng();
            r.file = speak.m_Filename.GetString();
            r.number = speak.m_Number.GetString();
            rows.push_back(r);
        }
        return rows;
    }
    // Every recording file in the day folders of "zvuk", relative to it ("day\name").
    std::vector<std::string> RecordingFiles() const {
        std::vector<std::string> out;
        for (const auto& day : std::filesystem::directory_iterator(root / "zvuk")) {
            if (!day.is_directory()) continue;
            for (const auto& f : std::filesystem::directory_iterator(day.path()))
                if (f.path().extension() == ".puk")
                    out.push_back(day.path().filename().string() + "\\" + f.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The header of a recording ("day\name" relative to "zvuk"); false when it has none.
    bool Header(const std::string& file, PukHeader& h) const {
        std::string full;
        if (!path::ResolveInside(root / "zvuk", file, full)) return false;
        std::ifstream in(full, std::ios::binary);  // the header alone: the tests look often
        return static_cast<bool>(in.read(reinterpret_cast<char*>(&h), sizeof h));
    }

    // Generous: the program and the simulator share a loaded machine with other tests.
    static constexpr int kStartMs = 120000;

    std::map<int, std::shared_ptr<ISimLineModel>> models;  // by line number
    std::map<int, std::shared_ptr<CTelephoneLineModel>> phones;  // by line number (PrepareTelephones)
};

}  // namespace linesrig
