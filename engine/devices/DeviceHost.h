// What a device and its threads (registrator, reader, splitter, writer) need
// from the program around them: everything a line needs (they hand it on to
// their lines), and the waits of the device threads, the listening queue, the
// failed-device queue with the window told of a failure, and the settings the
// writer reads on every frame (attention signal, line hang-up time).
//
// The application object (CEngineApp) implements it; the device threads reach
// it only through this interface, so they never depend on the application.
#pragma once
#include <atomic>

#include "engine/devices/DeviceTiming.h"
#include "engine/devices/ErrorDevs.h"
#include "engine/devices/OnePlay.h"
#include "engine/lines/LineHost.h"
#include "engine/lines/LockedQueue.h"
#include "platform/WindowMsg.h"

class CDeviceHost : public CLineHost {
public:
    // The waits of the device threads new devices get.
    virtual DeviceTiming GetDeviceTiming() const = 0;
    // Blocks of the line being listened to (the splitter appends).
    virtual CLockedQueue<COnePlay>& ListenQueue() = 0;
    // Devices that failed (the writer appends), and the window told of it (0: none).
    virtual CLockedQueue<ErrorDevs>& FailedDevices() = 0;
    virtual HWND DeviceWindow() const = 0;
    // ТонМеждуКПВ: the attention signal while the ring-back tone is heard (0 none, 1, 2).
    virtual int AttentionTone() const = 0;
    // Время_отбоя_линии: line hang-up time in tenths of a second.
    virtual int LineHangupTime() const = 0;
};

// The host of devices that were given none: the installed application object.
CDeviceHost& InstalledDeviceHost();

// Line number being listened to (0 none): set by the line test dialog, read by
// every splitter thread.
extern std::atomic<int> g_SpyLine;
