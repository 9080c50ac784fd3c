// The files the lines play (answer files, hot-line greetings, prompts of the
// call script), read ahead of their use so that no line reads the disk while
// the device's line locks are held.
//
// A file is kept from its first mention (Want, when a device starts; or its
// first use) and read again by the store's thread whenever it changes on disk
// (looked at every 250 ms), so a replaced prompt plays within a moment. A file
// that does not open is kept as such and looked for again the same way.
//
// Until Start (a line driven without device threads), and after Stop, Get
// reads the file at once each time, as a plain read would.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CPlayFileStore {
public:
    struct File {
        bool opens = false;          // the file opened for reading
        std::vector<uint8_t> bytes;  // its bytes, at most kMaxBytes
    };
    using FilePtr = std::shared_ptr<const File>;

    static constexpr int kMaxBytes = 1940000;  // the longest file a line plays
    static constexpr int kRefreshMs = 250;

    CPlayFileStore();
    ~CPlayFileStore();
    CPlayFileStore(const CPlayFileStore&) = delete;
    CPlayFileStore& operator=(const CPlayFileStore&) = delete;

    void Start();
    void Stop();
    bool IsRunning() const;

    // Keeps `name` of the data-root folder `folder` ("opovwave", "EXT_DBF\wave")
    // from now on; read at once when it is new (call it outside any line's
    // lock). Nothing while the store does not run.
    void Want(const char* folder, const std::string& name);
    // The file as last read (never null). While the store runs, a kept file is
    // served from memory; a new one is read now and kept.
    FilePtr Get(const char* folder, const std::string& name);
    // Whether the store keeps `name` of `folder` (read at least once).
    bool Holds(const char* folder, const std::string& name) const;
    // Reads again every kept file that changed on disk (the store's thread calls it).
    void Refresh();

private:
    struct Stamp {
        bool exists = false;
        uint64_t dev = 0, ino = 0;
        int64_t size = 0, mtimeNs = 0;
        bool operator==(const Stamp& o) const {
            return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
        }
    };
    struct Entry {
        std::string folder;  // the data root's folder as the programs write it
        std::string name;
        Stamp stamp;
        FilePtr file;
    };

    static std::string KeyOf(const std::string& folder, const std::string& name);
    // Reads the file of `folder` and `name`, and the stamp it was read under.
    static FilePtr Read(const std::string& folder, const std::string& name, Stamp& stamp);
    static Stamp StampOf(const std::string& path);
    void Loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<std::string, Entry> m_Files;
    bool m_bRunning = false;
    bool m_bStop = false;
    std::thread m_thread;
};
