// Parser and evaluator of xBase expressions: a fixed table of functions, static
// type checks at compile time, bounded nesting and bounded text sizes.
#include "fox/FoxExpr.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fox/FieldCodec.h"
#include "fox/FoxDate.h"
#include "fox/FoxDefs.h"
#include "platform/Text.h"

namespace fox {

// ---------------------------------------------------------------- case tables

namespace {
// Builds case maps per code page. Each byte is decoded to a character, its case is changed and the
// result is encoded back. A character whose other case has no byte in the page keeps its own byte,
// so both maps cover all 256 entries.
struct CaseTables {
    std::array<uint8_t, 256> up{}, low{};
    explicit CaseTables(CodePage page) {
        for (int b = 0; b < 256; ++b) {
            char32_t c = cp::ByteToChar(page, static_cast<uint8_t>(b));
            unsigned char u = static_cast<uint8_t>(b), l = static_cast<uint8_t>(b);
            if (!cp::CharToByte(page, txt::ToUpper(c), u)) u = static_cast<uint8_t>(b);
            if (!cp::CharToByte(page, txt::ToLower(c), l)) l = static_cast<uint8_t>(b);
            up[b] = u;
            low[b] = l;
        }
    }
};
// Both tables are function-local statics, built once on first use. Any page other than Cp866 gets
// the Cp1251 maps.
const CaseTables& Cases(CodePage page) {
    static const CaseTables t1251(CodePage::Cp1251), t866(CodePage::Cp866);
    return page == CodePage::Cp866 ? t866 : t1251;
}
}  // namespace

// Maps byte by byte through the table, so the result always has the input's length.
std::string UpperBytes(const std::string& s, CodePage page) {
    const auto& t = Cases(page).up;
    std::string r(s);
    for (char& c : r) c = static_cast<char>(t[static_cast<uint8_t>(c)]);
    return r;
}

std::string LowerBytes(const std::string& s, CodePage page) {
    const auto& t = Cases(page).low;
    std::string r(s);
    for (char& c : r) c = static_cast<char>(t[static_cast<uint8_t>(c)]);
    return r;
}

// ---------------------------------------------------------------- nodes

enum class NK { Lit, Field, Unary, Binary, Func };
// OP_EQ is "=", which compares texts only up to the right operand's length; OP_EXACT is "==";
// OP_NEG and OP_POS are the unary signs.
enum Op { OP_OR, OP_AND, OP_NOT, OP_EQ, OP_EXACT, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE, OP_IN,
          OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_POW, OP_NEG, OP_POS };

enum Fn { F_ALLTRIM, F_LTRIM, F_RTRIM, F_UPPER, F_LOWER, F_LEFT, F_RIGHT, F_SUBSTR, F_LEN, F_STR, F_VAL,
          F_EMPTY, F_BETWEEN, F_LIKE, F_IIF, F_TTOC, F_TTOD, F_DTOT, F_DTOC, F_DTOS, F_CTOD, F_CTOT, F_YEAR,
          F_MONTH, F_DAY, F_HOUR, F_MINUTE, F_SEC, F_INT, F_ABS, F_ROUND, F_MOD, F_MAX, F_MIN, F_PADL, F_PADR,
          F_SPACE, F_REPLICATE, F_AT, F_DELETED, F_RECNO };

// One node of the compiled tree. The result type is fixed at parse time, and a call stays 'U'
// until its arguments are checked. lit serves Lit nodes and field indexes the field list given to
// Compile. op holds an Op or an Fn, and kids own the operands in order.
struct ExprNode {
    NK kind = NK::Lit;
    char type = 'U';
    XVal lit;
    int field = -1;
    int op = 0;
    std::vector<std::unique_ptr<ExprNode>> kids;
};

namespace {

// minArgs and maxArgs are checked after a call's arguments are parsed, before any argument type is
// examined.
struct FnSpec {
    const char* name;
    Fn fn;
    int minArgs, maxArgs;
};

// The whole set of functions an expression may call.
const FnSpec kFunctions[] = {
    {"ALLTRIM", F_ALLTRIM, 1, 1}, {"LTRIM", F_LTRIM, 1, 1},     {"RTRIM", F_RTRIM, 1, 1},
    {"TRIM", F_RTRIM, 1, 1},      {"UPPER", F_UPPER, 1, 1},     {"LOWER", F_LOWER, 1, 1},
    {"LEFT", F_LEFT, 2, 2},       {"RIGHT", F_RIGHT, 2, 2},     {"SUBSTR", F_SUBSTR, 2, 3},
    {"LEN", F_LEN, 1, 1},         {"STR", F_STR, 1, 3},         {"VAL", F_VAL, 1, 1},
    {"EMPTY", F_EMPTY, 1, 1},     {"BETWEEN", F_BETWEEN, 3, 3}, {"LIKE", F_LIKE, 2, 2},
    {"IIF", F_IIF, 3, 3},         {"TTOC", F_TTOC, 1, 2},       {"TTOD", F_TTOD, 1, 1},
    {"DTOT", F_DTOT, 1, 1},       {"DTOC", F_DTOC, 1, 2},       {"DTOS", F_DTOS, 1, 1},
    {"CTOD", F_CTOD, 1, 1},       {"CTOT", F_CTOT, 1, 1},       {"YEAR", F_YEAR, 1, 1},
    {"MONTH", F_MONTH, 1, 1},     {"DAY", F_DAY, 1, 1},         {"HOUR", F_HOUR, 1, 1},
    {"MINUTE", F_MINUTE, 1, 1},   {"SEC", F_SEC, 1, 1},         {"INT", F_INT, 1, 1},
    {"ABS", F_ABS, 1, 1},         {"ROUND", F_ROUND, 2, 2},     {"MOD", F_MOD, 2, 2},
    {"MAX", F_MAX, 2, 2},         {"MIN", F_MIN, 2, 2},         {"PADL", F_PADL, 2, 3},
    {"PADR", F_PADR, 2, 3},       {"SPACE", F_SPACE, 1, 1},     {"REPLICATE", F_REPLICATE, 2, 2},
    {"AT", F_AT, 2, 2},           {"DELETED", F_DELETED, 0, 0}, {"RECNO", F_RECNO, 0, 0},
};

// Each grammar level passes depth+1, and ParseOr, ParseNot, ParseUnary and ParsePrimary test the
// limit, so one parenthesis costs 9. Inside the tenth nested parenthesis ParseOr runs at 90 and
// ParsePrimary at 98. An eleventh puts ParseNot at 101 and fails.
constexpr int kMaxDepth = 100;
// Caps the texts built by +, -, SPACE, REPLICATE, PADL, PADR, LEFT, RIGHT and the default SUBSTR
// length. Only + and - fail beyond it; the others are clamped through Count.
constexpr size_t kMaxText = 65535;  // longest text an expression may build

// ---------------------------------------------------------------- tokens

enum class TK { End, Num, Str, Date, Ident, Op, LParen, RParen, Comma, True, False, And, Or, Not };

// pos is the byte offset where the token starts, which Fail reports 1-based; num is set only for
// TK::Num.
struct Token {
    TK kind = TK::End;
    std::string text;  // identifier (upper case), operator, literal text (UTF-8)
    double num = 0;
    size_t pos = 0;
};

// A recursive-descent parser that type-checks while it builds, so evaluation never has to test
// types. It holds references to the text and the fields, so it must not outlive the Compile call
// that creates it.
class CParser {
public:
    CParser(const std::string& text, const std::vector<DbfField>& fields, CodePage page)
        : m_text(text), m_fields(fields), m_page(page) {}

