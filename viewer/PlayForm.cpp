/*
 * Builds the player pane's widgets, connects its buttons and slider to handlers, and copies
 * CPlayerCore's state into them. Each widget gets its numeric id as object name, so Label(id) and
 * Button(id) can find it later. After every action, ShowState refreshes the texts, the start
 * caption, the enabled flags and the slider. The document drives the pane through OnUpdate:
 * HINT_PLAY_FILE loads the document's file, starts it and arms a 200 ms timer whose ticks move the
 * position display. A WM_PLAY_END message ends playback the same way as "Стоп", which may ask the
 * document for the next record.
 */
#include "viewer/PlayForm.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "engine/sound/PlayPukSound.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/WaitCursor.h"
#include "viewer/MySlider.h"

namespace viewer {

namespace {
// QString::fromStdString reads the bytes as UTF-8.
QString U(const std::string& s) { return QString::fromStdString(s); }
// SetTimer in LoadRecord arms this id, and OnTimer reacts only to this id.
constexpr UINT kPositionTimer = 1;
}  // namespace

// Registering with the document lets UpdateAllViews hints reach OnUpdate. With a null document the
// pane is not registered, and LoadRecord does nothing.
CPlayForm::CPlayForm(CUsbDoc* doc, CPlayPukSound* reader, CPlaySound* player, QWidget* parent)
    : QWidget(parent), m_pDoc(doc), m_core(reader, player) {
    if (m_pDoc) m_pDoc->AddView(this);
    auto label = [this](int id, Qt::Alignment align = Qt::AlignLeft) {
        auto* l = new QLabel(this);
        // The decimal id becomes the object name, which is the key that Label(id) finds it by.
        l->setObjectName(QString::number(id));
        l->setAlignment(align | Qt::AlignVCenter);
        return l;
    };
    auto button = [this](int id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::number(id));
        return b;
    };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(1);
    grid->addWidget(label(1006), 0, 0, 1, 3);
    grid->addWidget(label(1007), 0, 3, 1, 3);
    grid->addWidget(label(1009), 1, 0, 1, 4);
    grid->addWidget(label(1011, Qt::AlignHCenter), 1, 4, 1, 2);
    auto* row = new QHBoxLayout;
    QPushButton* start = button(1014, "Старт");
    QPushButton* stop = button(1019, "Стоп");
    QPushButton* back = button(1016, "<-");
    QPushButton* fwd = button(1017, "->");
    QPushButton* conv = button(1020, "Конвертация");
    // Buttons 1021 and 1022 are hidden, disabled, kept out of the layouts and not connected;
    // Button(id) can still find them.
    for (int id : {1021, 1022}) {
        QPushButton* hidden = button(id, id == 1021 ? "-->|" : "|<--");
        hidden->hide();
        hidden->setEnabled(false);
    }
    row->addWidget(start);
    row->addWidget(stop);
    row->addWidget(back);
    row->addWidget(label(1025));
    m_slider = new CMySlider(this);
    m_slider->setObjectName("1015");
    // The core reads slider values on the same 0..kSliderMax scale when it turns them into byte
    // offsets.
    m_slider->setRange(0, kSliderMax);
    row->addWidget(m_slider, 1);
    row->addWidget(label(1024));
    row->addWidget(fwd);
    row->addWidget(conv);
    grid->addLayout(row, 2, 0, 1, 6);
    grid->addWidget(label(1023, Qt::AlignHCenter), 3, 0, 1, 3);
    grid->addWidget(label(1026), 3, 3, 1, 3);
    connect(start, &QPushButton::clicked, this, &CPlayForm::OnStart);
    connect(stop, &QPushButton::clicked, this, &CPlayForm::OnStop);
    connect(back, &QPushButton::clicked, this, &CPlayForm::OnBack);
    connect(fwd, &QPushButton::clicked, this, &CPlayForm::OnForward);
    connect(conv, &QPushButton::clicked, this, &CPlayForm::OnConvert);
    // Only the release triggers a seek; moving the slider while it is held changes nothing in the
    // core.
    connect(m_slider, &QSlider::sliderReleased, this, &CPlayForm::OnReleasedCaptureSlider);
}

CPlayForm::~CPlayForm() {
    if (m_pDoc) m_pDoc->RemoveView(this);
    // The reader no longer keeps the handle of a pane that is going away.
    if (CPlayPukSound* r = m_core.Reader()) r->m_pOwnerWnd = 0;
}

