// Message, command and answer numbers shared by all three programs.
// Window and thread messages keep the numbers the programs have always used,
// so that a posted number means the same thing on every thread.
#pragma once
#include <cstdint>

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COMMAND = 0x0111;  // a command posted to a frame: wParam its number
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

// Dovrel's taskbar icon.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 1;

// Palomir's workers report to their dialogs.
constexpr UINT WM_WORKER_DONE = WM_USER + 102;
constexpr UINT WM_WORKER_COUNT = WM_USER + 103;

// From a grid header button to its grid.
constexpr UINT WM_BROWS_HEADER_CLICK = WM_USER + 122;

// TCP command server sockets to their owner.
constexpr UINT WM_SOCK_CONNECT = WM_USER + 235;
constexpr UINT WM_SOCK_CLOSED = WM_USER + 236;
constexpr UINT WM_SOCK_LINE = WM_USER + 237;
constexpr UINT WM_SOCK_ACCEPT = WM_USER + 238;

// Sound file players (thread messages).
constexpr UINT WM_PLAY_FILE = WM_USER + 301;
constexpr UINT WM_PLAY_STOP = WM_USER + 302;
constexpr UINT WM_PLAY_SET_PLAYER = WM_USER + 303;
constexpr UINT WM_PLAY_QUIT = WM_USER + 304;
constexpr UINT WM_PLAY_SEEK = WM_USER + 305;

// Disk cleaning.
constexpr UINT WM_START_CLEANING = WM_USER + 308;
constexpr UINT WM_CLEANING_DONE = WM_USER + 309;

// Line engine to the windows that started calls / own the devices.
constexpr UINT WM_CALL_RESULT = WM_USER + 320;
constexpr UINT WM_DEVICE_FAILED = WM_USER + 321;

// Sound-card recorder (thread messages); WM_REC_QUIT also closes and ends the WAV writer.
constexpr UINT WM_REC_START = WM_USER + 500;
constexpr UINT WM_REC_STOP = WM_USER + 501;
constexpr UINT WM_REC_SET_MONITOR = WM_USER + 502;
constexpr UINT WM_REC_QUIT = WM_USER + 503;
constexpr UINT WM_REC_SET_WRITER = WM_USER + 504;

// Sound-card player (thread messages).
constexpr UINT WM_WAVEOUT_OPEN = WM_USER + 600;
constexpr UINT WM_WAVEOUT_CLOSE = WM_USER + 601;
constexpr UINT WM_WAVEOUT_WRITE = WM_USER + 602;
constexpr UINT WM_WAVEOUT_QUIT = WM_USER + 603;
// Window message from the seeking file player to its owner at the end of a file
// (same number as WM_WAVEOUT_CLOSE, but it travels to a window, not a thread).
constexpr UINT WM_PLAY_END = WM_USER + 601;

// WAV file writer (thread messages).
constexpr UINT WM_WAVFILE_CREATE = WM_USER + 700;
constexpr UINT WM_WAVFILE_WRITE = WM_USER + 701;
constexpr UINT WM_WAVFILE_CLOSE = WM_USER + 702;

// From a grid list control to its notify window: 1-based column of a header click.
constexpr UINT WM_BROWSCTRL_COLUMNCLICK = WM_USER + 1022;

// View commands of Dovrel's main frame (views 1 to 7).
constexpr UINT ID_VIEW_REGISTRATOR = 32803;
constexpr UINT ID_VIEW_OPOVESH = 32802;
constexpr UINT ID_VIEW_ABONENTS = 32807;
constexpr UINT ID_VIEW_OPOVLISTS = 32808;
constexpr UINT ID_VIEW_OPOVSTART = 32821;
constexpr UINT ID_VIEW_EXTOPOV = 32835;
constexpr UINT ID_VIEW_AUTOOPOV = 32897;
// "Дистанционный запуск оповещения" (the registration window and the start form).
constexpr UINT ID_REMOTE_START = 32874;

// Message box styles and answers.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
