/*
 * Maps program paths, which may use backslashes and differ in case from the disk, onto real Linux
 * paths, and checks that names stay inside a folder. Resolve walks the components, keeping each
 * that exists as written and otherwise taking a case-insensitive match from the disk, until one
 * has no match; the rest is kept as given. ResolveInside first rejects unsafe components, then
 * resolves and canonicalises folder and target through their deepest existing prefix, so links are
 * followed and names not yet created still compare. IsSameOrInside does the same, also folding the
 * unresolved tail lexically.
 */
#include "platform/PathResolver.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/Text.h"

namespace path {

namespace {

// lstat, so a link that leads nowhere still exists as a name.
bool Exists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

std::vector<std::string> Components(std::string_view p) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : p) {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    std::vector<std::string> trimmed;
    for (auto& c : out) {
        std::string t = txt::TrimRight(c, " ");
        if (!t.empty()) trimmed.push_back(t);
    }
    return trimmed;
}

// The entry of `dir` that matches `name` without regard to case, or "".
std::string FindNoCase(const std::string& dir, const std::string& name) {
    // An empty dir means the current folder, for the first part of a relative path.
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::vector<std::string> matches;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (txt::EqualsNoCase(n, name)) matches.push_back(n);
    }
    closedir(d);
    if (matches.empty()) return {};
    // Sorting picks the byte-wise smallest of names differing only in case, so the choice does not
    // depend on readdir order.
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

std::string Canonical(const std::string& p) {
    char buf[PATH_MAX];
    // realpath needs the whole path to exist; any failure yields an empty string.
    if (realpath(p.c_str(), buf)) return buf;
    return {};
}

// The canonical form of the deepest existing prefix of `p`, with the rest appended.
std::string CanonicalPrefix(const std::string& p) {
    std::vector<std::string> comps = Components(p);
    bool absolute = !p.empty() && p[0] == '/';
    // Tries the whole path first, then ever shorter prefixes down to none ("/" or "."); the first
    // that canonicalises gets the remaining components appended as they are. For /data/new/x where
    // only /data exists, keep goes 3, 2, 1 and gives realpath("/data") + "/new/x".
    for (size_t keep = comps.size() + 1; keep-- > 0;) {
        std::string prefix = absolute ? "/" : "";
        for (size_t i = 0; i < keep; ++i) prefix = Join(prefix, comps[i]);
        if (prefix.empty()) prefix = ".";
        std::string canon = Canonical(prefix);
        if (canon.empty()) continue;
        for (size_t i = keep; i < comps.size(); ++i) canon = Join(canon, comps[i]);
        return canon;
    }
    return p;
}

// Whether the canonical `target` lies inside the canonical `base` (or is it, with `same`).
bool Within(const std::string& base, const std::string& target, bool same) {
    if (base.empty() || target.empty()) return false;
    if (target == base) return same;
    // A slash is appended to the base so that /data/ab is not taken as inside /data/a.
    const std::string prefix = base.back() == '/' ? base : base + "/";
    return target.compare(0, prefix.size(), prefix) == 0;
}

// The canonical form of a path whose last names may not exist yet: the
// existing part with its links followed, the rest taken lexically.
std::string CanonicalNormal(const std::string& p) {
    // lexically_normal folds the "." and ".." left in the unresolved tail, and trailing slashes
    // are stripped so equal folders compare equal.
    std::string out = std::filesystem::path(CanonicalPrefix(p)).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

bool IsSameOrInside(std::string_view folder, std::string_view p) {
    if (folder.empty() || p.empty()) return false;
    // Both paths are case-resolved first, so a folder written in another case still matches.
    return Within(CanonicalNormal(Resolve(folder)), CanonicalNormal(Resolve(p)), true);
}

std::string Join(std::string_view a, std::string_view b) {
    // Only a's trailing slash and b's leading slashes are looked at; an empty a returns b
    // unchanged, leading slash and all.
    if (a.empty()) return std::string(b);
    std::string out(a);
    if (out.back() != '/') out.push_back('/');
    size_t i = 0;
    while (i < b.size() && b[i] == '/') ++i;
    out.append(b.substr(i));
    return out;
}

std::string Resolve(std::string_view programPath) {
    if (programPath.empty()) return {};
    bool absolute = programPath[0] == '/' || programPath[0] == '\\';
    char last = programPath.back();
    bool trailing = last == '/' || last == '\\';
    std::vector<std::string> comps = Components(programPath);

    std::string cur = absolute ? "/" : "";
    bool matching = true;
    for (const auto& c : comps) {
        std::string name = c;
        // After a component finds no match the rest is appended as written, since nothing under a
        // missing folder can be listed; "." and ".." are never looked up.
        if (matching && c != "." && c != "..") {
            std::string exact = Join(cur, c);
            // For a relative path's first part cur is empty, so the bare name is tested.
            if (!Exists(cur.empty() ? c : exact)) {
                std::string found = FindNoCase(cur, c);
                if (found.empty())
                    matching = false;
                else
                    name = found;
            }
        }
        cur = cur.empty() ? name : Join(cur, name);
    }
    // A trailing separator of the input comes back as a slash, which Components alone would drop.
    if (trailing && (cur.empty() || cur.back() != '/')) cur.push_back('/');
    return cur;
}

// Rejects separators, NUL and invalid UTF-8, and names that are empty, "." or ".." once trailing
// spaces are trimmed, as Components trims them; ".. " is rejected.
bool IsSafeName(std::string_view name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
    if (name.find('\0') != std::string_view::npos) return false;
    // Looked at as the text it becomes: an over-long form (C1 9C for "\",
    // C0 AF for "/", C0 80 for NUL) is no name of ours, not a byte to pass.
    if (!txt::IsValidUtf8(name)) return false;
    std::string trimmed = txt::TrimRight(name, " ");
    if (trimmed.empty() || trimmed == "." || trimmed == "..") return false;
    return true;
}

bool ResolveInside(std::string_view folder, std::string_view relative, std::string& out, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (relative.empty()) return fail("empty name");
    if (relative.find('\0') != std::string_view::npos) return fail("name holds a NUL");
    if (relative[0] == '/' || relative[0] == '\\') return fail("absolute name");
    // A ':' as second character marks a drive-qualified name such as C:x.
    if (relative.size() >= 2 && relative[1] == ':') return fail("name with a drive");
    std::vector<std::string> comps = Components(relative);
    if (comps.empty()) return fail("empty name");
    // Checks the components already split and trimmed, so "a/../b" fails on its "..".
    for (const auto& c : comps)
        if (!IsSafeName(c)) return fail("name holds \"..\" or \".\"");

    std::string base = Resolve(folder);
    std::string resolved = Resolve(Join(base, std::string(relative)));
    // Canonical prefixes follow links in the existing part, so a link inside the folder that
    // points out of it is caught.
    std::string canonBase = CanonicalPrefix(base);
    std::string canonTarget = CanonicalPrefix(resolved);
    if (canonBase.empty()) return fail("folder cannot be resolved");
    // With same false the folder itself is no name inside it.
    if (!Within(canonBase, canonTarget, false)) return fail("name leads outside its folder");
    // out gets the case-resolved path, not the canonical one, and is left untouched on every
    // failure.
    out = resolved;
    return true;
}

std::string WithTrailingSeparator(std::string root) {
    // An empty root stays empty rather than becoming the file-system root.
    if (root.empty()) return root;
    char last = root.back();
    if (last != '/' && last != '\\') root.push_back('/');
    return root;
}

std::string FileName(std::string_view p) {
    // Either separator counts; a path ending in one gives an empty name.
    size_t pos = p.find_last_of("/\\");
    return std::string(pos == std::string_view::npos ? p : p.substr(pos + 1));
}

std::string DirName(std::string_view p) {
    // No separator gives an empty folder, and so does "/x", whose separator is at position 0.
    size_t pos = p.find_last_of("/\\");
    return pos == std::string_view::npos ? std::string() : std::string(p.substr(0, pos));
}

}  // namespace path
