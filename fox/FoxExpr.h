// The xBase expression evaluator (used only inside fox/): tag keys, FOR
// conditions and filters.
//
// Expressions are evaluated, never executed: the parser knows a fixed set of
// operators and functions, resolves every name to a field of the table when it
// compiles, and checks the types of every operation; anything else (an unknown
// function or name, a macro, an assignment, a wrong type) is refused with an
// error at compile time. Evaluation reads fields and computes a value; it has no
// side effects and cannot fail on a compiled expression except through a failed
// field read. Nesting is limited, so no input can exhaust the stack.
//
// Operators, lowest first: OR .OR. | AND .AND. | NOT .NOT. ! | = == != # <> < <=
// > >= $ | + - | * / % | ^ ** | unary + -. Literals: numbers, 'text' "text"
// [text], .T. .F. .Y. .N., {dd.mm.yyyy}, {dd.mm.yyyy hh:mm:ss}, {^yyyy-mm-dd
// [hh:mm:ss]}, {} (empty date). Functions: see the table in FoxExpr.cpp.
// Text comparison "=" matches when the left text begins with the right one
// (SET EXACT OFF), "==" needs equal texts; <, >, <=, >= compare blank-padded
// texts byte by byte. TTOC(t) gives "dd.mm.yyyy hh:mm:ss", TTOC(t,1)
// "yyyymmddhhmmss", TTOC(t,2) "hh:mm:ss".
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "fox/Dbf.h"
#include "fox/XVal.h"
#include "platform/CodePage.h"

namespace fox {

// What an expression reads while it is evaluated: the current record.
class IExprContext {
public:
    virtual ~IExprContext() = default;
    // The value of field `index` (0-based) of the current record; memo fields give their text.
    virtual bool Field(int index, XVal& out, int& code, std::string& why) = 0;
    virtual bool Deleted() = 0;
    virtual long RecNo() = 0;
};

struct ExprNode;

class CExpr {
public:
    CExpr();
    ~CExpr();
    CExpr(const CExpr&) = delete;
    CExpr& operator=(const CExpr&) = delete;
    CExpr(CExpr&&) noexcept;
    CExpr& operator=(CExpr&&) noexcept;

    // Compiles `text` (UTF-8) for a table with `fields`; text literals are taken
    // into code page `page`. False with code/why on any error.
    bool Compile(const std::string& text, const std::vector<DbfField>& fields, CodePage page, int& code,
                 std::string& why);
    bool IsCompiled() const { return m_root != nullptr; }
    void Clear();
    // The type of the result: 'C', 'N', 'L', 'D', 'T'.
    char Type() const;
    const std::string& Text() const { return m_text; }

    bool Evaluate(IExprContext& ctx, XVal& out, int& code, std::string& why) const;

private:
    std::unique_ptr<ExprNode> m_root;
    std::string m_text;
    CodePage m_page = CodePage::Cp1251;
};

// Case mapping of single code-page bytes (Cyrillic included).
std::string UpperBytes(const std::string& s, CodePage page);
std::string LowerBytes(const std::string& s, CodePage page);

}  // namespace fox