    // Next() loads the first token. Any token left after the whole expression, such as the second
    // "<" in "a < b < c", is reported as unexpected.
    std::unique_ptr<ExprNode> Parse(int& code, std::string& why) {
        if (!Next()) return Fail(code, why);
        auto n = ParseOr(0);
        if (n && m_tok.kind != TK::End) {
            Error(FOXERR_SYNTAX, "unexpected \"" + TokenText() + "\"");
            n.reset();
        }
        if (!n) return Fail(code, why);
        return n;
    }

private:
    std::unique_ptr<ExprNode> Fail(int& code, std::string& why) {
        // Without a recorded error, for example when the grammar simply returned null, the code
        // falls back to FOXERR_SYNTAX.
        code = m_code ? m_code : FOXERR_SYNTAX;
        why = m_why.empty() ? "syntax error" : m_why;
        // The position is the current token's start plus one. For "A +" the end token sits at
        // offset 3, so the message says position 4.
        why += txt::Format(" (at position %d)", static_cast<int>(m_tok.pos) + 1);
        return nullptr;
    }
    std::unique_ptr<ExprNode> Error(int code, const std::string& why) {
        // Keeps only the first error; later calls leave it in place. Returns null so a grammar
        // rule can return it directly.
        if (!m_code) {
            m_code = code;
            m_why = why;
        }
        return nullptr;
    }
    std::string TokenText() const {
        // m_pos already points past the token, so the excerpt is the token itself, cut at 20
        // bytes.
        if (m_tok.kind == TK::End) return "end of expression";
        return m_text.substr(m_tok.pos, std::min<size_t>(20, m_pos - m_tok.pos));
    }

