// What Dovrel's benchmarks run in: a Qt application (offscreen unless the
// environment says otherwise), settings in memory and message boxes answered
// by script. Finish() prints the boxes shown and lets the settings go.
#pragma once
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/MessageService.h"
#include "platform/Settings.h"

class CBenchShell {
public:
    CBenchShell(int& argc, char** argv) : m_qapp(Offscreen(argc), argv) {
        SetProfileStore(&m_settings);
        SetWinIniStore(&m_ini);
    }
    CBenchShell(const CBenchShell&) = delete;
    CBenchShell& operator=(const CBenchShell&) = delete;

    // The benchmark's exit code `rc`, once the boxes shown are printed.
    int Finish(int rc) {
        for (const auto& text : m_boxes.Texts()) std::printf("(message: %s)\n", text.c_str());
        SetProfileStore(nullptr);
        SetWinIniStore(nullptr);
        return rc;
    }

private:
    static int& Offscreen(int& argc) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return argc;
    }

    QApplication m_qapp;
    CMemorySettingsStore m_settings, m_ini;
    CScriptedMessageService m_boxes;
    CMessageServiceScope m_boxScope{&m_boxes};
};