// Returns null when no child has that id; ShowState relies on every id it uses having been created
// in the constructor.
QLabel* CPlayForm::Label(int id) const { return findChild<QLabel*>(QString::number(id)); }
QPushButton* CPlayForm::Button(int id) const { return findChild<QPushButton*>(QString::number(id)); }

void CPlayForm::OnInitialUpdate() {
    // The reader gets this pane's window handle, which is where WM_PLAY_END is handled.
    if (CPlayPukSound* r = m_core.Reader()) r->m_pOwnerWnd = GetSafeHwnd();
    ShowState();
}

void CPlayForm::ShowState() {
    const CPlayerCore::Texts& t = m_core.GetTexts();
    // The ids match the brackets in CPlayerCore::Texts.
    const std::pair<int, const std::string*> texts[] = {{1006, &t.site},  {1007, &t.channel},  {1009, &t.start},
                                                        {1011, &t.type},  {1026, &t.note},     {1025, &t.begin},
                                                        {1023, &t.position}, {1024, &t.end}};
    for (const auto& [id, text] : texts) Label(id)->setText(U(*text));
    Button(1014)->setText(QString::fromUtf8(m_core.StartCaption()));
    Button(1014)->setEnabled(m_core.StartEnabled());
    Button(1019)->setEnabled(m_core.StopEnabled());
    Button(1020)->setEnabled(m_core.ConvertEnabled());
    // While the user holds the slider, the core's value is not pushed into it, so the drag is not
    // undone.
    if (!m_slider->m_bPressed) m_slider->setValue(m_core.Slider());
}

void CPlayForm::OnUpdate(IUsbView* sender, int hint) {
    // Other hints are ignored.
    if (hint == HINT_PLAY_FILE) LoadRecord();
}

// A failed load still refreshes the pane, now with its buttons disabled, and arms no timer. A
// successful load starts playing at once, because Load leaves the core not playing, so Start plays
// rather than pauses.
void CPlayForm::LoadRecord() {
    if (!m_pDoc) return;
    const bool loaded = m_core.Load(m_pDoc->m_strFile);
    ShowState();
    if (!loaded) return;
    OnStart();
    SetTimer(kPositionTimer, 200);
}

// The ticks fall every 1000 of the 10000 slider units, which gives ten sections. The first start
// after a load also converts the recording, so the wait cursor covers it.
void CPlayForm::OnStart() {
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1000);
    CWaitCursor wait;
    wait.Begin();
    m_core.Start();
    wait.End();
    ShowState();
}

void CPlayForm::OnStop() {
    const bool next = m_core.Stop();
    ShowState();
    // Stop returns true in play-all mode; the document then sends HINT_PLAY_NEXT to the other
    // views, with this pane as the sender.
    if (next && m_pDoc) m_pDoc->UpdateAllViews(this, HINT_PLAY_NEXT);
}

void CPlayForm::OnTimer(UINT id) {
    if (id == kPositionTimer) UpdatePosition();
}

void CPlayForm::UpdatePosition() {
    // The core returns false when it has nothing new to show, and the pane is then left as it is.
    if (m_core.UpdatePosition(m_slider->m_bPressed != 0)) ShowState();
}

void CPlayForm::OnReleasedCaptureSlider() {
    // The core either seeks the playing reader or keeps the value as the resume point.
    m_core.SliderReleased(m_slider->value());
    // The flag is cleared before ShowState, so the slider again follows the core.
    m_slider->m_bPressed = 0;
    ShowState();
}

LRESULT CPlayForm::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Any other message is only answered with 0.
    if (message == WM_PLAY_END) OnPlayEnd();
    return 0;
}

void CPlayForm::OnConvert() {
    // No recording loaded means no dialog.
    if (!m_core.IsLoaded()) return;
    QFileDialog dlg(this, QString(), QStringLiteral("report.wav"), QStringLiteral("Wave files (*.wav)"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("wav"));
    // The pane asks itself before a file is replaced.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Cancelling, or a dialog with no file chosen, leaves everything unchanged.
    if (RunModal(dlg) != IDOK || dlg.selectedFiles().isEmpty()) return;
    CWaitCursor wait;
    wait.Begin();
    // SaveAs shows its own boxes for refusing, for replacing a file and for the outcome.
    m_core.SaveAs(dlg.selectedFiles().first().toStdString());
}

}  // namespace viewer
