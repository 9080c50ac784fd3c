// CBrows: the table browse grid view. A scroll area whose viewport shows a row
// of header buttons (one per visible column) above the painted rows of one
// page of a table order. The logic lives in CBrowsCore; this class draws it,
// turns Qt's key, mouse, wheel, size and scroll-bar events into the core's
// calls, makes the fonts the view asks for, and keeps the printing commands.
//
// Views derive from it, override the hooks of CBrowsCore and use its column
// and page operations; timers and window messages come from CWndBase.
// Painting reads no records: it draws the cells cached in the columns.
#pragma once
#include <QAbstractScrollArea>
#include <QFont>
#include <QStringList>
#include <vector>

#include "grid/BrowsCore.h"
#include "platform/qt/WaitCursor.h"
#include "platform/qt/Wnd.h"

class QPushButton;
class QPainter;
class QPrinter;

class CBrows : public QAbstractScrollArea, public CWndBase, public CBrowsCore {
    Q_OBJECT
public:
    explicit CBrows(QWidget* parent = nullptr);
    ~CBrows() override;

    // The view's set-up, called once its frame shows it; the grid's own does nothing.
    virtual void OnInitialUpdate() {}

    // Printing commands with the framework's usual handling: print with the
    // print dialog, print at once on the default printer, print preview.
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();
    // Draws the header and the page onto a printer page (or any paint device).
    virtual void OnPrint(QPainter& painter, QPrinter* printer);

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    const QFont& BodyFont() const { return m_bodyFont; }
    const QFont& HeaderFont() const { return m_headerFont; }
    // A font for a font request, stretched so that its characters are as wide
    // as asked (the layout counts with the asked width).
    // A positive height is the character cell (ascent and descent, so Ё and Й
    // keep their marks inside a row of that height), a negative one the size
    // of the letters themselves.
    static QFont MakeFont(const LOGFONT& lf);
    // The largest pixel size of `font` whose line (ascent + descent) and every
    // letter's ink, centred as a cell's text is, fit in `cellHeight`.
    static int CellPixelSize(const QFont& font, int cellHeight);
    // The families a monospaced face is asked for by, best first ("DejaVu Sans
    // Mono", installed by scripts/install-deps.sh), the requested one near the end.
    static QStringList MonospacedFamilies(const QString& requested);
    // The families a proportional face is asked for by: first the face of the
    // same metrics that scripts/install-deps.sh installs ("Liberation Sans" for
    // Arial and the other sans faces, "Liberation Serif" for Times New Roman),
    // then the requested one.
    static QStringList ProportionalFamilies(const QString& requested, bool serif = false);
    // The virtual-key code of a Qt key (letters of the Russian layout give the
    // code of their key, so Ctrl+A works in either layout); 0 when none.
    static UINT KeyToVk(int qtKey, const QString& text = QString());
    static QColor ToQColor(COLORREF c);
    // Where the empty page's text goes in a client of `width` by `height`: a
    // line of the font at half the height, centred across (from the left edge
    // when wider than the client).
    static QRect EmptyTextRect(const QFontMetrics& fm, const QString& text, int width, int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override {}

    // CBrowsCore's window side.
    void InvalidateBody() override;
    void InvalidateRow(int row) override;
    void OnHeaderChanged() override;
    void OnScrollChanged() override;
    void OnFontsMade(const LOGFONT& body, const LOGFONT& header) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    COLORREF SysColor(int index) const override;

    // Draws the rows (and, for a printer, the header) in client coordinates.
    void DrawGrid(QPainter& painter, bool withHeader);

private:
    // The empty page's text (m_strEmptyText) centred in `width` by `height`.
    void DrawEmptyText(QPainter& painter, int width, int height);
    void OnVBarAction(int action);
    void OnHBarAction(int action);

    QFont m_bodyFont;
    QFont m_headerFont;
    std::vector<QPushButton*> m_buttons;  // reused for the visible columns
    CWaitCursor m_waitCursor;
    bool m_bSettingBars = false;
};
