// Helpers of the table engine's tests: the fixture manifests, raw file access
// and the walk through an order.
#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "fox/FoxLocate.h"
#include "platform/Text.h"

namespace foxtest {

// The record numbers of an order, first to last.
inline std::vector<long> Walk(CFoxLocate& order) {
    std::vector<long> out;
    for (bool on = order.Rewind(); on; on = order.Next()) out.push_back(order.RecNo());
    return out;
}

// One table of the reference fixtures, as its manifest describes it.
struct Manifest {
    struct Field {
        std::string name;
        char type = 'C';
        int width = 0, decimals = 0;
    };
    struct Record {
        long recno = 0;
        bool deleted = false;
        std::vector<std::string> values;
    };
    struct Tag {
        int number = 0;
        std::string name, keyExpr, forExpr;
        int keyLen = 0;
        char keyType = 'C';
        bool descending = false;
        long keys = 0;
        std::vector<long> order;
    };
    std::string name, codePage;
    long recordCount = 0;
    std::vector<Field> fields;
    std::vector<Record> records;
    std::vector<Tag> tags;

    std::string FieldSpec() const {
        std::string s;
        for (const Field& f : fields) {
            if (!s.empty()) s += ",";
            s += txt::Format("%s:%c:%d:%d", txt::MakeLower(f.name).c_str(), f.type, f.width, f.decimals);
        }
        return s;
    }
};

inline std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t b = 0;
    for (;;) {
        size_t e = line.find('\t', b);
        parts.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) break;
        b = e + 1;
    }
    return parts;
}

inline bool LoadManifest(const std::string& path, Manifest& m) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    std::map<std::string, size_t> tagByName;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> p = SplitTabs(line);
        if (p[0] == "table") {
            m.name = p[1];
            m.codePage = p[2];
            m.recordCount = std::stol(p[3]);
        } else if (p[0] == "field") {
            m.fields.push_back({p[2], p[3][0], std::stoi(p[4]), std::stoi(p[5])});
        } else if (p[0] == "rec") {
            Manifest::Record r;
            r.recno = std::stol(p[1]);
            r.deleted = p[2] == "T";
            for (size_t i = 3; i < p.size(); ++i) r.values.push_back(Unescape(p[i]));
            r.values.resize(m.fields.size());
            m.records.push_back(r);
        } else if (p[0] == "tag") {
            Manifest::Tag t;
            t.number = std::stoi(p[1]);
            t.name = p[2];
            t.keyExpr = Unescape(p[3]);
            t.forExpr = Unescape(p[4]);
            t.keyLen = std::stoi(p[5]);
            t.keyType = p[6][0];
            t.descending = p[7] == "D";
            t.keys = std::stol(p[9]);
            tagByName[t.name] = m.tags.size();
            m.tags.push_back(t);
        } else if (p[0] == "order") {
            auto it = tagByName.find(p[1]);
            if (it == tagByName.end()) return false;
            for (size_t i = 2; i < p.size(); ++i) m.tags[it->second].order.push_back(std::stol(p[i]));
        }
    }
    return !m.name.empty();
}

// The reference tables: tests/data/foxpro, or $FOXPRO_FIXTURES when set.
inline std::string FixtureDir() { return testutil::TestDataDir("FOXPRO_FIXTURES", "foxpro"); }

}  // namespace foxtest