    // ---- lexer
    bool Next() {
        // Skips blanks, tabs and line breaks, then classifies by the first byte. At the end of the
        // text it returns true with a TK::End token whose pos is the text length; false means a
        // lexical error has been recorded.
        const std::string& s = m_text;
        while (m_pos < s.size() && (s[m_pos] == ' ' || s[m_pos] == '\t' || s[m_pos] == '\r' || s[m_pos] == '\n')) ++m_pos;
        m_tok = Token();
        m_tok.pos = m_pos;
        if (m_pos >= s.size()) return true;
        char c = s[m_pos];
        auto upperWord = [&](size_t from, size_t to) {
            std::string w = s.substr(from, to - from);
            for (char& ch : w) ch = txt::AsciiUpper(ch);
            return w;
        };
        // A number starts with a digit, or with a dot followed by a digit, as in ".5".
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && m_pos + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[m_pos + 1])))) {
            size_t b = m_pos;
            while (m_pos < s.size() && std::isdigit(static_cast<unsigned char>(s[m_pos]))) ++m_pos;
            // The dot joins the number only when a digit follows, so "12.AND.x" lexes as 12 and
            // then .AND..
            if (m_pos < s.size() && s[m_pos] == '.' && m_pos + 1 < s.size() &&
                std::isdigit(static_cast<unsigned char>(s[m_pos + 1]))) {
                ++m_pos;
                while (m_pos < s.size() && std::isdigit(static_cast<unsigned char>(s[m_pos]))) ++m_pos;
            } else if (m_pos < s.size() && s[m_pos] == '.' && c == '.') {
                ++m_pos;
            }
            // More than 40 characters is refused before conversion.
            if (m_pos - b > 40) {
                Error(FOXERR_SYNTAX, "number too long");
                return false;
            }
            m_tok.kind = TK::Num;
            m_tok.num = txt::Atof(std::string_view(s).substr(b, m_pos - b));
            return true;
        }
        if (c == '.') {
            // .T. .F. .Y. .N. .AND. .OR. .NOT.
            size_t e = m_pos + 1;
            while (e < s.size() && txt::IsAsciiAlpha(s[e])) ++e;
            // A dot word needs at least one letter and a closing dot. ".T." and ".Y." are true,
            // ".F." and ".N." false; any other lone dot is an error.
            if (e < s.size() && s[e] == '.' && e > m_pos + 1) {
                std::string w = upperWord(m_pos + 1, e);
                m_pos = e + 1;
                if (w == "T" || w == "Y") m_tok.kind = TK::True;
                else if (w == "F" || w == "N") m_tok.kind = TK::False;
                else if (w == "AND") m_tok.kind = TK::And;
                else if (w == "OR") m_tok.kind = TK::Or;
                else if (w == "NOT") m_tok.kind = TK::Not;
                else {
                    Error(FOXERR_UNKNOWN_NAME, "unknown operator \"." + w + ".\"");
                    return false;
                }
                return true;
            }
            Error(FOXERR_SYNTAX, "unexpected \".\"");
            return false;
        }
        // Identifiers are ASCII letters, digits and underscores, upper-cased so names match
        // case-insensitively. Bare AND, OR and NOT always become operators, so a field of that
        // name cannot be referenced.
        if (txt::IsAsciiAlpha(c) || c == '_') {
            size_t b = m_pos;
            while (m_pos < s.size() && (txt::IsAsciiAlnum(s[m_pos]) || s[m_pos] == '_')) ++m_pos;
            std::string w = upperWord(b, m_pos);
            // "alias->field": the alias names the table itself and is dropped.
            if (m_pos + 1 < s.size() && s[m_pos] == '-' && s[m_pos + 1] == '>') {
                m_pos += 2;
                // The token after the arrow is lexed afresh, so blanks after "->" are allowed.
                return Next();
            }
            if (w == "AND") m_tok.kind = TK::And;
            else if (w == "OR") m_tok.kind = TK::Or;
            else if (w == "NOT") m_tok.kind = TK::Not;
            else {
                m_tok.kind = TK::Ident;
                m_tok.text = w;
            }
            return true;
        }
        // There are no escapes: the text ends at the first closing delimiter, so a quote of one
        // kind can only appear inside the other kind or inside brackets.
        if (c == '\'' || c == '"' || c == '[') {
            char close = c == '[' ? ']' : c;
            size_t e = s.find(close, m_pos + 1);
            if (e == std::string::npos) {
                Error(FOXERR_SYNTAX, "text without its closing quote");
                return false;
            }
            m_tok.kind = TK::Str;
            // Keeps the raw bytes of the expression; ParsePrimary converts them to the table's
            // code page.
            m_tok.text = s.substr(m_pos + 1, e - m_pos - 1);
            m_pos = e + 1;
            return true;
        }
        // The text between the braces is handed to ParseDateTime when the literal is parsed.
        if (c == '{') {
            size_t e = s.find('}', m_pos + 1);
            if (e == std::string::npos) {
                Error(FOXERR_SYNTAX, "date without its closing \"}\"");
                return false;
            }
            m_tok.kind = TK::Date;
            m_tok.text = s.substr(m_pos + 1, e - m_pos - 1);
            m_pos = e + 1;
            return true;
        }
        // Two-character operators come before their one-character prefixes, so "<=" is not split
        // into "<" and "=", and "**" is not read as two "*".
        static const char* kOps[] = {"==", "!=", "<>", "<=", ">=", "**", "=", "#", "<", ">", "$",
                                     "+",  "-",  "*",  "/",  "%",  "^",  "!"};
        for (const char* op : kOps) {
            size_t n = std::strlen(op);
            if (s.compare(m_pos, n, op) == 0) {
                m_tok.kind = TK::Op;
                m_tok.text = op;
                m_pos += n;
                return true;
            }
        }
        // Any other byte, a non-ASCII one included, is an error.
        if (c == '(') m_tok.kind = TK::LParen;
        else if (c == ')') m_tok.kind = TK::RParen;
        else if (c == ',') m_tok.kind = TK::Comma;
        else {
            Error(FOXERR_SYNTAX, txt::Format("unexpected character \"%c\"", c));
            return false;
        }
        ++m_pos;
        return true;
    }

    bool IsOp(const char* op) const { return m_tok.kind == TK::Op && m_tok.text == op; }

    static std::unique_ptr<ExprNode> Make(NK kind, char type) {
        auto n = std::make_unique<ExprNode>();
        n->kind = kind;
        n->type = type;
        return n;
    }

    std::unique_ptr<ExprNode> Binary(int op, char type, std::unique_ptr<ExprNode> a, std::unique_ptr<ExprNode> b) {
        auto n = Make(NK::Binary, type);
        n->op = op;
        n->kids.push_back(std::move(a));
        n->kids.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<ExprNode> Mismatch(const char* what) {
        return Error(FOXERR_TYPE, std::string("operator/operand type mismatch (") + what + ")");
    }

    // ---- grammar
    std::unique_ptr<ExprNode> ParseOr(int depth) {
        // Precedence, loosest first: OR, AND, NOT, comparison, + and -, then * / %, then ^ and **,
        // then unary sign, then primary. Each loop builds left-associative nodes and checks
        // operand types as soon as both sides exist.
        if (depth > kMaxDepth) return Error(FOXERR_SYNTAX, "expression nested too deeply");
        auto a = ParseAnd(depth + 1);
        while (a && m_tok.kind == TK::Or) {
            if (!Next()) return nullptr;
            auto b = ParseAnd(depth + 1);
            if (!b) return nullptr;
            if (a->type != 'L' || b->type != 'L') return Mismatch("OR");
            a = Binary(OP_OR, 'L', std::move(a), std::move(b));
        }
        return a;
    }

    std::unique_ptr<ExprNode> ParseAnd(int depth) {
        auto a = ParseNot(depth + 1);
        while (a && m_tok.kind == TK::And) {
            if (!Next()) return nullptr;
            auto b = ParseNot(depth + 1);
            if (!b) return nullptr;
            if (a->type != 'L' || b->type != 'L') return Mismatch("AND");
            a = Binary(OP_AND, 'L', std::move(a), std::move(b));
        }
        return a;
    }

    // NOT and ! recurse, so "NOT NOT x" is allowed; the operand must be logical.
    std::unique_ptr<ExprNode> ParseNot(int depth) {
        if (depth > kMaxDepth) return Error(FOXERR_SYNTAX, "expression nested too deeply");
        if (m_tok.kind == TK::Not || IsOp("!")) {
            if (!Next()) return nullptr;
            auto a = ParseNot(depth + 1);
            if (!a) return nullptr;
            if (a->type != 'L') return Mismatch("NOT");
            auto n = Make(NK::Unary, 'L');
            n->op = OP_NOT;
            n->kids.push_back(std::move(a));
            return n;
        }
        return ParseRel(depth + 1);
    }

    // Takes at most one comparison, then returns, so a second comparison is left for Parse to
    // reject. An operator that is not a comparison stays in place for the caller.
    std::unique_ptr<ExprNode> ParseRel(int depth) {
        auto a = ParseAdd(depth + 1);
        if (!a || m_tok.kind != TK::Op) return a;
        static const struct { const char* text; int op; } kRel[] = {
            {"==", OP_EXACT}, {"!=", OP_NE}, {"<>", OP_NE}, {"#", OP_NE}, {"<=", OP_LE}, {">=", OP_GE},
            {"=", OP_EQ},     {"<", OP_LT},  {">", OP_GT},  {"$", OP_IN}};
        for (const auto& r : kRel) {
            if (m_tok.text != r.text) continue;
            if (!Next()) return nullptr;
            auto b = ParseAdd(depth + 1);
            if (!b) return nullptr;
            // "$" needs two texts. The other comparisons need equal types, or a date with a
            // datetime; logical values allow only the equality operators.
            if (r.op == OP_IN) {
                if (a->type != 'C' || b->type != 'C') return Mismatch("$");
            } else if (!Comparable(a->type, b->type)) {
                return Mismatch(r.text);
            } else if (a->type == 'L' && r.op != OP_EQ && r.op != OP_EXACT && r.op != OP_NE) {
                return Mismatch(r.text);
            }
            return Binary(r.op, 'L', std::move(a), std::move(b));
        }
        return a;
    }

    // D and T values are both held as jms, so they compare and subtract with each other.
    static bool IsTime(char t) { return t == 'D' || t == 'T'; }
    static bool Comparable(char a, char b) { return a == b || (IsTime(a) && IsTime(b)); }

    std::unique_ptr<ExprNode> ParseAdd(int depth) {
        auto a = ParseMul(depth + 1);
        while (a && (IsOp("+") || IsOp("-"))) {
            bool plus = m_tok.text == "+";
            if (!Next()) return nullptr;
            auto b = ParseMul(depth + 1);
            if (!b) return nullptr;
            // N+N and N-N give N, C+C and C-C give C. A date plus or minus N keeps the date's
            // type, and N plus a date gives the date's type. A date minus a date gives N, and N
            // minus a date is refused.
            char t;
            if (a->type == 'N' && b->type == 'N') t = 'N';
            else if (a->type == 'C' && b->type == 'C') t = 'C';
            else if (IsTime(a->type) && b->type == 'N') t = a->type;
            else if (plus && a->type == 'N' && IsTime(b->type)) t = b->type;
            else if (!plus && IsTime(a->type) && IsTime(b->type)) t = 'N';
            else return Mismatch(plus ? "+" : "-");
            a = Binary(plus ? OP_ADD : OP_SUB, t, std::move(a), std::move(b));
        }
        return a;
    }

    std::unique_ptr<ExprNode> ParseMul(int depth) {
        auto a = ParsePow(depth + 1);
        while (a && (IsOp("*") || IsOp("/") || IsOp("%"))) {
            int op = m_tok.text == "*" ? OP_MUL : m_tok.text == "/" ? OP_DIV : OP_MOD;
            if (!Next()) return nullptr;
            auto b = ParsePow(depth + 1);
            if (!b) return nullptr;
            if (a->type != 'N' || b->type != 'N') return Mismatch("*, /, %");
            a = Binary(op, 'N', std::move(a), std::move(b));
        }
        return a;
    }

    // Left-associative: 2^3^2 is (2^3)^2 = 64. Operands come from ParseUnary, so -2^2 is (-2)^2 =
    // 4.
    std::unique_ptr<ExprNode> ParsePow(int depth) {
        auto a = ParseUnary(depth + 1);
        while (a && (IsOp("^") || IsOp("**"))) {
            if (!Next()) return nullptr;
            auto b = ParseUnary(depth + 1);
            if (!b) return nullptr;
            if (a->type != 'N' || b->type != 'N') return Mismatch("^");
            a = Binary(OP_POW, 'N', std::move(a), std::move(b));
        }
        return a;
    }

    std::unique_ptr<ExprNode> ParseUnary(int depth) {
        if (depth > kMaxDepth) return Error(FOXERR_SYNTAX, "expression nested too deeply");
        if (IsOp("-") || IsOp("+")) {
            bool neg = m_tok.text == "-";
            if (!Next()) return nullptr;
            auto a = ParseUnary(depth + 1);
            if (!a) return nullptr;
            if (a->type != 'N') return Mismatch(neg ? "-" : "+");
            auto n = Make(NK::Unary, 'N');
            n->op = neg ? OP_NEG : OP_POS;
            n->kids.push_back(std::move(a));
            return n;
        }
        return ParsePrimary(depth + 1);
    }

    std::unique_ptr<ExprNode> ParsePrimary(int depth) {
        if (depth > kMaxDepth) return Error(FOXERR_SYNTAX, "expression nested too deeply");
        // The token is copied because Next() overwrites m_tok before the node is built.
        Token t = m_tok;
        switch (t.kind) {
            case TK::Num: {
                if (!Next()) return nullptr;
                auto n = Make(NK::Lit, 'N');
                n->lit = XVal::Num(t.num);
                return n;
            }
            case TK::Str: {
                if (!Next()) return nullptr;
                auto n = Make(NK::Lit, 'C');
                // Text literals are converted from the expression's UTF-8 to the table's code
                // page, so they compare byte for byte with field contents.
                n->lit = XVal::Str(cp::FromUtf8(m_page, t.text));
                return n;
            }
            case TK::Date: {
                if (!Next()) return nullptr;
                int64_t jms = 0;
                bool hasTime = false;
                if (!ParseDateTime(t.text, jms, &hasTime))
                    return Error(FOXERR_SYNTAX, "\"{" + t.text + "}\" is not a date");
                // A literal that carries a time is a datetime; without one it is a date.
                char type = hasTime ? 'T' : 'D';
                auto n = Make(NK::Lit, type);
                n->lit = XVal::Time(type, jms);
                return n;
            }
            case TK::True:
            case TK::False: {
                if (!Next()) return nullptr;
                auto n = Make(NK::Lit, 'L');
                n->lit = XVal::Bool(t.kind == TK::True);
                return n;
            }
            case TK::LParen: {
                if (!Next()) return nullptr;
                auto a = ParseOr(depth + 1);
                if (!a) return nullptr;
                if (m_tok.kind != TK::RParen) return Error(FOXERR_SYNTAX, "missing \")\"");
                if (!Next()) return nullptr;
                return a;
            }
            case TK::Ident: {
                if (!Next()) return nullptr;
                // A name followed by "(" is always a call, even when a field has the same name.
                if (m_tok.kind == TK::LParen) return ParseCall(t, depth + 1);
                for (size_t i = 0; i < m_fields.size(); ++i) {
                    // Field names are compared upper-cased and the first match wins; ValueType
                    // gives memo fields the type 'C'.
                    if (txt::MakeUpper(m_fields[i].name) == t.text) {
                        auto n = Make(NK::Field, ValueType(m_fields[i]));
                        n->field = static_cast<int>(i);
                        return n;
                    }
                }
                return Error(FOXERR_UNKNOWN_NAME, "unknown name \"" + t.text + "\"");
            }
            case TK::End: return Error(FOXERR_SYNTAX, "expression ends too early");
            default: return Error(FOXERR_SYNTAX, "unexpected \"" + TokenText() + "\"");
        }
    }

    std::unique_ptr<ExprNode> ParseCall(const Token& name, int depth) {
        const FnSpec* spec = nullptr;
        // An exact name wins. The prefix search runs only when none matched and takes the first
        // function in table order that starts with the name, so "SUBS" is SUBSTR and "MINU" is
        // MINUTE.
        for (const FnSpec& f : kFunctions)
            if (name.text == f.name) spec = &f;
        // Functions may be called by their first four letters, as xBase allows.
        for (const FnSpec& f : kFunctions) {
            if (spec || name.text.size() < 4) break;
            if (std::string(f.name).compare(0, name.text.size(), name.text) == 0) spec = &f;
        }
        if (!spec) return Error(FOXERR_UNKNOWN_NAME, "unknown function \"" + name.text + "\"");
        // The current token is the "(" that ParsePrimary saw; this moves past it.
        if (!Next()) return nullptr;  // "("
        auto n = Make(NK::Func, 'U');
        n->op = spec->fn;
        // An immediate ")" gives a call without arguments, and the count check below decides
        // whether that is allowed.
        if (m_tok.kind != TK::RParen) {
            for (;;) {
                auto a = ParseOr(depth + 1);
                if (!a) return nullptr;
                n->kids.push_back(std::move(a));
                if (m_tok.kind == TK::Comma) {
                    if (!Next()) return nullptr;
                    continue;
                }
                break;
            }
        }
        if (m_tok.kind != TK::RParen) return Error(FOXERR_SYNTAX, "missing \")\" after the arguments");
        if (!Next()) return nullptr;
        int argc = static_cast<int>(n->kids.size());
        // Counts are checked before FunctionType, which reads arguments by index without bounds
        // checks.
        if (argc < spec->minArgs || argc > spec->maxArgs)
            return Error(FOXERR_SYNTAX, std::string("wrong number of arguments for ") + spec->name);
        char t = FunctionType(spec->fn, n->kids);
        if (t == 'U') return Error(FOXERR_TYPE, std::string("function argument value, type, or count is invalid (") + spec->name + ")");
        n->type = t;
        return n;
    }

    // The result type of a call, or 'U' when the arguments do not fit.
    static char FunctionType(Fn fn, const std::vector<std::unique_ptr<ExprNode>>& a) {
        // T(i) reads argument i unchecked. Each case reads only indexes below its function's
        // minArgs, or guards a later one with a.size().
        auto T = [&](size_t i) { return a[i]->type; };
        auto all = [&](size_t from, char type) {
            for (size_t i = from; i < a.size(); ++i)
                if (a[i]->type != type) return false;
            return true;
        };
        switch (fn) {
            case F_ALLTRIM: case F_LTRIM: case F_RTRIM: case F_UPPER: case F_LOWER:
                return T(0) == 'C' ? 'C' : 'U';
            case F_LEFT: case F_RIGHT:
                return T(0) == 'C' && T(1) == 'N' ? 'C' : 'U';
            case F_SUBSTR: return T(0) == 'C' && all(1, 'N') ? 'C' : 'U';
            case F_LEN: return T(0) == 'C' ? 'N' : 'U';
            case F_STR: return all(0, 'N') ? 'C' : 'U';
            case F_VAL: return T(0) == 'C' ? 'N' : 'U';
            // EMPTY accepts any type.
            case F_EMPTY: return 'L';
            case F_BETWEEN: return Comparable(T(0), T(1)) && Comparable(T(0), T(2)) ? 'L' : 'U';
            case F_LIKE: return all(0, 'C') ? 'L' : 'U';
            // The branches of IIF must share a type, or be a date and a datetime; the node takes
            // the second argument's type.
            case F_IIF: return T(0) == 'L' && (T(1) == T(2) || (IsTime(T(1)) && IsTime(T(2)))) ? T(1) : 'U';
            case F_TTOC: return IsTime(T(0)) && (a.size() < 2 || T(1) == 'N') ? 'C' : 'U';
            case F_TTOD: return IsTime(T(0)) ? 'D' : 'U';
            case F_DTOT: return IsTime(T(0)) ? 'T' : 'U';
            case F_DTOC: return IsTime(T(0)) && (a.size() < 2 || T(1) == 'N') ? 'C' : 'U';
            case F_DTOS: return IsTime(T(0)) ? 'C' : 'U';
            case F_CTOD: return T(0) == 'C' ? 'D' : 'U';
            case F_CTOT: return T(0) == 'C' ? 'T' : 'U';
            case F_YEAR: case F_MONTH: case F_DAY: case F_HOUR: case F_MINUTE: case F_SEC:
                return IsTime(T(0)) ? 'N' : 'U';
            case F_INT: case F_ABS: return T(0) == 'N' ? 'N' : 'U';
            case F_ROUND: case F_MOD: return all(0, 'N') ? 'N' : 'U';
            case F_MAX: case F_MIN:
                // MAX and MIN take two comparable values other than logicals and give the first
                // argument's type.
                return Comparable(T(0), T(1)) && T(0) != 'L' ? T(0) : 'U';
            case F_PADL: case F_PADR:
                return T(0) == 'C' && T(1) == 'N' && (a.size() < 3 || T(2) == 'C') ? 'C' : 'U';
            case F_SPACE: return T(0) == 'N' ? 'C' : 'U';
            case F_REPLICATE: return T(0) == 'C' && T(1) == 'N' ? 'C' : 'U';
            case F_AT: return all(0, 'C') ? 'N' : 'U';
            case F_DELETED: return 'L';
            case F_RECNO: return 'N';
        }
        return 'U';
    }

    // References only: the text and the field list must outlive the parser.
    const std::string& m_text;
    const std::vector<DbfField>& m_fields;
    CodePage m_page;
    size_t m_pos = 0;
    Token m_tok;
    int m_code = 0;
    std::string m_why;
};

