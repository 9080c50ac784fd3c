// The administrator password as it is kept in `finger`.`password` (15 characters),
// shared by Dovrel and the viewer Palomir.
//
// Stored form: "$", 4 characters of salt and 10 characters of hash, all in
// base64 without padding. The salt is 3 random bytes (exactly 4 characters);
// the hash is the first 60 bits of PBKDF2-HMAC-SHA256 of the trimmed password
// with that salt and kIterations rounds (exactly 10 characters). With one
// record in the table the salt only has to make precomputed tables useless,
// which 24 bits do; the 60 bits left for the hash keep a wrong password's
// chance of passing at 2^-60. The iteration count is fixed by the format (the
// field has no room for it): 20,000 rounds of Qt's PBKDF2 take about a fifth
// of a second here, paid once when the password is given.
//
// A stored value is taken as hashed only when it has exactly that form ("$"
// and 14 characters of the base64 alphabet). Anything else is a password in
// the clear from an older installation, "$ecret" included: it is compared as
// it is, and the caller replaces it with its hashed form once it has been
// given (NeedsRehash). A clear password of 15 characters that happens to have
// the hashed form cannot be told apart; the field leaves no room for a mark.
#pragma once
#include <string>

namespace password {

constexpr int kIterations = 20000;
constexpr int kSaltChars = 4;
constexpr int kHashChars = 10;
constexpr int kStoredChars = 1 + kSaltChars + kHashChars;  // 15, the field's width

// The stored form of a password (trimmed first); an empty password stays empty
// (no administrator).
std::string Hash(const std::string& plain);

// True when the stored value (trimmed) is empty: no administrator.
bool IsEmpty(const std::string& stored);
// True when the stored value (trimmed) has the hashed form exactly.
bool IsHashed(const std::string& stored);
// True when the stored value is in the clear (an older installation).
bool NeedsRehash(const std::string& stored);

// The entered text (trimmed) against the stored value (trimmed), in constant
// time. An empty stored value matches only an empty entry.
bool Verify(const std::string& stored, const std::string& entered);

}  // namespace password
