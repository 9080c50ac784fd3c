// The job side of the TCP server for tests of its sockets: no job runs, a start
// only moves the job state to 1, a stop back to 0 (counted).
#pragma once
#include <string>

#include "notify/tcp/Opv739Protocol.h"

namespace tcptest {

class CIdleHost : public IOpv739Host {
public:
    int JobState() const override { return state; }
    void RequestStart(int) override { state = 1; }
    void StopCurrent() override {
        ++stops;
        state = 0;
    }
    std::string Catalogue() override { return "Список \t     1\r"; }
    void StartAllSirens(int, int, const std::string&) override {}
    int state = 0;
    int stops = 0;
};

}  // namespace tcptest
