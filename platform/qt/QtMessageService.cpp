#include "platform/qt/QtMessageService.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/CaptionFit.h"
#include "platform/qt/ScreenFit.h"

CQtMessageService::CQtMessageService(QObject* parent) : QObject(parent) {}

int CQtMessageService::Show(const MessageBoxRequest& request) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return DefaultAnswer(request.flags);
    if (QThread::currentThread() == thread()) return ShowHere(request);
    int result = DefaultAnswer(request.flags);
    QMetaObject::invokeMethod(
        this, [&] { result = ShowHere(request); }, Qt::BlockingQueuedConnection);
    return result;
}

int CQtMessageService::ShowHere(const MessageBoxRequest& request) {
    std::string caption = request.caption.empty() ? GetAppTitle() : request.caption;
    // Unattended runs (demo, start-up checks) print the box and take its default answer.
    if (const char* a = std::getenv("LR_AUTO_ANSWER"); a && *a && std::string(a) != "0") {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), request.text.c_str());
        return DefaultAnswer(request.flags);
    }
    std::string key = caption + '\x1f' + request.text;
    if (m_open.count(key)) return DefaultAnswer(request.flags);
    m_open.insert(key);

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (request.flags & MB_ICONMASK) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(request.text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    struct Btn {
        int id;
        QMessageBox::StandardButton b;
    };
    std::vector<Btn> buttons;
    buttons.reserve(3);
    auto add = [&buttons](int id, QMessageBox::StandardButton b) { buttons.push_back(Btn{id, b}); };
    switch (request.flags & MB_TYPEMASK) {
    case MB_OKCANCEL: add(IDOK, QMessageBox::Ok); add(IDCANCEL, QMessageBox::Cancel); break;
    case MB_ABORTRETRYIGNORE:
        add(IDABORT, QMessageBox::Abort);
        add(IDRETRY, QMessageBox::Retry);
        add(IDIGNORE, QMessageBox::Ignore);
        break;
    case MB_YESNOCANCEL:
        add(IDYES, QMessageBox::Yes);
        add(IDNO, QMessageBox::No);
        add(IDCANCEL, QMessageBox::Cancel);
        break;
    case MB_YESNO: add(IDYES, QMessageBox::Yes); add(IDNO, QMessageBox::No); break;
    case MB_RETRYCANCEL: add(IDRETRY, QMessageBox::Retry); add(IDCANCEL, QMessageBox::Cancel); break;
    default: add(IDOK, QMessageBox::Ok); break;
    }
    // The box sizes itself when shown, its text wrapped at its words, up to its
    // screen's width (without the window manager's frame). Within the room: a
    // word wider than half of it (a long folder name) wraps between its
    // characters, and the box is as wide as its caption (a strut under its
    // rows) only as far as the room goes.
    const int room = CScreenFit::Room(box).width();
    box.setText(CScreenFit::BreakableText(box.text(), box.font(), room / 2));
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins margins = grid->contentsMargins();
        const int strut = std::min(CCaptionFit::Width(box.windowTitle()), room - margins.left() - margins.right());
        grid->addItem(new QSpacerItem(strut, 0, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      std::max(1, grid->columnCount()));
    }
    int def = DefaultAnswer(request.flags);
    for (const auto& b : buttons) {
        QPushButton* pb = box.addButton(b.b);
        if (b.id == def) box.setDefaultButton(pb);
    }
    int clicked = box.exec();
    m_open.erase(key);
    for (const auto& b : buttons)
        if (clicked == b.b) return b.id;
    // Closed with Escape or the window's close button.
    for (const auto& b : buttons)
        if (b.id == IDCANCEL || b.id == IDNO) return b.id;
    return def;
}
