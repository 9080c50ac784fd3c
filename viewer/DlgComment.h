// CDlgComment: dialog 140 "Комментарий": a multi-line edit of at most 200
// characters and "OK". Text() is the comment with blanks at both ends removed.
#pragma once
#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace viewer {

class CDlgComment : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxChars = 200;
    explicit CDlgComment(QWidget* parent = nullptr);
    void SetText(const std::string& text);
    std::string Text() const;
    int Run();
    QPlainTextEdit* Edit() const { return m_edit; }

private:
    void Limit();
    QPlainTextEdit* m_edit;
};

}  // namespace viewer
