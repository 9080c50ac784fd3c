/*
 * Turns an administrator password into its 15-character stored form and checks an entry against
 * it. Hash draws a fresh salt and appends HashChars of the trimmed text. Verify takes the salt
 * back from characters 1 to 4 and recomputes HashChars, so both depend on the same kIterations and
 * key length. A stored value without the hashed form is compared as clear text through SameText.
 */
#include "platform/qt/PasswordHash.h"

#include <QByteArray>
#include <algorithm>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include "platform/Text.h"

namespace password {

namespace {

constexpr auto kBase64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

// The 10 hash characters of a password with the 4 salt characters.
std::string HashChars(const std::string& plain, const std::string& salt) {
    QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray::fromStdString(plain),
                                                        QByteArray::fromStdString(salt), kIterations, 8);
    // The 8 key bytes encode to 11 base64 characters, and the first 10 of them carry 60 bits.
    return key.toBase64(kBase64).left(kHashChars).toStdString();
}

// Equal texts, in a time that depends on their lengths only.
bool SameText(const std::string& a, const std::string& b) {
    // A length mismatch already fails the comparison, but the loop still runs over the longer text
    // and pads the shorter one with zero bytes.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

}  // namespace

std::string Hash(const std::string& plain) {
    const std::string text = txt::Trim(plain);
    if (text.empty()) return std::string();
    char bytes[3];
    for (char& b : bytes) b = static_cast<char>(QRandomGenerator::system()->bounded(256));
    // Three bytes are 24 bits, exactly four base64 characters, so no padding is dropped from the
    // salt.
    const std::string salt = QByteArray(bytes, 3).toBase64(kBase64).toStdString();
    return "$" + salt + HashChars(text, salt);
}

bool IsEmpty(const std::string& stored) { return txt::Trim(stored).empty(); }

bool IsHashed(const std::string& stored) {
    const std::string s = txt::Trim(stored);
    if (s.size() != static_cast<size_t>(kStoredChars) || s[0] != '$') return false;
    return std::all_of(s.begin() + 1, s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    });
}

bool NeedsRehash(const std::string& stored) { return !IsEmpty(stored) && !IsHashed(stored); }

bool Verify(const std::string& stored, const std::string& entered) {
    const std::string s = txt::Trim(stored);
    const std::string e = txt::Trim(entered);
    if (!IsHashed(s)) return SameText(s, e);
    // An empty entry is refused against a hashed value without running the key derivation.
    if (e.empty()) return false;
    const std::string salt = s.substr(1, kSaltChars);
    return SameText(s.substr(1 + kSaltChars), HashChars(e, salt));
}

}  // namespace password