// ---------------------------------------------------------------- evaluation helpers

int CompareText(const std::string& a, const std::string& b) {
    // Compares unsigned bytes and pads the shorter text with blanks. "AB" and "AB  " are equal,
    // "AB" sorts below "AC", and a byte above 127 sorts after every ASCII byte.
    size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        uint8_t x = i < a.size() ? static_cast<uint8_t>(a[i]) : ' ';
        uint8_t y = i < b.size() ? static_cast<uint8_t>(b[i]) : ' ';
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// "=" of two texts with SET EXACT OFF: the right text decides how much is compared.
bool TextEquals(const std::string& a, const std::string& b) {
    // "ABC" = "AB" is true as a prefix, while "AB" = "ABC" is false. "AB" = "AB  " is true through
    // blank padding, and any text equals an empty right side.
    if (b.size() <= a.size()) return a.compare(0, b.size(), b) == 0;
    return CompareText(a, b) == 0;
}

// Switches on the left value's type, since the parser has already made both sides comparable. D
// and T compare their jms, and false sorts before true.
int Compare(const XVal& a, const XVal& b) {
    switch (a.type) {
        case 'C': return CompareText(a.s, b.s);
        case 'N': return a.n < b.n ? -1 : a.n > b.n ? 1 : 0;
        case 'L': return a.b == b.b ? 0 : (a.b ? 1 : -1);
        default: return a.jms < b.jms ? -1 : a.jms > b.jms ? 1 : 0;
    }
}

// Wildcard match of the whole text: "*" any run, "?" one character. Going back
// only to the last "*" keeps it linear in the pattern times the text.
bool Like(const char* p, const char* pe, const char* s, const char* se) {
    // star remembers the last "*" and mark the text position it currently covers. On a mismatch
    // the "*" takes one more character. For "A*C" against "ABC", "*" first covers nothing and "C"
    // misses "B"; then "*" covers "B" and "C" matches.
    const char* star = nullptr;
    const char* mark = nullptr;
    while (s < se) {
        if (p < pe && (*p == '?' || *p == *s)) {
            ++p;
            ++s;
        } else if (p < pe && *p == '*') {
            star = p++;
            mark = s;
        } else if (star) {
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < pe && *p == '*') ++p;
    // Stars left at the pattern's end match the empty rest, so "AB*" matches "AB".
    return p == pe;
}

// Only blanks are trimmed, not tabs; an all-blank text gives an empty string.
std::string RTrim(const std::string& s) {
    size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}
std::string LTrim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
}

// Clamps a numeric argument to a count in 0..limit. Negatives and NaN give 0 and fractions are
// truncated, so Count(3.7) is 3 and Count(1e9) is 65535.
size_t Count(double n, size_t limit = kMaxText) {
    if (!(n > 0)) return 0;
    return n >= static_cast<double>(limit) ? limit : static_cast<size_t>(n);
}

// An empty text counts as blank too.
bool IsBlankText(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

// ---------------------------------------------------------------- CExpr

CExpr::CExpr() = default;
CExpr::~CExpr() = default;
CExpr::CExpr(CExpr&&) noexcept = default;
CExpr& CExpr::operator=(CExpr&&) noexcept = default;

void CExpr::Clear() {
    m_root.reset();
    m_text.clear();
}

// 'U' while nothing is compiled.
char CExpr::Type() const { return m_root ? m_root->type : 'U'; }

bool CExpr::Compile(const std::string& text, const std::vector<DbfField>& fields, CodePage page, int& code,
                    std::string& why) {
    // Clearing first means a failed Compile leaves no earlier expression behind, and Evaluate then
    // reports "no expression".
    Clear();
    // The page is stored even on failure and serves UPPER, LOWER, CTOD and CTOT at evaluation.
    m_page = page;
    // Texts over 4096 bytes are refused before parsing.
    if (text.size() > 4096) {
        code = FOXERR_SYNTAX;
        why = "expression too long";
        return false;
    }
    CParser parser(text, fields, page);
    std::unique_ptr<ExprNode> root = parser.Parse(code, why);
    if (!root) return false;
    // The tree and its text are stored only on success.
    m_root = std::move(root);
    m_text = text;
    return true;
}

namespace {

// Walks the tree using the context for fields, DELETED() and RECNO(). code and why refer to the
// caller's variables, so a failed field read or a text overflow reaches Evaluate's caller.
struct Evaluator {
    IExprContext& ctx;
    CodePage page;
    int& code;
    std::string& why;

    bool Eval(const ExprNode& n, XVal& out) {
        switch (n.kind) {
            // A literal is copied into out on every evaluation.
            case NK::Lit: out = n.lit; return true;
            case NK::Field: return ctx.Field(n.field, out, code, why);
            case NK::Unary: {
                // Unary nodes evaluate into out and change it in place; OP_POS leaves the value as
                // it is.
                if (!Eval(*n.kids[0], out)) return false;
                if (n.op == OP_NOT) out.b = !out.b;
                else if (n.op == OP_NEG) out.n = -out.n;
                return true;
            }
            case NK::Binary: return Binary(n, out);
            case NK::Func: return Func(n, out);
        }
        return false;
    }

    bool Binary(const ExprNode& n, XVal& out) {
        XVal a, b;
        if (!Eval(*n.kids[0], a)) return false;
        // AND and OR stop as soon as the result is known.
        if (n.op == OP_AND && !a.b) { out = XVal::Bool(false); return true; }
        if (n.op == OP_OR && a.b) { out = XVal::Bool(true); return true; }
        if (!Eval(*n.kids[1], b)) return false;
        switch (n.op) {
            case OP_AND:
            // Reached only when the left side did not decide, so the right side is the result.
            case OP_OR: out = XVal::Bool(b.b); return true;
            // For texts "=" and its negation use the prefix rule of TextEquals, while "==" needs
            // identical bytes. So "AB" = "AB " is true and "AB" == "AB " is false.
            case OP_EQ: out = XVal::Bool(a.type == 'C' ? TextEquals(a.s, b.s) : Compare(a, b) == 0); return true;
            case OP_NE: out = XVal::Bool(a.type == 'C' ? !TextEquals(a.s, b.s) : Compare(a, b) != 0); return true;
            case OP_EXACT: out = XVal::Bool(a.type == 'C' ? a.s == b.s : Compare(a, b) == 0); return true;
            // Texts are ordered by CompareText with blank padding.
            case OP_LT: out = XVal::Bool(Compare(a, b) < 0); return true;
            case OP_LE: out = XVal::Bool(Compare(a, b) <= 0); return true;
            case OP_GT: out = XVal::Bool(Compare(a, b) > 0); return true;
            case OP_GE: out = XVal::Bool(Compare(a, b) >= 0); return true;
            // An empty left text is never contained; otherwise this is a plain substring search in
            // the right text.
            case OP_IN: out = XVal::Bool(!a.s.empty() && b.s.find(a.s) != std::string::npos); return true;
            case OP_ADD:
            case OP_SUB: return AddSub(n, a, b, out);
            case OP_MUL: out = XVal::Num(a.n * b.n); return true;
            // Division by zero gives 0.
            case OP_DIV: out = XVal::Num(b.n == 0 ? 0 : a.n / b.n); return true;
            // The floor-based remainder takes the divisor's sign: -7 % 3 is -7 - 3*floor(-2.33) =
            // 2, and 7 % -3 is -2.
            case OP_MOD: out = XVal::Num(b.n == 0 ? 0 : a.n - b.n * std::floor(a.n / b.n)); return true;
            case OP_POW: {
                double r = std::pow(a.n, b.n);
                // A power that overflows or is undefined gives 0.
                out = XVal::Num(std::isfinite(r) ? r : 0);
                return true;
            }
        }
        return false;
    }

    bool AddSub(const ExprNode& n, const XVal& a, const XVal& b, XVal& out) {
        bool plus = n.op == OP_ADD;
        if (a.type == 'N' && b.type == 'N') {
            out = XVal::Num(plus ? a.n + b.n : a.n - b.n);
        } else if (a.type == 'C') {
            // The length is checked before the text is built, for + and - alike.
            if (a.s.size() + b.s.size() > kMaxText) {
                code = FOXERR_OVERFLOW;
                why = "text too long";
                return false;
            }
            if (plus) out = XVal::Str(a.s + b.s);
            else {
                // Text minus text moves the left text's trailing blanks to the end: "AB  " - "CD"
                // gives "ABCD  ".
                std::string t = RTrim(a.s);
                out = XVal::Str(t + b.s + std::string(a.s.size() - t.size(), ' '));
            }
        } else if (n.type == 'N') {  // date - date
            // Two dates give days; when either side is a datetime the difference is in seconds.
            double d = static_cast<double>(a.jms - b.jms);
            out = XVal::Num(a.type == 'D' && b.type == 'D' ? d / kMsPerDay : d / 1000.0);
        } else {
            // t is the date operand and k the signed amount to add, so for "date - 3" k is -3. A D
            // moves by days, a T by seconds.
            const XVal& t = a.type == 'N' ? b : a;
            double k = a.type == 'N' ? a.n : (plus ? b.n : -b.n);
            double unit = t.type == 'D' ? kMsPerDay : 1000.0;
            // An empty date stays empty whatever is added to it.
            if (t.jms <= 0) {
                out = XVal::Time(t.type, 0);
            } else {
                double v = static_cast<double>(t.jms) + k * unit;
                // A result at or below 0, or at 9e15 and above, becomes the empty value 0.
                out = XVal::Time(t.type, v > 0 && v < 9e15 ? static_cast<int64_t>(v) : 0);
            }
        }
        return true;
    }

    bool Func(const ExprNode& n, XVal& out) {
        // One slot per argument. Every function but IIF evaluates all its arguments left to right
        // before the switch, and the first failure stops the call.
        std::vector<XVal> a(n.kids.size());
        // IIF evaluates only the branch it takes.
        if (n.op == F_IIF) {
            if (!Eval(*n.kids[0], a[0])) return false;
            return Eval(*n.kids[a[0].b ? 1 : 2], out);
        }
        for (size_t i = 0; i < n.kids.size(); ++i)
            if (!Eval(*n.kids[i], a[i])) return false;
        switch (n.op) {
            case F_ALLTRIM: out = XVal::Str(LTrim(RTrim(a[0].s))); return true;
            case F_LTRIM: out = XVal::Str(LTrim(a[0].s)); return true;
            case F_RTRIM: out = XVal::Str(RTrim(a[0].s)); return true;
            case F_UPPER: out = XVal::Str(UpperBytes(a[0].s, page)); return true;
            case F_LOWER: out = XVal::Str(LowerBytes(a[0].s, page)); return true;
            // Count clamps the length, so a negative or NaN length gives an empty text, and a
            // length beyond the text takes all of it.
            case F_LEFT: out = XVal::Str(a[0].s.substr(0, std::min(a[0].s.size(), Count(a[1].n)))); return true;
            case F_RIGHT: {
                // k never exceeds the text's length, so the start offset cannot go below zero.
                size_t k = std::min(a[0].s.size(), Count(a[1].n));
                out = XVal::Str(a[0].s.substr(a[0].s.size() - k));
                return true;
            }
            case F_SUBSTR: {
                // The start is 1-based and 0 or less counts as 1. A start past the end gives an
                // empty text, and substr clamps the length: SUBSTR("ABCDE", 2, 3) is "BCD" and
                // SUBSTR("ABCDE", 4) is "DE".
                size_t start = Count(a[1].n);
                if (start == 0) start = 1;
                if (start > a[0].s.size()) { out = XVal::Str(std::string()); return true; }
                size_t len = a.size() > 2 ? Count(a[2].n) : kMaxText;
                out = XVal::Str(a[0].s.substr(start - 1, len));
                return true;
            }
            case F_LEN: out = XVal::Num(static_cast<double>(a[0].s.size())); return true;
            case F_STR: {
                // Width defaults to 10 and is capped at 255; decimals default to 0 and are capped
                // at 18. A width of 0 or less becomes 1.
                int width = a.size() > 1 ? static_cast<int>(Count(a[1].n, 255)) : 10;
                int dec = a.size() > 2 ? static_cast<int>(Count(a[2].n, 18)) : 0;
                if (width < 1) width = 1;
                out = XVal::Str(FormatNumber(a[0].n, width, dec));
                return true;
            }
            case F_VAL: {
                // Leading blanks are dropped and commas read as decimal points, so " 1,5" gives
                // 1.5; a non-finite result becomes 0.
                std::string s = LTrim(a[0].s);
                for (char& c : s)
                    if (c == ',') c = '.';
                out = XVal::Num(s.empty() ? 0 : txt::Atof(s));
                if (!std::isfinite(out.n)) out.n = 0;
                return true;
            }
            case F_EMPTY: {
                const XVal& v = a[0];
                // Empty means blank text, zero, false, or an empty date.
                bool e = v.type == 'C' ? IsBlankText(v.s) : v.type == 'N' ? v.n == 0 : v.type == 'L' ? !v.b : v.jms <= 0;
                out = XVal::Bool(e);
                return true;
            }
            // Inclusive at both ends.
            case F_BETWEEN: out = XVal::Bool(Compare(a[0], a[1]) >= 0 && Compare(a[0], a[2]) <= 0); return true;
            case F_LIKE: {
                // The first argument is the pattern. Trailing blanks of both are dropped, so
                // blank-padded texts match a pattern without a final "*".
                std::string p = RTrim(a[0].s), s = RTrim(a[1].s);
                out = XVal::Bool(Like(p.data(), p.data() + p.size(), s.data(), s.data() + s.size()));
                return true;
            }
            case F_TTOC: {
                // Format 1 gives yyyymmddhhmmss and 2 the time alone; any other number gives
                // dd.mm.yyyy hh:mm:ss.
                int fmt = a.size() > 1 ? static_cast<int>(a[1].n) : 0;
                int64_t j = a[0].jms;
                out = XVal::Str(fmt == 1 ? FormatDateTimeKey(j) : fmt == 2 ? FormatTime(j) : FormatDateTime(j));
                return true;
            }
            // Drops the time of day; an empty value stays 0, since 0 % kMsPerDay is 0.
            case F_TTOD: out = XVal::Time('D', a[0].jms - a[0].jms % kMsPerDay); return true;
            // Only the type changes; the jms is kept.
            case F_DTOT: out = XVal::Time('T', a[0].jms); return true;
            case F_DTOC: {
                int fmt = a.size() > 1 ? static_cast<int>(a[1].n) : 0;
                out = XVal::Str(fmt == 1 ? FormatDateKey(a[0].jms) : FormatDate(a[0].jms));
                return true;
            }
            case F_DTOS: out = XVal::Str(FormatDateKey(a[0].jms)); return true;
            case F_CTOD:
            case F_CTOT: {
                int64_t j = 0;
                // The bytes are converted to UTF-8 for ParseDateTime. Text that is no date gives
                // the empty value rather than an error, and CTOD drops any time given.
                std::string utf8 = cp::ToUtf8(page, a[0].s);
                if (!ParseDateTime(utf8, j)) j = 0;
                if (n.op == F_CTOD) j -= j % kMsPerDay;
                out = XVal::Time(n.op == F_CTOD ? 'D' : 'T', j);
                return true;
            }
            case F_YEAR: case F_MONTH: case F_DAY: case F_HOUR: case F_MINUTE: case F_SEC: {
                int64_t j = a[0].jms;
                // An empty value gives 0 for every part.
                if (j <= 0) { out = XVal::Num(0); return true; }
                int y, mo, d;
                CivilFromJulian(j / kMsPerDay, y, mo, d);
                int64_t sec = (j % kMsPerDay) / 1000;
                double v = n.op == F_YEAR ? y : n.op == F_MONTH ? mo : n.op == F_DAY ? d
                         : n.op == F_HOUR ? static_cast<double>(sec / 3600)
                         : n.op == F_MINUTE ? static_cast<double>(sec / 60 % 60) : static_cast<double>(sec % 60);
                out = XVal::Num(v);
                return true;
            }
            // Truncates toward zero: INT(-2.7) is -2.
            case F_INT: out = XVal::Num(std::trunc(a[0].n)); return true;
            case F_ABS: out = XVal::Num(std::fabs(a[0].n)); return true;
            case F_ROUND: {
                // Decimals are truncated and held to -15..15, and negative ones round to tens and
                // beyond: ROUND(1234.5, -2) gives 12.345 rounded to 12, hence 1200. std::round
                // rounds halves away from zero.
                double p = std::pow(10.0, std::max(-15.0, std::min(15.0, std::trunc(a[1].n))));
                out = XVal::Num(std::round(a[0].n * p) / p);
                return true;
            }
            case F_MOD: out = XVal::Num(a[1].n == 0 ? 0 : a[0].n - a[1].n * std::floor(a[0].n / a[1].n)); return true;
            // On a tie the first argument is returned.
            case F_MAX: out = Compare(a[0], a[1]) >= 0 ? a[0] : a[1]; return true;
            case F_MIN: out = Compare(a[0], a[1]) <= 0 ? a[0] : a[1]; return true;
            case F_PADL:
            case F_PADR: {
                // A longer text is cut to the width, PADL keeping its right end and PADR its left
                // end. The fill is the first byte of the third argument, or a blank when that
                // argument is absent or empty.
                size_t w = Count(a[1].n);
                char fill = a.size() > 2 && !a[2].s.empty() ? a[2].s[0] : ' ';
                std::string s = a[0].s;
                if (s.size() >= w) s = n.op == F_PADL ? s.substr(s.size() - w) : s.substr(0, w);
                else if (n.op == F_PADL) s = std::string(w - s.size(), fill) + s;
                else s += std::string(w - s.size(), fill);
                out = XVal::Str(s);
                return true;
            }
            case F_SPACE: out = XVal::Str(std::string(Count(a[0].n), ' ')); return true;
            case F_REPLICATE: {
                // The count is capped so the result stays within kMaxText: a 3-byte text repeats
                // at most 21845 times. An empty text gives an empty result.
                size_t k = a[0].s.empty() ? 0 : Count(a[1].n, kMaxText / a[0].s.size());
                std::string s;
                s.reserve(k * a[0].s.size());
                for (size_t i = 0; i < k; ++i) s += a[0].s;
                out = XVal::Str(s);
                return true;
            }
            case F_AT: {
                // The 1-based position of the first text within the second; 0 when it is absent or
                // when the first text is empty.
                size_t p = a[0].s.empty() ? std::string::npos : a[1].s.find(a[0].s);
                out = XVal::Num(p == std::string::npos ? 0 : static_cast<double>(p + 1));
                return true;
            }
            // Both values come from the context passed to Evaluate.
            case F_DELETED: out = XVal::Bool(ctx.Deleted()); return true;
            case F_RECNO: out = XVal::Num(static_cast<double>(ctx.RecNo())); return true;
        }
        return false;
    }
};

}  // namespace

bool CExpr::Evaluate(IExprContext& ctx, XVal& out, int& code, std::string& why) const {
    // Without a compiled tree this fails as a syntax error.
    if (!m_root) {
        code = FOXERR_SYNTAX;
        why = "no expression";
        return false;
    }
    // The evaluator uses the code page stored at Compile time.
    Evaluator ev{ctx, m_page, code, why};
    return ev.Eval(*m_root, out);
}

}  // namespace fox
